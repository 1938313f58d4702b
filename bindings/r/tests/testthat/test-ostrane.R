# The R package against ostrane-batch: the same table for the same seeded study, the same messages
# for the same refusals; interrupts, tracks and the theory.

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

test_that("a seeded study is the command line's CSV as read.csv reads it", {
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

refused <- list(
    list(speed = 0.005), list(speed = "0,5"), list(turn_interval = 2e9),
    list(turn_interval = 2.5), list(bias = c(45, 360)), list(algorithm = "sideways"),
    list(soak_hours = 0.001), list(turn_ranges = c(10, 101)), list(trials = 1),
    list(trials = c(100, 200)), list(seed = 2^53), list(threads = 0), list(steps = "gamma"),
    list(turns = "vonmises"), list(turns = "vonmises", kappas = 1, turn_ranges = 10),
    list(rhos = 0.5), list(turns = "wrapped-cauchy", rhos = 1),
    list(soak_hours = 0.0005, turn_interval = 28800)
)

test_that("a refusal is the command line's message", {
    skip_without_batch()
    for (options in refused) {
        run <- run_batch(c(words(options), "--check"))
        expect_equal(run$status, 2)
        message <- sub("^ostrane-batch: ", "", run$output)
        expect_identical(tryCatch(do.call(study, options), error = conditionMessage), message)
    }
})

test_that("values are read as typed, NA refused", {
    typed <- study(speed = c("0.5", "1"), turn_interval = "600", trials = "1000", seed = "5",
                   soak_hours = "2")
    numbers <- study(speed = c(0.5, 1), turn_interval = 600L, trials = 1e3, seed = 5,
                     soak_hours = 2)
    expect_identical(typed, numbers)
    expect_identical(typed$speed, rep(c(0.5, 1), each = 5))
    expect_error(study(speed = NA), '--speed: "NA" is not a number', fixed = TRUE)
    expect_error(study(speed = numeric(0)), '--speed: "" is not a number', fixed = TRUE)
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

test_that("tracks are a few of one cell's, from their start", {
    points <- tracks(n = 4, soak_hours = 1, turn_ranges = 30, turn_interval = 600, seed = 9)
    expect_identical(names(points), c("track", "leg", "x", "y"))
    expect_identical(points$track, rep(1:4, each = 7) + 0)
    expect_identical(points$leg, rep(0:6, 4))
    expect_true(all(points$x[points$leg == 0] == 0 & points$y[points$leg == 0] == 0))
    steps <- sqrt(diff(points$x)^2 + diff(points$y)^2)[points$leg[-1] > 0]
    expect_equal(steps, rep(1200, 24), tolerance = 1e-6)
    again <- tracks(n = 2, soak_hours = 1, turn_ranges = 30, turn_interval = 600, seed = 9)
    expect_identical(again, points[points$track <= 2, ])
    expect_error(tracks(), "the options give 15 cells, and tracks come from one", fixed = TRUE)
    expect_error(tracks(n = 0, soak_hours = 1, turn_ranges = 0),
                 'n: "0" is not a whole number from 1 to 10000000', fixed = TRUE)
})

test_that("the theory is the table's, recycled", {
    cells <- study(trials = 2, seed = 1, algorithm = c("random", "ahead", "directional"))
    expect_equal(theory(algorithm = cells$algorithm, soak_hours = cells$soak_hours,
                        turn_ranges = cells$turn_range),
                 cells$dmg_rms_theory, tolerance = 1e-14)
    expect_error(theory(soak_hours = 1:3, turn_ranges = c(0, 10)),
                 "give each option one value, or as many as the longest", fixed = TRUE)
})
