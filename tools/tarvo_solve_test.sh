#!/usr/bin/env bash
# Checks of the host program: the outcome lines and exit codes of an optimal
# solve, a stop at the iteration limit, a read error (with the failing line
# of the first layout tried), the version text, the methods offered, the
# replacement of an existing model file and, when the shared models are
# there, an integer model proven optimal and one stopped by its time limit.
#   tarvo_solve_test.sh PATH_TO_TARVO_SOLVE EXAMPLES_DIR [SHARED_DATA_DIR]
set -uo pipefail
exe=$1
examples=$2
shared=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME EXIT_CODE PATTERN -- ARGS...: runs the program, checks the exit
# code and that stdout+stderr match the (extended) pattern.
expect() {
  local name=$1 code=$2 pattern=$3
  shift 4
  local out rc
  out=$("$exe" "$@" 2>&1)
  rc=$?
  if [ "$rc" -ne "$code" ] || ! grep -Eq -- "$pattern" <<<"$out"; then
    echo "FAIL $name: exit $rc (want $code), output:"
    echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

model=$examples/production.mps
cat >"$work/bad.mps" <<'MPS'
NAME BAD
ROWS
 N obj
 L c1
COLUMNS
 x c1 1.2.3
RHS
ENDATA
MPS

expect optimal 0 'status      BASIC OPTIMAL' -- "$model"
expect objective 0 'objective   -2050' -- -m primal "$model"
expect sifting 0 'status      BASIC OPTIMAL' -- -m sifting "$model"
expect iteration_limit 3 'status      ITERATION LIMIT' -- -i 0 -p 0 "$model"
expect read_error 1 'bad.mps:6:  x c1 1\.2\.3' -- "$work/bad.mps"
expect version 0 'libtarvo64 [0-9]+\.[0-9]+\.[0-9]+' -- --version
expect barrier 0 "barrier     " -- -m barrier "$model"
expect bad_method 2 "bad method 'simplex'" -- -m simplex "$model"
expect usage 2 'usage: tarvo_solve' -- 
expect print_level 0 'Number of constraints' -- -v 1 "$model"

# Writing the model over an existing file replaces it.
echo old >"$work/out.mps"
expect write_mps 0 "model       $work/out.mps" -- -w "$work/out.mps" "$model"
if ! grep -q '^ROWS' "$work/out.mps" || [ -e "$work/out.mps.w~" ]; then
  echo "FAIL write_mps: the existing file was not replaced"
  failures=$((failures + 1))
fi
# The statistics block appears once per model (the read, not the load too).
count=$("$exe" -v 1 -p 0 "$model" 2>&1 | grep -c 'Number of constraints')
if [ "$count" -ne 1 ]; then
  echo "FAIL statistics_once: $count statistics blocks"
  failures=$((failures + 1))
fi

# An integer model goes to the MIP search: proven optimum exits 0, a stop by
# the time limit exits non-zero.
mip=$shared/sample/p0033.mps
if [ -n "$shared" ] && [ -f "$mip" ]; then
  expect mip_optimal 0 'status      OPTIMAL' -- "$mip"
  expect mip_objective 0 'objective   3089$' -- "$mip"
  expect mip_time_limit 3 'status      TIME LIMIT' -- -t 0 "$mip"
else
  echo "skip mip: no shared models"
fi

exit $((failures > 0))
