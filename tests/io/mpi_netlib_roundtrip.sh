#!/usr/bin/env bash
# Writes every netlib model of the test data as an instruction-list (MPI)
# file, reads that file back and solves it, and compares the optimum with
# the published one (relative tolerance 1e-6). Not part of the test run:
#   tests/io/mpi_netlib_roundtrip.sh [build-dir] [data-dir]
# Exit status 1 when a model misses its optimum or fails to read back.
set -uo pipefail
build="${1:-build}"
data="${2:-$(dirname "$0")/../data}/netlib"
solve="$build/tools/tarvo_solve"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
total=0
while read -r name rows cols nnz optimum; do
  [ "$name" = "name" ] && continue
  [ -f "$data/$name.mps.gz" ] || continue
  total=$((total + 1))
  mpi="$work/$name.mpi"
  if ! "$solve" -t 120 -w "$mpi" "$data/$name.mps.gz" >/dev/null 2>&1 && [ ! -s "$mpi" ]; then
    echo "$name: writing failed"; fail=$((fail + 1)); continue
  fi
  got="$("$solve" -t 120 "$mpi" 2>/dev/null | awk '$1 == "objective" {print $2}')"
  if [ -z "$got" ]; then
    echo "$name: no optimum from the MPI file"; fail=$((fail + 1)); continue
  fi
  if ! awk -v a="$got" -v b="$optimum" 'BEGIN { d = a - b; if (d < 0) d = -d;
        m = b < 0 ? -b : b; exit !(d <= 1e-6 * (1 + m)) }'; then
    echo "$name: $got, published $optimum"; fail=$((fail + 1))
  fi
done <"$data/optima.tsv"
echo "mpi round trip: $((total - fail)) of $total netlib models reach their optimum"
[ "$fail" -eq 0 ]
