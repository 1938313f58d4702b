library(testthat)
library(ostrane)

test_check("ostrane")
