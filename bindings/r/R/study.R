# The study engine of ostrane-batch: every value goes to it as given, and every number comes from
# it; R checks the arguments' types, draws a seed from its own generator where none is given, and
# shapes the results.

# A data frame of the study library's columns, as they are: integer64 columns stay integer64.
as_table <- function(columns, class = NULL) {
    seed <- attr(columns, "seed")
    attr(columns, "seed") <- NULL
    rows <- if (length(columns) == 0) 0L else length(columns[[1]])
    structure(columns, class = c(class, "data.frame"), row.names = .set_row_names(rows),
              seed = seed)
}

study <- function(algorithm = NULL, speed = NULL, turn_interval = NULL, bias = NULL,
                  soak_hours = NULL, turn_ranges = NULL, steps = NULL, turns = NULL,
                  kappas = NULL, rhos = NULL, sigmas = NULL, trials = NULL, seed = NULL,
                  threads = NULL, progress = FALSE, states = NULL, transitions = NULL,
                  initial = NULL) {
    states <- states_arguments(states, transitions, initial)
    given <- c(movement_arguments(algorithm, speed, turn_interval, bias, soak_hours, turn_ranges,
                                  steps, turns, kappas, rhos, sigmas),
               Filter(Negate(is.null), list(trials = whole_numbers(trials, "trials", one = TRUE),
                                            seed = seed_argument(seed),
                                            threads = whole_numbers(threads, "threads",
                                                                    one = TRUE))),
               states$given)
    progress <- flag(progress, "progress")
    table <- as_table(engine(.study(given, states$values, progress, isatty(stderr()))),
                      "ostrane_study")
    attr(table, "seed") <- NULL
    table
}

trap_study <- function(algorithm = NULL, speed = NULL, turn_interval = NULL, bias = NULL,
                       soak_hours = NULL, turn_ranges = NULL, steps = NULL, turns = NULL,
                       kappas = NULL, rhos = NULL, sigmas = NULL, trap_radius = NULL,
                       attraction_radius = NULL, start_distances = NULL, density = NULL,
                       trials = NULL, seed = NULL, threads = NULL, progress = FALSE,
                       states = NULL, transitions = NULL, initial = NULL) {
    states <- states_arguments(states, transitions, initial)
    given <- c(movement_arguments(algorithm, speed, turn_interval, bias, soak_hours, turn_ranges,
                                  steps, turns, kappas, rhos, sigmas),
               Filter(Negate(is.null),
                      list(trap_radius = numbers(trap_radius, "trap_radius"),
                           attraction_radius = numbers(attraction_radius, "attraction_radius"),
                           start_distances = numbers(start_distances, "start_distances"),
                           density = numbers(density, "density", one = TRUE),
                           trials = whole_numbers(trials, "trials", one = TRUE),
                           seed = seed_argument(seed),
                           threads = whole_numbers(threads, "threads", one = TRUE))),
               states$given)
    progress <- flag(progress, "progress")
    table <- as_table(engine(.trap_study(given, states$values, progress, isatty(stderr()))))
    attr(table, "seed") <- NULL
    table
}

# The number of tracks of each cell: one whole number.
track_count <- function(n) {
    whole_numbers(n, "n", one = TRUE)
}

tracks <- function(n = 5, algorithm = NULL, speed = NULL, turn_interval = NULL, bias = NULL,
                   soak_hours = NULL, turn_ranges = NULL, steps = NULL, turns = NULL,
                   kappas = NULL, rhos = NULL, sigmas = NULL, seed = NULL, states = NULL,
                   transitions = NULL, initial = NULL) {
    states <- states_arguments(states, transitions, initial)
    given <- c(movement_arguments(algorithm, speed, turn_interval, bias, soak_hours, turn_ranges,
                                  steps, turns, kappas, rhos, sigmas),
               list(seed = seed_argument(seed)), states$given)
    as_table(engine(.tracks(given, states$values, as.numeric(track_count(n)))))
}

endpoints <- function(n = 100, algorithm = NULL, speed = NULL, turn_interval = NULL, bias = NULL,
                      soak_hours = NULL, turn_ranges = NULL, steps = NULL, turns = NULL,
                      kappas = NULL, rhos = NULL, sigmas = NULL, seed = NULL, states = NULL,
                   transitions = NULL, initial = NULL) {
    states <- states_arguments(states, transitions, initial)
    given <- c(movement_arguments(algorithm, speed, turn_interval, bias, soak_hours, turn_ranges,
                                  steps, turns, kappas, rhos, sigmas),
               list(seed = seed_argument(seed)), states$given)
    as_table(engine(.endpoints(given, states$values, as.numeric(track_count(n)))))
}

theory <- function(algorithm = NULL, speed = NULL, turn_interval = NULL, bias = NULL,
                   soak_hours = NULL, turn_ranges = NULL, steps = NULL, turns = NULL,
                   kappas = NULL, rhos = NULL, sigmas = NULL, states = NULL, transitions = NULL,
                   initial = NULL) {
    states <- states_arguments(states, transitions, initial)
    given <- c(movement_arguments(algorithm, speed, turn_interval, bias, soak_hours, turn_ranges,
                                  steps, turns, kappas, rhos, sigmas),
               states$given)
    table <- as_table(engine(.theory(given, states$values)))
    attr(table, "seed") <- NULL
    table
}

# The columns that say which cell a row of tracks() or endpoints() is of.
cell_keys <- c("algorithm", "speed", "turn_interval", "bias", "soak_hours", "turn_range", "steps",
               "step_shape", "turns", "turn_parameter")

# Each row's cell, numbered from 1 in the order the cells first appear.
cell_numbers <- function(table) {
    keys <- do.call(paste, c(unclass(table)[intersect(cell_keys, names(table))], sep = "\r"))
    match(keys, unique(keys))
}

as_trajectories <- function(points, start = as.POSIXct("2000-01-01", tz = "UTC")) {
    missing <- setdiff(c("track", "t", "x", "y"), names(points))
    if (!is.data.frame(points) || length(missing) > 0) {
        ostrane_error(sprintf("points: must be a data frame of tracks(), with the columns track, t, x and y%s",
                              if (is.data.frame(points)) paste0("; it lacks ", paste(missing, collapse = ", ")) else ""),
                      "points")
    }
    if (!inherits(start, "POSIXct") || length(start) != 1 || is.na(start)) {
        ostrane_error("start: must be one date-time (POSIXct), such as as.POSIXct(\"2024-06-01 06:00\", tz = \"UTC\")",
                      "start")
    }
    cells <- cell_numbers(points)
    id <- if (all(cells == 1)) points$track else sprintf("%d-%d", cells, points$track)
    data.frame(x = points$x, y = points$y, time = start + points$t,
               id = factor(id, levels = unique(id)))
}
