#!/usr/bin/env bash
# Pictures of the Windows program's pages as Wine draws them: Wine's X11
# driver on a private Xvfb, at 120 dpi (win-*.png) and at each dpi the window
# supports (win-*-DPI.png), with Wine's own Tahoma (Debian's
# fonts-wine) in the prefix's fonts folder. The prefix is one of its own
# (BUILD/wine-pictures): the tests' prefix has the null display driver.
# Usage: win-pictures.sh BUILD_DIR PICTURE_PROGRAM OUTPUT_DIR
set -euo pipefail
build=$(realpath "$1")
program=$(realpath "$2")
out=$(realpath "$3")

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
export WINEPREFIX="$build/wine-pictures"
export WINEDEBUG=-all
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="

work=$(mktemp -d)
# A display of its own: Xvfb picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 1600x1400x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap '"$wineserver" -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"

if [[ ! -f "$WINEPREFIX/.corvane-pictures" ]]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init </dev/null >"$work/wine.log" 2>&1
    for key in 'HKCU\Control Panel\Desktop' \
               'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
        "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d 120 /f </dev/null >>"$work/wine.log" 2>&1
    done
    cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
        "$WINEPREFIX/drive_c/windows/Fonts/"
    "$wineserver" -w
    touch "$WINEPREFIX/.corvane-pictures"
fi

set_dpi() {
    for key in 'HKCU\Control Panel\Desktop' \
               'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
        "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >>"$work/wine.log" 2>&1
    done
}

# Under Wine a Unix path is a path on the Z: drive. A program started by a
# Wine program keeps its standard output open: output goes to a file.
for run in 120: 96:-96 120:-120 144:-144 192:-192; do
    set_dpi "${run%%:*}"
    "$wine" "$program" "Z:${out//\//\\}" ${run#*:} </dev/null >"$work/pictures.log" 2>&1 || {
        cat "$work/pictures.log" >&2
        exit 1
    }
done
set_dpi 120
ls -l "$out"/win-*.png
