#!/usr/bin/env bash
# The pre-relaxation heuristic over the MIPLIB 3 folder. Mode "heu": each
# level alone on every model (found word, objective, seconds). A level 0 to
# 3: every model solved by prerelax_bench with ZQ_IPARAM_MIP_PREHEU_LEVEL at
# that level, JOBS at a time (default 4), with a time limit per model; one
# line per model (level, status, objective, agreement with optima.tsv,
# seconds, branches, best bound, whether the heuristic gave an incumbent)
# and the totals: proven optimal, wrong answers, total time (a stopped model
# counts the whole limit), models with an incumbent from the heuristic.
#   bench/miplib_prerelax.sh heu|LEVEL [LIMIT_SECONDS] [DATA_DIR]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:?usage: miplib_prerelax.sh heu|LEVEL [LIMIT] [DATA_DIR]}"
limit="${2:-60}"
data="${3:-$root/../shared/data/miplib3}"
exe="${PRERELAX_BENCH:-$root/build-bench/bench/prerelax_bench}"
[ -x "$exe" ] || { echo "miplib_prerelax.sh: build $exe first (-DTARVO_BUILD_BENCH=ON)" >&2; exit 1; }
export OMP_NUM_THREADS=1
if [ "$mode" = heu ]; then
  for f in "$data"/*.mps.gz; do timeout 300 "$exe" heu "$f"; done
  exit 0
fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
jobs_max="${JOBS:-4}"
for f in "$data"/*.mps.gz; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n; done
  ( timeout $((limit + 60)) "$exe" solve "$mode" "$limit" "$f" >"$tmp/$(basename "$f").row" 2>/dev/null ) &
done
wait
cat "$tmp"/*.row | sort
cat "$tmp"/*.row | awk -v lim="$limit" '
  { n++; if ($3 == "OPTIMAL" && $5 == "yes") { p++; t += $6 } else t += lim;
    if ($3 == "OPTIMAL" && $5 != "yes") w++; if ($9 == "heu=1") h++ }
  END { printf "models %d  proven %d  wrong %d  total %.1f s  incumbents from the heuristic %d\n", n, p, w, t, h }'
