#!/usr/bin/env bash
# What `cmake --install` puts in place: the programs, a manual page for each that lists every
# option of ostrane-batch's --help, a bash completion that offers them and the names they take,
# and, with the windows, a valid desktop entry and AppStream metadata with the icons they name.
# install_tree_test.sh <build folder>
set -uo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAILED: cmake --install"; exit 1; }
batch="$prefix/bin/ostrane-batch"
[ -x "$batch" ] || { echo "FAILED: no $batch"; exit 1; }
# The options as --help lists them.
options="$("$batch" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)"
[ -n "$options" ] || fail "--help lists no options"

# The manual pages: free of formatting warnings, and the batch runner's lists every option.
pages=("$prefix/share/man/man1/ostrane-batch.1.gz")
gui=0
[ -x "$prefix/bin/ostrane" ] && gui=1 && pages+=("$prefix/share/man/man1/ostrane.1.gz")
for page in "${pages[@]}"; do
    [ -f "$page" ] || { fail "no manual page $page"; continue; }
    warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
manual="$(MANWIDTH=200 man -l "${pages[0]}" 2>/dev/null)"
for option in $options; do
    grep -q -- "$option\b" <<<"$manual" || fail "the manual page of ostrane-batch lacks $option"
done

# The completion, in a shell of its own, as bash calls it on Tab; compopt, which works only
# within a completion that bash runs, is left out.
completion="$prefix/share/bash-completion/completions/ostrane-batch"
complete_words() {
    bash -c 'compopt() { :; }; source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
             _ostrane_batch; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
if [ ! -f "$completion" ]; then
    fail "no bash completion"
else
    offered="$(complete_words ostrane-batch -- | sort -u)"
    [ "$offered" = "$options" ] || fail "the completion offers $(echo $offered), --help lists $(echo $options)"
    [ "$(complete_words ostrane-batch --algorithm random,d)" = "random,directional" ] ||
        fail "--algorithm random,d does not complete to random,directional"
    [ "$(complete_words ostrane-batch --steps fixed,g)" = "fixed,gamma:" ] ||
        fail "--steps fixed,g does not complete to fixed,gamma:"
    [ "$(complete_words ostrane-batch --turns wr | tr '\n' ' ')" = "wrapped-cauchy wrapped-normal " ] ||
        fail "--turns wr does not offer wrapped-cauchy and wrapped-normal"
    # Every name the completion offers is one that the program takes.
    for option in --algorithm --steps --turns; do
        for value in $(complete_words ostrane-batch "$option" ""); do
            case "$value" in *:) value="${value}2" ;; esac
            words=("$option" "$value")
            case "$value" in
                vonmises) words=(--turns vonmises --kappas 1) ;;
                wrapped-cauchy) words=(--turns wrapped-cauchy --rhos 0.5) ;;
                wrapped-normal) words=(--turns wrapped-normal --sigmas 1) ;;
            esac
            "$batch" "${words[@]}" --csv "$prefix/check.csv" --check >/dev/null 2>&1 ||
                fail "the completion offers $option $value, which ostrane-batch refuses"
        done
    done
    [ "$(complete_words ostrane-batch me)" = "merge" ] || fail "me does not complete to merge"
    touch "$prefix/study-table.csv"
    [ "$(complete_words ostrane-batch --csv "$prefix/study-t")" = "$prefix/study-table.csv" ] ||
        fail "--csv does not complete a file name"
    [ "$(complete_words ostrane-batch --csv = "$prefix/study-t")" = "$prefix/study-table.csv" ] ||
        fail "--csv= does not complete a file name"
    [ -z "$(complete_words ostrane-batch --trials "")" ] || fail "--trials offers words"
fi

if [ "$gui" -eq 1 ]; then
    desktop=("$prefix"/share/applications/*.desktop)
    metainfo=("$prefix"/share/metainfo/*.metainfo.xml)
    desktop-file-validate "${desktop[@]}" || fail "desktop-file-validate"
    appstreamcli validate --no-net "${metainfo[@]}" >/dev/null || {
        appstreamcli validate --no-net "${metainfo[@]}"
        fail "appstreamcli validate"
    }
    icon="$(sed -n 's/^Icon=//p' "${desktop[0]}")"
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon $icon"
    # Bitmaps beside the scalable icon, each a PNG of its size (width and height in its header).
    for size in 16 24 32 48 64 128 256; do
        png="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
        header="$(od -An -tx1 -j12 -N12 "$png" 2>/dev/null | tr -d ' \n')"
        [ "$header" = "$(printf '49484452%08x%08x' "$size" "$size")" ] ||
            fail "no PNG icon of $size x $size pixels: $png"
    done
    # The window manager matches the windows to the entry by their class, the program's name.
    [ "$(sed -n 's/^StartupWMClass=//p' "${desktop[0]}")" = "$(sed -n 's/^Exec=//p' "${desktop[0]}")" ] ||
        fail "StartupWMClass is not the program's name"
    grep -q "<project_license>MIT</project_license>" "${metainfo[0]}" || fail "no project_license MIT"
    grep -q "<launchable type=\"desktop-id\">$(basename "${desktop[0]}")</launchable>" \
        "${metainfo[0]}" || fail "the metadata does not launch $(basename "${desktop[0]}")"
fi
[ "$failed" -eq 0 ] || exit 1
echo "installed tree: manual pages, completion and, with the windows, desktop entry and metadata"
