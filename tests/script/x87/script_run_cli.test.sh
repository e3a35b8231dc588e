#!/bin/bash
# corvane-cli script run: results, reference and array arguments, engine calls, errors.
set -u
cli="$1/corvane-cli"
fails=0
check() {  # expected-output expected-status args...
    local want="$1" want_status="$2"
    shift 2
    local got status
    got=$("$cli" script run "$@" 2>&1)
    status=$?
    if [ "$got" != "$want" ] || [ "$status" != "$want_status" ]; then
        echo "FAIL: script run $*"
        echo "  want ($want_status): $want"
        echo "  got  ($status): $got"
        fails=$((fails + 1))
    fi
}
check "3.5" 0 '(A) A' 3.5
check $'D9 EE DD 44 24 04 DD C1 C3 0F 0B\n3.5' 0 --bytes '(A) A' 3.5
check $'0\n3\n[1,9,0]' 0 '(&X,A[3],I) X=X+1; A[I]=9; 0' '&2' '[1,2]' 1
check $'GATHER(0,1)\nRENDER(2,3.5)\n7' 0 --engine '()GATHER(0,1); RENDER(2,3.5); SET_CHAN(5,7); GET_CHAN(5)'
check $'0.001251220703125\n0.563568115234375' 0 --repeat 2 '()RND'
check "ERROR: missing return value" 1 '(A) IF(A) B=1;' 1
check "ERROR: script stopped after 50000000 instructions" 1 '()X=0; WHILE(1) X=X+1;'
check "corvane-cli: parameter X needs &number" 1 '(&X) X=1; 0' 2
check "corvane-cli: the script takes 1 argument(s), 0 given" 1 '(A) A'
# Results go to stdout, every message (the compiler's, the machine's) to stderr.
streams() {  # expected-stdout expected-stderr expected-status args...
    local want_out="$1" want_err="$2" want_status="$3"
    shift 3
    local out err status
    out=$("$cli" script run "$@" 2>"$tmp/err")
    status=$?
    err=$(cat "$tmp/err")
    if [ "$out" != "$want_out" ] || [ "$err" != "$want_err" ] || [ "$status" != "$want_status" ]; then
        echo "FAIL: script run $* (streams)"
        echo "  want ($want_status): stdout [$want_out] stderr [$want_err]"
        echo "  got  ($status): stdout [$out] stderr [$err]"
        fails=$((fails + 1))
    fi
}
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
streams "3.5" "" 0 '(A) A' 3.5
streams "" "ERROR: missing return value" 1 '(A) IF(A) B=1;' 1
streams "" "ERROR: script stopped after 50000000 instructions" 1 '()X=0; WHILE(1) X=X+1;'
# Subnormal arguments are numbers like any other.
streams $'9.9998886718268301e-321\n4.9406564584124654e-324' "" 0 '(A,&B) B=B; A' 1e-320 '&5e-324'
streams "" "corvane-cli: bad argument '1e999'" 1 '(A) A' 1e999
# Declared arrays beyond the 16 MiB argument area are refused before any is allocated (the
# first two would take 2 GiB each, zero-filled, before the machine's own check).
streams "" "corvane-cli: ERROR: arguments too large" 1 '(A[268435455],B[268435455]) 0' '[1]' '[2]'
streams "" "corvane-cli: ERROR: arguments too large" 1 '(A[1048576],B[1048577]) 0' '[1]' '[2]'
for machine in interp native; do
    check $'1\n2\n[0,0.5]' 0 --machine $machine '(&X,A[2],I) X=X*2; A[I]=SIN(0)+0.5; J=I*9; A[J]=1; A[J]+1' '&1' '[0]' 1
    check "ERROR: script stopped after 50000000 instructions" 1 --machine $machine '()X=0; WHILE(1) X=X+1;'
done
check "corvane-cli: --machine needs interp or native; usage: corvane-cli script run [--engine] [--bytes] [--listing native] [--repeat N] [--machine interp|native] TEXT|@FILE|- [ARG...]" 1 --machine jit '()1'
# --listing native: each of the script's instructions, then the host code it became, then the
# result as always.
listing=$("$cli" script run --listing native '(A) A' 3.5 2>&1)
for want in '^; [0-9a-f]{8}  fld qword \[esp\+0x4\]$' '^ +[0-9a-f]+  43 dd 04 1f +fld qword \[r15\+r11\]$' \
            '^; out of line$' '^3\.5$'; do
    if ! grep -Eq "$want" <<<"$listing"; then
        echo "FAIL: script run --listing native: no line like $want in"
        echo "$listing"
        fails=$((fails + 1))
    fi
done
check "corvane-cli: --listing needs native; usage: corvane-cli script run [--engine] [--bytes] [--listing native] [--repeat N] [--machine interp|native] TEXT|@FILE|- [ARG...]" 1 --listing guest '()1'
exit $((fails > 0))
