#!/usr/bin/env bash
# Netlib barrier side by side: every model is solved by our tarvo_solve with
# the barrier (interior point, then crossover to a basis), by the HiGHS
# command-line solver (--solver ipm, which also crosses over) and by CLP's
# barrier (Debian's coinor-clp, "clp -barrier", crossover on) when clp is
# installed. Each solve is its own process (reading the file included), one
# thread, N solves at a time with each worker pinned to its own core; the job
# list interleaves the solvers model by model so they share the machine
# alike. Every solve runs R times and the median counts; a solve's time is its
# process's wall time from fork to exit (bench/proc_time).
# Prints per model the times and whether each objective agrees with
# optima.tsv to 1e-6, then per peer: the models each solves, the totals and
# the geometric-mean time ratio ours/peer over the models both solve, and the
# totals over every model (an unsolved model counts its time to the limit).
#   bench/netlib_barrier_peers.sh [-n N] [-r R] [-c FIRST_CORE] [-t TIMEOUT]
#                                 [DATA_DIR] [MODEL ...]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
nproc_run=1 reps=1 core0=0 limit=600
while getopts "n:r:c:t:" o; do
  case "$o" in
    n) nproc_run="$OPTARG" ;;
    r) reps="$OPTARG" ;;
    c) core0="$OPTARG" ;;
    t) limit="$OPTARG" ;;
    *) sed -n 2,16p "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
data="${1:-$root/../shared/data/netlib}"
[ -d "$data" ] || data=/work/shared/data/netlib
data="$(cd "$data" && pwd)"
[ $# -gt 0 ] && shift
optima="$data/optima.tsv"
[ -f "$optima" ] || { echo "netlib_barrier_peers.sh: no optima.tsv in $data" >&2; exit 1; }

build="${TARVO_BUILD:-$root/build}"
solve="$build/tools/tarvo_solve"
[ -x "$solve" ] || { echo "netlib_barrier_peers.sh: build $solve first" >&2; exit 1; }
build="$(cd "$build" && pwd)" solve="$(cd "$build" && pwd)/tools/tarvo_solve"
highs="${HIGHS:-$root/../shared/tools/highs/highs}"
[ -x "$highs" ] || highs=/work/shared/tools/highs/highs
[ -x "$highs" ] && highs="$(cd "$(dirname "$highs")" && pwd)/$(basename "$highs")"
peers=()
[ -x "$highs" ] && peers+=(highs)
command -v clp >/dev/null 2>&1 && peers+=(clp)
[ ${#peers[@]} -gt 0 ] || echo "netlib_barrier_peers.sh: neither HiGHS nor clp found; ours alone" >&2
. "$root/bench/timed_jobs.sh"
timed_setup netlib_barrier_peers.sh

timed_models "$@"
# CLP reads plain MPS only; the others read the compressed file.
if [[ " ${peers[*]} " == *" clp "* ]]; then
  for m in "${models[@]}"; do gunzip -c "$data/$m.mps.gz" >"$tmp/$m.mps" || exit 1; done
fi

# One solve: prints "model solver seconds objective" ("-" when it found none).
run_one() {
  local m="$1" who="$2" out="$tmp/out.$BASHPID" secs obj
  case "$who" in
    ours)
      secs="$("$timer" "$limit" "$out" "$solve" -m barrier --threads 1 "$data/$m.mps.gz")"
      obj="$(awk '$1 == "status" && $0 !~ /OPTIMAL/ { bad = 1 }
                  $1 == "objective" { v = $2 } END { if (!bad) print v }' "$out")" ;;
    highs)
      # HiGHS writes Highs.log into its working folder: the run's own.
      secs="$(cd "$tmp" && "$timer" "$limit" "$out" "$highs" --model_file "$data/$m.mps.gz" --solver ipm \
        --threads 1 --solution_file /dev/null)"
      obj="$(awk '/^Model status/ && $NF != "Optimal" { bad = 1 }
                  /^Objective value/ { v = $NF } END { if (!bad) print v }' "$out")" ;;
    clp)
      secs="$("$timer" "$limit" "$out" clp "$tmp/$m.mps" -barrier)"
      obj="$(awk '/^Optimal - objective value/ { v = $NF } END { print v }' "$out")" ;;
  esac
  awk -v m="$m" -v w="$who" -v t="${secs:-$limit}" -v o="${obj:--}" \
    'BEGIN { printf "%s %s %.4f %s\n", m, w, t, (o == "" ? "-" : o) }'
}

jobs=()
for ((r = 0; r < reps; ++r)); do
  for m in "${models[@]}"; do
    jobs+=("$m ours")
    for p in "${peers[@]}"; do jobs+=("$m $p"); done
  done
done
export -f run_one
export limit solve highs data tmp timer
timed_run_jobs

echo "netlib barrier with crossover, $nproc_run at a time, median of $reps, limit $limit s"
awk -v optfile="$optima" -v peerlist="${peers[*]}" -v limit="$limit" '
  function agree(a, b,   d, s) {
    if (a == "-" || a == "" || b == "") return 0
    d = a - b; if (d < 0) d = -d; s = b < 0 ? -b : b; if (s < 1) s = 1
    return d <= 1e-6 * s
  }
  function median(key,   n, i, j, t, v) {
    n = split(times[key], v, " ")
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j] + 0 < v[j - 1] + 0; --j) {
      t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return v[int((n + 1) / 2)]
  }
  BEGIN { while ((getline line < optfile) > 0) { split(line, g, " ");
            ref[g[1]] = g[5] }
          np = split(peerlist, peer, " "); who[0] = "ours"; for (k = 1; k <= np; ++k) who[k] = peer[k] }
  { key = $1 " " $2; times[key] = times[key] " " $3; obj[key] = $4; if (!($1 in seen)) { seen[$1] = 1; order[++nm] = $1 } }
  END {
    printf "%-10s", "model"; for (k = 0; k <= np; ++k) printf " %10s %3s", who[k], "ok"; printf "\n"
    for (i = 1; i <= nm; ++i) {
      m = order[i]; printf "%-10s", m
      for (k = 0; k <= np; ++k) {
        key = m " " who[k]; t[k] = median(key); ok[k] = agree(obj[key], ref[m])
        if (!ok[k]) t[k] = limit
        printf " %10.3f %3s", t[k], ok[k] ? "yes" : "no"
        solved[k] += ok[k]; all[k] += t[k]
      }
      printf "\n"
      for (k = 1; k <= np; ++k) if (ok[0] && ok[k]) {
        a = t[0] < 0.001 ? 0.001 : t[0]; b = t[k] < 0.001 ? 0.001 : t[k]
        both[k]++; sum0[k] += t[0]; sumk[k] += t[k]; lg[k] += log(a / b); lg0[k] += log(a); lgk[k] += log(b)
      }
    }
    printf "\nmodels %d; solved to the published optimum:", nm
    for (k = 0; k <= np; ++k) printf " %s %d", who[k], solved[k]; printf "\n"
    for (k = 1; k <= np; ++k) {
      if (!both[k]) continue
      printf "ours against %s over the %d models both solve: total %.2f s vs %.2f s (ratio %.3f), geometric mean %.4f s vs %.4f s (ratio %.3f)\n",
        who[k], both[k], sum0[k], sumk[k], sum0[k] / sumk[k], exp(lg0[k] / both[k]), exp(lgk[k] / both[k]), exp(lg[k] / both[k])
      printf "ours against %s over every model (unsolved at the limit): total %.2f s vs %.2f s (ratio %.3f)\n",
        who[k], all[0], all[k], all[0] / all[k]
    }
  }' "$tmp/all"
