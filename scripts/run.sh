#!/usr/bin/env bash
# Sets up, builds and starts the windowed program.
set -euo pipefail
# The windows need a display: without one, say so before minutes of building are spent in vain.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    cat >&2 <<'MESSAGE'
run.sh: no display to open the windows on (neither DISPLAY nor WAYLAND_DISPLAY is set).
Without windows, ostrane-batch runs the same sweep, and whole parameter studies:
    cmake -S . -B build -G Ninja -DOSTRANE_GUI=OFF && cmake --build build --target ostrane-batch
    build/batch/ostrane-batch --help
MESSAGE
    exit 1
fi
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
build
exec "$BUILD/ostrane" "$@"
