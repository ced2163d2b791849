#!/usr/bin/env bash
# Best bound of the tree search at fixed branch counts: each named MIPLIB 3
# model is solved by build/bench/mip_branch_settings under a branch limit
# (ZQ_IPARAM_MIP_BRANCH_LIMIT) for every count in LIMITS, so that two builds
# or two settings can be compared on the same amount of search whatever else
# loads the machine. Prints per model and limit the status, the branches
# done, the best bound, the incumbent, the relaxations, the simplex
# iterations and the wall-clock seconds.
#   bench/mip_tree_bounds.sh [DATA_DIR] [MODEL ...]
# Environment: LIMITS (default "5000 20000"), JOBS (runs at a time,
# default 1), SETTINGS (the mip_branch_settings binary, default
# build/bench/mip_branch_settings, built with -DTARVO_BUILD_BENCH=ON), TL
# (time limit per run in seconds, default 600), and mip_branch_settings' own
# variables (SBL, RULE, TREECUTS, IPARAMS, DPARAMS), which pass through; a
# branch limit given in IPARAMS is overridden by LIMITS. Default models:
# mas76 mas74 pk1 rout vpm2. Not part of the test run.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="${1:-$root/../shared/data/miplib3}"
[ $# -gt 0 ] && shift
[ -d "$data" ] || data=/work/shared/data/miplib3
models=("$@")
[ ${#models[@]} -gt 0 ] || models=(mas76 mas74 pk1 rout vpm2)
exe="${SETTINGS:-$root/build/bench/mip_branch_settings}"
[ -x "$exe" ] || { echo "mip_tree_bounds.sh: $exe not found (configure with -DTARVO_BUILD_BENCH=ON)" >&2; exit 1; }
limits="${LIMITS:-5000 20000}"
jobs="${JOBS:-1}"
tl="${TL:-600}"
export OMP_NUM_THREADS=1
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

one_run() {
  local name="$1" n="$2" f="$data/$1.mps.gz" t0 t1 out
  [ -f "$f" ] || f="$data/$1.mps"
  [ -f "$f" ] || { echo "mip_tree_bounds.sh: no model $1 in $data" >&2; return; }
  t0=$(date +%s.%N)
  out="$(IPARAMS="${IPARAMS:+$IPARAMS,}5341=$n" "$exe" -t "$tl" "$f" 2>/dev/null)"
  t1=$(date +%s.%N)
  echo "$out" | awk -v m="$name" -v n="$n" -v a="$t0" -v b="$t1" '
    /^status/ { s = $2 } /^objective/ { o = $2 } /^nodes/ { k = $2 }
    /^best bound/ { d = $3 } /^relaxations/ { r = $2 } /^iterations/ { i = $2 }
    END { printf "%-10s %8s %-8s %8s %16s %16s %9s %10s %8.2f\n", m, n, s, k, d, o, r, i, b - a }' \
    > "$tmp/$name.$n.row"
}

printf "%-10s %8s %-8s %8s %16s %16s %9s %10s %8s\n" model limit status branches bound \
  incumbent relax iters seconds
running=0
for m in "${models[@]}"; do
  for n in $limits; do
    one_run "$m" "$n" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
  done
done
wait
for m in "${models[@]}"; do
  for n in $limits; do [ -f "$tmp/$m.$n.row" ] && cat "$tmp/$m.$n.row"; done
done
