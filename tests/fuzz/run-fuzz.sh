#!/usr/bin/env bash
# Runs a fuzz target for a while: the MPS reader's (the default) or the
# algebraic readers' (LP and text model files) or the instruction-list and
# conic readers' (MPI, NL, CBF, SDPA).
#   tests/fuzz/run-fuzz.sh [build-dir] [seconds] [mps_reader|algebraic_reader|instruction_reader]
# Builds the target in the build directory (it needs clang++ with its
# fuzzer runtime), fuzzes from a copy of the seed corpus and keeps what it
# finds under <build-dir>/tests/fuzz/findings. Exit status 1 on a finding.
set -euo pipefail
src="$(cd "$(dirname "$0")" && pwd)"
dir="${1:-build}"
secs="${2:-10}"
target="${3:-mps_reader}"
case "$target" in
  mps_reader) corpus="$src/corpus" ;;
  algebraic_reader) corpus="$src/corpus_algebraic" ;;
  instruction_reader) corpus="$src/corpus_instruction" ;;
  *) echo "run-fuzz.sh: unknown target '$target'" >&2; exit 2 ;;
esac

cmake --build "$dir" --target "${target}_fuzz" >/dev/null
work="$dir/tests/fuzz"
run="$work/corpus-run-$target"
log="$work/fuzz-$target.log"
rm -rf "$run"
mkdir -p "$run" "$work/findings"
cp "$corpus"/* "$run/"
TMPDIR="$work" "$work/${target}_fuzzer" -max_total_time="$secs" -max_len=8192 \
  -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
  -artifact_prefix="$work/findings/" "$run" 2>"$log" >/dev/null || {
  echo "${target}_fuzz: finding, see $log and $work/findings" >&2
  tail -n 30 "$log" >&2
  exit 1
}
grep -a -E "^stat::(number_of_executed_units|new_units_added)" "$log" | sed "s/^/${target}_fuzz: /"
