\name{plot.ostrane_study}
\alias{plot.ostrane_study}
\alias{print.ostrane_study}
\alias{summary.ostrane_study}
\alias{print.summary.ostrane_study}
\title{Print, Summarise and Plot a Study}
\description{
\code{print} shows a study's cells, parameter sets, trials and seed, and the cell whose RMS net
displacement lies farthest from its theory, in its standard errors, before the table;
\code{summary} gives the same as an object; \code{plot} draws the study chart in base graphics.
}
\usage{
\method{print}{ostrane_study}(x, ...)
\method{summary}{ostrane_study}(object, ...)
\method{plot}{ostrane_study}(x, ...)
}
\arguments{
  \item{x,object}{a study's table, from \code{\link{study}}.}
  \item{...}{passed on to the data frame's \code{print}; unused by the others.}
}
\details{
The chart is drawn as \code{ostrane-batch --plot} draws it, in small multiples: a row per
parameter set, headed by its values, and in it a plot per soak time, against the turn range (or
the turning model's parameter), on the row's one pair of axes. In each, the RMS net displacement
over the distance swum (\code{dmg_rms}, blue, solid line, dots) with its 95\% interval, its theory
(\code{dmg_rms_theory}, black, dashed) and the mean (\code{dmg}, orange, dotted line, rings). A cell's distance from theory is
\eqn{|dmg\_rms - dmg\_rms\_theory| / dmg\_rms\_se}{|dmg_rms - dmg_rms_theory| / dmg_rms_se}; a
few is as chance has it, many a fault.
}
\value{\code{summary}: a list of class \code{summary.ostrane_study} with \code{cells},
  \code{sets}, \code{trials}, \code{seed}, \code{worst_distance} and \code{worst_cell}.
  \code{print} and \code{plot}: \code{x}, invisibly.}
\seealso{\code{\link{study}}}
\examples{
cells <- study(algorithm = c("ahead", "directional"), turn_ranges = seq(0, 100, by = 20),
               trials = 2000, seed = 42, threads = 2)
summary(cells)
plot(cells)
}
