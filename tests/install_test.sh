#!/usr/bin/env bash
# Installs the build into a fresh temporary prefix and checks what a user gets.
#   install_test.sh layout BUILD SOURCE VERSION BUILT_RENDER
#     every file in its place; the desktop entry valid, its Exec and Path in
#     the prefix with Textures/grass.bmp under Path; the installed
#     modeler-render runs without a display and draws the textured ground
#     from the installed data, the same bytes as the build's own renderer,
#     in Path and in any other folder;
#     the three manual pages render without warnings (groff -ww, man -l), with
#     EXAMPLES and every option their program's --help lists;
#     the installed modeler answers --help and --version with no display.
#   install_test.sh launch BUILD SOURCE VERSION BUILT_RENDER
#     the modeler started as the desktop entry says (Exec in Path) shows the
#     textured ground: its view matches the installed renderer's picture of
#     the start-up scene and not the untextured one; started in a folder
#     without a texture it shows the installed one, in a folder with its own
#     texture that one, and with neither it prints "Texture not loaded." and
#     shows the untextured ground. Needs an X display (exit 77, skipped,
#     without one).
set -euo pipefail
mode="${1:?mode}" build="${2:?build folder}" source="${3:?source folder}"
version="${4:?version}" built_render="${5:?built modeler-render}"

work="$(mktemp -d /tmp/modeler-install-test-XXXXXX)"
prefix="$work/prefix"
modeler_pid=""
cleanup() {
    if [ -n "$modeler_pid" ]; then
        kill "$modeler_pid" 2>/dev/null || true
        wait "$modeler_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    fail "cmake --install into $prefix failed"
fi

entry="$prefix/share/applications/vorlan-modeler.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"
# One key of the [Desktop Entry] group.
key() { sed -n "s/^$1=//p" "$entry"; }
exec_line="$(key Exec)"
app_path="$(key Path)"
render="$prefix/bin/modeler-render"

# modeler-render with DISPLAY unset, in folder $1; stdout to $work/out.txt.
render_in() {
    local folder="$1"; shift
    (cd "$folder" && env -u DISPLAY "$render" "$@" >"$work/out.txt" 2>"$work/err.txt") \
        || fail "installed modeler-render $* in $folder: $(cat "$work/err.txt")"
}

case "$mode" in
layout)
    for file in bin/vorlan-modeler bin/modeler-render bin/modeler-raytrace; do
        [ -f "$prefix/$file" ] && [ -x "$prefix/$file" ] || fail "$file missing or not executable"
        # A binary that still points into the build folder works only until it is removed.
        if readelf -d "$prefix/$file" | grep -E 'RPATH|RUNPATH' | grep -qF "$build"; then
            fail "$file has a run path into the build folder"
        fi
    done
    cmp -s "$prefix/share/vorlan-modeler/Textures/grass.bmp" "$source/Textures/grass.bmp" \
        || fail "share/vorlan-modeler/Textures/grass.bmp missing or not the repository's texture"
    cmp -s "$prefix/share/doc/vorlan-modeler/position-files.md" "$source/docs/position-files.md" \
        || fail "share/doc/vorlan-modeler/position-files.md missing or not the repository's page"
    for size in 48 128 256; do
        icon="$prefix/share/icons/hicolor/${size}x${size}/apps/vorlan-modeler.png"
        [ -f "$icon" ] || fail "no ${size}x${size} icon"
        got="$(identify -format '%m %w %h' "$icon")"
        [ "$got" = "PNG $size $size" ] || fail "${size}x${size} icon is '$got'"
    done

    command -v desktop-file-validate >/dev/null \
        || fail "desktop-file-validate not found (package desktop-file-utils; ./build.sh installs it)"
    desktop-file-validate "$entry" || fail "the desktop entry does not validate"
    [ "$exec_line" = "$prefix/bin/vorlan-modeler" ] \
        || fail "Exec is '$exec_line', expected $prefix/bin/vorlan-modeler"
    [ "$app_path" = "$prefix/share/vorlan-modeler" ] \
        || fail "Path is '$app_path', expected $prefix/share/vorlan-modeler"
    [ -f "$app_path/Textures/grass.bmp" ] || fail "no Textures/grass.bmp under Path"
    [ -f "$prefix/share/icons/hicolor/48x48/apps/$(key Icon).png" ] \
        || fail "Icon '$(key Icon)' names no installed icon"

    render_in "$work" --version
    [ "$(cat "$work/out.txt")" = "modeler-render $version" ] \
        || fail "--version printed '$(cat "$work/out.txt")'"
    # The start-up scene drawn in Path reads the installed texture: no
    # message, and the bytes the build's renderer writes in the repository.
    render_in "$app_path" -o "$work/installed.bmp"
    ! grep -q "Texture not loaded" "$work/out.txt" || fail "the installed texture was not loaded"
    (cd "$source" && env -u DISPLAY "$built_render" -o "$work/built.bmp" >/dev/null) \
        || fail "the build's modeler-render failed"
    cmp -s "$work/installed.bmp" "$work/built.bmp" \
        || fail "the installed renderer's picture differs from the build's"
    # Started in any other folder it finds the installed data all the same.
    mkdir "$work/empty"
    render_in "$work/empty" -o "$work/elsewhere.bmp"
    cmp -s "$work/elsewhere.bmp" "$work/installed.bmp" \
        || fail "the installed renderer run outside Path did not draw with the installed texture"
    # Without the texture the picture changes, so the comparisons above can fail.
    render_in "$work/empty" --no-texture -o "$work/untextured.bmp"
    ! cmp -s "$work/untextured.bmp" "$work/installed.bmp" || fail "the texture changes nothing"

    # The three manual pages: groff silent even with every warning on, man -l
    # renders each with its sections, and each names the program's options.
    command -v man >/dev/null || fail "man not found (package man-db; ./build.sh installs it)"
    for program in vorlan-modeler modeler-render modeler-raytrace; do
        page="$prefix/share/man/man1/$program.1"
        [ -f "$page" ] || fail "no manual page for $program"
        groff -ww -z -man "$page" 2>"$work/groff.txt" || fail "groff failed on $program.1"
        [ ! -s "$work/groff.txt" ] || fail "groff warns on $program.1: $(cat "$work/groff.txt")"
        MANWIDTH=80 man -l "$page" >"$work/page.txt" 2>"$work/man.txt" || fail "man -l $program.1 failed"
        [ ! -s "$work/man.txt" ] || fail "man -l $program.1 warns: $(cat "$work/man.txt")"
        for heading in NAME SYNOPSIS OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
            grep -q "^$heading" "$work/page.txt" || fail "$program.1 has no $heading section"
        done
        head -1 "$page" | grep -qF "Vorlan Modeler $version" || fail "$program.1's version is not $version"
    done
    page_text() { MANWIDTH=80 man -l "$prefix/share/man/man1/$1.1" 2>/dev/null; }
    # Every option a program's --help lists is in its page.
    for program in vorlan-modeler modeler-render modeler-raytrace; do
        options="$("$prefix/bin/$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)"
        [ -n "$options" ] || fail "$program --help lists no option"
        for option in $options; do
            page_text "$program" | grep -q -- "$option" || fail "$program.1 does not list $option"
        done
    done
    for option in --samples --threads --camera --quiet; do
        page_text modeler-raytrace | grep -q -- "$option" || fail "modeler-raytrace.1 does not list $option"
    done
    # The --raytrace entry is an entry of its own, not run into --from's text.
    page_text modeler-render | grep -q '^       --raytrace$' || fail "modeler-render.1: --raytrace is not an entry of its own"
    page_text vorlan-modeler | grep -q "Texture not loaded." || fail "vorlan-modeler.1 does not describe the texture lookup"

    # The installed modeler answers --help and --version with no display at all.
    (cd "$work" && env -u DISPLAY "$prefix/bin/vorlan-modeler" --version >"$work/out.txt" 2>&1) \
        || fail "vorlan-modeler --version failed: $(cat "$work/out.txt")"
    [ "$(cat "$work/out.txt")" = "vorlan-modeler $version" ] || fail "vorlan-modeler --version printed '$(cat "$work/out.txt")'"
    (cd "$work" && env -u DISPLAY "$prefix/bin/vorlan-modeler" --help >"$work/out.txt" 2>&1) \
        || fail "vorlan-modeler --help failed: $(cat "$work/out.txt")"
    grep -q "^Usage: vorlan-modeler" "$work/out.txt" || fail "vorlan-modeler --help printed '$(cat "$work/out.txt")'"
    echo "install layout: all checks passed ($prefix)"
    ;;

launch)
    if [ -z "${DISPLAY:-}" ]; then
        echo "no X display: skipped (the test command runs ctest under xvfb-run)"
        exit 77
    fi
    # References from the installed data folder itself, not from Path, so a
    # wrong Path shows as an untextured view (the model window is 340x296).
    size=340x296
    pixels=$((340 * 296))
    render_in "$prefix/share/vorlan-modeler" --size "$size" -o "$work/textured.png"
    render_in "$prefix/share/vorlan-modeler" --size "$size" --no-texture -o "$work/untextured.png"
    # Pixels differing by more than a small tolerance (compare prints the count on stderr).
    differing() {
        local count
        count="$(compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 || true)"
        awk -v n="$count" -v all="$pixels" 'BEGIN { if (n ~ /^[0-9.e+]+$/) printf "%d", n; else print all }'
    }
    apart="$(differing "$work/textured.png" "$work/untextured.png")"
    [ "$apart" -gt $((pixels / 10)) ] \
        || fail "textured and untextured pictures differ in only $apart pixels: the check could not tell"

    # expect_view FOLDER EXPECTED OTHER WHAT: the modeler (Exec as the
    # desktop entry gives it, a plain path here) started in FOLDER shows
    # the picture EXPECTED and not OTHER once its first frame is on screen.
    expect_view() {
        local folder="$1" expected="$2" other="$3" what="$4" wid="" deadline near far
        [ -x "$exec_line" ] || fail "Exec '$exec_line' is not an executable"
        # stdbuf: the modeler's standard output reaches the file line by line.
        (cd "$folder" && exec stdbuf -oL "$exec_line" >"$work/modeler-out.txt" 2>&1) &
        modeler_pid=$!
        deadline=$((SECONDS + 60))
        while [ -z "$wid" ]; do
            [ $SECONDS -lt $deadline ] || fail "the modeler's Model window did not appear in 60 s"
            kill -0 "$modeler_pid" 2>/dev/null || fail "the modeler ended: $(cat "$work/modeler-out.txt")"
            wid="$(xdotool search --all --onlyvisible --pid "$modeler_pid" --name '^Model$' 2>/dev/null | head -1 || true)"
            [ -n "$wid" ] || sleep 0.1
        done
        eval "$(xdotool getwindowgeometry --shell "$wid")"   # WIDTH, HEIGHT
        [ "${WIDTH}x${HEIGHT}" = "$size" ] || fail "the Model window is ${WIDTH}x${HEIGHT}, not $size"
        deadline=$((SECONDS + 60))
        while :; do
            import -window "$wid" "$work/shot.png" 2>/dev/null || true
            if [ -s "$work/shot.png" ]; then
                near="$(differing "$work/shot.png" "$expected")"
                far="$(differing "$work/shot.png" "$other")"
                [ "$near" -le $((pixels / 100)) ] && break
                [ "$far" -le $((pixels / 100)) ] && fail "the modeler started in $folder does not show $what"
            fi
            [ $SECONDS -lt $deadline ] || fail "the view never showed $what (last: $near pixels differ)"
            sleep 0.1
        done
        kill "$modeler_pid" 2>/dev/null || true
        wait "$modeler_pid" 2>/dev/null || true
        modeler_pid=""
        echo "install launch: started in $folder, the modeler shows $what ($near of $pixels pixels differ)"
    }

    # As the desktop entry starts it: in Path.
    expect_view "$app_path" "$work/textured.png" "$work/untextured.png" "the installed texture"
    # From a folder without a texture: the installed data folder's.
    mkdir "$work/empty"
    expect_view "$work/empty" "$work/textured.png" "$work/untextured.png" "the installed texture"
    # A working folder with a texture of its own comes first.
    mkdir -p "$work/own/Textures"
    convert -size 64x64 xc:'#c04020' -type TrueColor BMP3:"$work/own/Textures/grass.bmp"
    render_in "$work/own" --size "$size" --data "$work/own" -o "$work/own.png"
    expect_view "$work/own" "$work/own.png" "$work/textured.png" "the working folder's texture"
    # Neither: the message, and the ground untextured.
    mv "$prefix/share/vorlan-modeler/Textures/grass.bmp" "$work/hidden.bmp"
    expect_view "$work/empty" "$work/untextured.png" "$work/textured.png" "the untextured ground"
    grep -qx "Texture not loaded." "$work/modeler-out.txt" \
        || fail "no 'Texture not loaded.' from the modeler without any texture: $(cat "$work/modeler-out.txt")"
    mv "$work/hidden.bmp" "$prefix/share/vorlan-modeler/Textures/grass.bmp"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
