# The study engine of ostrane-batch: every value goes to it as given, and every number comes from
# it; R only gathers the arguments and shapes the results.

# The arguments given, by name, each a character, integer or double vector.
given_options <- function(...) {
    options <- Filter(Negate(is.null), list(...))
    lapply(options, function(value) if (is.numeric(value)) value else as.character(value))
}

# The engine's refusals are the command line's messages, raised as R errors of their own.
engine <- function(expression) {
    tryCatch(expression, error = function(e) stop(conditionMessage(e), call. = FALSE))
}

study <- function(algorithm = NULL, speed = NULL, turn_interval = NULL, bias = NULL,
                  soak_hours = NULL, turn_ranges = NULL, steps = NULL, turns = NULL,
                  kappas = NULL, rhos = NULL, sigmas = NULL, trials = NULL, seed = NULL,
                  threads = NULL, progress = FALSE) {
    given <- given_options(algorithm = algorithm, speed = speed, turn_interval = turn_interval,
                           bias = bias, soak_hours = soak_hours, turn_ranges = turn_ranges,
                           steps = steps, turns = turns, kappas = kappas, rhos = rhos,
                           sigmas = sigmas, trials = trials, seed = seed, threads = threads)
    as.data.frame(engine(.study(given, isTRUE(progress))), stringsAsFactors = FALSE)
}

tracks <- function(n = 5, algorithm = NULL, speed = NULL, turn_interval = NULL, bias = NULL,
                   soak_hours = NULL, turn_ranges = NULL, steps = NULL, turns = NULL,
                   kappas = NULL, rhos = NULL, sigmas = NULL, seed = NULL) {
    given <- given_options(algorithm = algorithm, speed = speed, turn_interval = turn_interval,
                           bias = bias, soak_hours = soak_hours, turn_ranges = turn_ranges,
                           steps = steps, turns = turns, kappas = kappas, rhos = rhos,
                           sigmas = sigmas, seed = seed)
    as.data.frame(engine(.tracks(given, given_options(n = n)$n)))
}

theory <- function(algorithm = NULL, speed = NULL, turn_interval = NULL, soak_hours = NULL,
                   turn_ranges = NULL, steps = NULL, turns = NULL, kappas = NULL, rhos = NULL,
                   sigmas = NULL) {
    given <- given_options(algorithm = algorithm, speed = speed, turn_interval = turn_interval,
                           soak_hours = soak_hours, turn_ranges = turn_ranges, steps = steps,
                           turns = turns, kappas = kappas, rhos = rhos, sigmas = sigmas)
    engine(.theory(given))
}
