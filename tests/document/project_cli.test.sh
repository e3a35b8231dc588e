#!/usr/bin/env bash
# corvane-cli project info / resave, types and describe against a sample project.
set -euo pipefail
cli="$1/corvane-cli"
here="$(cd "$(dirname "$0")" && pwd)"
sample="$here/fixtures/sample.opg"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

info="$("$cli" project info "$sample")"
grep -qx '0 textures 2 0x20202 :tex x=0 y=1 w=8 valid inputs: 0:0 0:1' <<<"$info" || fail "Add line: $info"
grep -qx '1 scene 0 0x2FFFF :tex x=0 y=0 w=4 valid inputs: 0:2' <<<"$info" || fail "Load line"
grep -qx '1 scene 3 0x50501 .mat x=0 y=2 w=8 invalid inputs: 1:1 1:2' <<<"$info" || fail "Material line"
[ "$(tail -n1 <<<"$info")" = "2 pages, 14 operators, 11 valid, 3 invalid" ] || fail "summary"

"$cli" project resave "$sample" "$tmp/again.opg"
cmp -s "$sample" "$tmp/again.opg" || fail "resave is not byte-identical"

head -c 100 "$sample" > "$tmp/short.opg"
for bad in "$tmp/missing.opg" "$tmp/short.opg" "$here/project_cli.test.sh"; do
    if "$cli" project info "$bad" 2>"$tmp/err"; then fail "accepted $bad"; fi
    grep -q '^corvane-cli: ' "$tmp/err" || fail "no message for $bad"
done
if "$cli" project resave "$sample" "$tmp/no/such/dir.opg" 2>/dev/null; then fail "resave into a missing directory"; fi

[ "$("$cli" types | wc -l)" -eq 44 ] || fail "types count"
"$cli" types | grep -qx '0x20209  Blur         Blur - B' || fail "types Blur"
desc="$("$cli" describe tex.Add)"
grep -q '^hidden  Mode .*default=0x1 count=1 strides=1/1 offsets=0/0' <<<"$desc" || fail "describe rows: $desc"
# Hidden mode bytes are code 4; ChannelAnim and Time keep their Mode as a plain byte.
grep -qx 'layout: 4 5 5 5 1 1 1 1 1 1 1 1 4 (13 bytes)' <<<"$desc" || fail "describe layout"
"$cli" describe ChannelAnim | grep -q '^layout: 0 .* 0 1 1 (22 bytes)$' || fail "describe ChannelAnim layout"
"$cli" describe Time | grep -qx 'layout: 0 0 0 0 0 0 0 0 1 1 1 (11 bytes)' || fail "describe Time layout"
[ "$("$cli" describe 0x20209 | head -n1)" = "0x20209 Blur" ] || fail "describe by code"
if "$cli" describe Add 2>/dev/null; then fail "ambiguous name accepted"; fi
echo ok
