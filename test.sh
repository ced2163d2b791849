#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
#   ./test.sh             Release build in build/, all tests, then an install
#                         into a temporary prefix and a host build against it
#   ./test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
#   ./test.sh --tsan      ThreadSanitizer build in build-tsan/ (clang, LLVM's OpenMP
#                         runtime with its sanitizer support) of the library and the
#                         suites of the parallel parts; runs the parallel-environment
#                         test, the parallel pump and heuristic solve, the parallel
#                         search, the concurrent LP and MIP runs, the decomposition
#                         methods' worker threads, the multistart search and the
#                         global search's box workers with real threads
set -euo pipefail
cd "$(dirname "$0")"

mode=release
for arg in "$@"; do
  case "$arg" in
    --sanitize) mode=asan ;;
    --tsan) mode=tsan ;;
    *) echo "usage: $0 [--sanitize | --tsan]" >&2; exit 2 ;;
  esac
done

./scripts/install-deps.sh

jobs=$(nproc)
# Tests that spawn OpenMP teams share the machine: keep each at a few threads.
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-2}

if [ "$mode" = tsan ]; then
  # Built with clang and LLVM's OpenMP runtime, whose tool interface
  # (libarcher) tells ThreadSanitizer about the runtime's own barriers and
  # tasks, so the library's parallel regions run with real threads. BLAS
  # keeps one thread (OpenBLAS is not instrumented).
  dir=build-tsan
  archer=$(ls /usr/lib/llvm-*/lib/libarcher.so 2>/dev/null | head -n 1)
  [ -n "$archer" ] || { echo "test.sh: libarcher.so (libomp-dev) not found" >&2; exit 1; }
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_TSAN=ON
  cmake --build "$dir" -j "$jobs" --target api_tests mip_pump_tests mip_para_tests optimize_tests stoch_tests \
    nlp_tests global_tests
  export OMP_TOOL_LIBRARIES="$archer" OPENBLAS_NUM_THREADS=1
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1"
  "$dir/tests/api_tests" --gtest_filter='ParallelEnvironments.*'
  # The parallel pump, the heuristic solve, the parallel search (at 2 and 4
  # threads) and the concurrent LP and MIP runs.
  OMP_NUM_THREADS=4 "$dir/tests/mip_pump_tests" --gtest_filter='PumpParallel*:HeuSolve*'
  OMP_NUM_THREADS=4 "$dir/tests/mip_para_tests"
  OMP_NUM_THREADS=4 "$dir/tests/optimize_tests" \
    --gtest_filter='ConcurrentRun*:MipCcStrategy*:MipConcurrent.*:MipParaSolves*'
  # The decomposition methods' worker threads: the parallel nested Benders
  # pass (and its serial walk of deeper trees) and the SBD slave phase.
  OMP_NUM_THREADS=4 "$dir/tests/stoch_tests" \
    --gtest_filter='DecompVsDeteq.*:Nbd.NewsvendorOnOneAndTwoThreads:Nbd.ThreeStageStaircaseUnderEveryLevelLayout:Sbd.*:LinearSpModel.*'
  # The multistart search's worker copies and their progress line, and the
  # global search's box workers (a few short runs at four threads).
  OMP_NUM_THREADS=4 "$dir/tests/nlp_tests" --gtest_filter='MultistartSearch.*:MultistartParts.*'
  OMP_NUM_THREADS=4 "$dir/tests/global_tests" \
    --gtest_filter='DriverRun.MaximisedObjectiveKeepsItsSense:Threads/DriverBehaviour.BranchLimitStopsAfterTenBoxesAndKeepsHostSettings/1:Threads/DriverBehaviour.TimeLimitKeepsTheIncumbentFound/1:Table/DriverModels.*/x_sin_x_t4:Table/DriverModels.*/concave_t4'
  exit 0
fi

if [ "$mode" = asan ]; then
  dir=build-asan
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_SANITIZE=ON
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir=build
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"

if [ "$mode" = release ]; then
  # A host builds against the installed library with pkg-config alone.
  scripts/install-check.sh "$dir"
  # A short run of the file readers' fuzz targets, when clang++ and its fuzzer
  # runtime are at hand (not in the sanitizer build: the targets bring their
  # own AddressSanitizer).
  if command -v clang++ >/dev/null 2>&1 &&
    cmake --build "$dir" --target mps_reader_fuzz >/dev/null 2>&1; then
    tests/fuzz/run-fuzz.sh "$dir" 10
    tests/fuzz/run-fuzz.sh "$dir" 10 algebraic_reader
    tests/fuzz/run-fuzz.sh "$dir" 10 instruction_reader
  fi
fi
