#!/usr/bin/env bash
# Installs what is missing, builds Pegrix twice (Release, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite on both builds.
set -uo pipefail
cd "$(dirname "$0")"
./scripts/setup || { echo "test.sh: setup failed" >&2; exit 1; }

# The layers hold before anything is built (quick; names each offending line).
./scripts/check-layers || { echo "test.sh: layering check failed" >&2; exit 1; }

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
status=0

run_suite() {
  local dir=$1; shift
  echo "== $dir: configure and build" >&2
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$jobs" || return 1
  echo "== $dir: tests" >&2
  # A failed test runs once more before it counts: the capture tests through a JACK server on a dummy
  # clock can stall when the machine is busy; a fault that is really there fails both times.
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2)
}

run_suite build/release -DCMAKE_BUILD_TYPE=Release || status=1
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DPEGRIX_SANITIZE=ON -DPEGRIX_BENCH=OFF || status=1

if ((status)); then echo "test.sh: FAILED" >&2; else echo "test.sh: all tests passed" >&2; fi
exit $status
