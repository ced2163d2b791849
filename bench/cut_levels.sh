#!/usr/bin/env bash
# Whole searches of the miplib3 models through cut_root_bench, for
# comparing cut levels (and builds) side by side: per model the return code,
# objective and its agreement with optima.tsv, time, branches and the flow
# cover cuts; then the models proven optimal, wrong answers, the total time
# (a stopped model counts the whole limit) and the total branches. Not part
# of ./test.sh.
#   bench/cut_levels.sh [PER_MODEL_LIMIT_SECONDS]
# CUTLEVEL=N (or -N: the defaults less the bits N) sets the cut levels,
# JOBS=N runs N models at a time, BENCH=path picks the cut_root_bench binary
# (default build/bench/cut_root_bench), DATA=dir the miplib3 folder.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
limit="${1:-60}"
data="${DATA:-$root/../shared/data/miplib3}"
bench="${BENCH:-$root/build/bench/cut_root_bench}"
optima="$data/optima.tsv"
[ -f "$optima" ] || { echo "cut_levels.sh: no optima.tsv in $data" >&2; exit 1; }
[ -x "$bench" ] || { echo "cut_levels.sh: build cut_root_bench first (-DTARVO_BUILD_BENCH=ON)" >&2; exit 1; }
export OMP_NUM_THREADS=1 TARVO_BENCH_BRANCH_LIMIT=-1 TARVO_BENCH_TIMELIMIT="$limit"
[ -n "${CUTLEVEL:-}" ] && export TARVO_BENCH_CUTLEVEL="$CUTLEVEL"
ls "$data"/*.mps.gz | xargs -n1 basename | sed 's/\.mps\.gz$//' |
  xargs -P "${JOBS:-4}" -I{} timeout $((limit + 60)) "$bench" {} 2>/dev/null |
  sort | awk -v limit="$limit" -v optima="$optima" '
    BEGIN { while ((getline l < optima) > 0) { split(l, f); opt[f[1]] = f[2] } }
    $2 == "rc" {
      # Fields by their labels: the line grows at its end now and then.
      for (i = 2; i < NF; i += 1) v[$i] = $(i + 1);
      name = $1; rc = v["rc"]; obj = v["obj"]; t = v["time"]; br = v["branches"]; fl = v["flow"];
      ref = opt[name]; d = obj - ref; if (d < 0) d = -d; s = ref < 0 ? -ref : ref; if (s < 1) s = 1;
      agree = d <= 1e-6 * s; proven = rc == 0 && agree;
      wrong = rc == 0 && !agree;
      printf "%-10s rc %4d obj %16.6f %-3s time %7.2f branches %8d flow %5d\n", name, rc, obj,
             agree ? "yes" : "no", t, br, fl;
      np += proven; nw += wrong; tt += proven ? t : limit; tb += br; n++
    }
    END { printf "\nmodels: %d   proven optimal: %d (wrong %d)   total time %.1f s   branches %d\n",
                 n, np, nw, tt, tb }'
