#!/usr/bin/env bash
# scripts/run.sh without a display ends at once, before any build, with a message that points to
# ostrane-batch.
set -uo pipefail
root="$1"
build="$(mktemp -d)"
rmdir "$build"  # a build would create it
trap 'rm -rf "$build"' EXIT

output="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM OSTRANE_BUILD_DIR="$build" \
    timeout 60 bash "$root/scripts/run.sh" 2>&1 </dev/null)"
status=$?
failed=0
check() {
    if ! eval "$1"; then
        echo "FAILED: $2"
        failed=1
    fi
}
check '[ "$status" -eq 1 ]' "exit status $status, not 1"
check 'grep -q "no display" <<<"$output"' "the message does not say that there is no display"
check 'grep -q "build/batch/ostrane-batch --help" <<<"$output"' "the message does not point to ostrane-batch"
check '[ ! -e "$build" ]' "a build was started"
[ "$failed" -eq 0 ] || { printf 'run.sh said:\n%s\n' "$output"; exit 1; }
echo "run.sh without a display: exit status 1 and the pointer to ostrane-batch, nothing built"
