# The R package against ostrane-batch: the same numbers for the same seeded study, arguments
# refused in R's terms, seeds from set.seed() and exact; interrupts, tracks, their ends, the
# theory, and the methods of a study.

batch <- Sys.getenv("OSTRANE_BATCH")
skip_without_batch <- function() {
    skip_if(batch == "", "OSTRANE_BATCH names no ostrane-batch to compare with (scripts/test.sh sets it)")
}

# ostrane-batch's words for the arguments of study().
words <- function(options) {
    unlist(lapply(names(options), function(name) {
        texts <- vapply(options[[name]], function(value) {
            format(value, scientific = FALSE, digits = 15, trim = TRUE)
        }, "")
        c(paste0("--", gsub("_", "-", name)), paste(texts, collapse = ","))
    }))
}

run_batch <- function(arguments) {
    output <- suppressWarnings(system2(batch, shQuote(arguments), stdout = TRUE, stderr = TRUE))
    list(status = if (is.null(attr(output, "status"))) 0 else attr(output, "status"),
         output = as.vector(output))
}

studies <- list(
    list(seed = 42, trials = 300),
    list(seed = 7, algorithm = c("random", "directional"), speed = c(0.5, 2), soak_hours = 1,
         turn_ranges = c(0, 35), steps = c("fixed", "gamma:0.7"), bias = c(45, 270), threads = 1),
    list(seed = 2^53 - 1, turns = "vonmises", kappas = c(0, 0.3, 40), soak_hours = 2.5,
         steps = "lognormal:0.5", trials = 1000),
    list(seed = 0, turns = "wrapped-cauchy", rhos = c(0.2, 0.9), soak_hours = c(0.5, 3),
         speed = 0.3)
)

test_that("a seeded study has the numbers of the command line's CSV", {
    skip_without_batch()
    for (options in studies) {
        csv <- tempfile(fileext = ".csv")
        run <- run_batch(c(words(options), "--csv", csv, "--quiet"))
        expect_equal(run$status, 0)
        expected <- read.csv(csv)
        swum <- do.call(study, options)
        expect_identical(names(swum), names(expected))
        for (column in names(expected)) {
            # read.csv reads a column of whole numbers as integers, and an empty one as logical.
            if (is.character(swum[[column]])) {
                expect_identical(swum[[column]], expected[[column]])
            } else {
                expect_identical(as.numeric(swum[[column]]), as.numeric(expected[[column]]))
            }
        }
    }
})

test_that("each column has its type, and NA where it does not apply", {
    cells <- study(turns = "vonmises", kappas = c(0, 2), steps = c("fixed", "gamma:2"),
                   soak_hours = 1, trials = 2, seed = 1)
    expect_s3_class(cells, "ostrane_study")
    expect_s3_class(cells, "data.frame")
    expect_identical(vapply(unclass(cells), function(column) class(column)[1], ""), c(
        algorithm = "character", speed = "numeric", turn_interval = "integer", bias = "integer",
        soak_hours = "numeric", turn_range = "integer", trials = "integer64",
        seed = "integer64", legs = "integer", swim_count = "integer", dmg = "numeric",
        dmg_se = "numeric", dmg_rms = "numeric", dmg_rms_theory = "numeric",
        dmg_rms_se = "numeric", steps = "character", step_shape = "numeric",
        turns = "character", turn_parameter = "numeric"))
    expect_identical(cells$turn_range, rep(NA_integer_, 4))
    expect_identical(cells$step_shape, c(NA, NA, 2, 2))
    expect_identical(cells$turn_parameter, c(0, 2, 0, 2))
})

# Each bad argument, and its message: the type and length in R's terms, checked in R; the value's
# range, checked by the study library.
bad_arguments <- list(
    list(list(speed = NA), "speed is NA, not a finite number"),
    list(list(speed = c(1, NA_real_)), "speed[2] is NA, not a finite number"),
    list(list(speed = NaN), "speed is NaN, not a finite number"),
    list(list(soak_hours = c(2, Inf)), "soak_hours[2] is Inf, not a finite number"),
    list(list(speed = numeric(0)), "speed: a double vector is empty; give at least one value"),
    list(list(speed = "0.5"), "speed: must be numeric, not a character vector"),
    list(list(speed = "0,5"), "speed: must be numeric, not a character vector"),
    list(list(speed = list(1, 2)), "speed: must be numeric, not a list"),
    list(list(speed = TRUE), "speed: must be numeric, not a logical vector"),
    list(list(kappas = factor(1)), "kappas: must be numeric, not a factor"),
    list(list(turn_interval = 2.5), "turn_interval is 2.5, not a whole number"),
    list(list(bias = c(45, 90.5)), "bias[2] is 90.5, not a whole number"),
    list(list(trials = c(100, 200)), "trials: 2 values where one is expected"),
    list(list(trials = integer(0)), "trials: a integer vector is empty; give one value"),
    list(list(seed = NA_integer_), "seed is NA, not a finite number"),
    list(list(threads = "2"), "threads: must be numeric, not a character vector"),
    list(list(algorithm = 1), "algorithm: must be a character vector, not a double vector"),
    list(list(algorithm = c("ahead", NA)), "algorithm[2] is NA, not a name"),
    list(list(algorithm = character(0)), "algorithm: a character vector is empty; give at least one value"),
    list(list(turns = c("vonmises", "wrapped-cauchy")), "turns: 2 values where one is expected"),
    list(list(steps = NA_character_), "steps is NA, not a name"),
    list(list(progress = NA), "progress: must be TRUE or FALSE, not NA"),
    list(list(progress = NULL), "progress: must be TRUE or FALSE, not NULL"),
    list(list(progress = "yes"), "progress: must be TRUE or FALSE, not a character vector"),
    list(list(progress = c(TRUE, FALSE)), "progress: must be TRUE or FALSE, not a logical vector")
)

test_that("a bad argument is refused in R's terms, naming it", {
    for (case in bad_arguments) {
        refused <- tryCatch(do.call(study, case[[1]]), ostrane_error = function(e) e)
        expect_s3_class(refused, "ostrane_error")
        expect_s3_class(refused, "error")
        expect_identical(conditionMessage(refused), case[[2]])
        expect_identical(refused$argument, names(case[[1]]))
    }
})

# Each value out of range and its message: the study library's own check, naming the argument as
# R does; the command line refuses the same values with the same check.
out_of_range <- list(
    list(list(speed = 0.005), "speed: 0.005 is out of range: a speed is 0.01 m/s or more"),
    list(list(speed = c(0, 5)), "speed: 0 is out of range: a speed is 0.01 m/s or more"),
    list(list(turn_interval = 2e9),
         "turn_interval: 2000000000 is out of range: a turn interval is 2 to 28800 s"),
    list(list(turn_interval = 1e20),
         "turn_interval: 100000000000000000000 is out of range: a turn interval is 2 to 28800 s"),
    list(list(bias = c(45, 360)), "bias: 360 is out of range: a bias is at most 359 degrees"),
    list(list(speed = c(1, 2, 1)), "speed: 1 is given twice; a list names each value once"),
    list(list(algorithm = "sideways"),
         'algorithm: unknown algorithm "sideways" (expected random, ahead or directional)'),
    list(list(algorithm = "random,ahead"),
         'algorithm: unknown algorithm "random,ahead" (expected random, ahead or directional)'),
    list(list(soak_hours = 0.001),
         "soak_hours: 0.001 is out of range: a soak time is more than 0.01 hours"),
    list(list(turn_ranges = c(10, 101)), "turn_ranges: 101 is outside 0 to 100"),
    list(list(trials = 1), "trials: 1 is outside 2 to 9007199254740991"),
    list(list(trials = bit64::as.integer64("9223372036854775807")),
         "trials: 9223372036854775807 is outside 2 to 9007199254740991"),
    list(list(seed = 2^53), "seed: 9007199254740992 is outside 0 to 9007199254740991"),
    list(list(threads = 0), "threads: 0 is outside 1 to 4096"),
    list(list(steps = "gamma"), 'steps: "gamma" needs its parameter, as in gamma:1.5'),
    list(list(steps = "gamma:0"), "steps: gamma:0: the shape must be from 0.01 to 1000000"),
    list(list(turns = "vonmises"), "turns vonmises: needs kappas for its cells"),
    list(list(turns = "vonmises", kappas = 1, turn_ranges = 10),
         "turn_ranges: turns vonmises takes kappas in place of turn ranges"),
    list(list(rhos = 0.5),
         "rhos: the cells' turn axis of another turning model; give turns too (uniform turns take turn_ranges)"),
    list(list(turns = "wrapped-cauchy", rhos = 1),
         "rhos: rho 1 is outside 0 to 1 (0 or more, below 1)"),
    list(list(soak_hours = 0.5, turn_interval = 28800),
         "soak_hours: soak hours 0.5 with turn interval 28800 s give no whole leg (1800 s of soak)")
)

test_that("a value out of range is refused by the study library, naming the argument", {
    for (case in out_of_range) {
        refused <- tryCatch(do.call(study, modifyList(list(seed = 1), case[[1]])),
                            ostrane_error = function(e) e)
        expect_s3_class(refused, "ostrane_error")
        expect_identical(conditionMessage(refused), case[[2]])
    }
})

test_that("the command line refuses the same values", {
    skip_without_batch()
    for (case in out_of_range) {
        given <- case[[1]]
        # The command line reads "random,ahead" as two names, both good.
        if (identical(given$algorithm, "random,ahead") ||
            any(vapply(given, bit64::is.integer64, TRUE))) next
        expect_equal(run_batch(c(words(given), "--check"))$status, 2)
    }
})

trap_studies <- list(
    # Each cell's own rings; straight tracks, with their exact theory, beside turning ones.
    list(seed = 11, speed = 0.2, soak_hours = c(1, 2.5), turn_ranges = c(0, 20), trials = 400),
    # Rings given, two traps, attraction, the random rule's diffusion limit.
    list(seed = 3, algorithm = c("random", "directional"), speed = 0.5, soak_hours = c(0.5, 1),
         turn_ranges = 30, trap_radius = c(1, 2.5), attraction_radius = c(0, 15),
         start_distances = c(2.5, 10, 60, 400), trials = 300, threads = 2),
    # A continuous turning model and a step model.
    list(seed = 8, turns = "vonmises", kappas = c(0.5, 4), steps = "exponential", soak_hours = 1,
         trials = 200)
)

test_that("a seeded trap study has the numbers of the command line's CSV", {
    skip_without_batch()
    for (options in trap_studies) {
        csv <- tempfile(fileext = ".csv")
        run <- run_batch(c("trap", words(options), "--csv", csv, "--quiet"))
        expect_equal(run$status, 0)
        expected <- read.csv(csv)
        caught <- do.call(trap_study, options)
        expect_identical(names(caught), names(expected))
        for (column in names(expected)) {
            if (is.character(caught[[column]])) {
                expect_identical(caught[[column]], expected[[column]])
            } else {
                expect_identical(as.numeric(caught[[column]]), as.numeric(expected[[column]]))
            }
        }
        expect_true(bit64::is.integer64(caught$caught))
    }
})

test_that("a trap study at a density gives its catch", {
    caught <- trap_study(speed = 0.2, soak_hours = 6, turn_ranges = 50, trials = 300, seed = 4,
                         density = 2.5, threads = 2)
    expect_identical(tail(names(caught), 2), c("area_diffusion", "catch"))
    expect_equal(caught$catch, caught$area * 2.5 / 10000, tolerance = 1e-14)
})

test_that("a trap study is refused in R's terms, naming the argument", {
    cases <- list(
        list(list(trap_radius = "1"), "trap_radius: must be numeric, not a character vector"),
        list(list(trap_radius = numeric(0)),
             "trap_radius: a double vector is empty; give at least one value"),
        list(list(start_distances = c(1, NA)), "start_distances[2] is NA, not a finite number"),
        list(list(density = c(1, 2)), "density: 2 values where one is expected"),
        list(list(trap_radius = 0),
             "trap_radius: 0 is out of range: a trap radius is above 0 and at most 1000000 metres"),
        list(list(start_distances = c(5, 3)),
             "start_distances: the distances must rise (5 is followed by 3)"),
        list(list(trap_radius = 2, start_distances = c(1.5, 9)),
             "start_distances: the first, 1.5 m, lies inside the trap of radius 2 m; the rings start at the trap's edge or beyond"),
        list(list(speed = 0.005), "speed: 0.005 is out of range: a speed is 0.01 m/s or more")
    )
    for (case in cases) {
        refused <- tryCatch(do.call(trap_study, modifyList(list(seed = 1), case[[1]])),
                            ostrane_error = function(e) e)
        expect_s3_class(refused, "ostrane_error")
        expect_identical(conditionMessage(refused), case[[2]])
    }
})

test_that("numbers of every numeric type give the same study", {
    integers <- study(speed = c(1L, 2L), turn_interval = 600L, trials = 1000L, seed = 5L,
                      soak_hours = 2L)
    doubles <- study(speed = c(1, 2), turn_interval = 600, trials = 1e3, seed = 5,
                     soak_hours = 2)
    wide <- study(speed = c(1, 2), turn_interval = bit64::as.integer64(600),
                  trials = bit64::as.integer64(1000), seed = bit64::as.integer64(5),
                  soak_hours = 2)
    expect_identical(integers, doubles)
    expect_identical(wide, doubles)
    expect_identical(doubles$speed, rep(c(1, 2), each = 5))
    factors <- study(algorithm = factor(c("random", "ahead")), trials = 2, seed = 1)
    expect_identical(unique(factors$algorithm), c("random", "ahead"))
})

test_that("set.seed() makes studies and tracks reproducible", {
    set.seed(11)
    first <- study(soak_hours = 1, trials = 50)
    points <- tracks(n = 2, soak_hours = 1, turn_ranges = 10)
    set.seed(11)
    expect_identical(study(soak_hours = 1, trials = 50), first)
    expect_identical(tracks(n = 2, soak_hours = 1, turn_ranges = 10), points)
    expect_false(identical(study(soak_hours = 1, trials = 50)$seed, first$seed))
    # The seed drawn is a seed like any other.
    expect_identical(study(soak_hours = 1, trials = 50, seed = first$seed[1]), first)
    expect_true(first$seed[1] >= 0 && first$seed[1] <= bit64::as.integer64("9007199254740991"))
    expect_s3_class(attr(points, "seed"), "integer64")
    expect_identical(tracks(n = 2, soak_hours = 1, turn_ranges = 10, seed = attr(points, "seed")),
                     points)
})

test_that("seeds and trial counts print and write exactly", {
    cells <- study(soak_hours = 1, turn_ranges = 0, trials = 100000, seed = 9007199254740991)
    expect_true(any(grepl("9007199254740991", capture.output(print(cells)), fixed = TRUE)))
    expect_true(any(grepl("seed 9007199254740991", capture.output(summary(cells)),
                          fixed = TRUE)))
    csv <- tempfile(fileext = ".csv")
    write.csv(cells, csv, row.names = FALSE)
    written <- read.csv(csv, colClasses = "character")
    expect_identical(written$seed, "9007199254740991")
    expect_identical(written$trials, "100000")
    expect_identical(format(attr(tracks(n = 1, soak_hours = 1, turn_ranges = 0,
                                        seed = 9007199254740990), "seed")),
                     "9007199254740990")
})

test_that("a seed gives the same numbers on any number of threads", {
    expect_identical(study(seed = 3, trials = 2000, threads = 1), study(seed = 3, trials = 2000))
})

test_that("an interrupt stops a study and the session goes on", {
    script <- tempfile(fileext = ".R")
    output <- tempfile()
    writeLines(c(
        sprintf(".libPaths(c(%s))", paste(shQuote(.libPaths()), collapse = ", ")),
        "library(ostrane)",
        "cat('started\\n')",
        # Trials for hours: only the interrupt ends the study.
        "ended <- tryCatch(study(trials = 2^50, seed = 1), interrupt = function(e) 'interrupted')",
        "cat(ended, '\\n')",
        "cat('and then', nrow(study(trials = 2, seed = 1)), 'cells\\n')"
    ), script)
    rscript <- file.path(R.home("bin"), "Rscript")
    pid <- as.integer(system(sprintf("%s %s > %s 2>&1 & echo $!", shQuote(rscript),
                                     shQuote(script), shQuote(output)), intern = TRUE))
    lines <- function() if (file.exists(output)) readLines(output) else character(0)
    wait_for <- function(text) {
        for (i in 1:600) {
            if (any(grepl(text, lines(), fixed = TRUE))) return(TRUE)
            Sys.sleep(0.1)
        }
        FALSE
    }
    expect_true(wait_for("started"))
    Sys.sleep(1)
    tools::pskill(pid, tools::SIGINT)
    expect_true(wait_for("and then"))
    shown <- trimws(lines())
    expect_identical(shown[nzchar(shown)], c("started", "interrupted", "and then 15 cells"))
})

test_that("progress in a log has no carriage return", {
    script <- tempfile(fileext = ".R")
    log <- tempfile()
    writeLines(c(
        sprintf(".libPaths(c(%s))", paste(shQuote(.libPaths()), collapse = ", ")),
        "library(ostrane)",
        # A few seconds of swimming: a terminal would have its line redrawn many times.
        "invisible(study(trials = 5e6, seed = 1, threads = 1, soak_hours = 16, turn_ranges = 0, progress = TRUE))",
        "cat('done\\n')"
    ), script)
    system2(file.path(R.home("bin"), "Rscript"), shQuote(script), stdout = log, stderr = log)
    written <- readBin(log, "raw", file.size(log))
    expect_false(any(written == as.raw(13)))
    expect_false(any(written == as.raw(27)))
    shown <- readLines(log)
    expect_identical(shown[length(shown)], "done")
    expect_true(all(grepl("^cell 1/1 +[0-9]+%  .* left$", shown[-length(shown)])))
})

test_that("tracks are a tidy table of every cell's first tracks, from their start", {
    points <- tracks(n = 4, soak_hours = 1, turn_ranges = 30, turn_interval = 600, seed = 9)
    expect_identical(names(points), c("algorithm", "speed", "turn_interval", "bias",
                                      "soak_hours", "turn_range", "steps", "step_shape", "turns",
                                      "turn_parameter", "track", "leg", "t", "x", "y", "step",
                                      "heading", "turn"))
    expect_identical(points$track, rep(1:4, each = 7))
    expect_identical(points$leg, rep(0:6, 4))
    expect_identical(points$t, points$leg * 600)
    expect_identical(format(attr(points, "seed")), "9")
    start <- points$leg == 0
    expect_true(all(points$x[start] == 0 & points$y[start] == 0))
    expect_true(all(is.na(points$step[start]) & is.na(points$heading[start])))
    expect_true(all(is.na(points$turn[points$leg <= 1])))
    expect_equal(points$step[!start], rep(1200, 24), tolerance = 1e-12)
    expect_equal(diff(points$x)[points$leg[-1] > 0],
                 (points$step * sin(points$heading))[-1][points$leg[-1] > 0], tolerance = 1e-9)
    turned <- points$turn[points$leg > 1]
    expect_true(all(abs(turned) <= 0.3 * pi + 1e-9))
    again <- tracks(n = 2, soak_hours = 1, turn_ranges = 30, turn_interval = 600, seed = 9)
    expect_identical(as.list(again), as.list(points[points$track <= 2, ]))
    expect_identical(attr(again, "seed"), attr(points, "seed"))
    two <- tracks(n = 1, soak_hours = 1, turn_ranges = c(0, 30), turn_interval = 600, seed = 9)
    expect_identical(two$turn_range, rep(c(0L, 30L), each = 7))
    expect_identical(two$x[8:14], points$x[1:7])
})

test_that("end points are the tracks' last positions", {
    points <- tracks(n = 3, soak_hours = 2, turn_ranges = 50, steps = "exponential", seed = 6)
    ends <- endpoints(n = 3, soak_hours = 2, turn_ranges = 50, steps = "exponential", seed = 6)
    last <- points[points$leg == max(points$leg), ]
    expect_identical(ends$track, 1:3)
    expect_identical(ends$x, last$x)
    expect_identical(ends$y, last$y)
    # The displacement is the hypotenuse rounded once; R's sqrt(x^2 + y^2) rounds the squares too
    # and may differ in the last place.
    expect_equal(ends$displacement, sqrt(last$x^2 + last$y^2), tolerance = 1e-15)
    expect_equal(ends$path, as.vector(tapply(points$step, points$track, sum, na.rm = TRUE)),
                 tolerance = 1e-12)
    expect_equal(ends$bearing, atan2(last$x, last$y) %% (2 * pi), tolerance = 1e-12)
})

test_that("a bad n is refused, and more positions than a few tracks", {
    expect_error(tracks(n = 0, soak_hours = 1, turn_ranges = 0),
                 "n: 0 is outside 1 to 10000000", fixed = TRUE,
                 class = "ostrane_error")
    expect_error(tracks(n = 1.5), "n is 1.5, not a whole number", fixed = TRUE,
                 class = "ostrane_error")
    expect_error(tracks(n = 3000, turn_interval = 2), "more than 10000000", fixed = TRUE,
                 class = "ostrane_error")
})

test_that("the theory is the table's, a row per cell", {
    cells <- study(trials = 2, seed = 1, algorithm = c("random", "ahead", "directional"),
                   steps = c("fixed", "weibull:1.5"))
    expected <- as.data.frame(unclass(cells)[c("algorithm", "speed", "turn_interval", "bias",
                                               "soak_hours", "turn_range", "steps", "step_shape",
                                               "turns", "turn_parameter", "legs",
                                               "dmg_rms_theory")])
    expect_identical(theory(algorithm = c("random", "ahead", "directional"),
                            steps = c("fixed", "weibull:1.5")), expected)
    expect_identical(nrow(theory(soak_hours = 1:3, turn_ranges = c(0, 10))), 6L)
})

test_that("summary and print give the cells, trials, seed and the distance from theory", {
    cells <- study(turn_ranges = c(0, 40), soak_hours = c(1, 2), trials = 400, seed = 17)
    about <- summary(cells)
    distance <- abs(cells$dmg_rms - cells$dmg_rms_theory) / cells$dmg_rms_se
    distance[cells$turn_range == 0] <- 0
    # Straight tracks, whose only distance from their theory is the table's rounding.
    straight <- study(algorithm = "directional", turn_ranges = 0, trials = 100, seed = 1)
    expect_lt(summary(straight)$worst_distance, 1)
    expect_identical(about$cells, 4L)
    expect_identical(about$sets, 1L)
    expect_identical(format(about$seed), "17")
    expect_equal(about$worst_distance, max(distance))
    shown <- capture.output(print(cells))
    expect_identical(shown[1], "An ostrane study: 4 cells in 1 parameter set, 400 trials a cell, seed 17")
    expect_match(shown[2], "^Farthest from theory: [0-9.]+ standard errors \\(set 1, soak [12] h, turn range 40\\)$")
    # A few columns are a data frame like any other.
    expect_identical(capture.output(print(cells[c("speed", "dmg")])),
                     capture.output(print(as.data.frame(unclass(cells)[c("speed", "dmg")]))))
})

test_that("plot draws the study chart", {
    chart <- tempfile(fileext = ".pdf")
    grDevices::pdf(chart)
    cells <- study(algorithm = c("ahead", "directional"), turns = "vonmises",
                   kappas = c(0, 1, 4), soak_hours = c(1, 2), trials = 50, seed = 2)
    expect_identical(plot(cells), cells)
    grDevices::dev.off()
    expect_gt(file.size(chart), 5000)
    expect_error(plot(cells[c("speed", "dmg")]), class = "ostrane_error")
})

test_that("tracks hand over to the trajectory packages as x, y, time and id", {
    points <- tracks(n = 2, soak_hours = 1, turn_ranges = c(0, 20), turn_interval = 900, seed = 3)
    start <- as.POSIXct("2024-06-01 06:00", tz = "UTC")
    trajectories <- as_trajectories(points, start = start)
    expect_identical(names(trajectories), c("x", "y", "time", "id"))
    expect_identical(trajectories$time, start + points$t)
    expect_identical(levels(trajectories$id), c("1-1", "1-2", "2-1", "2-2"))
    one <- as_trajectories(tracks(n = 2, soak_hours = 1, turn_ranges = 0, seed = 3))
    expect_identical(levels(one$id), c("1", "2"))
    expect_error(as_trajectories(data.frame(x = 1)), "it lacks track, t, y", fixed = TRUE,
                 class = "ostrane_error")
    expect_error(as_trajectories(points, start = "2024-06-01"), class = "ostrane_error")
})

# Behavioural states: a model as a fitting package reports it, as a states file and as values.
two_states_file <- 'transitions = [[0.92, 0.08], [0.14, 0.86]]
[[state]]
name = "encamped"
steps = { model = "gamma", mean = 25.3, sd = 22.1 }
turns = { model = "vonmises", kappa = 0.52 }
[[state]]
name = "exploratory"
steps = { model = "gamma", shape = 3.2, scale = 99.4 }
turns = { model = "vonmises", kappa = 2.8 }
'
two_states <- list(
    states = list(encamped = list(steps = list(model = "gamma", mean = 25.3, sd = 22.1),
                                  turns = list(model = "vonmises", kappa = 0.52)),
                  exploratory = list(steps = list(model = "gamma", shape = 3.2, scale = 99.4),
                                     turns = list(model = "vonmises", kappa = 2.8))),
    transitions = matrix(c(0.92, 0.08, 0.14, 0.86), nrow = 2, byrow = TRUE))
# Three states of every other form, one without a name, with the first leg's state given.
three_states_file <- 'transitions = [[0.5, 0.25, 0.25], [0.1, 0.8, 0.1], [0, 0.3, 0.7]]
initial = [1, 0, 0]
[[state]]
name = "resting"
steps = { model = "exponential", rate = 0.2 }
turns = { model = "uniform", range = 80 }
[[state]]
steps = { model = "weibull", shape = 1.7, scale = 60 }
turns = { model = "wrapped-cauchy", rho = 0.6 }
[[state]]
name = "travelling"
steps = { model = "lognormal", location = 5.1, scale = 0.4 }
turns = { model = "wrapped-normal", sigma = 0.3 }
'
three_states <- list(
    states = list(resting = list(steps = list(model = "exponential", rate = 0.2),
                                 turns = list(model = "uniform", range = 80L)),
                  list(steps = list(model = "weibull", shape = 1.7, scale = 60L),
                       turns = list(model = "wrapped-cauchy", rho = 0.6)),
                  travelling = list(steps = list(model = "lognormal", location = 5.1, scale = 0.4),
                                    turns = list(model = "wrapped-normal", sigma = 0.3))),
    transitions = rbind(c(0.5, 0.25, 0.25), c(0.1, 0.8, 0.1), c(0, 0.3, 0.7)),
    initial = c(1, 0, 0))
names(three_states$states)[2] <- ""
state_studies <- list(
    list(two_states_file, two_states, list(seed = 5, soak_hours = c(1, 3), trials = 400)),
    list(three_states_file, three_states,
         list(seed = 9, algorithm = c("ahead", "directional"), bias = 300,
              turn_interval = c(60, 600), soak_hours = 2, trials = 300, threads = 1))
)

# Each column of the command line's CSV, with its numbers exactly, as the study's.
expect_same_columns <- function(ours, expected) {
    expect_identical(names(ours), names(expected))
    for (column in names(expected)) {
        # read.csv reads a column of whole numbers as integers, and an empty one as logical.
        if (is.character(ours[[column]])) {
            expect_identical(ours[[column]], expected[[column]])
        } else {
            expect_identical(as.numeric(ours[[column]]), as.numeric(expected[[column]]))
        }
    }
}

test_that("states from a file or as values give the command line's numbers", {
    skip_without_batch()
    for (case in state_studies) {
        path <- tempfile(fileext = ".toml")
        writeLines(case[[1]], path, sep = "")
        csv <- tempfile(fileext = ".csv")
        options <- case[[3]]
        run <- run_batch(c(words(options), "--states", path, "--csv", csv, "--quiet"))
        expect_equal(run$status, 0)
        expected <- read.csv(csv)
        from_file <- do.call(study, c(options, list(states = path)))
        expect_same_columns(from_file, expected)
        expect_s3_class(from_file$states_cksum, "integer64")
        as_values <- do.call(study, c(options, case[[2]]))
        expect_identical(as_values$states_file, rep("", nrow(expected)))
        expect_s3_class(as_values$states_cksum, "integer64")
        expect_true(all(is.na(as_values$states_cksum)))
        shares <- grep("_share$", names(as_values), value = TRUE)
        expect_true(all(vapply(unclass(as_values)[shares], is.double, TRUE)))
        kept <- setdiff(names(expected), c("states_file", "states_cksum"))
        expect_same_columns(as_values[kept], expected[kept])
    }
})

test_that("states as values and from a file give the same tracks, ends and theory", {
    path <- tempfile(fileext = ".toml")
    writeLines(three_states_file, path, sep = "")
    options <- list(soak_hours = c(0.5, 1), turn_interval = 300)
    for (call in list(list(tracks, list(n = 3, seed = 4)), list(endpoints, list(n = 50, seed = 4)),
                      list(theory, list()))) {
        from_file <- do.call(call[[1]], c(options, call[[2]], list(states = path)))
        expect_gt(nrow(from_file), 0)
        expect_identical(do.call(call[[1]], c(options, call[[2]], three_states)), from_file)
    }
})

with_state <- function(number, state) {
    model <- two_states
    model$states[[number]] <- state
    model
}

# Each fault of states given to study(): R's type checks, and the study library's checks of the
# values, as the states file's are, naming the argument.
state_refusals <- list(
    list(modifyList(two_states, list(transitions = rbind(c(0.92, 0.08), c(0.14, 0.84)))),
         "transitions: row 2 sums to 0.98, not 1 (within 0.000001)", NULL),
    list(modifyList(two_states, list(transitions = matrix(c(0.92, 0.08), nrow = 1))),
         "transitions: 1 rows for 2 states", NULL),
    list(c(two_states, list(initial = c(0.5, 0.6))),
         "initial: the initial distribution sums to 1.1, not 1 (within 0.000001)", NULL),
    list(with_state(2, list(steps = list(model = "gamma", shape = 3.2),
                            turns = list(model = "vonmises", kappa = 2.8))),
         "states: state 2 (exploratory): gamma steps take mean and shape, mean and sd, or shape and scale",
         NULL),
    list(with_state(2, list(steps = list(model = "gamma", shape = 3.2, scale = 99.4),
                            turns = list(model = "vonmises"))),
         "states: state 2 (exploratory): vonmises turns: 'kappa' is missing", NULL),
    list(with_state(2, list(steps = list(model = "gama", mean = 3),
                            turns = list(model = "vonmises", kappa = 2.8))),
         "states: state 2 (exploratory): unknown step model 'gama' (fixed, exponential, gamma, weibull or lognormal)",
         NULL),
    list(with_state(2, list(steps = list(model = "fixed", mean = 3, mean = 4),
                            turns = list(model = "vonmises", kappa = 2.8))),
         "states: state 2 (exploratory): fixed steps: 'mean' is given twice", NULL),
    list(with_state(2, list(steps = list(model = "fixed", mean = 3))),
         "states: state 2 (exploratory): 'turns' is missing", "states"),
    list(with_state(2, list(steps = list(model = "fixed", mean = 3),
                            turns = list(model = "vonmises", kappa = 2.8), colour = "red")),
         "states: state 2 (exploratory): unknown element 'colour' (the elements are steps and turns)",
         "states"),
    list(with_state(2, list(steps = list(model = "fixed", mean = "3"),
                            turns = list(model = "vonmises", kappa = 2.8))),
         "states: state 2 (exploratory): steps' mean: must be numeric, not a character vector",
         "states"),
    list(with_state(2, list(steps = list(model = "fixed", mean = NA_real_),
                            turns = list(model = "vonmises", kappa = 2.8))),
         "states: state 2 (exploratory): steps' mean is NA, not a finite number", "states"),
    list(with_state(2, list(steps = c(model = "fixed", mean = "3"),
                            turns = list(model = "vonmises", kappa = 2.8))),
         "states: state 2 (exploratory): steps: must be a list such as list(model = \"gamma\", mean = 25.3, sd = 22.1), not a character vector",
         "states"),
    list(c(two_states, list(speed = 1)),
         "speed: each behavioural state of states has its own steps (its mean in metres per leg)",
         NULL),
    list(c(two_states, list(turn_ranges = c(0, 10))),
         "turn_ranges: each behavioural state of states has its own turns", NULL),
    list(c(two_states, list(algorithm = c("ahead", "random"))),
         "algorithm: the random rule takes no turns, so behavioural states (states) need the ahead or the directional rule",
         NULL),
    list(list(states = "no-such-states.toml"),
         "states: no-such-states.toml: cannot open it: No such file or directory", NULL),
    list(list(states = "no-such-states.toml", transitions = matrix(1)),
         "transitions: the states file \"no-such-states.toml\" gives the states' transitions; give it there, or give the states as values",
         "transitions"),
    list(list(transitions = matrix(1)),
         "transitions: given without states; give the behavioural states too", "transitions"),
    list(two_states["states"],
         "transitions: the states need their transition matrix, one row for each state",
         "transitions"),
    list(list(states = 3, transitions = matrix(1)),
         "states: must be a states file's path or a list of states, not a double vector", "states"),
    list(modifyList(two_states, list(transitions = c(0.92, 0.08, 0.14, 0.86))),
         "transitions: must be a numeric matrix, one row for each state, not a double vector",
         "transitions"),
    list(modifyList(two_states, list(transitions = matrix(c("0.92", "0.08"), 1))),
         "transitions: must be a numeric matrix, one row for each state, not a character matrix",
         "transitions")
)

test_that("states are refused in R's terms, naming the argument", {
    for (case in state_refusals) {
        refused <- tryCatch(do.call(study, c(case[[1]], list(seed = 1, soak_hours = 1))),
                            ostrane_error = function(e) e)
        expect_s3_class(refused, "ostrane_error")
        expect_identical(conditionMessage(refused), case[[2]])
        expect_identical(refused$argument, case[[3]])
    }
})

test_that("a study of states prints its summary and plots against the soak time", {
    cells <- do.call(study, c(two_states, list(algorithm = c("ahead", "directional"),
                                               soak_hours = c(1, 2, 4), trials = 50, seed = 3)))
    shown <- capture.output(print(cells))
    expect_identical(shown[1], "An ostrane study: 6 cells in 2 parameter sets, 50 trials a cell, seed 3")
    expect_match(shown[2], "^Farthest from theory: [0-9.]+ standard errors \\(set [12], soak [124] h\\)$")
    chart <- tempfile(fileext = ".pdf")
    grDevices::pdf(chart)
    expect_identical(plot(cells), cells)
    grDevices::dev.off()
    expect_gt(file.size(chart), 5000)
})
