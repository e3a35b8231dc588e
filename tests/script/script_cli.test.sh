#!/bin/bash
# corvane-cli script check / ir: "ok" or the compiler's message, the optimised listing.
set -u
cli="$1/corvane-cli"
fails=0
check() {  # expected-output expected-status args...
    local want="$1" want_status="$2"
    shift 2
    local got status
    got=$("$cli" script "$@" 2>&1)
    status=$?
    if [ "$got" != "$want" ] || [ "$status" != "$want_status" ]; then
        echo "FAIL: script $*"
        echo "  want ($want_status): $want"
        echo "  got  ($status): $got"
        fails=$((fails + 1))
    fi
}
check "ok" 0 check '(A) A*2'
check "ERROR: X undefined" 1 check '()X'
check "ERROR: GATHER undefined" 1 check '()GATHER(1,2)'
check "ok" 0 check --engine '()GATHER(1,2)'
check "ERROR: SQRT doesn't take 2 params" 1 check '()SQR(1,2)'
check $'NUL L0\n* T0, A+0, C0=0.25\nconstants\nC0=0.25' 0 ir '(A) A/4'
check $'NUL L0\nUSERFUNC@B6[0] T0, C0=1, C1=256, C1=256\nconstants\nC0=1\nC1=256' 0 ir --engine '()DEF_RT(1,256,256)'
check "ERROR: missing return value" 1 ir '(A) IF(A) B=2;'
check "corvane-cli: unknown option '--fast'; usage: corvane-cli script check|ir [--engine] TEXT|@FILE|-" 1 check --fast '()1'
check "corvane-cli: expected TEXT|@FILE|-; usage: corvane-cli script check|ir [--engine] TEXT|@FILE|-" 1 ir

# Texts longer than an argument can hold come from a file or standard input.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
{ echo '(&X)'; for _ in $(seq 2000); do echo 'X=X+1;'; done; } >"$tmp/long.txt"
check "ok" 0 check "@$tmp/long.txt"
got=$("$cli" script run - '&0' <"$tmp/long.txt" 2>&1)
case "$got" in *2000*) ;; *) echo "FAIL: script run - from standard input: $got"; fails=$((fails + 1)) ;; esac
check "corvane-cli: cannot open script file '$tmp/none.txt': No such file or directory; usage: corvane-cli script check|ir [--engine] TEXT|@FILE|-" 1 check "@$tmp/none.txt"
head -c 262145 /dev/zero | tr '\0' ' ' >"$tmp/big.txt"
check "corvane-cli: the script on standard input is longer than 262144 bytes; usage: corvane-cli script check|ir [--engine] TEXT|@FILE|-" 1 ir - <"$tmp/big.txt"
[ "$fails" = 0 ]
