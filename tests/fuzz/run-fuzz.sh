#!/usr/bin/env bash
# Runs the MPS reader's fuzz target for a while.
#   tests/fuzz/run-fuzz.sh [build-dir] [seconds]
# Builds the target in the build directory (it needs clang++ with its
# fuzzer runtime), fuzzes from a copy of the seed corpus and keeps what it
# finds under <build-dir>/tests/fuzz/findings. Exit status 1 on a finding.
set -euo pipefail
src="$(cd "$(dirname "$0")" && pwd)"
dir="${1:-build}"
secs="${2:-10}"

cmake --build "$dir" --target mps_reader_fuzz >/dev/null
work="$dir/tests/fuzz"
rm -rf "$work/corpus-run"
mkdir -p "$work/corpus-run" "$work/findings"
cp "$src"/corpus/* "$work/corpus-run/"
TMPDIR="$work" "$work/mps_reader_fuzzer" -max_total_time="$secs" -max_len=8192 \
  -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
  -artifact_prefix="$work/findings/" "$work/corpus-run" 2>"$work/fuzz.log" >/dev/null || {
  echo "mps_reader_fuzz: finding, see $work/fuzz.log and $work/findings" >&2
  tail -n 30 "$work/fuzz.log" >&2
  exit 1
}
grep -E "^stat::(number_of_executed_units|new_units_added)" "$work/fuzz.log" | sed 's/^/mps_reader_fuzz: /'
