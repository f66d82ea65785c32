#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz/) with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-fuzz/, and runs each for the given
# time from its seed corpus (tests/fuzz/corpus/<target>/). What a run learns
# stays in build-fuzz/corpus/ for the next one; an input that crashes or
# breaks a property is saved in build-fuzz/crashes/ and fails the script.
# Usage: scripts/fuzz.sh [seconds-per-target]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: scripts/fuzz.sh [seconds-per-target]" >&2; exit 2; }
scripts/setup.sh --sanitize

targets=(fuzz_progress_parser fuzz_text_list fuzz_window_title
         fuzz_archive_listing fuzz_staged_tree fuzz_restore_journal fuzz_profile_list)
dir=build-fuzz
# Debug information for the reports, -O1 for speed: a run reaches as far as it is fast.
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
    -DCORVANE_FUZZ=ON -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1
[[ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]] && export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
failed=()
for target in "${targets[@]}"; do
    corpus="$dir/corpus/$target"
    crashes="$dir/crashes"
    log="$dir/$target.log"
    mkdir -p "$corpus" "$crashes"
    echo "Fuzzing $target for $seconds s"
    if "$dir/bin/$target" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$crashes/$target-" "$corpus" "tests/fuzz/corpus/${target#fuzz_}" \
        >"$log" 2>&1; then
        grep -E "^stat::(number_of_executed_units|average_exec_per_sec)" "$log" | sed 's/^/    /' || true
    else
        tail -n 60 "$log"
        failed+=("$target")
    fi
done
if ((${#failed[@]})); then
    echo "Fuzzing found faults in: ${failed[*]} (inputs in $dir/crashes/)" >&2
    exit 1
fi
