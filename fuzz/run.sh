#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for a fixed time each, on a
# scratch copy of its checked-in corpus, and fails on the first crash, leak,
# timeout, out-of-memory or sanitizer report. Build first:
#   cmake --workflow --preset fuzz
# Usage: fuzz/run.sh [-t SECONDS] [TARGET...]
# The crashing input lands in build/fuzz/artifacts/; new interesting inputs
# stay in build/fuzz/corpus/<target> (copy the useful ones into
# fuzz/corpus/<target>, see docs/fuzzing.md).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/fuzz/bin/fuzz
seconds=60
if [ "${1:-}" = "-t" ]; then
    seconds=$2
    shift 2
fi
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    targets=(FileBlobReader ViewBlobReader ViewStructure PreParser Expression EntryCommands)
fi

# Largest input per target: blobs up to a few file declarations, texts up to
# the expression target's own cap, command lists of some dozens of commands.
max_len() {
    case $1 in
        FileBlobReader) echo 8192 ;;
        Expression | PreParser) echo 4096 ;;
        EntryCommands) echo 16384 ;;
        *) echo 2048 ;;
    esac
}

# Largest single allocation. A file blob may declare a record or a MEMO of up
# to 2 GiB, which the reader allocates (zeroed, so untouched pages cost
# nothing) as a sound blob of that size would need; every other target must
# stay far below.
malloc_limit() {
    case $1 in
        FileBlobReader) echo 6144 ;;
        *) echo 1024 ;;
    esac
}

artifacts=$root/build/fuzz/artifacts
mkdir -p "$artifacts"
# The targets act on nothing outside memory, but a scratch working directory
# keeps anything a fault might write away from the tree.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

for target in "${targets[@]}"; do
    exe=$bin/fuzz_$target
    [ -x "$exe" ] || { echo "no fuzz target $exe (build the fuzz preset first)" >&2; exit 1; }
    corpus=$root/build/fuzz/corpus/$target
    mkdir -p "$corpus"
    log=$root/build/fuzz/$target.log
    echo "== $target: $seconds s"
    if ! (cd "$work" && "$exe" "$corpus" "$root/fuzz/corpus/$target" \
        -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=10 \
        -rss_limit_mb=2048 -malloc_limit_mb="$(malloc_limit "$target")" -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-") >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz target $target failed; the input is in $artifacts" >&2
        exit 1
    fi
    grep -E '^stat::number_of_executed_units|^Done ' "$log" | sed "s/^/$target: /"
done
