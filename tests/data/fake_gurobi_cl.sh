#!/bin/sh
# Stand-in for an external command-line solver in the tests. It records its
# arguments (one per line) in $FAKE_GRB_ARGS, then acts by $FAKE_GRB_MODE:
#   lp      log of a continuous run, result file with $FAKE_GRB_VALUES
#   mip     log of an integer run, result file with $FAKE_GRB_VALUES
#   long    one log line of 300 characters, then as lp
#   fail    a line of log and exit status 3
#   silent  no output, exit status 0
#   hang    no output, sleeps for a minute
result=""
model=""
if [ -n "$FAKE_GRB_ARGS" ]; then : > "$FAKE_GRB_ARGS"; fi
for a in "$@"; do
  if [ -n "$FAKE_GRB_ARGS" ]; then printf '%s\n' "$a" >> "$FAKE_GRB_ARGS"; fi
  case "$a" in
    ResultFile=*) result="${a#ResultFile=}" ;;
  esac
  model="$a"
done
if [ -n "$FAKE_GRB_ARGS" ] && [ -f "$model" ]; then echo "MODEL_PRESENT" >> "$FAKE_GRB_ARGS"; fi
write_result() {
  echo "# Objective value = $1" > "$result"
  i=0
  for v in $FAKE_GRB_VALUES; do
    echo "x$i $v" >> "$result"
    i=$((i + 1))
  done
}
case "$FAKE_GRB_MODE" in
  long)
    printf '%0300d\n' 0
    ;;
esac
case "$FAKE_GRB_MODE" in
  lp|long)
    echo "Iteration    Objective       Primal Inf.    Dual Inf.      Time"
    echo "       0   -4.0000000e+00   2.000000e+00   0.000000e+00      0s"
    echo "       2   -2.8000000e+00   0.000000e+00   0.000000e+00      0s"
    echo ""
    echo "Solved in 2 iterations and 0.01 seconds"
    echo "Optimal objective -2.800000000e+00"
    write_result -2.8
    ;;
  mip)
    echo "    Nodes    |    Current Node    |     Objective Bounds      |     Work"
    echo " Expl Unexpl |  Obj  Depth IntInf | Incumbent    BestBd   Gap | It/Node Time"
    echo ""
    echo "     0     0    1.00000    0    2          -    1.00000      -     -    0s"
    echo "*    3     1               2    2.00000    1.50000  25.0%   1.0    0s"
    echo ""
    echo "Cutting planes:"
    echo "  Gomory: 1"
    echo ""
    echo "Explored 4 nodes (7 simplex iterations) in 0.02 seconds"
    echo "Optimal solution found (tolerance 1.00e-04)"
    echo "Best objective 2.000000000000e+00, best bound 2.000000000000e+00, gap 0.0000%"
    write_result 2
    ;;
  fail)
    echo "ERROR 10001: out of memory"
    exit 3
    ;;
  silent)
    exit 0
    ;;
  hang)
    sleep 60
    ;;
esac
exit 0
