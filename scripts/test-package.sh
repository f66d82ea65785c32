#!/usr/bin/env bash
# Builds the Debian package and tests it as a user would get it: installed
# with apt into a fresh Debian 12 root, started there under Xvfb, one backup
# and one restore of the fixture through its window, then removed again.
#
# The pristine root (debootstrap) and the packages apt downloads into it are
# cached outside the clone, in /var/cache/corvane-debootstrap (or
# $CORVANE_DEBOOTSTRAP_CACHE), so that CI's fresh clones reuse them. Each run
# works on a throwaway overlay of that root under build-deb/, in a private
# mount namespace: nothing it mounts outlives it.
# Usage: scripts/test-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-deb
cache=${CORVANE_DEBOOTSTRAP_CACHE:-/var/cache/corvane-debootstrap}
mirror=http://deb.debian.org/debian
fixture=tests/data/firefox-profiles.tar.xz
export LC_ALL=C # one order for sort and comm

if [[ -z "${CORVANE_PACKAGE_NAMESPACE:-}" ]]; then
    scripts/setup.sh --package

    # The package. Only the program is built: this folder skips the rest of
    # the project, which the test command builds and tests in build/.
    cmake -S . -B "$build" -DCORVANE_WERROR=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
    cmake --build "$build" --parallel "$(nproc)" --target corvane-tool package-docs
    rm -f "$build"/corvane-tool_*.deb
    cmake --build "$build" --target package >/dev/null
    deb=$(echo "$build"/corvane-tool_*_amd64.deb)
    echo "Package: $deb ($(stat -c %s "$deb") bytes)"
    dpkg-deb -f "$deb" Depends
    lintian --fail-on error "$deb" 2> >(grep -v 'root privileges' >&2)
    appstreamcli validate --no-net packaging/*.metainfo.xml >/dev/null

    # The throwaway root and its mounts live in a mount namespace of their own.
    exec env CORVANE_PACKAGE_NAMESPACE=1 unshare --mount --propagation private \
        bash "$PWD/scripts/test-package.sh" "$deb"
fi

deb=$1
SECONDS=0
mkdir -p "$cache/archives" "$cache/lists"
if [[ ! -d "$cache/root" ]]; then
    echo "Making a Debian 12 root in $cache (once)"
    rm -rf "$cache/root.partial"
    debootstrap --variant=minbase bookworm "$cache/root.partial" "$mirror" >/dev/null
    cat >"$cache/root.partial/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
    rm -f "$cache/root.partial"/var/cache/apt/archives/*.deb
    mv "$cache/root.partial" "$cache/root"
fi

work=$(mktemp -d "$PWD/$build/install-test.XXXXXX")
root=$work/root
xvfb_pid=
app_pid=
finish() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    umount -R "$root" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAIL: $*" >&2
    [[ -s "$work/program.log" ]] && sed 's/^/  program: /' "$work/program.log" >&2
    exit 1
}

mkdir -p "$work/upper" "$work/overlay-work" "$root"
mount -t overlay overlay -o "lowerdir=$cache/root,upperdir=$work/upper,workdir=$work/overlay-work" "$root"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
mount --bind "$cache/lists" "$root/var/lib/apt/lists"
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

# The install, as a user would do it; without recommended packages, so that
# the Depends line alone is shown to be enough.
cp "$deb" "$root/var/tmp/"
in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends "/var/tmp/$(basename "$deb")" >"$work/apt.log" ||
    { cat "$work/apt.log" >&2; fail "apt-get install"; }
rm "$root/var/tmp/$(basename "$deb")"
echo "Installed in $SECONDS s"

# A user with Firefox profiles.
in_root useradd --create-home tester
home=$root/home/tester
mkdir "$home/.mozilla"
tar -xJf "$fixture" -C "$home/.mozilla"
in_root chown -R tester:tester /home/tester
uid=$(in_root id -u tester)
# What a desktop session gives a user: the run-time folder.
install -d -m 700 -o "$uid" -g "$uid" "$root/run/user/$uid"
mkdir "$work/fixture"
tar -xJf "$fixture" -C "$work/fixture"

# Every name in the root before the program first runs; dpkg's, apt's and the
# logs' own records change with any install and are left out.
list_root() {
    (cd "$root" && find . -xdev \( -path ./var/lib/dpkg -o -path ./var/lib/apt -o -path ./var/cache \
        -o -path ./var/log \) -prune -o -print) | sort
}
# The X socket's folder is shared into the root.
mkdir -p -m 1777 /tmp/.X11-unix "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
list_root >"$work/before"
in_root dpkg -L corvane-tool | grep -vx '/\.' | sed 's|^/|./|' | sort >"$work/package"

# The display: Xvfb on this machine.
dfile=$work/display
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$dfile" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$dfile" ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$dfile")"

chroot --userspec=tester:tester "$root" env -i HOME=/home/tester USER=tester LANG=C.UTF-8 \
    PATH=/usr/bin:/bin DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="/run/user/$uid" corvane-tool >"$work/program.log" 2>&1 &
app_pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Corvane Tool$' | head -n1) ||
    fail 'no window "Corvane Tool" within 30 s'
echo 'Window "Corvane Tool" is shown'
# The clicks below go to places measured on this window at 96 dpi.
size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[[ "$size" == 459x510 ]] || fail "window is $size, not 459x510: the click places no longer fit"
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
readonly backup_tab=(41 70) restore_tab=(100 70) about_tab=(155 70)
readonly file_edit=(190 129) run_button=(387 477)

# Waits for a message box and answers it with OK; prints its title.
answer_box() {
    local title id
    for _ in $(seq 600); do
        for title in Information Error Confirm; do
            id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1) || true
            if [[ -n "$id" ]]; then
                xdotool windowfocus --sync "$id" key Return
                echo "$title"
                return
            fi
        done
        sleep 0.1
    done
    echo "no box within 60 s"
}

# The About page: the licence fills the text below the program's name. Text
# lines are counted as bands of dark pixel rows in that part of the page; the
# licence gives some twenty, an empty page none.
click "${about_tab[@]}"
import -window "$window" "$work/about.png"
lines=$(convert "$work/about.png" -crop 420x300+20+135 +repage -colorspace Gray -threshold 50% \
    -negate -scale '1x300!' txt:- |
    awk 'NR > 1 { v = $0; sub(/.*gray\(/, "", v); ink = (v + 0 > 0); if (ink && !was) n++; was = ink }
         END { print n + 0 }')
((lines >= 15)) || fail "About page shows $lines lines of text where the licence should be"
echo "About page shows the licence ($lines lines)"

# One backup of the profiles, typed into the file box.
backup=/home/tester/profiles.cvn
click "${backup_tab[@]}"
click "${file_edit[@]}"
xdotool type --delay 5 "$backup"
click "${run_button[@]}"
box=$(answer_box)
[[ "$box" == Information ]] || fail "backup ended with: $box"
[[ "$(stat -c '%u %a' "$root$backup")" == "$uid 600" ]] || fail "backup is not the user's own, mode 600"
7z l "$root$backup" | grep -q 'prefs.js' || fail "backup does not hold prefs.js"
echo "Backup made: $(stat -c %s "$root$backup") bytes"

# One restore of it, over a profile changed since.
prefs=$(find "$home/.mozilla/firefox" -name prefs.js | head -n1)
echo 'user_pref("changed.after.backup", true);' >>"$prefs"
click "${restore_tab[@]}"
click "${file_edit[@]}"
xdotool type --delay 5 "$backup"
click "${run_button[@]}"
box=$(answer_box)
[[ "$box" == Information ]] || fail "restore ended with: $box"
diff -r --no-dereference "$work/fixture/firefox" "$home/.mozilla/firefox" >&2 ||
    fail "restored profiles differ from the fixture"
echo "Restore put the profiles back"

kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=

# Removal leaves nothing of the package and nothing the program made, but the
# user's backup.
in_root apt-get remove -y -qq corvane-tool >"$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt-get remove"; }
list_root >"$work/after"
added=$(comm -13 "$work/before" "$work/after")
[[ "$added" == ".$backup" ]] || fail "left behind besides the backup: $(echo "$added" | grep -vx ".$backup")"
lost=$(comm -23 "$work/before" "$work/after" | comm -23 - "$work/package")
[[ -z "$lost" ]] || fail "removal took files not its own: $lost"
while read -r path; do
    [[ -d "$root/$path" ]] || fail "removal left $path"
    in_root dpkg -S "${path#.}" >/dev/null 2>&1 || fail "removal left the folder $path, which no other package owns"
done < <(comm -12 "$work/package" "$work/after")
echo "Removal left only the backup"
echo "Install test passed in $SECONDS s"
