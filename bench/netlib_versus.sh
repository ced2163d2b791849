#!/usr/bin/env bash
# Netlib side by side with CLP under load: every model is solved by ours and
# by CLP (Debian's coinor-clp), each solve its own process (reading the file
# included), one thread each, N solves at a time, each of the N workers
# pinned to its own core. The job list interleaves the two solvers model by
# model, so with N >= 2 ours and CLP run on the same model at the same time
# and share the memory bus alike. Every solve runs R times; the median time
# counts. A solve's time is its process's wall time from fork to exit
# (bench/proc_time): the script's own subshells and helper processes, which
# cost more than a small model's whole solve, count for neither side. Prints per model both times and statuses, then the geometric-mean
# and total time ratios (ours / CLP) over the models both solve to 1e-6 of
# optima.tsv. With -o an earlier build of ours joins the same interleaved
# job list (its tarvo_solve and ipm_bench run with that build's library), so
# a change is measured against the build before it under the same load: its
# column and ratios follow.
#   bench/netlib_versus.sh [-m dual|barrier] [-n N] [-r R] [-c FIRST_CORE]
#                          [-t TIMEOUT] [-o OLD_BUILD_DIR] [DATA_DIR] [MODEL ...]
# dual:    tarvo_solve -m dual       against  clp -dualsimplex
# barrier: ipm_bench (no crossover)  against  clp -barrier -crossover off
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
method=dual nproc_run=1 reps=3 core0=0 limit=600 old=""
while getopts "m:n:r:c:t:o:" o; do
  case "$o" in
    m) method="$OPTARG" ;;
    n) nproc_run="$OPTARG" ;;
    r) reps="$OPTARG" ;;
    c) core0="$OPTARG" ;;
    t) limit="$OPTARG" ;;
    o) old="$(cd "$OPTARG" && pwd)" || exit 2 ;;
    *) sed -n 2,18p "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
data="${1:-$root/../shared/data/netlib}"
[ -d "$data" ] || data=/work/shared/data/netlib
[ $# -gt 0 ] && shift
optima="$data/optima.tsv"
[ -f "$optima" ] || { echo "netlib_versus.sh: no optima.tsv in $data" >&2; exit 1; }
case "$method" in dual | barrier) ;; *) echo "netlib_versus.sh: method dual or barrier" >&2; exit 2 ;; esac

build="${TARVO_BUILD:-$root/build}"
solve="$build/tools/tarvo_solve" ipm="$build/bench/ipm_bench"
[ -x "$solve" ] || { echo "netlib_versus.sh: build $solve first" >&2; exit 1; }
[ "$method" = dual ] || [ -x "$ipm" ] ||
  { echo "netlib_versus.sh: build $ipm first (-DTARVO_BUILD_BENCH=ON)" >&2; exit 1; }
command -v clp >/dev/null 2>&1 || { echo "netlib_versus.sh: clp is not available" >&2; exit 1; }
old_solve="" old_ipm=""
if [ -n "$old" ]; then
  old_solve="$old/tools/tarvo_solve" old_ipm="$old/bench/ipm_bench"
  [ -x "$old_solve" ] || { echo "netlib_versus.sh: no $old_solve" >&2; exit 1; }
  [ "$method" = dual ] || [ -x "$old_ipm" ] || { echo "netlib_versus.sh: no $old_ipm" >&2; exit 1; }
fi
. "$root/bench/timed_jobs.sh"
timed_setup netlib_versus.sh

timed_models "$@"
for m in "${models[@]}"; do gunzip -c "$data/$m.mps.gz" >"$tmp/$m.mps" || exit 1; done

# The library folder of a solver of ours: the old build's for "old", so its
# programs do not pick up the new library.
lib_dir() { if [ "$1" = old ]; then printf "%s" "$old"; else printf "%s" "$build"; fi; }

# One solve: prints "model solver seconds objective-or-status". The time is
# the solver process's own wall time from fork to exit (proc_time), so no
# shell, date or wrapper process of this script counts for either solver.
run_one() {
  local m="$1" who="$2" out="$tmp/out.$BASHPID" secs obj
  if [ "$who" = clp ]; then
    if [ "$method" = dual ]; then
      secs="$("$timer" "$limit" "$out" clp "$tmp/$m.mps" -dualsimplex)"
    else
      secs="$("$timer" "$limit" "$out" clp "$tmp/$m.mps" -barrier -crossover off)"
    fi
    obj="$(awk '/objective value/ { v = $NF } END { print v }' "$out")"
  elif [ "$method" = dual ]; then
    local exe="$solve"
    [ "$who" = old ] && exe="$old_solve"
    secs="$(LD_LIBRARY_PATH="$(lib_dir "$who")" "$timer" "$limit" "$out" "$exe" -m dual "$tmp/$m.mps")"
    obj="$(awk '$1 == "objective" { print $2 }' "$out")"
  else
    local exe="$ipm"
    [ "$who" = old ] && exe="$old_ipm"
    secs="$(LD_LIBRARY_PATH="$(lib_dir "$who")" "$timer" "$limit" "$out" "$exe" --data "$data" "$m")"
    obj="$(awk -v m="$m" '$1 == m { print $6 }' "$out")"
  fi
  awk -v m="$m" -v w="$who" -v t="${secs:-$limit}" -v o="${obj:--}" \
    'BEGIN { printf "%s %s %.4f %s\n", m, w, t, o }'
}

# The interleaved job list, dealt round-robin to the workers.
jobs=()
for ((r = 0; r < reps; ++r)); do
  for m in "${models[@]}"; do
    jobs+=("$m ours" "$m clp")
    [ -n "$old" ] && jobs+=("$m old")
  done
done
export -f run_one lib_dir
export method limit solve ipm data tmp build old old_solve old_ipm timer
timed_run_jobs

echo "method $method, $nproc_run at a time, median of $reps"
awk -v optfile="$optima" -v withold="${old:+1}" '
  function agree(a, b,   d, s) {
    if (a == "-" || a == "" || b == "") return 0
    d = a - b; if (d < 0) d = -d; s = b < 0 ? -b : b; if (s < 1) s = 1
    return d <= 1e-6 * s
  }
  function median(key,   n, i, j, t, v) {
    n = split(times[key], v, " ")
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j] + 0 < v[j - 1] + 0; --j) {
      t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  BEGIN { while ((getline line < optfile) > 0) { split(line, f); opt[f[1]] = f[5] } }
  { key = $1 " " $2; times[key] = times[key] " " $3; obj[key] = $4
    if (!($1 in seen)) { seen[$1] = 1; order[++nm] = $1 } }
  END {
    printf "%-10s %10s %3s %10s %3s %7s", "model", "ours_s", "ok", "clp_s", "ok", "ratio"
    if (withold) printf " %10s %3s %7s", "old_s", "ok", "ratio"
    printf "\n"
    for (k = 1; k <= nm; ++k) {
      m = order[k]; a = median(m " ours"); b = median(m " clp")
      oa = agree(obj[m " ours"], opt[m]); ob = agree(obj[m " clp"], opt[m])
      na += oa; nb += ob; r = "-"
      if (a < 0.0005) a = 0.0005; if (b < 0.0005) b = 0.0005
      if (oa && ob) { ls += log(a / b); ta += a; tb += b; nr++; r = sprintf("%.3f", a / b) }
      printf "%-10s %10.4f %3s %10.4f %3s %7s", m, a, oa ? "yes" : "no", b, ob ? "yes" : "no", r
      if (withold) {
        c = median(m " old"); oc = agree(obj[m " old"], opt[m]); nc += oc; r = "-"
        if (c < 0.0005) c = 0.0005
        if (oc && ob) { lo += log(c / b); tc += c; td += b; no++; r = sprintf("%.3f", c / b) }
        printf " %10.4f %3s %7s", c, oc ? "yes" : "no", r
      }
      printf "\n"
    }
    printf "\nmodels %d, to the optimum: ours %d, clp %d", nm, na, nb
    if (withold) printf ", old %d", nc
    printf "\n"
    if (nr > 0)
      printf "over %d models both solve: geometric-mean ratio %.3f, total %.2f s / %.2f s = %.3f\n",
        nr, exp(ls / nr), ta, tb, ta / tb
    if (withold && no > 0)
      printf "old build, over %d models: geometric-mean ratio %.3f, total %.2f s / %.2f s = %.3f\n",
        no, exp(lo / no), tc, td, tc / td
  }' "$tmp/all"
