\name{as_trajectories}
\alias{as_trajectories}
\title{Tracks for R's Trajectory Packages}
\description{
The tracks of \code{\link{tracks}} in the columns that R's trajectory packages take: \code{x},
\code{y}, \code{time} and \code{id}.
}
\usage{
as_trajectories(points, start = as.POSIXct("2000-01-01", tz = "UTC"))
}
\arguments{
  \item{points}{a data frame from \code{\link{tracks}}.}
  \item{start}{the date-time of every track's start, one \code{POSIXct}.}
}
\value{
A data frame with \code{x} and \code{y} (metres), \code{time} (\code{POSIXct}, the start plus
\code{t} seconds) and \code{id}, a factor: the track's number, or the cell's number (in the order
of the cells) and the track's, as in \code{"2-5"}, where the tracks come from several cells.
}
\details{
None of the trajectory packages is needed by this one. With them installed, the hand-over is one
line: \code{amt::make_track(trajectories, x, y, time, id = id)}, or
\code{adehabitatLT::as.ltraj(trajectories[c("x", "y")], trajectories$time, trajectories$id)}.
trajr takes one track at a time with its time in numbers, which \code{\link{tracks}} has as
\code{t}: \code{trajr::TrajFromCoords(points[points$track == 1, ], xCol = "x", yCol = "y",
timeCol = "t")}.
}
\seealso{\code{\link{tracks}}}
\examples{
points <- tracks(n = 4, soak_hours = 6, turn_interval = 600, turn_ranges = 30, seed = 8)
trajectories <- as_trajectories(points, start = as.POSIXct("2024-06-01 06:00", tz = "UTC"))
head(trajectories)

# The hand-over, one line for each package (none of them is needed by this one):
# amt: every track, by id
#   amt::make_track(trajectories, x, y, time, id = id)
# adehabitatLT
#   adehabitatLT::as.ltraj(trajectories[c("x", "y")], trajectories$time, trajectories$id)
# trajr: one track at a time, its time in seconds
#   trajr::TrajFromCoords(points[points$track == 1, ], xCol = "x", yCol = "y", timeCol = "t")
split(trajectories, trajectories$id)[["1"]]
}
