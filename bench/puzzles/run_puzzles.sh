#!/usr/bin/env bash
# Zero-objective 0-1 puzzles side by side: every NAME.mps(.gz) of a folder
# (bench/puzzles/gen_puzzles.py writes them) is solved by our tarvo_solve
# and by HiGHS's command-line solver (../shared/tools/highs/highs, HIGHS=0
# leaves it out), one thread each, the same time limit. One table row per
# model: status, seconds to the first incumbent, total seconds, nodes and
# CPU seconds (user + system) of each solver; then the count each proved and
# the totals of both clocks (a model not proven counts the whole limit). With JOBS=N N models run at a
# time (default 4); with LOGS=DIR both logs of each model are kept there.
# Extra arguments after the limit go to tarvo_solve (e.g. --mip-fp-mode 0).
#   bench/puzzles/run_puzzles.sh DIR [LIMIT_SECONDS] [TARVO_OPTIONS...]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
dir="${1:?usage: run_puzzles.sh DIR [LIMIT] [OPTIONS...]}"
limit="${2:-60}"
shift $(( $# >= 2 ? 2 : 1 ))
extra=("$@")
exe="${TARVO_SOLVE:-$root/build/tools/tarvo_solve}"
[ -x "$exe" ] || { echo "run_puzzles.sh: build tarvo_solve first ($exe)" >&2; exit 1; }
highs_exe="${HIGHS:-}"
if [ -z "$highs_exe" ]; then
  for h in "$root/../shared/tools/highs/highs" /work/shared/tools/highs/highs; do
    [ -x "$h" ] && { highs_exe="$h"; break; }
  done
fi
[ "$highs_exe" = 0 ] && highs_exe=
export OMP_NUM_THREADS=1
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
logs="${LOGS:-$tmp/logs}"
mkdir -p "$logs"

# Our log: status from the closing summary, the first incumbent's time from
# the first node line marked "(*", nodes from "Total Branches".
ours_row() {
  awk '
    /^#BRANCHs/ { table = 1; next }
    table && $1 ~ /^[0-9]+$/ && first == "" {
      for (i = 2; i <= NF; i++) if ($i ~ /^\(\*/) { first = $(i - 1); break }
    }
    /^status / { st = $2 }
    /^time / { t = $2 }
    /^Total Branches/ { nodes = $NF }
    END { printf "%s %s %s %s", st == "" ? "ERROR" : st, first == "" ? "-" : first,
                 t == "" ? "-" : t, nodes == "" ? "-" : nodes }' "$1"
}
# HiGHS's log: the first node line whose BestSol is finite, the summary's
# Status, Timing and Nodes.
highs_row() {
  awk '
    /Src +Proc\. InQueue/ { table = 1; next }
    table && NF >= 10 && $NF ~ /^[0-9.]+s$/ && first == "" {
      n = ($1 ~ /^[0-9]+$/) ? 0 : 1   # a source letter shifts the fields
      if ($(6 + n) != "inf" && $(6 + n) != "") { first = $NF; sub(/s$/, "", first) }
    }
    /^  Status/ { st = $2 }
    /^  Timing/ { t = $2 }
    /^  Nodes/ { nodes = $2 }
    END { printf "%s %s %s %s", st == "" ? "ERROR" : st, first == "" ? "-" : first,
                 t == "" ? "-" : t, nodes == "" ? "-" : nodes }' "$1"
}

# CPU seconds (user + system) of a run from /usr/bin/time's note: on a
# shared machine the fairer figure beside the wall-clock one.
cpu_of() { awk 'NF == 2 && $1 ~ /^[0-9.]+$/ { c = $1 + $2 } END { printf "%s", c == "" ? "-" : sprintf("%.2f", c) }' "$1" 2>/dev/null || printf -- "-"; }

one_model() {
  local f="$1" name
  name="$(basename "$f")"; name="${name%.gz}"; name="${name%.mps}"
  /usr/bin/time -f '%U %S' -o "$logs/$name.tarvo.cpu" timeout $((limit + 30)) \
    "$exe" -t "$limit" -v 1 "${extra[@]}" "$f" >"$logs/$name.tarvo.log" 2>&1
  local ours; ours="$(ours_row "$logs/$name.tarvo.log") $(cpu_of "$logs/$name.tarvo.cpu")"
  local hi="- - - - -"
  if [ -n "$highs_exe" ]; then
    # HiGHS writes Highs.log into its working folder: run it in the scratch one.
    (cd "$tmp" && /usr/bin/time -f '%U %S' -o "$logs/$name.highs.cpu" timeout $((limit + 30)) \
      "$highs_exe" --model_file "$(realpath "$f")" \
      --time_limit "$limit" --threads 1 --solution_file /dev/null >"$logs/$name.highs.log" 2>&1)
    hi="$(highs_row "$logs/$name.highs.log") $(cpu_of "$logs/$name.highs.cpu")"
  fi
  echo "$name $ours $hi" >"$tmp/$name.row"
}
export -f one_model ours_row highs_row cpu_of
export exe limit highs_exe logs tmp
export EXTRA="${extra[*]:-}"

files=$(ls "$dir"/*.mps "$dir"/*.mps.gz 2>/dev/null | sort)
[ -n "$files" ] || { echo "run_puzzles.sh: no models in $dir" >&2; exit 1; }
# shellcheck disable=SC2016
printf '%s\n' $files | xargs -P "${JOBS:-4}" -I{} bash -c 'extra=($EXTRA); one_model "$1"' _ {}

printf "%-22s | %-8s %8s %8s %8s %8s | %-8s %8s %8s %8s %8s\n" model ours first_s total_s nodes cpu_s \
  highs first_s total_s nodes cpu_s
cat "$tmp"/*.row | sort | awk -v L="$limit" '
  function ch(st, t) { return (st == "OPTIMAL" || st == "Optimal") ? t : L }
  { printf "%-22s | %-8s %8s %8s %8s %8s | %-8s %8s %8s %8s %8s\n", $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11
    if ($2 == "OPTIMAL") po++; if ($7 == "Optimal") ph++
    to += ch($2, $4); if ($7 != "-") th += ch($7, $9)
    co += ch($2, $6); if ($7 != "-") chs += ch($7, $11) }
  END { printf "proven: ours %d, highs %d of %d; total s: ours %.2f, highs %.2f; cpu s: ours %.2f, highs %.2f\n",
               po, ph, NR, to, th, co, chs }'
