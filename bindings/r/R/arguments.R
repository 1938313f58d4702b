# Arguments checked for type and length in R's terms, each message naming the argument as the user
# typed it; their ranges are the study library's to check, and its refusals are raised the same way.

# An error of class "ostrane_error", so that tryCatch(..., ostrane_error = ) catches what the
# package refuses; `argument` names the argument refused, where one is.
ostrane_error <- function(message, argument = NULL) {
    condition <- structure(class = c("ostrane_error", "error", "condition"),
                           list(message = message, call = NULL, argument = argument))
    stop(condition)
}

# What the value is, as a message names it.
type_of <- function(value) {
    if (is.null(value)) return("NULL")
    if (bit64::is.integer64(value)) return("an integer64 vector")
    if (is.factor(value)) return("a factor")
    if (is.data.frame(value)) return("a data frame")
    if (is.list(value)) return("a list")
    if (is.function(value)) return("a function")
    paste("a", typeof(value), "vector")
}

# The first element that is NA, NaN or infinite, as a message names it, or NULL.
first_not_finite <- function(value, name) {
    bad <- which(is.na(value) | (!bit64::is.integer64(value) & is.infinite(value)))
    if (length(bad) == 0) return(NULL)
    i <- bad[1]
    shown <- if (is.nan(value[i])) "NaN" else if (is.na(value[i])) "NA" else format(value[i])
    ostrane_error(sprintf("%s is %s, not a finite number", element_name(name, value, i), shown),
                  name)
}

element_name <- function(name, value, i) {
    if (length(value) == 1) name else sprintf("%s[%d]", name, i)
}

check_length <- function(value, name, one) {
    if (length(value) == 0) {
        ostrane_error(sprintf("%s: %s is empty; give %s", name, type_of(value),
                              if (one) "one value" else "at least one value"), name)
    }
    if (one && length(value) != 1) {
        ostrane_error(sprintf("%s: %d values where one is expected", name, length(value)), name)
    }
}

# Numbers: a double, integer or integer64 vector with no NA, NaN or infinite value. The study
# library takes each double as the shortest text that reads back to it.
numbers <- function(value, name, one = FALSE) {
    if (is.null(value)) return(NULL)
    value <- checked_numbers(value, name, one)
    if (bit64::is.integer64(value)) as.double(value) else as.vector(value)
}

checked_numbers <- function(value, name, one) {
    if (is.logical(value) && length(value) > 0 && all(is.na(value))) {
        first_not_finite(value, name)
    }
    if (!is.numeric(value) && !bit64::is.integer64(value) || is.factor(value)) {
        ostrane_error(sprintf("%s: must be numeric, not %s", name, type_of(value)), name)
    }
    check_length(value, name, one)
    first_not_finite(value, name)
    value
}

# Whole numbers: numbers without a fraction, such as 600, 600L or bit64::as.integer64(600); an
# integer64 goes as it is, every one of its 64 bits.
whole_numbers <- function(value, name, one = FALSE) {
    if (is.null(value)) return(NULL)
    value <- checked_numbers(value, name, one)
    if (bit64::is.integer64(value)) return(value)
    fraction <- which(value != trunc(value))
    if (length(fraction) > 0) {
        i <- fraction[1]
        ostrane_error(sprintf("%s is %s, not a whole number", element_name(name, value, i),
                              format(value[i], digits = 15)), name)
    }
    as.vector(value)
}

# Names: a character vector (or a factor, as a data frame's column may be) with no NA.
names_of <- function(value, name, one = FALSE) {
    if (is.null(value)) return(NULL)
    if (is.factor(value)) value <- as.character(value)
    if (!is.character(value)) {
        ostrane_error(sprintf("%s: must be a character vector, not %s", name, type_of(value)), name)
    }
    check_length(value, name, one)
    if (anyNA(value)) {
        i <- which(is.na(value))[1]
        ostrane_error(sprintf("%s is NA, not a name", element_name(name, value, i)), name)
    }
    as.vector(value)
}

# TRUE or FALSE, and nothing else.
flag <- function(value, name) {
    if (!isTRUE(value) && !isFALSE(value)) {
        shown <- if (is.logical(value) && length(value) == 1) "NA" else type_of(value)
        ostrane_error(sprintf("%s: must be TRUE or FALSE, not %s", name, shown), name)
    }
    value
}

# A seed from R's own generator, so that set.seed() makes a study reproducible: 21 high and 32 low
# bits of two draws, up to 2^53 - 1.
drawn_seed <- function() {
    high <- floor(stats::runif(1) * 2^21)
    low <- floor(stats::runif(1) * 2^32)
    high * 2^32 + low
}

# The arguments of a study, checked, by their names; NULL for one left to its default.
movement_arguments <- function(algorithm, speed, turn_interval, bias, soak_hours, turn_ranges,
                               steps, turns, kappas, rhos, sigmas) {
    given <- list(algorithm = names_of(algorithm, "algorithm"),
                  speed = numbers(speed, "speed"),
                  turn_interval = whole_numbers(turn_interval, "turn_interval"),
                  bias = whole_numbers(bias, "bias"),
                  soak_hours = numbers(soak_hours, "soak_hours"),
                  turn_ranges = whole_numbers(turn_ranges, "turn_ranges"),
                  steps = names_of(steps, "steps"),
                  turns = names_of(turns, "turns", one = TRUE),
                  kappas = numbers(kappas, "kappas"),
                  rhos = numbers(rhos, "rhos"),
                  sigmas = numbers(sigmas, "sigmas"))
    Filter(Negate(is.null), given)
}

# The seed given, or one drawn from R's generator.
seed_argument <- function(seed) {
    if (is.null(seed)) drawn_seed() else whole_numbers(seed, "seed", one = TRUE)
}

# The study library's refusals, raised as ostrane_error conditions.
engine <- function(expression) {
    tryCatch(expression, error = function(e) ostrane_error(conditionMessage(e)))
}

# A state as the study library's messages name it: "state 2 (exploratory)".
state_label <- function(number, name) {
    if (nzchar(name)) sprintf("state %d (%s)", number, name) else sprintf("state %d", number)
}

# A state's steps or turns: list(model = "gamma", mean = 25.3, sd = 22.1), as the model's name and
# its other parameters as a named double vector.
model_values <- function(values, label, part) {
    where <- sprintf("states: %s: %s", label, part)
    if (!is.list(values) || is.data.frame(values)) {
        ostrane_error(sprintf("%s: must be a list such as list(model = \"gamma\", mean = 25.3, sd = 22.1), not %s",
                              where, type_of(values)), "states")
    }
    keys <- names(values)
    if (length(values) > 0 && (is.null(keys) || any(!nzchar(keys) | is.na(keys)))) {
        ostrane_error(sprintf("%s: every element must be named (model, and the parameters' names)",
                              where), "states")
    }
    model <- NULL
    numbers_given <- numeric(0)
    # Refused as the argument states.
    tryCatch(for (k in seq_along(values)) {
        if (keys[k] == "model") {
            model <- names_of(values[[k]], sprintf("%s' model", where), one = TRUE)
        } else {
            value <- numbers(values[[k]], sprintf("%s' %s", where, keys[k]), one = TRUE)
            numbers_given <- c(numbers_given, stats::setNames(as.double(value), keys[k]))
        }
    }, ostrane_error = function(e) ostrane_error(conditionMessage(e), "states"))
    list(model = model, numbers = numbers_given)
}

# The states as values: a list of states, each list(steps = ..., turns = ...), named by the list's
# names where it has them.
state_values <- function(states) {
    state_names <- names(states)
    if (is.null(state_names)) state_names <- rep("", length(states))
    state_names[is.na(state_names)] <- ""
    lapply(seq_along(states), function(number) {
        state <- states[[number]]
        label <- state_label(number, state_names[number])
        if (!is.list(state) || is.data.frame(state)) {
            ostrane_error(sprintf("states: %s: must be a list with the elements steps and turns, not %s",
                                  label, type_of(state)), "states")
        }
        unknown <- setdiff(names(state), c("steps", "turns"))
        if (length(state) > 0 && (is.null(names(state)) || any(!nzchar(names(state))))) {
            unknown <- c(unknown, "(unnamed)")
        }
        if (length(unknown) > 0) {
            ostrane_error(sprintf("states: %s: unknown element '%s' (the elements are steps and turns)",
                                  label, unknown[1]), "states")
        }
        for (part in c("steps", "turns")) {
            if (is.null(state[[part]])) {
                ostrane_error(sprintf("states: %s: '%s' is missing", label, part), "states")
            }
        }
        steps <- model_values(state$steps, label, "steps")
        turns <- model_values(state$turns, label, "turns")
        list(name = state_names[number], step_model = steps$model, steps = steps$numbers,
             turn_model = turns$model, turns = turns$numbers)
    })
}

# The transition matrix's rows: a numeric matrix (or a data frame of numbers), one row for each
# state.
transition_rows <- function(transitions) {
    if (is.data.frame(transitions)) transitions <- as.matrix(transitions)
    if (is.matrix(transitions) && is.logical(transitions) && length(transitions) > 0 &&
        all(is.na(transitions))) {
        first_not_finite(transitions, "transitions")
    }
    if (!is.matrix(transitions) || !is.numeric(transitions)) {
        ostrane_error(sprintf("transitions: must be a numeric matrix, one row for each state, not %s",
                              if (is.matrix(transitions)) paste("a", typeof(transitions), "matrix")
                              else type_of(transitions)), "transitions")
    }
    first_not_finite(transitions, "transitions")
    lapply(seq_len(nrow(transitions)), function(i) as.double(transitions[i, ]))
}

# Behavioural states: a states file's path, passed to the study library as the command line passes
# it (given), or the states as values (values); NULL for what is not given.
states_arguments <- function(states, transitions, initial) {
    if (is.null(states)) {
        for (name in c("transitions", "initial")) {
            if (!is.null(get(name))) {
                ostrane_error(sprintf("%s: given without states; give the behavioural states too",
                                      name), name)
            }
        }
        return(list(given = NULL, values = NULL))
    }
    if (is.character(states) || is.factor(states)) {
        path <- names_of(states, "states", one = TRUE)
        for (name in c("transitions", "initial")) {
            if (!is.null(get(name))) {
                ostrane_error(sprintf("%s: the states file \"%s\" gives the states' %s; give it there, or give the states as values",
                                      name, path, name), name)
            }
        }
        return(list(given = list(states = path), values = NULL))
    }
    if (!is.list(states) || is.data.frame(states)) {
        ostrane_error(sprintf("states: must be a states file's path or a list of states, not %s",
                              type_of(states)), "states")
    }
    values <- state_values(states)
    if (is.null(transitions)) {
        ostrane_error("transitions: the states need their transition matrix, one row for each state",
                      "transitions")
    }
    list(given = NULL,
         values = list(states = values, transitions = transition_rows(transitions),
                       initial = if (is.null(initial)) numeric(0) else numbers(initial, "initial")))
}
