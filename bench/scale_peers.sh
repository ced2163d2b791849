#!/usr/bin/env bash
# Peers on the scale benchmark's shapes (by default the square feasibility
# systems lowtri, bintree and grid): runs scale_bench on them (our own
# figures, the point checked against the generated rows), keeps the MPS
# files it writes, then solves each file with the HiGHS command-line solver
# and with glpsol (when they are there), one process at a time, one thread,
# a time limit, and prints wall time and final status of each beside ours.
#   bench/scale_peers.sh [MAX_ROWS] [TIME_LIMIT_SECONDS] [SHAPE]
# (SHAPE as scale_bench takes it: a shape's name, "square" or "all".)
# Environment: SCALE_BENCH (our bench binary), HIGHS (the HiGHS binary),
# GLPSOL (glpsol; Debian's glpk-utils, a bench tool only).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
max_rows="${1:-1048576}"
limit="${2:-60}"
shape="${3:-square}"
bench="${SCALE_BENCH:-$root/build/bench/scale_bench}"
highs="${HIGHS:-/work/shared/tools/highs/highs}"
glpsol="${GLPSOL:-$(command -v glpsol || true)}"
[ -x "$bench" ] || { echo "scale_peers.sh: no $bench (configure with -DTARVO_BUILD_BENCH=ON)" >&2; exit 1; }

export OMP_NUM_THREADS=1
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

echo "== ours (scale_bench $max_rows $limit $shape)"
"$bench" "$max_rows" "$limit" "$shape" free "$tmp"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

echo
printf "%-22s %10s %-28s %10s %-20s\n" model highs_s highs_status glpsol_s glpsol_status
for f in "$tmp"/*.mps; do
  name="$(basename "$f" .mps)"
  hs=- hst=absent gs=- gst=absent
  if [ -x "$highs" ]; then
    t0="$(now)"
    # HiGHS writes its own log file into the working directory.
    (cd "$tmp" && timeout $((limit * 2 + 30)) "$highs" --model_file "$f" --solver simplex \
      --threads 1 --time_limit "$limit" --solution_file /dev/null > "$tmp/highs.log" 2>&1)
    t1="$(now)"
    hs="$(elapsed "$t0" "$t1")"
    hst="$(sed -n 's/^Model status *: *//p' "$tmp/highs.log" | tail -1 | tr ' ' '_')"
    [ -n "$hst" ] || hst=none
  fi
  if [ -n "$glpsol" ]; then
    t0="$(now)"
    timeout $((limit * 2 + 30)) "$glpsol" --freemps "$f" --tmlim "$limit" > "$tmp/glpsol.log" 2>&1
    t1="$(now)"
    gs="$(elapsed "$t0" "$t1")"
    if grep -qE "OPTIMAL (LP )?SOLUTION FOUND" "$tmp/glpsol.log"; then
      gst=optimal
    elif grep -q "TIME LIMIT EXCEEDED" "$tmp/glpsol.log"; then
      gst=time_limit
    else
      gst="$(grep -m1 -E "PROBLEM HAS NO|INFEASIBLE|UNBOUNDED|ERROR" "$tmp/glpsol.log" | tr ' ' '_')"
      [ -n "$gst" ] || gst=other
    fi
  fi
  printf "%-22s %10s %-28s %10s %-20s\n" "$name" "$hs" "$hst" "$gs" "$gst"
done
