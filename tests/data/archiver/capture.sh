#!/usr/bin/env bash
# Captures the real 7-Zip's output for the cases that the listing and cause
# parser tell apart (tests/archiver/TestArchiveListing.cpp). Each file holds
# standard output and standard error together, as the runner reads them; the
# exit code of each case is in the test's table. Runs as root (a tmpfs for the
# full disk, an unprivileged user for the refused permission).
# Usage: tests/data/archiver/capture.sh [7z]   (default: build/bin/7z)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
sevenzip="$(realpath "${1:-$here/../../../build/bin/7z}")"
work="$(mktemp -d)"
trap 'umount "$work/small" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work"

# Inputs: a small profile, with and without passwords, other formats, damage.
mkdir -p prof/abc.default
echo 'user_pref("a", 1);' >prof/abc.default/prefs.js
printf '[General]\n' >prof/profiles.ini
ln -s 127.0.0.1:+4242 prof/abc.default/lock
add() { "$sevenzip" a -t7z -sccUTF-8 "$@" >/dev/null; }
(cd prof && add ../plain.cvn abc.default profiles.ini)
(cd prof && echo secret | add -p ../content-encrypted.cvn abc.default profiles.ini)
(cd prof && echo secret | add -p -mhe=on ../header-encrypted.cvn abc.default profiles.ini)
(cd prof && zip -qr ../zip.cvn . && tar cf ../tar.cvn .)
cp /bin/true program.cvn
head -c 150 plain.cvn >truncated.cvn
mkdir big
head -c 300000 /dev/urandom >big/random.bin
seq 1 50000 >big/text.txt
(cd big && add ../big.cvn random.bin text.txt)
python3 - <<'PY'
data = bytearray(open("big.cvn", "rb").read())
crc = bytearray(data); crc[1000] ^= 0xFF; open("crc.cvn", "wb").write(crc)
dat = bytearray(data); dat[len(dat) - 300] ^= 0xFF; open("data-error.cvn", "wb").write(dat)
PY
cp plain.cvn unreadable.cvn && chmod 600 unreadable.cvn
# A link that climbs out, as an attacker would build it.
mkdir hostile && ln -s ../../x hostile/climb
(cd hostile && add ../climbing-link.cvn climb)

# `password` empty: standard input closed at once, as the runner does.
capture() { # name password command...
    local name=$1 password=$2
    shift 2
    if [[ -n "$password" ]]; then
        printf '%s\n' "$password" | "$@" >"$here/$name.txt" 2>&1
    else
        "$@" </dev/null >"$here/$name.txt" 2>&1
    fi
    echo "$name: exit $?"
}
list() { echo "$sevenzip" l -slt -t7z -spd -sccUTF-8 -bsp1 -- "$1"; }
extract() { echo "$sevenzip" x -y -t7z -spd -o"$2" -sccUTF-8 -bsp1 -- "$1"; }

capture list-plain "" $(list plain.cvn)
capture list-content-encrypted "" $(list content-encrypted.cvn)
capture list-header-encrypted "secret" $(list header-encrypted.cvn)
capture list-header-encrypted-no-password "" $(list header-encrypted.cvn)
capture list-header-encrypted-wrong-password "wrong" $(list header-encrypted.cvn)
capture list-zip "" $(list zip.cvn)
capture list-tar "" $(list tar.cvn)
capture list-program "" $(list program.cvn)
capture list-truncated "" $(list truncated.cvn)
capture list-missing "" $(list missing.cvn)
capture list-unreadable "" setpriv --reuid=65534 --regid=65534 --clear-groups $(list unreadable.cvn)

capture extract-content-encrypted-no-password "" $(extract content-encrypted.cvn out1)
capture extract-content-encrypted-wrong-password "wrong" $(extract content-encrypted.cvn out2)
capture extract-header-encrypted-wrong-password "wrong" $(extract header-encrypted.cvn out3)
capture extract-crc "" $(extract crc.cvn out4)
capture extract-data-error "" $(extract data-error.cvn out5)
capture extract-climbing-link "" $(extract climbing-link.cvn out6)
mkdir small && mount -t tmpfs -o size=128k tmpfs small
capture extract-no-space "" $(extract big.cvn small/out)
umount small
mkdir -p locked/out && chmod 755 locked locked/out
capture extract-no-permission "" setpriv --reuid=65534 --regid=65534 --clear-groups \
    $(extract big.cvn locked/out)
