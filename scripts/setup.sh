#!/usr/bin/env bash
# Installs from Debian's packages whatever the build and the tests need and
# this machine lacks. Quick and silent when everything is there already.
# Usage: scripts/setup.sh [--tests] [--sanitize] [--windows] [--package]
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgtest-dev libx11-dev
    p7zip-full xz-utils libsqlite3-dev libsecret-1-dev
    xvfb xauth fonts-dejavu-core fonts-liberation2
)
if [[ " $* " == *" --tests "* ]]; then
    # The tests read databases with sqlite3 and run the real Firefox; the
    # daily backup's password goes to a Secret Service started for its test.
    packages+=(sqlite3 firefox-esr gnome-keyring dbus)
fi
if [[ " $* " == *" --sanitize "* ]]; then
    # The fuzz targets: clang with libFuzzer's runtime, and llvm-symbolizer
    # for readable stack traces of what they find.
    packages+=(clang libclang-rt-14-dev llvm-14)
fi
if [[ " $* " == *" --windows "* ]]; then
    # nsis: the installer; fonts-wine: Tahoma for the pictures of the window.
    packages+=(g++-mingw-w64-x86-64-posix wine64 googletest nsis fonts-wine)
    # A machine may have its npm from another Node.js build; Debian's would clash.
    command -v npm >/dev/null || packages+=(npm)
fi
if [[ " $* " == *" --package "* ]]; then
    # --package: the Debian package (dpkg-shlibdeps, file), its checks, and the
    # install test's Debian root and the hands that drive the window there.
    packages+=(dpkg-dev file lintian appstream debootstrap xdotool x11-utils imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
