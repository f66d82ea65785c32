#!/bin/bash
# The cost of a command-line backup while Firefox runs and writes, against
# the same backup with Firefox closed, on the profiles fixture with
# generated data added to its profile. Run by hand, after building
# corvane-tool:
#   bash bench/firefox-running-bench.sh [rounds=3] [megabytes=100]
# Firefox runs headless in a network namespace with loopback only, visiting
# page after page, so that its history database changes throughout. Each
# round also times 7-Zip alone on the same folder: what Firefox's share of
# the cores costs any archiver, the floor under the ratio.
set -eu
export LC_NUMERIC=C # the times' decimal point
rounds=${1:-3}
megabytes=${2:-100}
here=$(cd "$(dirname "$0")/.." && pwd)
tool="$here/build/bin/corvane-tool"
[ -x "$tool" ] || { echo "build corvane-tool first" >&2; exit 1; }
work=$(mktemp -d /tmp/corvane-ffbench-XXXXXX)
firefox_pid=
cleanup() {
    if [ -n "$firefox_pid" ]; then
        kill "$firefox_pid" 2>/dev/null || true
        wait "$firefox_pid" 2>/dev/null || true # its status is that of the signal
    fi
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_STATE_HOME DISPLAY
mkdir -p "$HOME/.config/mozilla"
tar -xJf "$here/tests/data/firefox-profiles.tar.xz" -C "$HOME/.config/mozilla"
profile="$HOME/.config/mozilla/firefox/ylojbzti.default-esr"
# Half random (caches, images), half text (JSON, URLs), in 1 MB files.
mkdir -p "$profile/storage/default/bench"
for ((i = 0; i < megabytes; i++)); do
    if ((i % 2)); then
        head -c 1048576 /dev/urandom >"$profile/storage/default/bench/random-$i.bin"
    else
        yes "https://example.org/visit/$i {\"id\":$i,\"bookmark\":true,\"session\":null}" |
            head -c 1048576 >"$profile/storage/default/bench/text-$i.json"
    fi
done
cat >"$profile/user.js" <<'PREFS'
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("browser.startup.page", 0);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
PREFS
cat >"$work/visiting.html" <<'PAGE'
<!DOCTYPE html><title>Visiting</title>
<script>
const n = Number(new URLSearchParams(location.search).get("n") || 0);
setTimeout(() => { location.href = location.pathname + "?n=" + (n + 1); }, 20);
</script>
PAGE

# Each line of the backup's output, after the time it came.
stamped() { while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done; }

# Seconds of one backup, and of its copy of the profiles (0 without one).
time_backup() {
    rm -f "$work/backup.cvn"
    local start end
    start=$EPOCHREALTIME
    "$tool" backup "$work/backup.cvn" 2>&1 >/dev/null | stamped >"$work/backup.log"
    [ "${PIPESTATUS[0]}" = 0 ] || { cat "$work/backup.log" >&2; exit 1; }
    end=$EPOCHREALTIME
    awk -v start="$start" -v end="$end" '
        /Firefox is running/ { copying = $1 }
        /Backuping/ && copying { copied = $1 - copying }
        END { printf "%.2f %.2f", end - start, copied }' "$work/backup.log"
}

# Seconds of 7-Zip alone on the profiles folder, as the backup runs it:
# what Firefox's share of the cores costs any archiver, copy or no copy.
time_archiver() {
    rm -f "$work/alone.7z"
    local start=$EPOCHREALTIME
    "$here/build/bin/7z" a -t7z -mhe=on -r -sccUTF-8 -- "$work/alone.7z" \
        "$HOME/.config/mozilla/firefox/*" >/dev/null 2>&1 || true # files change under it
    awk -v start="$start" -v end="$EPOCHREALTIME" 'BEGIN { printf "%.2f", end - start }'
}

# The rounds: 7-Zip alone, then the backup, each time; the seconds go into
# alone, totals and copies.
run_rounds() {
    alone=() totals=() copies=()
    local r times total copy
    for ((r = 0; r < rounds; r++)); do
        alone+=("$(time_archiver)")
        times=$(time_backup)
        read -r total copy <<<"$times"
        totals+=("$total")
        copies+=("$copy")
    done
}

run_rounds
alone_closed=("${alone[@]}") closed=("${totals[@]}")
grep -q "Firefox is running" "$work/backup.log" && { echo "Firefox ran for the closed rounds" >&2; exit 1; }

timeout -k 10 3600 unshare --net -- firefox-esr --headless --no-remote --profile "$profile" \
    "file://$work/visiting.html" >/dev/null 2>&1 &
firefox_pid=$!
for ((i = 0; i < 600; i++)); do
    [ -L "$profile/lock" ] && [ -e "$profile/places.sqlite-wal" ] && break
    sleep 0.1
done
sleep 5 # past its start-up, into its steady writing
run_rounds
alone_running=("${alone[@]}") running=("${totals[@]}") copying=("${copies[@]}")
grep -q "Firefox is running" "$work/backup.log" || { echo "Firefox was not seen running" >&2; exit 1; }

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
size=$(du -sm "$HOME/.config/mozilla/firefox" | cut -f1)
echo "profiles folder: ${size} MB, rounds: $rounds"
echo "Firefox closed:  ${closed[*]} s (median $(median "${closed[@]}"))"
echo "Firefox running: ${running[*]} s (median $(median "${running[@]}"))"
echo "  of which the copy: ${copying[*]} s (median $(median "${copying[@]}"))"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "ratio running/closed: $(ratio "$(median "${running[@]}")" "$(median "${closed[@]}")")"
echo "7-Zip alone, closed:  ${alone_closed[*]} s (median $(median "${alone_closed[@]}"))"
echo "7-Zip alone, running: ${alone_running[*]} s (median $(median "${alone_running[@]}"))"
echo "ratio of 7-Zip alone: $(ratio "$(median "${alone_running[@]}")" "$(median "${alone_closed[@]}")")"
