#!/usr/bin/env bash
# The feasibility pump over the MIPLIB 3 folder: every model is solved by
# mip_pump_bench with ZQ_IPARAM_MIP_FP_MODE as given (0 off, 2 on until the
# first solution, "default"), JOBS at a time (default 4) with a time limit per
# model. Prints one line per model (status, objective, agreement with
# optima.tsv, seconds, branches, pump incumbents) and the totals: proven
# optimal, wrong answers, total time (a stopped model counts the whole limit).
# With THREADS=N the pump runs in N threads (see mip_pump_bench.cpp).
#   bench/miplib_pump.sh FP_MODE [LIMIT_SECONDS] [DATA_DIR]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:?usage: miplib_pump.sh FP_MODE [LIMIT] [DATA_DIR]}"
limit="${2:-60}"
data="${3:-$root/../shared/data/miplib3}"
exe="${PUMP_BENCH:-$root/build-bench/bench/mip_pump_bench}"
[ -x "$exe" ] || { echo "miplib_pump.sh: build $exe first (-DTARVO_BUILD_BENCH=ON)" >&2; exit 1; }
export OMP_NUM_THREADS=1
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
jobs_max="${JOBS:-4}"
for f in "$data"/*.mps.gz; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n; done
  ( timeout $((limit + 60)) "$exe" "$mode" "$limit" "$f" >"$tmp/$(basename "$f").row" 2>/dev/null ) &
done
wait
cat "$tmp"/*.row | sort
cat "$tmp"/*.row | awk -v lim="$limit" '
  { n++; if ($2 == "OPTIMAL" && $4 == "yes") { p++; t += $5 } else t += lim;
    if ($2 == "OPTIMAL" && $4 != "yes") w++; if ($7 > 0) fp++ }
  END { printf "models %d  proven %d  wrong %d  total %.1f s  models with pump incumbents %d\n", n, p, w, t, fp }'
