#!/usr/bin/env bash
# Builds the Debian package of a built folder with CPack, holds it to lintian (no tag at all, at
# the pedantic level with every informational tag) and to its dependencies (the package of every
# library that a program needs is among them), unpacks it into a temporary root and runs the
# programs from there: ostrane's version and help without a display, and its plain refusal to
# start without one; ostrane-batch's version, and a small seeded study that must give the same
# bytes as the build's own program.
# check-package.sh <build folder>
set -euo pipefail
build="$(cd "$1" && pwd)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
deb="$build/ostrane_${version}_$(dpkg --print-architecture).deb"
rm -f "$deb"
if ! log="$(cmake --build "$build" --target package 2>&1)" || [ ! -f "$deb" ]; then
    echo "$log"
    echo "cpack made no $deb" >&2
    exit 1
fi

# lintian at its most searching finds nothing to say, not even a pedantic or informational tag.
if ! report="$(lintian --pedantic -I -E --tag-display-limit 0 "$deb" 2>/dev/null)" ||
    [ -n "$report" ]; then
    echo "lintian --pedantic -I -E $(basename "$deb"):" >&2
    echo "$report" >&2
    exit 1
fi

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
depends="$(dpkg-deb -f "$deb" Depends)"
# The package names alone, one a line.
depended="$(sed 's/ *([^)]*)//g; s/ *[,|] */\n/g' <<<"$depends")"
for program in "$root"/usr/bin/*; do
    for library in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
        path="$(ldconfig -p | awk -v lib="$library" '$1 == lib && !found { print $NF; found = 1 }')"
        owner="$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")")"
        package="${owner%%:*}"
        grep -Fxq "$package" <<<"$depended" ||
            { echo "$(basename "$program") needs $library of $package, not in Depends: $depends" >&2; exit 1; }
    done
done

# Qt loads the platform plug-ins that open the windows at run time, unseen by dpkg-shlibdeps.
if [ -x "$root/usr/bin/ostrane" ] && ! grep -Fxq qt6-qpa-plugins <<<"$depended"; then
    echo "ostrane needs Qt's platform plug-ins, qt6-qpa-plugins, not in Depends: $depends" >&2
    exit 1
fi

# The windowed program answers --version and --help without a display, and without one says
# that it cannot open its windows, and why, instead of aborting.
windowed="$root/usr/bin/ostrane"
if [ -x "$windowed" ]; then
    headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
    [ "$("${headless[@]}" "$windowed" --version)" = "ostrane $version" ] ||
        { echo "ostrane --version without a display failed" >&2; exit 1; }
    "${headless[@]}" "$windowed" --help | grep -q "^Usage: ostrane" ||
        { echo "ostrane --help without a display failed" >&2; exit 1; }
    status=0
    said="$("${headless[@]}" "$windowed" 2>&1)" || status=$?
    [ "$status" -eq 1 ] && grep -q "no display" <<<"$said" ||
        { echo "ostrane without a display: exit status $status, saying: $said" >&2; exit 1; }
fi

batch="$root/usr/bin/ostrane-batch"
[ "$("$batch" --version)" = "ostrane-batch $version" ] ||
    { echo "ostrane-batch --version says: $("$batch" --version)" >&2; exit 1; }
study=(--seed 3 --trials 50 --algorithm random,directional --speed 1,2 --quiet)
"$batch" "${study[@]}" --csv "$root/packaged.csv" --plot "$root/packaged.svg" >"$root/packaged.txt"
"$build/batch/ostrane-batch" "${study[@]}" --csv "$root/built.csv" --plot "$root/built.svg" \
    >"$root/built.txt"
for output in csv svg txt; do
    cmp -s "$root/packaged.$output" "$root/built.$output" ||
        { echo "the packaged ostrane-batch's $output differs from the build's" >&2; exit 1; }
done
echo "package $(basename "$deb"): lintian --pedantic clean, its dependencies complete, its" \
    "ostrane-batch $version runs a seeded study of $(($(wc -l <"$root/packaged.csv") - 1)) cells as built"
