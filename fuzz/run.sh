#!/usr/bin/env bash
# Fuzzes the whole tool, scanner to EPS writer, and mervik-check, scanner to
# its diagnostics, with AFL++ on the real binaries.
#
#   fuzz/run.sh [MINUTES] [PROGRAM...]   (default 30; mervik and mervik-check)
#
# Builds two instrumented trees, fuzz/build-afl (plain, for speed) and
# fuzz/build-afl-asan (AddressSanitizer + UndefinedBehaviorSanitizer, to catch
# faults that do not crash), seeds a corpus from examples/,
# tests/golden/*.txt and fuzz/seeds/, and shares the CPUs in FUZZ_CPUS
# (default 0-7) among the programs: for each one a main instance, one on the
# sanitized binary and secondaries on the rest, every one with the same seeds
# and dictionary, for MINUTES.  Each program's findings land in
# fuzz/out/PROGRAM/*/crashes and fuzz/out/PROGRAM/*/hangs, and its summary in
# fuzz/out/PROGRAM/summary; fuzz/out is never committed.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-30}
shift || true
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(mervik mervik-check)
read -r -a cpus <<<"${FUZZ_CPUS:-0 1 2 3 4 5 6 7}"
per=$((${#cpus[@]} / ${#programs[@]}))
if [ "$per" -lt 2 ]; then
  echo "fuzz/run.sh: each program needs two CPUs of FUZZ_CPUS, a plain and a sanitized instance" >&2
  exit 2
fi

build() {  # build DIR [extra environment...]
  local dir=$1
  shift
  env "$@" cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_COMPILER=afl-clang-fast++ >/dev/null
  env "$@" cmake --build "$dir" -j"${#cpus[@]}" --target "${programs[@]}" >/dev/null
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
pids=()
next=0
for program in "${programs[@]}"; do
  out=fuzz/out/$program
  mkdir -p "$out"
  resume=-
  [ -d "$out/main" ] || resume=$seeds
  for ((i = 0; i < per; ++i)); do
    if [ "$i" -eq 0 ]; then
      role=(-M main) bin=fuzz/build-afl/$program
    elif [ "$i" -eq 1 ]; then
      role=(-S asan) bin=fuzz/build-afl-asan/$program
    else
      role=(-S "s$i") bin=fuzz/build-afl/$program
    fi
    afl-fuzz -b "${cpus[$next]}" -V $((minutes * 60)) -i "$resume" -o "$out" \
      -x fuzz/mervik.dict -t 1000 -m none "${role[@]}" -- "$bin" @@ \
      >"$out/${role[1]}.log" 2>&1 &
    pids+=($!)
    next=$((next + 1))
  done
done
wait "${pids[@]}" || true
for program in "${programs[@]}"; do
  echo "== $program"
  afl-whatsup -s -d "fuzz/out/$program" | tee "fuzz/out/$program/summary"
done
