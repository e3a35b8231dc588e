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
for machine in interp native; do
    check $'1\n2\n[0,0.5]' 0 --machine $machine '(&X,A[2],I) X=X*2; A[I]=SIN(0)+0.5; J=I*9; A[J]=1; A[J]+1' '&1' '[0]' 1
    check "ERROR: script stopped after 50000000 instructions" 1 --machine $machine '()X=0; WHILE(1) X=X+1;'
done
check "corvane-cli: --machine needs interp or native; usage: corvane-cli script run [--engine] [--bytes] [--repeat N] [--machine interp|native] TEXT [ARG...]" 1 --machine jit '()1'
exit $((fails > 0))
