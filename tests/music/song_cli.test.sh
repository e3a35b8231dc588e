#!/usr/bin/env bash
# corvane-cli song: renders a song file to WAV; refuses bad arguments and files.
set -u
cli="$1/corvane-cli"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
check() {  # description, expected exit code, expected text in stderr, command...
    local what=$1 code=$2 text=$3
    shift 3
    "$@" >"$dir/out" 2>"$dir/err"
    local got=$?
    if [ "$got" -ne "$code" ] || { [ -n "$text" ] && ! grep -q -- "$text" "$dir/err"; }; then
        echo "FAIL: $what (exit $got): $(cat "$dir/err")"
        failures=$((failures + 1))
    fi
}

# The smallest valid song: 16 empty instruments and an empty stream directory.
head -c 2832 /dev/zero >"$dir/empty.song"
head -c 2000 /dev/zero >"$dir/short.song"

check "render embedded" 0 "" "$cli" song --blocks 3 -o "$dir/e.wav"
check "render" 0 "" "$cli" song --song "$dir/empty.song" --blocks 10 -o "$dir/a.wav"
size=$(stat -c %s "$dir/a.wav")
[ "$size" -eq $((44 + 10 * 480)) ] || { echo "FAIL: size $size"; failures=$((failures + 1)); }
header=$(od -An -tu4 -j4 -N4 "$dir/a.wav" | tr -d ' ')
data=$(od -An -tu4 -j40 -N4 "$dir/a.wav" | tr -d ' ')
[ "$header" -eq 4836 ] && [ "$data" -eq 4800 ] || { echo "FAIL: header sizes $header $data"; failures=$((failures + 1)); }

check "no output" 1 "no output file" "$cli" song --song "$dir/empty.song"
check "bad blocks" 1 "--blocks needs a whole number" "$cli" song --song "$dir/empty.song" --blocks 0 -o "$dir/b.wav"
check "blocks past the song" 1 "--blocks needs a whole number" "$cli" song --song "$dir/empty.song" --blocks 125953 -o "$dir/b.wav"
check "unknown option" 1 "unknown option" "$cli" song --loud -o "$dir/b.wav"
check "missing value" 1 "needs a value" "$cli" song --song
check "missing file" 1 "cannot open song file" "$cli" song --song "$dir/none.song" -o "$dir/b.wav"
check "short file" 1 "too short" "$cli" song --song "$dir/short.song" -o "$dir/b.wav"
check "unwritable output" 1 "cannot write" "$cli" song --song "$dir/empty.song" --blocks 1 -o "$dir/no/b.wav"
[ -e "$dir/b.wav" ] && { echo "FAIL: output written after an error"; failures=$((failures + 1)); }

# Scores: rendered as song files are; a mistake is "FILE:LINE: message" and nothing else.
example="$(dirname "$0")/../../examples/song/work.score"
check "render a score" 0 "" "$cli" song --score "$example" --blocks 10 -o "$dir/s.wav"
[ "$(stat -c %s "$dir/s.wav")" -eq $((44 + 10 * 480)) ] || { echo "FAIL: score wav size"; failures=$((failures + 1)); }
printf 'pattern p 1\n  seq 12 0\nend\ntrack 0\n  0 q\nend\n' >"$dir/bad.score"
check "score mistake" 1 "" "$cli" song --score "$dir/bad.score" -o "$dir/c.wav"
[ "$(cat "$dir/err")" = "$dir/bad.score:5: no pattern 'q'" ] || { echo "FAIL: score message: $(cat "$dir/err")"; failures=$((failures + 1)); }
check "missing score" 1 "cannot open score" "$cli" song --score "$dir/none.score" -o "$dir/c.wav"
check "two songs" 1 "give one" "$cli" song --score "$example" --song "$dir/empty.song" -o "$dir/c.wav"
[ -e "$dir/c.wav" ] && { echo "FAIL: output written after a score error"; failures=$((failures + 1)); }

# A bar on stderr only when it is a terminal.
check "quiet when not a terminal" 0 "" "$cli" song --song "$dir/empty.song" --blocks 300 -o "$dir/q.wav"
[ -s "$dir/err" ] && { echo "FAIL: stderr not empty: $(cat "$dir/err")"; failures=$((failures + 1)); }
if command -v script >/dev/null; then
    script -qec "'$cli' song --song '$dir/empty.song' --blocks 300 -o '$dir/t.wav'" /dev/null >"$dir/tty" 2>&1
    grep -q "rendering \[#*\] 100%" "$dir/tty" || { echo "FAIL: no bar on a terminal: $(cat "$dir/tty")"; failures=$((failures + 1)); }
fi

[ "$failures" -eq 0 ] && echo "song cli: all checks passed"
exit "$failures"
