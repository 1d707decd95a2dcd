#!/usr/bin/env bash
# Builds every fuzzer under fuzz/ with clang, libFuzzer, AddressSanitizer (with leak checks) and
# UndefinedBehaviorSanitizer, and runs each for a bounded time over its seed corpus:
#   fuzz/<name>_fuzz.cpp  with seeds in  fuzz/corpus/<name>/
# New inputs a run finds go to build/fuzz/found/<name>/, never into the committed seeds.
#   scripts/fuzz.sh [seconds per fuzzer, default 60] [name ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=build/fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DTIKORA_FUZZ=ON -DTIKORA_SANITIZE=ON -DTIKORA_TESTS=OFF >/dev/null

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do
    n=$(basename "$src" .cpp)
    names+=("${n%_fuzz}")
  done
fi
targets=()
for n in "${names[@]}"; do targets+=("${n}_fuzz"); done
cmake --build "$build" -j2 --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for n in "${names[@]}"; do
  found="$build/found/$n"
  mkdir -p "$found" "$build/crashes/$n"
  seeds=()
  [ -d "fuzz/corpus/$n" ] && seeds=("fuzz/corpus/$n")
  echo "== fuzz $n for ${seconds}s"
  if ! "$build/${n}_fuzz" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$n/" "$found" "${seeds[@]}" 2>"$build/$n.log"; then
    tail -50 "$build/$n.log"
    echo "fuzz $n: FAILED (inputs in $build/crashes/$n/)"
    failed=1
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/$n.log" | tail -2 || true
    echo "fuzz $n: passed"
  fi
done
exit $failed
