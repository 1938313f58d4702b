\name{tracks}
\alias{tracks}
\alias{endpoints}
\title{The Tracks of Each Cell, and Their End Points}
\description{
\code{tracks} gives tracks 1 to \code{n} of every cell the arguments give, position by position,
as a tidy table: the first tracks of each cell in the study of the same seed, each from its start.
\code{endpoints} gives one row per track: where it ended, how far from its start, and the path it
swam.
}
\usage{
tracks(n = 5, algorithm = NULL, speed = NULL, turn_interval = NULL, bias = NULL,
       soak_hours = NULL, turn_ranges = NULL, steps = NULL, turns = NULL,
       kappas = NULL, rhos = NULL, sigmas = NULL, seed = NULL, states = NULL,
       transitions = NULL, initial = NULL)
endpoints(n = 100, algorithm = NULL, speed = NULL, turn_interval = NULL, bias = NULL,
          soak_hours = NULL, turn_ranges = NULL, steps = NULL, turns = NULL,
          kappas = NULL, rhos = NULL, sigmas = NULL, seed = NULL, states = NULL,
          transitions = NULL, initial = NULL)
}
\arguments{
  \item{n}{the number of tracks of each cell, one whole number.}
  \item{algorithm,speed,turn_interval,bias,soak_hours,turn_ranges,steps,turns,kappas,rhos,sigmas,states,transitions,initial}{
    as for \code{\link{study}}.}
  \item{seed}{as for \code{\link{study}}: without it, drawn from R's random number generator,
    so \code{set.seed()} makes the tracks reproducible.}
}
\value{
\code{tracks}: a data frame with the cell's columns of \code{\link{study}} (\code{algorithm},
\code{speed}, \code{turn_interval}, \code{bias}, \code{soak_hours}, \code{turn_range},
\code{steps}, \code{step_shape}, \code{turns}, \code{turn_parameter}), then \code{track} (from
1), \code{leg} (0 at the start), \code{t} (seconds from the start), \code{x} and \code{y} (metres
from the start), \code{step} (the leg's length in metres), \code{heading} (of the leg, in radians
from the +y axis towards the +x axis, 0 to \eqn{2\pi}{2 pi}) and \code{turn} (the turning angle from
the leg before, in radians, \eqn{-\pi}{-pi} to \eqn{\pi}{pi}); \code{step} and \code{heading} are
\code{NA} at the start, \code{turn} at the start and on the first leg. \code{track} and
\code{leg} are integers. At most 10,000,000 positions.

\code{endpoints}: the cell's columns, then \code{track}, \code{legs}, \code{t}, \code{x},
\code{y}, \code{displacement} (metres from the start), \code{path} (metres swum) and
\code{bearing} (of the end from the start, in radians from +y towards +x). At most 10,000,000
tracks and \eqn{10^8}{10^8} legs.

Both have the seed they used as the attribute \code{"seed"}, a \code{bit64::integer64}.
}
\seealso{\code{\link{study}}, \code{\link{as_trajectories}}}
\examples{
points <- tracks(n = 3, soak_hours = 2, turn_ranges = 20, seed = 1)
head(points)
attr(points, "seed")
plot(y ~ x, data = points, type = "n", asp = 1)
for (k in unique(points$track)) lines(y ~ x, data = points[points$track == k, ])

# The turning angles of a von Mises walk
turned <- tracks(n = 20, soak_hours = 6, turns = "vonmises", kappas = 2, seed = 4)
hist(turned$turn, breaks = 30, main = "turning angles, kappa 2", xlab = "radians")

ends <- endpoints(n = 500, soak_hours = 12, turn_ranges = c(10, 40), seed = 2)
tapply(ends$displacement, ends$turn_range, function(r) sqrt(mean(r^2)))
}
