\name{theory}
\alias{theory}
\title{The Exact Root-Mean-Square Net Displacement}
\description{
The exact root-mean-square net displacement over the distance swum (the \code{dmg_rms_theory} of
\code{\link{study}}), cell by cell: the i-th value is that of the i-th elements of the arguments.
}
\usage{
theory(algorithm = NULL, speed = NULL, turn_interval = NULL, soak_hours = NULL,
       turn_ranges = NULL, steps = NULL, turns = NULL, kappas = NULL, rhos = NULL,
       sigmas = NULL)
}
\arguments{
  \item{algorithm, speed, turn_interval, soak_hours, turn_ranges, steps, turns, kappas, rhos,
    sigmas}{as for \code{\link{study}}, each with one value, used for every cell, or as many as
    the longest; \code{soak_hours} and \code{turn_ranges} (or the turning model's parameters)
    must be given.}
}
\value{A numeric vector, one value per cell.}
\seealso{\code{\link{study}}}
\examples{
theory(soak_hours = 12, turn_ranges = seq(0, 100, by = 10))
theory(turns = "wrapped-cauchy", rhos = c(0.5, 0.9), soak_hours = 2, algorithm = "ahead")
}
