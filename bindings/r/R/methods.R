# print, summary and plot of a study's table: what it is (cells, trials, seed), how far its RMS
# lies from its theory, and the study chart in base graphics.

set_keys <- c("algorithm", "speed", "turn_interval", "bias", "steps", "step_shape")
study_columns <- c(set_keys, "soak_hours", "turn_range", "trials", "seed", "dmg", "dmg_se",
                   "dmg_rms", "dmg_rms_theory", "dmg_rms_se", "turns", "turn_parameter")

is_whole_study <- function(x) all(study_columns %in% names(x)) && nrow(x) > 0

# Each row's parameter set, numbered from 1 in the order the sets first appear.
set_numbers <- function(x) {
    keys <- do.call(paste, c(unclass(x)[set_keys], sep = "\r"))
    match(keys, unique(keys))
}

# The distance of each cell's RMS from its theory, in its standard errors. The table holds 15
# significant digits, so a standard error below ten of the last is taken as that: a straight
# track, with no spread, is as far from its theory as its rounding.
theory_distance <- function(x) {
    resolution <- 1e-14 * abs(x$dmg_rms_theory)
    abs(x$dmg_rms - x$dmg_rms_theory) / pmax(x$dmg_rms_se, resolution)
}

# "turn range" or the turning model's parameter, as the cells' turn axis is named.
turn_axis <- function(x) {
    uniform <- x$turns[1] == "uniform"
    list(values = if (uniform) x$turn_range else x$turn_parameter,
         name = if (uniform) "turn range" else switch(x$turns[1], vonmises = "kappa",
                                                        `wrapped-cauchy` = "rho",
                                                        `wrapped-normal` = "sigma"),
         label = if (uniform) "turn range (% of a half turn)" else switch(
             x$turns[1], vonmises = "von Mises kappa", `wrapped-cauchy` = "wrapped Cauchy rho",
             `wrapped-normal` = "wrapped normal sigma (rad)"))
}

summary.ostrane_study <- function(object, ...) {
    if (!is_whole_study(object)) return(NextMethod())
    distance <- theory_distance(object)
    worst <- which.max(distance)
    axis <- turn_axis(object)
    structure(list(cells = nrow(object), sets = max(set_numbers(object)),
                   trials = unique(object$trials), seed = unique(object$seed),
                   worst_distance = distance[worst],
                   worst_cell = sprintf("set %d, soak %s h, %s %s", set_numbers(object)[worst],
                                        format(object$soak_hours[worst]), axis$name,
                                        format(axis$values[worst]))),
              class = "summary.ostrane_study")
}

print.summary.ostrane_study <- function(x, ...) {
    cat(sprintf("An ostrane study: %d cells in %d parameter set%s, %s trials a cell, seed %s\n",
                x$cells, x$sets, if (x$sets == 1) "" else "s",
                paste(format(x$trials), collapse = ", "), paste(format(x$seed), collapse = ", ")))
    cat(sprintf("Farthest from theory: %s standard errors (%s)\n",
                format(signif(x$worst_distance, 3)), x$worst_cell))
    invisible(x)
}

print.ostrane_study <- function(x, ...) {
    if (is_whole_study(x)) print(summary(x))
    NextMethod()
}

# The study chart: one panel per parameter set, against the turn axis, one colour per soak time;
# the RMS net displacement over the distance swum with its 95% interval (filled, solid) beside its
# theory (dashed), and the mean (hollow, dotted).
plot.ostrane_study <- function(x, ...) {
    if (!is_whole_study(x)) {
        ostrane_error("x: the table has lost columns of its study; plot the whole table study() gave",
                      "x")
    }
    sets <- set_numbers(x)
    count <- max(sets)
    columns <- ceiling(sqrt(count))
    old <- graphics::par(mfrow = c(ceiling(count / columns), columns),
                         mar = c(4, 4, 2.5, 1), oma = c(2, 0, 0, 0))
    on.exit(graphics::par(old))
    soaks <- sort(unique(x$soak_hours))
    colours <- grDevices::palette.colors(max(length(soaks), 2) + 1, "Okabe-Ito")[-1]
    high <- x$dmg_rms + 1.96 * x$dmg_rms_se
    for (set in seq_len(count)) {
        cells <- x[sets == set, ]
        axis <- turn_axis(cells)
        graphics::plot(range(axis$values), c(0, max(1, high, na.rm = TRUE)), type = "n",
                       xlab = axis$label, ylab = "displacement / distance swum",
                       main = set_title(cells), cex.main = 0.85)
        for (k in seq_along(soaks)) {
            at <- cells$soak_hours == soaks[k]
            order <- order(axis$values[at])
            along <- axis$values[at][order]
            graphics::lines(along, cells$dmg_rms_theory[at][order], lty = 2, col = colours[k])
            graphics::lines(along, cells$dmg_rms[at][order], col = colours[k])
            graphics::points(along, cells$dmg_rms[at][order], pch = 19, col = colours[k])
            spread <- (1.96 * cells$dmg_rms_se)[at][order]
            wide <- spread > 1e-3  # an interval too short to draw is left out
            graphics::arrows(along[wide], (cells$dmg_rms[at][order] - spread)[wide], along[wide],
                             (cells$dmg_rms[at][order] + spread)[wide], angle = 90, code = 3,
                             length = 0.03, col = colours[k])
            graphics::lines(along, cells$dmg[at][order], lty = 3, col = colours[k])
            graphics::points(along, cells$dmg[at][order], pch = 1, col = colours[k])
        }
        if (set == 1) {
            graphics::legend("topright", c(paste(format(soaks), "h"), "RMS", "RMS theory", "mean"),
                             col = c(colours[seq_along(soaks)], "black", "black", "black"),
                             lty = c(rep(1, length(soaks)), 1, 2, 3),
                             pch = c(rep(NA, length(soaks)), 19, NA, 1), cex = 0.7, bg = "white")
        }
    }
    graphics::mtext(sprintf("seed %s, %s trials a cell", format(x$seed[1]), format(x$trials[1])),
                    side = 1, outer = TRUE, line = 0.5, cex = 0.8)
    invisible(x)
}

# A set's values as its panel's title: the bias only where the rule turns towards it, the steps
# where they are not fixed.
set_title <- function(cells) {
    first <- cells[1, ]
    paste0(first$algorithm, ", speed ", format(first$speed), " m/s, turn interval ",
           first$turn_interval, " s",
           if (first$algorithm == "directional") paste0(", bias ", first$bias, " deg") else "",
           if (first$steps != "fixed") paste0(", steps ", first$steps,
                                              if (is.na(first$step_shape)) "" else
                                                  paste0(":", format(first$step_shape))) else "")
}
