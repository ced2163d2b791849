#!/usr/bin/env bash
# Checks of the host program: the outcome lines and exit codes of an optimal
# solve, a stop at the iteration limit, a read error (with the failing line
# of the first layout tried), the version text, the methods offered, the
# replacement of an existing model file (and the refusal of targets that
# are not regular files), the thread-count option, the outcome lines by model kind, the print
# levels of the developer traces, the reading of integer markers without
# bounds, and an integer model of the test data proven optimal and one
# stopped by its time limit.
#   tarvo_solve_test.sh PATH_TO_TARVO_SOLVE EXAMPLES_DIR DATA_DIR
set -uo pipefail
exe=$1
examples=$2
data=${3:-}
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
expect bad_fp_mode 2 "bad feasibility-pump mode '4'" -- --mip-fp-mode 4 "$model"
expect bad_threads 2 "bad thread count '0'" -- --threads 0 "$model"
expect usage 2 'usage: tarvo_solve' -- 
expect print_level 0 'Number of constraints' -- -v 1 "$model"

# Writing the model over an existing file replaces it.
echo old >"$work/out.mps"
expect write_mps 0 "model       $work/out.mps" -- -w "$work/out.mps" "$model"
if ! grep -q '^ROWS' "$work/out.mps" || [ -e "$work/out.mps.w~" ]; then
  echo "FAIL write_mps: the existing file was not replaced"
  failures=$((failures + 1))
fi
# An MPX text written from the model solves to the same optimum.
expect write_mpx 0 "model       $work/out.mpx" -- -w "$work/out.mpx" "$model"
expect read_mpx 0 'objective   -2050' -- "$work/out.mpx"
# A target that is not a regular file is refused and left as it was: a
# symbolic link (not followed) and a named pipe.
echo keep >"$work/kept.mps"
ln -s "$work/kept.mps" "$work/link.mps"
expect write_symlink 2 'is not a regular file' -- -w "$work/link.mps" "$model"
if [ ! -L "$work/link.mps" ] || [ "$(cat "$work/kept.mps")" != keep ]; then
  echo "FAIL write_symlink: the link or its target changed"
  failures=$((failures + 1))
fi
mkfifo "$work/pipe.mps"
expect write_fifo 2 'is not a regular file' -- -w "$work/pipe.mps" "$model"
if [ ! -p "$work/pipe.mps" ]; then
  echo "FAIL write_fifo: the pipe is gone"
  failures=$((failures + 1))
fi
if ls -a "$work" | grep -q '^\.tarvo_solve-'; then
  echo "FAIL write_leftovers: a working folder was left beside the target"
  failures=$((failures + 1))
fi

# Standard output starts with the result lines.
first=$("$exe" "$model" 2>/dev/null | head -1)
if [ "$first" != "status      BASIC OPTIMAL" ]; then
  echo "FAIL first_line: '$first'"
  failures=$((failures + 1))
fi

# Outcomes by model kind: an unbounded LP is settled as UNBOUNDED and keeps
# exit 3 with -o (no report is written for it); a convex QP solved by the
# default method is optimal; interior-point optima of a QP, a conic and a
# semidefinite model are not basic and print their objective; a local
# optimum of a nonlinear model prints its objective.
cat >"$work/unb.mps" <<'MPS'
NAME UNB
ROWS
 N obj
 L c1
COLUMNS
 x obj -1 c1 1
 y obj -1 c1 -1
RHS
 rhs c1 1
ENDATA
MPS
cat >"$work/qp.mps" <<'MPS'
NAME QP
ROWS
 N obj
 G c1
COLUMNS
 x obj -1 c1 1
 y obj -1 c1 1
RHS
 rhs c1 1
BOUNDS
 UP bnd x 10
 UP bnd y 10
QUADOBJ
 x x 2
 y y 2
ENDATA
MPS
printf 'VER\n1\n\nOBJSENSE\nMIN\n\nVAR\n3 1\nQ 3\n\nCON\n1 1\nL= 1\n\n' >"$work/cone.cbf"
printf 'OBJACOORD\n1\n0 1.0\n\nACOORD\n2\n0 1 1.0\n0 2 1.0\n\nBCOORD\n1\n0 -2.0\n' >>"$work/cone.cbf"
printf '1\n1\n2\n1\n0 1 1 1 1\n0 1 1 2 0.5\n1 1 1 1 1\n1 1 2 2 1\n' >"$work/sdp.dat-s"
cat >"$work/local.mpi" <<'MPI'
BEGINMODEL local
NUMVARS 1
VARIABLES
  x 1 0 10 C
OBJECTIVES
  cost MINIMIZE
    EP_PUSH_VAR x
    EP_SIN
CONSTRAINTS
  r1 L
    EP_PUSH_VAR x
    EP_PUSH_NUM 9
    EP_MINUS
ENDMODEL
MPI
cat >"$work/absval.mpi" <<'MPI'
BEGINMODEL absval
NUMVARS 1
VARIABLES
  x 0 -5 5 C
OBJECTIVES
  cost MAXIMIZE
    EP_PUSH_VAR x
    EP_PUSH_NUM 2
    EP_MINUS
    EP_ABS
CONSTRAINTS
  r1 G
    EP_PUSH_VAR x
ENDMODEL
MPI
cat >"$work/abs.mpi" <<'MPI'
BEGINMODEL absval
NUMVARS 1
VARIABLES
  x -4 0 2 C
OBJECTIVES
  value MAXIMIZE
    EP_PUSH_VAR x
    EP_ABS
    EP_PUSH_NUM 0.5
    EP_PUSH_VAR x
    EP_MULTIPLY
    EP_MINUS
CONSTRAINTS
  r1 L
    EP_PUSH_VAR x
    EP_PUSH_NUM 9
    EP_MINUS
ENDMODEL
MPI
expect unbounded 3 'status      UNBOUNDED' -- "$work/unb.mps"
expect unbounded_report 3 'solution    \(not written: no point\)' -- -o "$work/u.sol" "$work/unb.mps"
expect convex_qp 0 'status      OPTIMAL' -- "$work/qp.mps"
expect qp_objective 0 'objective   -0\.49999' -- "$work/qp.mps"
expect qp_barrier 0 'status      OPTIMAL' -- -m barrier "$work/qp.mps"
# the global solver: exit 0 only for a proven optimum
expect global_qp 0 'best bound  -0\.49999' -- -m global "$work/qp.mps"
expect global_unbounded 1 'status .*UNBOUNDED' -- -m global "$work/unb.mps"
expect conic 0 'status      OPTIMAL' -- "$work/cone.cbf"
expect conic_objective 0 'objective   1\.41421' -- "$work/cone.cbf"
expect sdp 0 'status      OPTIMAL' -- "$work/sdp.dat-s"
expect sdp_objective 0 'objective   1\.20710' -- "$work/sdp.dat-s"
expect local_optimum 3 'status      LOCAL OPTIMAL' -- "$work/local.mpi"
expect local_objective 3 'objective   0\.84147' -- "$work/local.mpi"
# max |x - 2| relaxed as it is read: a binary side choice, solved as a MIP
expect relaxed_abs 0 'objective   3$' -- --relax 2 -w "$work/relaxed.mpi" "$work/absval.mpi"
expect relaxed_written 0 'objective   3$' -- "$work/relaxed.mpi"
expect bad_linearize 2 "bad linearization level '7'" -- --linearize 7 "$work/abs.mpi"
expect linearize_log 0 'Linearization added 4 rows and 4 columns' -- --linearize 3 "$work/abs.mpi"
expect linearize_objective 0 'objective   6' -- --linearize 3 "$work/abs.mpi"

# Developer traces of the simplex (source positions, clock readings) only
# from print level 3 on; level 2 shows the iteration lines without them.
traces2=$("$exe" -v 2 -p 0 "$model" 2>&1 | grep -cE 'file=|time:')
traces3=$("$exe" -v 3 -p 0 "$model" 2>&1 | grep -cE 'file=|time:')
if [ "$traces2" -ne 0 ] || [ "$traces3" -eq 0 ]; then
  echo "FAIL trace_levels: $traces2 trace lines at level 2, $traces3 at level 3"
  failures=$((failures + 1))
fi

# The statistics block appears once per model (the read, not the load too).
count=$("$exe" -v 1 -p 0 "$model" 2>&1 | grep -c 'Number of constraints')
if [ "$count" -ne 1 ]; then
  echo "FAIL statistics_once: $count statistics blocks"
  failures=$((failures + 1))
fi

# Integer columns between markers that no bound names are binary unless
# --general-markers asks for general integers: max x + y, x + y <= 5, y <= 3
# gives -4 with a binary x (y is a general integer by its bound) and -5
# with a general one, in either layout.
cat >"$work/markers.mps" <<'MPS'
NAME MARKERS
ROWS
 N obj
 L c1
COLUMNS
 M1 'MARKER' 'INTORG'
 x obj -1 c1 1
 y obj -1 c1 1
 M2 'MARKER' 'INTEND'
RHS
 rhs c1 5
BOUNDS
 UP bnd y 3
ENDATA
MPS
# The same model in the fixed layout (numbers end at the last column of
# their field).
fx() { printf ' %-2s %-8s  %-8s  %12s   %-8s  %12s\n' "$@" | sed 's/ *$//'; }
{
  echo "NAME          MARKERS"
  echo "ROWS"
  fx N obj
  fx L c1
  echo "COLUMNS"
  fx "" M1 "'MARKER'" "" "'INTORG'"
  fx "" x obj -1 c1 1
  fx "" y obj -1 c1 1
  fx "" M2 "'MARKER'" "" "'INTEND'"
  echo "RHS"
  fx "" rhs c1 5
  echo "BOUNDS"
  fx UP bnd y 3
  echo "ENDATA"
} >"$work/markers_fixed.mps"
expect markers_binary 0 'objective   -4$' -- "$work/markers.mps"
expect markers_general 0 'objective   -5$' -- --general-markers "$work/markers.mps"
expect markers_fixed_binary 0 'objective   -4$' -- --fixed "$work/markers_fixed.mps"
expect markers_fixed_general 0 'objective   -5$' -- --fixed --general-markers "$work/markers_fixed.mps"
expect markers_help 0 '--general-markers' -- --help

# An integer model goes to the MIP search: proven optimum exits 0, a stop by
# the time limit exits non-zero.
mip=$data/sample/p0033.mps
if [ -f "$mip" ]; then
  expect mip_optimal 0 'status      OPTIMAL' -- "$mip"
  expect mip_objective 0 'objective   3089$' -- "$mip"
  expect mip_time_limit 3 'status      TIME LIMIT' -- -t 0 "$mip"
  expect mip_threads 0 'objective   3089$' -- --threads 4 "$mip"
else
  echo "FAIL mip: no sample model at $mip"
  failures=$((failures + 1))
fi

# A stochastic model as three SMPS files, in any order by their extensions.
farmer=$examples/../tests/data/stoch/farmer
if [ -f "$farmer.cor" ]; then
  expect stoc_evobj 0 'EVOBJ      -108390$' -- "$farmer.sto" "$farmer.cor" "$farmer.time"
  expect stoc_values 0 'EVMU       1150$' -- --stoc-method 0 "$farmer.cor" "$farmer.time" "$farmer.sto"
  expect stoc_two_files 2 'three SMPS files' -- "$farmer.cor" "$farmer.time"
  # -w writes the deterministic equivalent, which solves to the same optimum.
  expect stoc_write_deteq 0 "model       $work/farmer_deteq.mps" -- -w "$work/farmer_deteq.mps" \
    --stoc-method 0 "$farmer.cor" "$farmer.time" "$farmer.sto"
  expect stoc_deteq_solves 0 'objective   -108390$' -- "$work/farmer_deteq.mps"
fi

exit $((failures > 0))
