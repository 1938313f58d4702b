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
    worst_cell <- sprintf("set %d, soak %s h", set_numbers(object)[worst],
                          format(object$soak_hours[worst]))
    # Behavioural states have no turn axis: each state has its own turns.
    if (object$turns[1] != "states") {
        axis <- turn_axis(object)
        worst_cell <- sprintf("%s, %s %s", worst_cell, axis$name, format(axis$values[worst]))
    }
    structure(list(cells = nrow(object), sets = max(set_numbers(object)),
                   trials = unique(object$trials), seed = unique(object$seed),
                   worst_distance = distance[worst], worst_cell = worst_cell),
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

# The study chart, as ostrane-batch --plot draws it, in small multiples: a row per parameter set
# and in it a plot per soak time, against the turn axis, on the row's one pair of axes; in each the
# RMS net displacement over the distance swum with its 95% interval (blue, solid, dots), its
# theory (black, dashed) and the mean (orange, dotted, rings).
plot.ostrane_study <- function(x, ...) {
    if (!is_whole_study(x)) {
        ostrane_error("x: the table has lost columns of its study; plot the whole table study() gave",
                      "x")
    }
    sets <- set_numbers(x)
    count <- max(sets)
    # Behavioural states have no turn axis (each state has its own turns): one plot per set,
    # against the soak time.
    states <- x$turns[1] == "states"
    soaks <- if (states) NA else sort(unique(x$soak_hours))
    old <- graphics::par(mfrow = c(count, length(soaks)), mar = c(4, 4, 3.5, 0.5),
                         oma = c(2, 0, 2, 0))
    on.exit(graphics::par(old))
    colours <- c(rms = "#1f77b4", theory = "black", mean = "#ff7f0e")
    for (set in seq_len(count)) {
        cells <- x[sets == set, ]
        axis <- if (states) {
            list(values = cells$soak_hours, name = "soak", label = "soak time (h)")
        } else {
            turn_axis(cells)
        }
        high <- max(1, cells$dmg_rms + 1.96 * cells$dmg_rms_se, na.rm = TRUE)
        for (k in seq_along(soaks)) {
            at <- if (states) rep(TRUE, nrow(cells)) else cells$soak_hours == soaks[k]
            order <- order(axis$values[at])
            along <- axis$values[at][order]
            rms <- cells$dmg_rms[at][order]
            spread <- (1.96 * cells$dmg_rms_se)[at][order]
            graphics::plot(range(axis$values), c(0, high), type = "n", xlab = axis$label,
                           ylab = if (k == 1) "displacement / distance swum" else "",
                           main = if (states) "" else paste(format(soaks[k]), "h"),
                           cex.main = 0.9, font.main = 1)
            if (k == 1) {
                graphics::mtext(set_title(cells), side = 3, line = 2, adj = 0, cex = 0.7,
                                font = 2)
            }
            wide <- spread > 1e-3  # an interval too short to draw is left out
            graphics::arrows(along[wide], (rms - spread)[wide], along[wide], (rms + spread)[wide],
                             angle = 90, code = 3, length = 0.03, col = colours[["rms"]])
            graphics::lines(along, rms, col = colours[["rms"]], pch = 19, cex = 0.7, type = "o")
            graphics::lines(along, cells$dmg_rms_theory[at][order], lty = 2,
                            col = colours[["theory"]])
            graphics::lines(along, cells$dmg[at][order], lty = 3, col = colours[["mean"]],
                            pch = 1, cex = 1.1, type = "o")
        }
    }
    graphics::par(fig = c(0, 1, 0, 1), oma = c(0, 0, 0, 0), mar = c(0, 0, 0, 0), new = TRUE)
    graphics::plot.new()
    graphics::legend("top", c("RMS (95% interval)", "RMS theory", "mean"), col = colours,
                     lty = c(1, 2, 3), pch = c(19, NA, 1), horiz = TRUE, bty = "n", cex = 0.8)
    graphics::legend("bottom", sprintf("seed %s, %s trials a cell", format(x$seed[1]),
                                       format(x$trials[1])), bty = "n", cex = 0.8)
    invisible(x)
}

# A set's values as its panel's title: the bias only where the rule turns towards it, the steps
# where they are not fixed.
set_title <- function(cells) {
    first <- cells[1, ]
    walk <- if (first$turns == "states") "behavioural states" else
        paste0("speed ", format(first$speed), " m/s")
    paste0(first$algorithm, ", ", walk, ", turn interval ", first$turn_interval, " s",
           if (first$algorithm == "directional") paste0(", bias ", first$bias, " deg") else "",
           if (!first$steps %in% c("fixed", "states")) paste0(", steps ", first$steps,
                                              if (is.na(first$step_shape)) "" else
                                                  paste0(":", format(first$step_shape))) else "")
}
