\name{trap_study}
\alias{trap_study}
\title{The Catch of a Baited Trap}
\description{
Of the animals around a baited trap, how many reach it by each soak time, and from how far. Rings
about the trap hold \code{trials} animals each, starting uniformly over the ring's area; each
swims the cell's walk, and is caught where its track passes within the trap radius, anywhere
along a leg. The soak times are the times at which the catch is counted, along the same tracks.
Returns the table of \code{ostrane-batch trap --csv}, with the same numbers for the same seed.
}
\usage{
trap_study(algorithm = NULL, speed = NULL, turn_interval = NULL, bias = NULL,
           soak_hours = NULL, turn_ranges = NULL, steps = NULL, turns = NULL,
           kappas = NULL, rhos = NULL, sigmas = NULL, trap_radius = NULL,
           attraction_radius = NULL, start_distances = NULL, density = NULL,
           trials = NULL, seed = NULL, threads = NULL, progress = FALSE,
           states = NULL, transitions = NULL, initial = NULL)
}
\arguments{
  \item{algorithm,speed,turn_interval,bias,soak_hours,turn_ranges,steps,turns,kappas,rhos,sigmas,seed,threads,progress,states,transitions,initial}{as
    for \code{\link{study}}: the walks, their parameter sets and cells, behavioural states among
    them.}
  \item{trap_radius}{trap radii in metres, each one more factor of the sets (default 1; above 0,
    at most 1000000).}
  \item{attraction_radius}{within it an animal heads for the trap by the directional rule about
    its bearing to the trap; a factor of the sets (default 0, none).}
  \item{start_distances}{the edges of the rings in metres from the trap's centre, rising from at
    least the largest trap radius (default: each cell's own, out to where its animals cannot
    reach the trap).}
  \item{density}{animals a hectare, one number: adds the column \code{catch}, the expected
    catch at that density.}
  \item{trials}{animals in each ring of each cell, one whole number (default 100).}
}
\details{
\code{NULL} takes the default of \code{ostrane-batch trap}; arguments are checked as
\code{\link{study}} checks its own, and what is refused raises an \code{ostrane_error} condition
naming the argument, before anything is swum.
}
\value{
A data frame, one row per cell, soak time and ring, with the columns of
\code{ostrane-batch trap --csv}: the cell's (\code{algorithm} to \code{turn_parameter}, as in
\code{\link{study}}), then \code{trap_radius}, \code{attraction_radius}, \code{soak_hours},
\code{ring_inner}, \code{ring_outer}, \code{trials} and \code{caught} (both
\code{bit64::integer64}), \code{p_catch} (the ring's catch probability), \code{p_catch_se},
\code{p_catch_theory} (straight tracks' exact probability), \code{area} (the effective trapping
area, square metres: the expected catch per animal a square metre, repeated on each ring's row of
its cell and soak time), \code{area_se}, \code{area_theory} and \code{area_diffusion} (the
diffusion limit); \code{NA} where there is no theory.
}
\seealso{\code{\link{study}}}
\examples{
catch <- trap_study(speed = 0.2, soak_hours = c(6, 24), turn_ranges = c(0, 20),
                    trials = 1000, seed = 1, threads = 2)
unique(catch[, c("soak_hours", "turn_range", "area", "area_se", "area_theory")])
}
