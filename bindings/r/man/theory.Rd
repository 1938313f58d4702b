\name{theory}
\alias{theory}
\title{The Exact Root-Mean-Square Net Displacement of Each Cell}
\description{
The exact root-mean-square net displacement over the distance swum (the \code{dmg_rms_theory} of
\code{\link{study}}) of every cell the arguments give: one row per combination of their values,
in the order of the study of the same arguments, whose \code{dmg_rms_theory} it is.
}
\usage{
theory(algorithm = NULL, speed = NULL, turn_interval = NULL, bias = NULL,
       soak_hours = NULL, turn_ranges = NULL, steps = NULL, turns = NULL, kappas = NULL,
       rhos = NULL, sigmas = NULL, states = NULL, transitions = NULL, initial = NULL)
}
\arguments{
  \item{algorithm,speed,turn_interval,bias,soak_hours,turn_ranges,steps,turns,kappas,rhos,sigmas,states,transitions,initial}{
    as for \code{\link{study}}, each with its default where it is \code{NULL}.}
}
\value{A data frame, one row per cell, with the columns \code{algorithm}, \code{speed},
  \code{turn_interval}, \code{bias}, \code{soak_hours}, \code{turn_range}, \code{steps},
  \code{step_shape}, \code{turns}, \code{turn_parameter}, \code{legs} and
  \code{dmg_rms_theory}.}
\seealso{\code{\link{study}}}
\examples{
theory(soak_hours = 12, turn_ranges = seq(0, 100, by = 20))
theory(turns = "wrapped-cauchy", rhos = c(0.5, 0.9), soak_hours = c(2, 4),
       algorithm = c("ahead", "directional"))
}
