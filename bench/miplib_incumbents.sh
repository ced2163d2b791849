#!/usr/bin/env bash
# Summarises the logs that bench/miplib.sh keeps with LOGS=DIR: per model
# the search's status line, branches, the root bound (the bound of the first
# node line), and the times of the first and of the last (best) incumbent
# line of the node log (lines marked with "(*"). Models whose log has no
# node table show dashes.
#   bench/miplib_incumbents.sh DIR
set -uo pipefail
dir="${1:?usage: miplib_incumbents.sh DIR}"
printf "%-10s %9s %14s %9s %9s\n" model branches root_bound first_s best_s
for f in "$dir"/*.log; do
  name="$(basename "$f" .log)"
  awk -v m="$name" '
    /^#BRANCHs/ { table = 1; next }
    table && $1 ~ /^[0-9]+$/ && NF >= 5 {
      if (root == "") root = $4
      br = $1
      if ($0 ~ /\(\*/) { t = $(NF - 1); if (first == "") first = t; best = t }
    }
    END { printf "%-10s %9s %14s %9s %9s\n", m, br == "" ? "-" : br, root == "" ? "-" : root,
                 first == "" ? "-" : first, best == "" ? "-" : best }' "$f"
done
