#!/usr/bin/env bash
# The committed showcase is what tools/showcase writes (and the minimal demo what
# tools/minimal_demo writes); the showcase loads whole, every operator is valid, its four
# scripts compile, and it exports.
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
showcase="$here/../../examples/showcase/work.opg"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$build/tools/showcase" "$tmp/work.opg"
cmp -s "$showcase" "$tmp/work.opg" ||
  fail "examples/showcase/work.opg differs from what the generator writes: run build/tools/showcase examples/showcase/work.opg"

"$build/tools/minimal_demo" "$tmp/minimal.opg"
cmp -s "$here/../../examples/minimal/work.opg" "$tmp/minimal.opg" ||
  fail "examples/minimal/work.opg differs from what the generator writes: run build/tools/minimal_demo examples/minimal/work.opg"

info="$("$build/corvane-cli" project info "$showcase" 2>&1)"
grep -q "^8 pages, 128 operators, 128 valid, 0 invalid$" <<<"$info" || fail "not every operator is valid: $info"
# Three Engines and the rippling layer; the two plain layers have no script.
[ "$(grep -c ": compiles$" <<<"$info")" = 4 ] || fail "four scripts should compile: $info"

"$build/corvane-cli" export "$showcase" --dir "$tmp" >/dev/null
[ -s "$tmp/test.exp" ] && [ -s "$tmp/export.inc" ] || fail "the export wrote nothing"
