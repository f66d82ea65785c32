#!/usr/bin/env bash
# Builds Corvane Tool and runs every test. Warnings are errors here.
# With --sanitize, the tests also run in a build with AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer, and each fuzz target runs for
# a minute (scripts/fuzz.sh).
# With --windows, the Windows build of everything below the window is tested
# under Wine as well (scripts/test-windows.sh).
# With --package, the Debian package is built and tested in a fresh Debian 12
# root (scripts/test-package.sh).
# Usage: scripts/test.sh [--sanitize] [--windows] [--package]
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=false
windows=false
package=false
for arg in "$@"; do
    case "$arg" in
        --sanitize) sanitize=true ;;
        --windows) windows=true ;;
        --package) package=true ;;
        *) echo "unknown option: $arg" >&2; exit 2 ;;
    esac
done

scripts/setup.sh --tests "$@"

# The guard's tests need a real X server; start a private one when there is none.
if [[ -z "${DISPLAY:-}" ]]; then
    dfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dfile" 2>/dev/null &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$dfile"' EXIT
    for _ in $(seq 100); do [[ -s "$dfile" ]] && break; sleep 0.05; done
    export DISPLAY=":$(head -n1 "$dfile")"
fi

run_suite() { # build-folder, extra cmake options...
    local dir=$1; shift
    cmake -S . -B "$dir" -DCORVANE_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
    ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 600
}

run_suite build
if $sanitize; then
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        LSAN_OPTIONS="suppressions=$PWD/scripts/leak-suppressions.txt" \
        run_suite build-sanitize -DCORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    scripts/fuzz.sh 60
fi
if $windows; then
    scripts/test-windows.sh
fi
if $package; then
    scripts/test-package.sh
fi
