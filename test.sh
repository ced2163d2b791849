#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
#   ./test.sh             Release build in build/
#   ./test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
set -euo pipefail
cd "$(dirname "$0")"

sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
  esac
done

./scripts/install-deps.sh

jobs=$(nproc)
if [ "$sanitize" -eq 1 ]; then
  dir=build-asan
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_SANITIZE=ON
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir=build
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$dir" -j "$jobs"
# Tests that spawn OpenMP teams share the machine: keep each at a few threads.
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-2}
ctest --test-dir "$dir" --output-on-failure -j "$jobs"

# A short run of the file readers' fuzz targets, when clang++ and its fuzzer
# runtime are at hand (not in the sanitizer build: the targets bring their
# own AddressSanitizer).
if [ "$sanitize" -eq 0 ] && command -v clang++ >/dev/null 2>&1 &&
  cmake --build "$dir" --target mps_reader_fuzz >/dev/null 2>&1; then
  tests/fuzz/run-fuzz.sh "$dir" 10
  tests/fuzz/run-fuzz.sh "$dir" 10 algebraic_reader
fi
