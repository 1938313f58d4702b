\name{tracks}
\alias{tracks}
\title{Positions of a Few Tracks of One Cell}
\description{
The positions of tracks 1 to \code{n} of one cell of a study: the first tracks of that cell in a
study of the same seed, each from its start, for plotting.
}
\usage{
tracks(n = 5, algorithm = NULL, speed = NULL, turn_interval = NULL, bias = NULL,
       soak_hours = NULL, turn_ranges = NULL, steps = NULL, turns = NULL,
       kappas = NULL, rhos = NULL, sigmas = NULL, seed = NULL)
}
\arguments{
  \item{n}{the number of tracks.}
  \item{algorithm, speed, turn_interval, bias, soak_hours, turn_ranges, steps, turns, kappas,
    rhos, sigmas, seed}{as for \code{\link{study}}, one value each: they must give one cell, so
    \code{soak_hours} and \code{turn_ranges} (or the turning model's parameter) are needed.}
}
\value{
A data frame with the columns \code{track} (from 1), \code{leg} (0 at the start), \code{x} and
\code{y} (metres from the start; a heading of 0 degrees points along +y). At most 10,000,000
positions.
}
\seealso{\code{\link{study}}}
\examples{
points <- tracks(n = 3, soak_hours = 2, turn_ranges = 20, seed = 1)
plot(y ~ x, data = points, type = "n", asp = 1)
for (k in unique(points$track)) lines(y ~ x, data = points[points$track == k, ], col = k)
}
