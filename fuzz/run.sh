#!/usr/bin/env bash
# Fuzzes the whole tool, scanner to EPS writer, with AFL++ on the real binary.
#
#   fuzz/run.sh [MINUTES]      (default 30)
#
# Builds two instrumented trees, fuzz/build-afl (plain, for speed) and
# fuzz/build-afl-asan (AddressSanitizer + UndefinedBehaviorSanitizer, to catch
# faults that do not crash), seeds a corpus from examples/,
# tests/golden/*.txt and fuzz/seeds/, and runs one main and seven secondary afl-fuzz
# instances pinned to CPUs 0-7 for MINUTES.  Findings land in
# fuzz/out/*/crashes and fuzz/out/*/hangs; fuzz/out is never committed.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-30}
cpus=(0 1 2 3 4 5 6 7)

build() {  # build DIR [extra environment...]
  local dir=$1
  shift
  env "$@" cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_COMPILER=afl-clang-fast++ >/dev/null
  env "$@" cmake --build "$dir" -j"${#cpus[@]}" --target mervik >/dev/null
}
build fuzz/build-afl
build fuzz/build-afl-asan AFL_USE_ASAN=1 AFL_USE_UBSAN=1

seeds=fuzz/out/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
cp examples/*.mervik tests/golden/*.txt fuzz/seeds/*.txt "$seeds"/

export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_IMPORT_FIRST=1
# The sanitized instance must abort on the first report, so that afl-fuzz
# sees it as a crash; the model is never freed by design, so leaks are not
# its business (the sanitizer pass of the test suite checks them).
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:symbolize=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
resume=-
[ -d fuzz/out/main ] || resume=$seeds
pids=()
for i in "${!cpus[@]}"; do
  if [ "$i" -eq 0 ]; then
    role=(-M main) bin=fuzz/build-afl/mervik
  elif [ "$i" -eq 1 ]; then
    role=(-S asan) bin=fuzz/build-afl-asan/mervik
  else
    role=(-S "s$i") bin=fuzz/build-afl/mervik
  fi
  afl-fuzz -b "${cpus[$i]}" -V $((minutes * 60)) -i "$resume" -o fuzz/out \
    -x fuzz/mervik.dict -t 1000 -m none "${role[@]}" -- "$bin" @@ \
    >"fuzz/out/${role[1]}.log" 2>&1 &
  pids+=($!)
done
wait "${pids[@]}" || true
afl-whatsup -s -d fuzz/out
