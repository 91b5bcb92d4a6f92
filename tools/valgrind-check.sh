#!/usr/bin/env bash
# Runs the sample application (MEMORY and SQLITE) and the engine tests under
# valgrind's memcheck and fails on any invalid access, use of an undefined
# value, or block left at exit (even a reachable one), other than the dynamic
# loader's own blocks (tools/valgrind.supp says which and why).
#
# Build first with the test preset (an optimised build with debug info):
#   cmake --workflow --preset test
#   tools/valgrind-check.sh [BUILD_DIR]     # default build/default
# Takes some minutes; docs/fuzzing.md gives the figures of the last run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
bin=$build/bin
log_dir=$build/valgrind
mkdir -p "$log_dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

# The engine tests count their own allocations through a replaced operator
# new; memcheck must leave that replacement in place (nouserintercepts) and
# only watch malloc underneath it.
status=0
check() {
    local name=$1 leak_errors=$2
    shift 2
    local start
    start=$(date +%s)
    echo "== $name"
    if (cd "$work" && valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
        --show-leak-kinds=all --errors-for-leak-kinds="$leak_errors" --num-callers=40 \
        --soname-synonyms=somalloc=nouserintercepts \
        --suppressions="$root/tools/valgrind.supp" --log-file="$log_dir/$name.log" "$@") \
        >"$log_dir/$name.out" 2>&1; then
        echo "$name: clean ($(($(date +%s) - start)) s)"
    else
        echo "$name: FAILED ($(($(date +%s) - start)) s), see $log_dir/$name.log" >&2
        status=1
    fi
}

check order_entry_memory all "$bin/order_entry" --rows 50 --driver MEMORY
check order_entry_sqlite all "$bin/order_entry" --rows 50 --driver SQLITE --db "$work/order_entry.db"
check engine_tests all "$bin/engine_tests"
# Its access tests fork a child that drops its rights and leaves with _exit,
# holding the whole parent's (reachable) state: only lost blocks count here.
check engine_sqlite definite,indirect,possible "$bin/engine_sqlite"
exit $status
