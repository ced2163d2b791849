#!/usr/bin/env bash
# Keeps the cut separators and the tree rules on the search view: a file of
# src/mip/cuts/ or src/mip/tree/ reads the search through search_view.h
# (cut_ctx::view, search_view_of) and does not include the search record,
# neither bnbdata.h, bnb_services.h and bnb_internal.h nor a header that
# includes one of them. The files listed below are the ones that still
# include the record, each under the reason it has to. Fails on a file that
# reaches the record without being listed, and on a listed file that no
# longer does or no longer exists (take it off the list).
#   scripts/check-record-readers.sh SOURCE_ROOT
set -euo pipefail
root="$1"
cd "$root"

# ---- src/mip/cuts/ ----
cut_writers=(
  # Drivers and the round loop: they re-solve, run the probing and the
  # heuristics between rounds and keep the search's round counters; the
  # dispatcher hands the record to the generators listed under cut_shared.
  cut_root_driver.cpp cut_tree_driver.cpp cut_round_loop.cpp cut_round_tests.cpp
  cut_dispatch.cpp cut_disagg_tree.cpp cut_imply_cover.cpp
  # Separators that re-solve the relaxation or offer points to the incumbent
  # update (the basis round re-solves with its own limit).
  cut_basis_round.cpp cut_basis_cleanup.cpp cut_card_gub.cpp cut_check_pass.cpp
  cut_lp_round.cpp cut_objective.cpp cut_objective_two.cpp cut_slack_delete.cpp
  # Bound moves: one-term cuts and derived bounds go into the node bounds, the
  # integer bounds, the rows' slack bounds and the working model.
  cut_funnel.cpp cut_bounds_insert.cpp cut_basis_bounds.cpp cut_coef_tight.cpp
  # Stores and marks on the search record that later calls read.
  cut_ivbnd_setup.cpp cut_switch_links.cpp cut_soft_knapsack.cpp
  # Polls of the search's clock, which may stop the search.
  cut_implied_bound.cpp cut_mixed_rows.cpp
  # Deleting pooled cuts renumbers the cuts the tree's nodes act on.
  cut_slack.cpp
)
cut_shared=(
  # Row generators that the flow, aggregation and mixed-integer rounding
  # families call with the search record, and the files calling them so.
  cut_gomory.cpp cut_gomory_improve.cpp cut_gomory_scale.cpp cut_shift.cpp cut_slice.cpp
  cut_coef_red_cons.cpp cut_cover.cpp cut_knap_relax.cpp cut_row_order.cpp cut_small_coefs.cpp
  # Those families themselves (being reworked apart from this list).
  cut_agg_driver.cpp cut_agg_engine.cpp cut_agg_profile.cpp cut_agg_slack.cpp
  cut_basis_flow.cpp cut_flow_agg.cpp cut_flow_agg_driver.cpp cut_flow_agg_fs.cpp
  cut_flow_agg_pick.cpp cut_flow_agg_vb.cpp cut_flow_arcs.cpp cut_flow_bounds.cpp
  cut_flow_fs.cpp cut_flow_fs_pick.cpp cut_flow_lift.cpp cut_flow_sep.cpp cut_flow_sets.cpp
  cut_mir_arith.cpp cut_mir_round.cpp
)

# ---- src/mip/tree/ ----
tree_writers=(
  # Rules that write tree state the view does not hold: the node pool and
  # heaps, the dive and backtrack lists, pseudo-costs, the pending bound
  # queues, node modifications, local bounds, the conflict graph and the
  # search's work arrays; or that move bounds and re-solve.
  basis_row_bounds.cpp basis_row_branch.cpp branch_cut.cpp branch_cut_class.cpp
  branch_gub.cpp branch_step.cpp candidate_checks.cpp candidate_fixing.cpp
  child_tightening.cpp children.cpp comparators.cpp cutoff_fixing.cpp imply_bounds.cpp
  local_bounds.cpp modification_bounds.cpp modification_dispatch.cpp modification_rows.cpp
  node_move.cpp objective_cuts.cpp pseudo_estimates.cpp pseudocost.cpp
  scan_back.cpp solution.cpp strong_branch.cpp tree_fixing.cpp tree_state.cpp tree_surgery.cpp
  # Trial extras: a trial's slack bound on the working model, the root
  # reduced-cost effects and their snapshot, implied-bound cuts over the
  # search's link codes and ratios.
  trial_extras.cpp
  # Renumbering of the cuts tree nodes act on when pooled cuts are deleted.
  cut_refs.cpp
  # Fixing-list and GUB-list branchings: fix integer bounds and re-solve,
  # make sons in the node pool and queue them.
  branch_fixing_lists.cpp
)

# Headers that carry the record: the three of src/mip/bnb/ and every header
# of src/ that includes one of them, directly or through another. The edges
# "file included-file" of src/ are read once; an include, quoted or in angle
# brackets, resolves against src/ first, then against the including file's
# folder, with "." and ".." steps taken out of the path.
edges=$(find src \( -name '*.cpp' -o -name '*.h' \) -print | sort | awk '
  function norm(p,    parts, out, k, t, q, r) {
    k = split(p, parts, "/"); t = 0
    for (q = 1; q <= k; ++q) {
      if (parts[q] == "" || parts[q] == ".") continue
      if (parts[q] == ".." && t > 0 && out[t] != "..") { --t; continue }
      out[++t] = parts[q]
    }
    r = ""
    for (q = 1; q <= t; ++q) r = r (q > 1 ? "/" : "") out[q]
    return r
  }
  NR == FNR { have[$0] = 1; files[++n] = $0; next }
  END {
    for (i = 1; i <= n; ++i) {
      f = files[i]; dir = f; sub(/\/[^\/]*$/, "", dir)
      while ((getline line < f) > 0) {
        if (line !~ /^[ \t]*#[ \t]*include[ \t]*["<]/) continue
        inc = line; sub(/^[^"<]*["<]/, "", inc); sub(/[">].*$/, "", inc)
        a = norm("src/" inc); b = norm(dir "/" inc)
        if (a in have) print f, a
        else if (b in have) print f, b
      }
      close(f)
    }
  }' - /dev/null)

declare -A record=([src/mip/bnb/bnbdata.h]=1 [src/mip/bnb/bnb_services.h]=1
                   [src/mip/bnb/bnb_internal.h]=1)
changed=1
while [ "$changed" = 1 ]; do
  changed=0
  while read -r f inc; do
    if [ -n "${record[$inc]:-}" ] && [ -z "${record[$f]:-}" ] && [[ "$f" == *.h ]]; then
      record[$f]=1; changed=1
    fi
  done <<< "$edges"
done

# Files of src/ that include a header carrying the record.
declare -A reaches=()
while read -r f inc; do
  [ -n "${record[$inc]:-}" ] && reaches[$f]=1
done <<< "$edges"

fail=0
check_folder() {
  local folder="$1"; shift
  declare -A allowed=()
  local f
  for f in "$@"; do allowed[$folder/$f]=1; done
  for f in $(find "$folder" -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \) | sort); do
    if [ -n "${reaches[$f]:-}" ]; then
      if [ -z "${allowed[$f]:-}" ]; then
        echo "$f includes the search record: read the search through search_view.h" \
             "(cut_ctx::view, search_view_of), or list it in $0 with its reason"
        fail=1
      fi
    elif [ -n "${allowed[$f]:-}" ]; then
      echo "$f no longer includes the search record: take it off the list in $0"
      fail=1
    fi
  done
  for f in "${!allowed[@]}"; do
    if [ ! -f "$f" ]; then
      echo "$f is listed in $0 but does not exist"
      fail=1
    fi
  done
}

check_folder src/mip/cuts "${cut_writers[@]}" "${cut_shared[@]}"
check_folder src/mip/tree "${tree_writers[@]}"
[ "$fail" = 0 ] || exit 1
echo "search record: included in src/mip/cuts and src/mip/tree only by the listed files"
