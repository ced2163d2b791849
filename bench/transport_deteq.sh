#!/usr/bin/env bash
# The deterministic equivalent of the transport recourse model of
# stoch_scaling.sh (10 plants, 50 customers, S demand scenarios) as one LP:
# tarvo_solve builds it from the SMPS files and writes it as MPS, then the
# MPS file is solved by tarvo_solve (free method, which is the dual here),
# by tarvo_solve -m barrier, by CLP and by the HiGHS command-line solver,
# one process at a time, one thread. Each line gives the iterations, the
# objective and the wall time including the read. A large S makes a basis
# whose forward solves fill in through the first-stage columns, which is
# where the dual spends its time.
#   bench/transport_deteq.sh [BUILD_DIR] [S...]     (default build, S = 100 300 1000)
# Environment: HIGHS (the HiGHS binary), CLP (clp; Debian's coinor-clp),
# LU_KEEP (a folder: the equivalent of the last S is left there as
# deteq.mps.gz with its solution report deteq.sol, made by a separate untimed
# solve, for the transport cases of lu_bench: TARVO_LU_BENCH_DETEQ=folder).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift || true
sizes="${*:-100 300 1000}"
solver="$build/tools/tarvo_solve"
highs="${HIGHS:-/work/shared/tools/highs/highs}"
clp="${CLP:-$(command -v clp || true)}"
[ -x "$solver" ] || { echo "transport_deteq.sh: $solver not built" >&2; exit 2; }

export OMP_NUM_THREADS=1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The core, time and stoc files exactly as stoch_scaling.sh writes them.
sed -n '/^transport_core() {/,/^}/p; /^transport_time() {/,/^}/p; /^transport_stoc() {/,/^}/p' \
  "$root/bench/stoch_scaling.sh" > "$work/gen.sh"
# shellcheck disable=SC1091
. "$work/gen.sh"
transport_core > "$work/transp.cor"
transport_time > "$work/transp.tim"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

printf '%6s %-8s %8s %18s %9s\n' S solver iters objective seconds
for S in $sizes; do
  transport_stoc "$S" > "$work/transp.sto"
  "$solver" --stoc-method 0 -w "$work/deteq.mps" "$work/transp.cor" "$work/transp.tim" \
    "$work/transp.sto" > /dev/null 2>&1
  [ -s "$work/deteq.mps" ] || { echo "transport_deteq.sh: no equivalent for S = $S" >&2; continue; }
  for m in free barrier; do
    t0=$(now)
    out=$("$solver" -m "$m" "$work/deteq.mps" 2>/dev/null)
    t1=$(now)
    it=$(printf '%s\n' "$out" | awk '/^iterations/ {print $2}')
    ob=$(printf '%s\n' "$out" | awk '/^objective/ {print $2}')
    printf '%6s %-8s %8s %18s %9s\n' "$S" "$m" "${it:--}" "${ob:--}" "$(elapsed "$t0" "$t1")"
  done
  if [ -n "${LU_KEEP:-}" ]; then
    mkdir -p "$LU_KEEP"
    gzip -1 -c "$work/deteq.mps" > "$LU_KEEP/deteq.mps.gz"
    "$solver" -o "$LU_KEEP/deteq.sol" "$work/deteq.mps" > /dev/null 2>&1
  fi
  if [ -n "$clp" ]; then
    t0=$(now)
    out=$("$clp" "$work/deteq.mps" -solve 2>/dev/null)
    t1=$(now)
    it=$(printf '%s\n' "$out" | awk '/^Optimal objective/ {print $5}')
    ob=$(printf '%s\n' "$out" | awk '/^Optimal objective/ {print $3}')
    printf '%6s %-8s %8s %18s %9s\n' "$S" clp "${it:--}" "${ob:--}" "$(elapsed "$t0" "$t1")"
  fi
  if [ -x "$highs" ]; then
    t0=$(now)
    out=$(cd "$work" && "$highs" deteq.mps 2>/dev/null)  # its log file stays in the scratch folder
    t1=$(now)
    it=$(printf '%s\n' "$out" | awk '/Simplex +iterations/ {print $NF}')
    ob=$(printf '%s\n' "$out" | awk '/Objective value/ {print $NF}')
    printf '%6s %-8s %8s %18s %9s\n' "$S" highs "${it:--}" "${ob:--}" "$(elapsed "$t0" "$t1")"
  fi
done
