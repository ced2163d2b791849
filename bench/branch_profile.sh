#!/usr/bin/env bash
# Where the branching effort of the MIP search goes, per MIPLIB 3 model
# named on the command line (default vpm2 enigma gen set1ch stein45 rout):
# our tarvo_solve runs once under perf's cpu-clock sampler (one thread, call
# graphs through DWARF unwinding) and the script prints the branches, the
# simplex iterations, the CPU seconds (the sampler's own included) and the
# shares of the sampled time
# spent in strong branching (node_strong_branch with everything below it),
# in its trial solves (trial side set-up, propagation and solve), in the
# relaxation solves of those trials alone, in the basis reloads between
# trials (ZQloadBasis under strong branching) and in factorisations during
# strong branching (ZQI_lu_fact under node_strong_branch). A share is of
# all samples of the process, reading and presolve included; a sample
# counts for every function on its call stack. Not part of
# ./test.sh; needs perf (linux-perf) with user-space sampling allowed.
#   bench/branch_profile.sh [MODEL ...]
# LIMIT=S (default 120), DATA=DIR (default ../shared/data/miplib3), FREQ=HZ
# (default 250) and TARVO_SOLVE=PATH change the run; KEEP=DIR keeps every
# perf record and log.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="${DATA:-$root/../shared/data/miplib3}"
[ -d "$data" ] || data=/work/shared/data/miplib3
limit="${LIMIT:-120}"
freq="${FREQ:-250}"
exe="${TARVO_SOLVE:-$root/build/tools/tarvo_solve}"
[ -x "$exe" ] || { echo "branch_profile.sh: build tarvo_solve first" >&2; exit 1; }
command -v perf >/dev/null || { echo "branch_profile.sh: perf is not installed" >&2; exit 1; }
models=("$@")
[ ${#models[@]} -gt 0 ] || models=(vpm2 enigma gen set1ch stein45 rout)
export OMP_NUM_THREADS=1
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
keep="${KEEP:-}"
[ -z "$keep" ] || mkdir -p "$keep"

# Shares of the samples (percent) whose call stack holds strong branching,
# a trial, a trial's relaxation solve, and (under strong branching) a basis
# reload and a factorisation: one pass over the unwound samples.
shares() {
  perf script -i "$1" -F ip,sym 2>/dev/null | awk '
    function flush() {
      if (!any) return
      n += 1
      if (sb) { s += 1; l += ld; f += fa; t += tr; u += ts }
      any = sb = ld = fa = tr = ts = 0 }
    NF == 0 { flush(); next }
    { any = 1; sym = $2; for (i = 3; i <= NF; i += 1) sym = sym " " $i
      if (sym ~ /^node_strong_branch/) sb = 1
      if (sym ~ /^ZQloadBasis/) ld = 1
      if (sym ~ /^ZQI_lu_fact/) fa = 1
      if (sym ~ /::trial_solve/) tr = 1
      if (sym ~ /::limited_solve/) ts = 1 }
    END { flush(); if (n == 0) n = 1
      printf "%.2f %.2f %.2f %.2f %.2f\n", 100 * s / n, 100 * t / n, 100 * u / n, 100 * l / n, 100 * f / n }'
}

printf "%-9s %8s %9s %7s %7s %7s %7s %7s %7s\n" model branches iters cpu_s sb_% trial_% tsolve_% reload_% fact_%
for m in "${models[@]}"; do
  f="$data/$m.mps.gz"
  [ -f "$f" ] || { echo "branch_profile.sh: no $f" >&2; continue; }
  rec="$tmp/$m.perf"
  /usr/bin/time -o "$tmp/$m.time" -f "%U %S" perf record -q -e cpu-clock -F "$freq" \
    --call-graph dwarf,16384 -o "$rec" "$exe" -t "$limit" -v 1 "$f" >"$tmp/$m.out" 2>"$tmp/$m.log"
  br="$(awk '$1 == "Total" && $2 == "Branches" { print $NF }' "$tmp/$m.log")"
  it="$(awk '$1 == "Simplex" && $2 == "Iterations" { print $NF }' "$tmp/$m.log")"
  cpu="$(awk '{ printf "%.2f", $1 + $2 }' "$tmp/$m.time")"
  read -r sb tr ts rl fa < <(shares "$rec")
  printf "%-9s %8s %9s %7s %7s %7s %7s %7s %7s\n" "$m" "${br:--}" "${it:--}" "$cpu" "$sb" "$tr" "$ts" "$rl" "$fa"
  [ -z "$keep" ] || cp "$rec" "$tmp/$m.log" "$keep/"
done
