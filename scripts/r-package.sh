#!/usr/bin/env bash
# Writes the R source package ostrane_<version>.tar.gz into the current folder: bindings/r with the
# engine's sources and headers copied into src/, a Makevars that compiles each of them with the
# flags CMake gives it (bindings/engine_sources.py), Rcpp's glue, and the vignette built (R CMD
# build installs the package for it, compiling on every core unless MAKEFLAGS says otherwise).
# Self-contained: R CMD INSTALL and R CMD check take it as it is, on any machine with R, Rcpp,
# bit64, SLEEF and Random123 (and knitr and rmarkdown to check the vignette).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SOURCES="$ROOT/bindings/engine_sources.py"
export MAKEFLAGS="${MAKEFLAGS:--j$(nproc)}"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
package="$stage/ostrane"

cp -R "$ROOT/bindings/r" "$package"
sed -i "s/^Version: .*/Version: $(python3 "$SOURCES" version)/" "$package/DESCRIPTION"
# The maintainer as the Debian package names it (OSTRANE_MAINTAINER's default).
{ read -r name; read -r address; } < <(python3 "$SOURCES" maintainer)
sed -i "s|^Authors@R: .*|Authors@R: person(\"$name\", role = c(\"aut\", \"cre\"),|;
        s|^    email = .*|    email = \"$address\")|" "$package/DESCRIPTION"
for folder in $(python3 "$SOURCES" folders); do
    mkdir -p "$package/src/$folder"
    cp "$ROOT/$folder"/*.h "$package/src/$folder/"
done

# Each engine file by a rule of its own: optimised as the command line's build, with the flags
# every file takes and its own, which R's suffix rule would not give it.
makevars="$package/src/Makevars"
objects=()
rules=""
while read -r source own; do
    cp "$ROOT/$source" "$package/src/$source"
    object="${source%.cpp}.o"
    objects+=("$object")
    rules+="
$object: $source
	\$(CXX) \$(ALL_CPPFLAGS) \$(ALL_CXXFLAGS) \$(ENGINE_FLAGS) ${own:+$own }-c $source -o \$@
"
done < <(python3 "$SOURCES" sources)
cat >"$makevars" <<MAKEVARS
# Written by scripts/r-package.sh.
CXX_STD = CXX20
PKG_CPPFLAGS = -I.
PKG_LIBS = $(pkg-config --libs sleef)
ENGINE_FLAGS = -O3 -DNDEBUG $(python3 "$SOURCES" flags)
OBJECTS = ${objects[*]} RcppExports.o ostrane.o

all: \$(SHLIB)
$rules
MAKEVARS

Rscript -e "Rcpp::compileAttributes('$package')" >/dev/null
R CMD build --no-manual "$package"
