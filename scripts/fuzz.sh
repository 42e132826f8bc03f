#!/usr/bin/env bash
# Fuzzes the engines, the message formatter, the Python surface and the
# layout file readers, command line and drawing.
#
#   bash scripts/fuzz.sh [SECONDS_PER_HARNESS] [HARNESS...]
#
# First replays every input under tests/fuzz/regressions/<harness>/ (each
# one failed once) and the seed corpus tests/fuzz/corpus/<harness>/, then
# runs each harness for SECONDS_PER_HARNESS (default 60) from its seed corpus
# plus what earlier runs on this machine found (build/fuzz/corpus/<harness>/).
# An input that crashes, trips a sanitizer, fails a check or runs longer
# than the per-input timeout is copied to tests/fuzz/regressions/<harness>/
# (commit it with the fix) and the script fails.
#
# Harnesses: fuzz_reference, fuzz_density, fuzz_auto, fuzz_format, fuzz_pdf_lines (libFuzzer,
# clang with ASan and UBSan), fuzz_surface, fuzz_files and fuzz_pdf_files
# (atheris, against the installed modules).
# For a run of hours: bash scripts/fuzz.sh 14400
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup-env.sh"
cd "$repo_root"

seconds="${1:-60}"
shift || true
all_harnesses=(fuzz_reference fuzz_density fuzz_auto fuzz_format fuzz_pdf_lines fuzz_surface fuzz_files fuzz_pdf_files)
atheris_harnesses=" fuzz_surface fuzz_files fuzz_pdf_files "
harnesses=("$@")
[ "${#harnesses[@]}" -gt 0 ] || harnesses=("${all_harnesses[@]}")

# A single input may take this long before it counts as a hang.
per_input_timeout=10
build_dir="build/fuzz"

native=()
for h in "${harnesses[@]}"; do
    [[ "$atheris_harnesses" == *" $h "* ]] || native+=("$h")
done
if [ "${#native[@]}" -gt 0 ]; then
    echo "== building the libFuzzer harnesses (clang++, ASan, UBSan)"
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUORLEX_BUILD_FUZZERS=ON \
        -DQUORLEX_BUILD_TESTS=OFF -DQUORLEX_BUILD_MODULE=OFF -DQUORLEX_WERROR=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build_dir" -j 2 --target "${native[@]}"
fi
if [ "${#native[@]}" -lt "${#harnesses[@]}" ]; then
    python -c 'import atheris, _quorlex_core, quorlex' 2>/dev/null || {
        echo "the atheris harnesses need atheris and the installed package: pip install '.[test]'" >&2
        exit 2
    }
fi

# The command that runs harness $1 with libFuzzer arguments.
harness_command() {
    if [[ "$atheris_harnesses" == *" $1 "* ]]; then
        echo "python tests/fuzz/$1.py"
    else
        echo "$build_dir/$1"
    fi
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

summary=()
failed=0
for h in "${harnesses[@]}"; do
    read -r -a cmd <<<"$(harness_command "$h")"
    seeds="tests/fuzz/corpus/$h"
    regressions="tests/fuzz/regressions/$h"
    work="$build_dir/corpus/$h"
    artifacts="$build_dir/artifacts/$h"
    log="$build_dir/logs/$h.log"
    mkdir -p "$seeds" "$regressions" "$work" "$artifacts" "$(dirname "$log")"
    rm -f "$artifacts"/*

    echo "== $h: replaying $(find "$regressions" -type f | wc -l) regression inputs and the seed corpus"
    mapfile -t replay < <(find "$regressions" "$seeds" -type f | sort)
    if [ "${#replay[@]}" -gt 0 ]; then
        if ! "${cmd[@]}" -timeout="$per_input_timeout" "${replay[@]}" >"$log.replay" 2>&1; then
            tail -n 40 "$log.replay" >&2
            echo "$h: a regression or seed input fails (log: $log.replay)" >&2
            failed=1
            summary+=("$h: replay FAILED")
            continue
        fi
    fi

    echo "== $h: fuzzing for ${seconds}s"
    status=0
    "${cmd[@]}" -max_total_time="$seconds" -timeout="$per_input_timeout" -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds" >"$log" 2>&1 || status=$?
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    [ -n "$runs" ] || runs="$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)"
    found=0
    for artifact in "$artifacts"/{crash,timeout,oom,leak}-*; do
        [ -e "$artifact" ] || continue
        found=$((found + 1))
        cp "$artifact" "$regressions/"
        echo "$h: new failing input kept as $regressions/$(basename "$artifact")" >&2
    done
    if [ "$status" -ne 0 ] || [ "$found" -gt 0 ]; then
        grep -m 1 -A 30 -E "ERROR|fuzz check failed|runtime error|Uncaught Python exception" "$log" >&2 || tail -n 40 "$log" >&2
        echo "$h: FAILED after ${runs:-?} executions (log: $log)" >&2
        failed=1
        summary+=("$h: ${seconds}s, ${runs:-?} executions, FAILED ($found new inputs kept)")
    else
        summary+=("$h: ${seconds}s, ${runs:-?} executions, nothing found")
    fi
done

echo "== fuzzing summary"
printf '  %s\n' "${summary[@]}"
exit "$failed"
