\name{ostrane-package}
\alias{ostrane-package}
\alias{ostrane}
\docType{package}
\title{Exact, Fast Random-Walk Studies of Animal Movement}
\description{
The study engine of \code{ostrane-batch} in R. \code{\link{study}} runs a parameter study and
returns its table, \code{\link{tracks}} gives the positions of a few tracks of a cell, and
\code{\link{theory}} the exact root-mean-square net displacement. The arguments are named after
the command line's options, and a seeded study gives the numbers of its CSV.
}
\keyword{package}
