#!/usr/bin/env bash
# Checks the R and Python packages against the ostrane-batch of a build (default build-release/):
# the R source package from scripts/r-package.sh through R CMD check --no-manual, which must
# find no error and no warning, its tests included; and the Python module installed by pip into a
# fresh virtual environment, offline, over Debian's packages, and its tests.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build-release}" && pwd)"
export OSTRANE_BATCH="$BUILD/batch/ostrane-batch"
export MAKEFLAGS="-j$(nproc)"

r_check="$BUILD/r-check"
rm -rf "$r_check"
mkdir -p "$r_check"
(cd "$r_check" && "$ROOT/scripts/r-package.sh" >build.log 2>&1) || {
    cat "$r_check/build.log"
    exit 1
}
(cd "$r_check" && R CMD check --no-manual ostrane_*.tar.gz >check.log 2>&1) || true
status="$(grep '^Status: ' "$r_check/check.log" || echo 'Status: did not finish')"
if [ "$status" != "Status: OK" ] && ! grep -qx 'Status: [0-9]* NOTEs\?' <<<"$status"; then
    cat "$r_check/check.log"
    cat "$r_check"/ostrane.Rcheck/tests/testthat.Rout.fail 2>/dev/null || true
    echo "R CMD check: $status" >&2
    exit 1
fi
echo "R CMD check: $status"

# Debian's own Python, whatever else is first on the PATH.
venv="$BUILD/python-venv"
rm -rf "$venv"
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --no-build-isolation --no-index "$ROOT/bindings/python" \
    >"$BUILD/python-install.log" 2>&1 || {
    cat "$BUILD/python-install.log"
    exit 1
}
# From outside the source folder, so that the tests import the module pip installed.
cd "$BUILD"
"$venv/bin/python" -m pytest -q -p no:cacheprovider "$ROOT/bindings/python/tests"
