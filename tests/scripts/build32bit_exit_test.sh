#!/usr/bin/env bash
# The 32-bit build script's exit trap must hand on the status the script exited with, whether or
# not the cross-check made its scratch folder: a trap that fails on its way out turned a passing
# run into exit 1.
set -uo pipefail
script=${1:?usage: build32bit_exit_test.sh SCRIPT}
cleanup_function=$(sed -n '/^cleanup() {/,/^}/p' "$script")
[ -n "$cleanup_function" ] || { echo "no cleanup() in $script"; exit 1; }

failures=0
run_case() { # name, expected status, exit status, scratch folder or ""
    local name=$1 expected=$2 status=$3 scratch=$4 got
    bash -c "set -euo pipefail
        $cleanup_function
        mounted=()
        xcheck='$scratch'
        trap cleanup EXIT
        exit $status"
    got=$?
    if [ "$got" -ne "$expected" ]; then
        echo "FAILED $name: exit status $got, expected $expected"
        failures=$((failures + 1))
    fi
    if [ -n "$scratch" ] && [ -e "$scratch" ]; then
        echo "FAILED $name: scratch folder $scratch left behind"
        failures=$((failures + 1))
    fi
}

scratch=$(mktemp -d)
run_case "plain run passes" 0 0 ""
run_case "plain run fails" 4 4 ""
run_case "cross-check passes" 0 0 "$scratch"
scratch=$(mktemp -d)
run_case "cross-check fails" 1 1 "$scratch"
[ "$failures" -eq 0 ] && echo "all exit-status cases passed"
exit $((failures > 0))
