#!/usr/bin/env bash
# Every file corvane-cli writes survives a full disk: the command fails with a message on
# stderr and the old file stays byte for byte. The file size limit stands in for the disk.
set -euo pipefail
cli="$1/corvane-cli"
here="$(cd "$(dirname "$0")" && pwd)"
sample="$here/../../document/fixtures/sample.opg"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs corvane-cli with writes limited to 2 KiB; it must fail and leave $out as it was.
check_full() {
    local out="$1"; shift
    printf 'the old contents of %s\n' "$out" > "$out"
    cp "$out" "$tmp/before"
    if (trap '' XFSZ; ulimit -f 2; "$cli" "$@" 2>"$tmp/err" >/dev/null); then fail "succeeded on a full disk: $*"; fi
    grep -q "cannot write '$out': File too large" "$tmp/err" || fail "message for $*: $(cat "$tmp/err")"
    cmp -s "$out" "$tmp/before" || fail "old file damaged by: $*"
    [ "$(ls -A "$tmp" | wc -l)" -eq 3 ] || fail "temporary file left by: $* ($(ls -A "$tmp"))"
    rm "$out"
}

check_full "$tmp/t.png" texture "$sample" :tex --size 256x256 -o "$tmp/t.png"
check_full "$tmp/t.tga" texture "$sample" :tex --size 64x64 -o "$tmp/t.tga"
check_full "$tmp/s.wav" song --blocks 100 -o "$tmp/s.wav"
check_full "$tmp/p.opg" project resave "$sample" "$tmp/p.opg"

# With room to write, the same commands replace the old file.
printf 'old' > "$tmp/t.tga"
"$cli" texture "$sample" :tex --size 64x64 -o "$tmp/t.tga"
[ "$(stat -c %s "$tmp/t.tga")" -eq $((18 + 64 * 64 * 4)) ] || fail "TGA not replaced"
echo ok
