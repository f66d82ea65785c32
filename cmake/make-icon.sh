#!/usr/bin/env bash
# Writes a Windows icon file (.ico) holding the given PNG images as they are
# (an icon may hold PNG images since Windows Vista), so that no image tool
# is needed at build time.
# Usage: make-icon.sh OUTPUT.ico IMAGE.png...   (square images, 1 to 256 px)
set -euo pipefail
out=$1
shift

# A little-endian number of 2 or 4 bytes.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }

# The width of a PNG image: bytes 16 to 19, big-endian.
png_width() { od -An -tu1 -j16 -N4 "$1" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}'; }

tmp="$out.tmp"
{
    le16 0          # reserved
    le16 1          # an icon
    le16 $#         # images
    offset=$((6 + 16 * $#))
    for image in "$@"; do
        size=$(png_width "$image")
        bytes=$(stat -c %s "$image")
        # 256 is written as 0 in the one-byte width and height.
        printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $((size & 255)))"
        printf '\x00\x00' # no palette, reserved
        le16 1            # colour planes
        le16 32           # bits per pixel
        le32 "$bytes"
        le32 "$offset"
        offset=$((offset + bytes))
    done
    cat "$@"
} >"$tmp"
mv "$tmp" "$out"
