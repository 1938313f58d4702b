\name{ostrane-package}
\alias{ostrane-package}
\alias{ostrane}
\alias{ostrane_error}
\docType{package}
\title{Exact, Fast Random-Walk Studies of Animal Movement}
\description{
The study engine of \code{ostrane-batch} in R. \code{\link{study}} runs a parameter study and
returns its table, with \code{print}, \code{summary} and \code{plot} methods;
\code{\link{tracks}} gives the tracks of each cell as a tidy table and \code{\link{endpoints}}
their ends; \code{\link{theory}} gives the exact root-mean-square net displacement of each cell;
\code{\link{trap_study}} gives the catch of a baited trap, by ring and soak time;
\code{\link{as_trajectories}} hands tracks to R's trajectory packages. The arguments are named
after the command line's options, with underscores, and a seeded study gives the numbers of its
CSV. \code{vignette("ostrane")} goes from a fitted step-length and turning-angle distribution to a
study, its chart and its theory.
}
\section{Errors}{
Every argument is checked for its type and length before anything is swum, and every value for
its range by the study library itself. What is refused is signalled as a condition of class
\code{ostrane_error} (and \code{error}), whose \code{argument} names the argument where one is to
blame, so that \code{tryCatch(..., ostrane_error = function(e) ...)} catches it.
}
\section{Seeds}{
A function given no \code{seed} draws one from R's own random number generator, so that
\code{set.seed()} makes it reproducible. Seeds and trial counts are \code{bit64::integer64} in the
tables: they print, compare, sort and \code{write.csv} exactly, where a double would print a seed
of 16 digits rounded (\code{7.835466e+15}); \code{as.numeric()} gives the double, exact below
\eqn{2^{53}}{2^53}.
}
\examples{
cells <- study(turn_ranges = c(0, 20, 40), soak_hours = 12, trials = 500, seed = 1, threads = 2)
summary(cells)
tryCatch(study(trials = 1), ostrane_error = function(e) conditionMessage(e))
}
\keyword{package}
