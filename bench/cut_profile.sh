#!/usr/bin/env bash
# Side-by-side search profile of MIPLIB 3 models against HiGHS: for each
# model named on the command line (default vpm2 qnet1_o qnet1 set1ch
# enigma) our tarvo_solve and HiGHS's command-line solver each run REPEAT
# times (default 3), one thread, the same time limit, and the medians are
# printed. Per solver: the whole time (wall clock of the process, reading
# included), the root bound after the cut rounds and the time to the root's
# end, the nodes, the nodes per second after the root, and the seconds to
# the first and to the final incumbent. Not part of ./test.sh.
#   bench/cut_profile.sh [MODEL ...]
# Our root bound comes from cut_root_bench (branch limit 1: the search
# stops after the top node and its cut rounds, heuristics included); our
# root time (the last progress line before the first branch) and the
# incumbent times (the progress lines that carry an incumbent) from the
# search log at print level 1 of the last repetition. HiGHS's root is its last
# progress line before the node counter moves; its log gives times in
# tenths of a second. REPEAT=N, LIMIT=S (default 120), DATA=DIR (default
# ../shared/data/miplib3), HIGHS=PATH, BENCH=PATH (cut_root_bench) and
# TARVO_SOLVE=PATH change the run; KEEP=DIR keeps every log.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="${DATA:-$root/../shared/data/miplib3}"
[ -d "$data" ] || data=/work/shared/data/miplib3
limit="${LIMIT:-120}"
repeat="${REPEAT:-3}"
exe="${TARVO_SOLVE:-$root/build/tools/tarvo_solve}"
bench="${BENCH:-$root/build/bench/cut_root_bench}"
highs="${HIGHS:-}"
if [ -z "$highs" ]; then
  for h in "$root/../shared/tools/highs/highs" /work/shared/tools/highs/highs; do
    [ -x "$h" ] && { highs="$h"; break; }
  done
fi
[ -x "$exe" ] || { echo "cut_profile.sh: build tarvo_solve first" >&2; exit 1; }
[ -x "$bench" ] || { echo "cut_profile.sh: build cut_root_bench first (-DTARVO_BUILD_BENCH=ON)" >&2; exit 1; }
models=("$@")
[ ${#models[@]} -gt 0 ] || models=(vpm2 qnet1_o qnet1 set1ch enigma)
export OMP_NUM_THREADS=1
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
keep="${KEEP:-}"
[ -z "$keep" ] || mkdir -p "$keep"

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "-"; exit }
  if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Our search log: the branches, the final objective and the times of the
# first incumbent and of the first line carrying the final incumbent.
ours_log() {
  awk '
    $1 == "Total" && $2 == "Branches" { br = $NF }
    $1 == "Objective" && $2 == "Value" { obj = $NF }
    $1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+$/ && $3 ~ /^[0-9]+$/ && NF >= 6 {
      tm = ($5 ~ /e/) ? $7 : $5;
      if ($1 == 0) rt = tm;
      if ($5 ~ /e/) { n += 1; ip[n] = $5; t[n] = $7 } }
    END {
      first = n ? t[1] : "-"; best = "-";
      for (i = 1; i <= n; i += 1) {
        d = ip[i] - obj; if (d < 0) d = -d; s = obj < 0 ? -obj : obj; if (s < 1) s = 1;
        if (d <= 1e-6 * s) { best = t[i]; break } }
      print (br == "" ? "-" : br), (rt == "" ? "-" : rt), first, best }' "$1"
}

# HiGHS log: nodes, root bound and root time (last line with 0 processed
# nodes), the times of the first and of the final incumbent.
highs_log() {
  awk '
    /Primal bound/ { pb = $NF }
    $1 == "Nodes" && NF == 2 { nodes = $2 }
    /^ *[A-Za-z]? +[0-9]+ +[0-9]+ +[0-9]+ +[0-9.]+% / {
      off = ($1 ~ /^[0-9]+$/) ? 0 : 1;
      proc = $(1 + off); bnd = $(5 + off); sol = $(6 + off); tm = $NF; sub(/s$/, "", tm);
      if (proc == 0) { rb = bnd; rt = tm }
      if (sol != "inf") { n += 1; v[n] = sol; ts[n] = tm } }
    END {
      first = n ? ts[1] : "-"; best = "-";
      for (i = 1; i <= n; i += 1) {
        d = v[i] - pb; if (d < 0) d = -d; s = pb < 0 ? -pb : pb; if (s < 1) s = 1;
        if (d <= 1e-6 * s) { best = ts[i]; break } }
      print (nodes == "" ? "-" : nodes), (rb == "" ? "-" : rb), (rt == "" ? "-" : rt), first, best }' "$1"
}

printf "%-9s %-6s %8s %14s %7s %8s %9s %7s %7s\n" model solver time root_bound root_t nodes nodes/s first_t opt_t
for m in "${models[@]}"; do
  f="$data/$m.mps.gz"
  [ -f "$f" ] || { echo "cut_profile.sh: no $f" >&2; continue; }
  : >"$tmp/ot" ; : >"$tmp/ht"
  for ((r = 1; r <= repeat; r += 1)); do
    t0=$(now)
    timeout $((limit + 30)) "$exe" -t "$limit" -v 1 "$f" >"$tmp/$m.out" 2>"$tmp/$m.log"
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }' >>"$tmp/ot"
    TARVO_BENCH_DATA="$data" TARVO_BENCH_TIMELIMIT="$limit" "$bench" "$m" 2>/dev/null |
      awk '{ for (i = 1; i < NF; i += 1) if ($i == "root") r = $(i + 1); else if ($i == "time") t = $(i + 1);
             print r }' >>"$tmp/oroot"
    if [ -n "$highs" ]; then
      t0=$(now)
      (cd "$tmp" && timeout $((limit + 30)) "$highs" --threads 1 --time_limit "$limit" "$f" >"$tmp/$m.highs" 2>&1)
      t1=$(now)
      awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }' >>"$tmp/ht"
    fi
  done
  [ -z "$keep" ] || cp "$tmp/$m.log" "$keep/$m.log"
  [ -z "$keep" ] || [ -z "$highs" ] || cp "$tmp/$m.highs" "$keep/$m.highs"
  ot=$(median <"$tmp/ot")
  rb=$(tail -1 "$tmp/oroot")
  rm -f "$tmp/oroot"
  read -r br rt first best <<<"$(ours_log "$tmp/$m.log")"
  rate=$(awk -v n="$br" -v t="$ot" -v r="$rt" 'BEGIN { if (n == "-" || t - r <= 0) print "-"; else printf "%.0f", n / (t - r) }')
  printf "%-9s %-6s %8s %14s %7s %8s %9s %7s %7s\n" "$m" ours "$ot" "$rb" "$rt" "$br" "$rate" "$first" "$best"
  if [ -n "$highs" ]; then
    ht=$(median <"$tmp/ht")
    read -r hn hrb hrt hfirst hbest <<<"$(highs_log "$tmp/$m.highs")"
    hrate=$(awk -v n="$hn" -v t="$ht" -v r="$hrt" 'BEGIN { if (n == "-" || r == "-" || t - r <= 0) print "-"; else printf "%.0f", n / (t - r) }')
    printf "%-9s %-6s %8s %14s %7s %8s %9s %7s %7s\n" "$m" highs "$ht" "$hrb" "$hrt" "$hn" "$hrate" "$hfirst" "$hbest"
  fi
done
