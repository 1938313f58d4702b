#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 and configures and builds the project
# into build/. Sourced by run.sh and test.sh.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${OSTRANE_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev qt6-svg-dev
    libsleef-dev librandom123-dev
    libgtest-dev libgmock-dev libbenchmark-dev libpng-dev librsvg2-bin
    clang libclang-rt-14-dev clang-format
    parallel slurm-wlm munge
    lintian desktop-file-utils appstream
    r-base-core r-cran-rcpp r-cran-bit64 r-cran-testthat r-cran-knitr r-cran-rmarkdown
    pybind11-dev python3-dev python3-numpy python3-pandas python3-pytest python3-setuptools
    python3-venv python3-wheel python3-matplotlib
)

install_missing() {
    local missing=()
    for package in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || {
            echo "Missing packages (${missing[*]}) and no sudo to install them." >&2
            exit 1
        }
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
}

build() {
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
    cmake --build "$BUILD"
}

# Runs every benchmark of the build in $BUILD with the given arguments.
run_benchmarks() {
    for bench in "$BUILD"/bench/*_bench "$BUILD"/bench/gui/*_bench; do
        [ -x "$bench" ] || continue
        echo "== $(basename "$bench")"
        "$bench" "$@"
    done
}

install_missing
