\name{study}
\alias{study}
\title{Run a Parameter Study of the Random Walk}
\description{
Swims every combination of the algorithms, speeds, turn intervals, biases and step models given
(the parameter sets), each over soak hours by turn ranges, or by the turning model's parameters
(the cells), and returns one row per cell: the columns of \code{ostrane-batch --csv}, with the
same numbers for the same seed.
}
\usage{
study(algorithm = NULL, speed = NULL, turn_interval = NULL, bias = NULL,
      soak_hours = NULL, turn_ranges = NULL, steps = NULL, turns = NULL,
      kappas = NULL, rhos = NULL, sigmas = NULL, trials = NULL, seed = NULL,
      threads = NULL, progress = FALSE, states = NULL, transitions = NULL,
      initial = NULL)
}
\arguments{
  \item{algorithm}{\code{"random"}, \code{"ahead"} or \code{"directional"}, one or several
    (default \code{"ahead"}).}
  \item{speed}{swimming speeds in metres per second, 0.01 or more (default 2).}
  \item{turn_interval}{seconds between turns, whole, 2 to 28800 (default 120).}
  \item{bias}{bias directions in whole degrees, at most 359, used by the directional rule
    (default 45). Headings are measured from the +y axis towards the +x axis.}
  \item{soak_hours}{soak times in hours, each more than 0.01 (default \code{c(12, 14, 16)}).}
  \item{turn_ranges}{turn ranges in percent of a half turn, whole, 0 to 100
    (default \code{c(0, 10, 20, 30, 40)}).}
  \item{steps}{step-length models, each one more factor of the sets: \code{"fixed"} (default),
    \code{"exponential"}, \code{"gamma:SHAPE"}, \code{"weibull:SHAPE"} or
    \code{"lognormal:SIGMA"}; every model's mean step is speed times turn interval.}
  \item{turns}{the turning model, one of \code{"uniform"} (default; the turn ranges),
    \code{"vonmises"}, \code{"wrapped-cauchy"} or \code{"wrapped-normal"}, whose parameters
    below take the turn ranges' place.}
  \item{kappas,rhos,sigmas}{von Mises concentrations (0 or more), wrapped Cauchy mean
    resultant lengths (0 to below 1) or wrapped normal sigmas in radians (0 or more).}
  \item{trials}{tracks per cell, one whole number, 2 to \eqn{2^{53} - 1}{2^53 - 1}
    (default 100); a \code{bit64::integer64} too.}
  \item{seed}{one whole number, 0 to \eqn{2^{53} - 1}{2^53 - 1}, that makes the study
    reproducible whatever the number of threads. Without it, a seed is drawn from R's random
    number generator, so \code{set.seed()} makes the study reproducible; either way it is in the
    \code{seed} column.}
  \item{threads}{threads to swim on (default: every core).}
  \item{progress}{\code{TRUE} to show a progress line for a study longer than half a second:
    redrawn in place on a terminal, and in a log (not a terminal) a plain line every ten
    seconds.}
  \item{states}{behavioural states: walks that switch between states as a hidden Markov model
    fits them (momentuHMM, moveHMM), in place of \code{speed}, \code{steps}, \code{turns},
    \code{turn_ranges} and the turning model's parameters, since each state has its own, and
    with the ahead or the directional rule. Either a states file's path, one character string,
    read as \code{ostrane-batch --states} reads it; or the states as values, a list with one
    element per state, named by the state's name (optional):
    \code{list(encamped = list(steps = list(model = "gamma", mean = 25.3, sd = 22.1),
    turns = list(model = "vonmises", kappa = 0.52)), exploratory = ...)}. Steps, in metres per
    leg: \code{"fixed"} by \code{mean}; \code{"exponential"} by \code{mean} or \code{rate};
    \code{"gamma"} by \code{mean} and \code{shape}, \code{mean} and \code{sd}, or \code{shape}
    and \code{scale}; \code{"weibull"} by \code{mean} and \code{shape}, or \code{shape} and
    \code{scale}; \code{"lognormal"} by \code{mean} and \code{sigma}, or \code{location} and
    \code{scale} (of the log). Turns: \code{"uniform"} by \code{range}, \code{"vonmises"} by
    \code{kappa}, \code{"wrapped-cauchy"} by \code{rho}, \code{"wrapped-normal"} by
    \code{sigma}.}
  \item{transitions}{with states as values, the transition probability matrix, a numeric
    matrix (or a data frame of numbers): row \eqn{i} the probabilities that a leg in state
    \eqn{i} is followed by one in each state, each row summing to 1 (within 0.000001).}
  \item{initial}{with states as values, the first leg's state distribution (default: the
    chain's stationary distribution).}
}
\details{
\code{NULL} takes the default of \code{ostrane-batch}. Each argument takes a vector where the
command line's option takes a list. Numbers must be numeric (\code{"0.5"} is refused), names
character vectors (factors are taken as their labels), and \code{NA}, \code{NaN} and infinite
values are refused; what is refused raises an \code{ostrane_error} condition naming the argument,
before anything is swum (see \link{ostrane-package}). An interrupt (Ctrl-C, or Esc in the R GUI)
stops a study within a moment, and the session goes on.
}
\value{
A data frame of class \code{ostrane_study}, one row per cell, with the columns
\code{algorithm}, \code{speed}, \code{turn_interval}, \code{bias}, \code{soak_hours},
\code{turn_range} (\code{NA} under a continuous turning model), \code{trials} and \code{seed}
(both \code{bit64::integer64}), \code{legs}, \code{swim_count}, \code{dmg} (the mean net
displacement over the distance swum), \code{dmg_se}, \code{dmg_rms} (the root-mean-square net
displacement over the distance swum), \code{dmg_rms_theory} (its exact expectation),
\code{dmg_rms_se}, \code{steps}, \code{step_shape} (\code{NA} for a model without a shape),
\code{turns} and \code{turn_parameter}. With \code{states}, the models are \code{"states"},
\code{speed}, \code{turn_range} and the models' parameters \code{NA}, and columns follow:
\code{states_file} (the path given; \code{""} for values), \code{states_cksum} (its POSIX
cksum, \code{bit64::integer64}; \code{NA} for values) and \code{state_1_share} onwards, each
state's expected share of the cell's legs. Its \code{print} and \code{summary} methods give its cells,
trials and seed and the cell farthest from its theory; \code{plot} draws the study chart
(\code{\link{plot.ostrane_study}}).
}
\seealso{\code{\link{tracks}}, \code{\link{theory}}, \code{\link{plot.ostrane_study}},
  \code{vignette("ostrane")}}
\examples{
cells <- study(speed = c(0.5, 1), trials = 1000, seed = 42, threads = 2)
cells
cells[cells$soak_hours == 12, c("speed", "turn_range", "dmg_rms", "dmg_rms_theory")]

# set.seed() makes a study without a seed reproducible
set.seed(3)
first <- study(soak_hours = 2, trials = 200, threads = 2)
set.seed(3)
identical(first, study(soak_hours = 2, trials = 200, threads = 2))

# Movement models: gamma steps and von Mises turns
study(steps = "gamma:0.7", turns = "vonmises", kappas = c(0.5, 2, 8), soak_hours = 2,
      trials = 500, seed = 1, threads = 2)

# Behavioural states as a fitting package reports them
study(states = list(encamped = list(steps = list(model = "gamma", mean = 25.3, sd = 22.1),
                                    turns = list(model = "vonmises", kappa = 0.52)),
                    exploratory = list(steps = list(model = "gamma", mean = 318, sd = 178),
                                       turns = list(model = "vonmises", kappa = 2.8))),
      transitions = matrix(c(0.92, 0.08, 0.14, 0.86), nrow = 2, byrow = TRUE),
      soak_hours = c(2, 6), trials = 500, seed = 1, threads = 2)
}
