#!/usr/bin/env bash
# Builds every fuzzer under fuzz/ with clang, libFuzzer, AddressSanitizer (with leak checks) and
# UndefinedBehaviorSanitizer, and runs each for a bounded time over its seed corpus:
#   fuzz/<name>_fuzz.cpp  with seeds in  fuzz/corpus/<name>/  and, where there is one, the words
#   of its input format in  fuzz/<name>.dict
# New inputs a run finds go to build/fuzz/found/<name>/, never into the committed seeds.
#   scripts/fuzz.sh [seconds per fuzzer, default 60] [name ...]
# The fuzzers run side by side, one per processor (FUZZ_JOBS to change it): each is one process
# and gets a whole processor for its time.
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
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# fuzz_one name: runs one fuzzer; its verdict goes to $build/<name>.verdict.
fuzz_one() {
  local n=$1 found="$build/found/$1"
  mkdir -p "$found" "$build/crashes/$n"
  local seeds=()
  [ -d "fuzz/corpus/$n" ] && seeds=("fuzz/corpus/$n")
  local words=()
  [ -f "fuzz/$n.dict" ] && words=("-dict=fuzz/$n.dict")
  if "$build/${n}_fuzz" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$n/" "${words[@]}" "$found" "${seeds[@]}" 2>"$build/$n.log"; then
    echo passed >"$build/$n.verdict"
  else
    echo failed >"$build/$n.verdict"
  fi
}

at_once=${FUZZ_JOBS:-$(nproc)}
echo "== fuzz ${names[*]} for ${seconds}s each, $at_once at a time"
for n in "${names[@]}"; do
  rm -f "$build/$n.verdict"
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n || true; done
  fuzz_one "$n" &
done
wait

failed=0
for n in "${names[@]}"; do
  if [ "$(cat "$build/$n.verdict" 2>/dev/null)" = passed ]; then
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/$n.log" | tail -2 || true
    echo "fuzz $n: passed"
  else
    tail -50 "$build/$n.log"
    echo "fuzz $n: FAILED (inputs in $build/crashes/$n/)"
    failed=1
  fi
done
exit $failed
