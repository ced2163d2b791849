#!/usr/bin/env bash
# MIPLIB benchmark: every model of the miplib3 folder is solved by our
# tarvo_solve (branch and bound, default parameters) and by CBC (Debian's
# coinor-cbc) in the same run, one model at a time, single-threaded, with a
# time limit per model. Prints both statuses, objectives and times per model
# and their agreement with optima.tsv (1e-6 relative); then the count each
# proved optimal and the total time of each (a stopped model counts the
# whole limit). Our node count and best bound are shown beside our
# objective. With JOBS=N in the environment N models run at a time.
# Not part of ./test.sh. With CBC=0 in the environment only
# our solver runs (its columns of CBC stay empty), for a quick rerun; with
# MIPPRE=LEVEL our MIP presolve runs at that level, with MIPFP=MODE our
# feasibility pump in that mode (ZQ_IPARAM_MIP_FP_MODE). With LOGS=DIR our
# solver's log (print level 1) of each model is kept as DIR/NAME.log, which
# bench/miplib_incumbents.sh summarises. With THREADS=N our solver runs
# with N threads (tarvo_solve --threads N: the MIP search in parallel
# rounds); OpenMP is then not held at one thread. HiGHS's command-line
# solver runs too, one thread and the same limit, when it is found at
# ../shared/tools/highs/highs (HIGHS=PATH names another binary, HIGHS=0
# leaves it out); the summary then gives our total time and the geometric
# mean of our times (a stopped model counts the limit) as ratios to each
# peer's in the same run.
# Each solve of ours and of HiGHS is also timed in CPU seconds (user and
# system, through /usr/bin/time when it is installed): the columns
# tarvo_cpu and highs_cpu (HiGHS's node count follows in highs_nodes, beside
# our nodes column) and a summary line of the totals and geometric
# means in CPU time (a stopped model counts the limit), which a machine
# shared with other work changes far less than the wall-clock figures.
# With --threads LIST (counts separated by commas, e.g. --threads 1,2,4,8)
# our solver also runs once per listed count, right after its main solve
# of the same model, and each count gets its own columns (status, time,
# nodes) beside the peers'; the summary then gives, per count, the models
# proven, the total and geometric-mean time, the speed-up of each model
# against the first listed count (its time over the count's time, on the
# models both prove), and the models slower than with the first count or
# whose objective disagrees with optima.tsv. Each threaded solve also
# records its CPU seconds (when /usr/bin/time is installed) and the
# machine's one-minute load average as it starts (columns tN_cpu and
# tN_load): on a shared machine the load says how far the wall-clock
# speed-ups can be trusted, and the summary gives per count the total CPU
# time, its ratio to the first count's on the models both prove, and the
# least, median and largest load its solves started at.
#   bench/miplib.sh [--threads LIST] [DATA_DIR] [PER_MODEL_LIMIT_SECONDS]
# DATA_DIR (default tests/data/miplib3) holds NAME.mps.gz files and their
# optima.tsv.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
thread_list=()
if [ "${1:-}" = --threads ]; then
  [ -n "${2:-}" ] || { echo "miplib.sh: --threads needs a list such as 1,2,4,8" >&2; exit 1; }
  IFS=, read -r -a thread_list <<<"$2"
  for t in "${thread_list[@]}"; do
    [[ "$t" =~ ^[1-9][0-9]*$ ]] || { echo "miplib.sh: bad thread count '$t' in --threads" >&2; exit 1; }
  done
  shift 2
fi
# The project's own MIPLIB 3 models unless a folder is given.
data="${1:-$root/tests/data/miplib3}"
[ -d "$data" ] || { echo "miplib.sh: no folder $data" >&2; exit 1; }
limit="${2:-120}"
optima="$data/optima.tsv"
[ -f "$optima" ] || { echo "miplib.sh: no optima.tsv in $data" >&2; exit 1; }

exe="${TARVO_SOLVE:-$root/build/tools/tarvo_solve}"
if [ ! -x "$exe" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2 &&
    cmake --build "$root/build" --target tarvo_solve -j "$(nproc)" >&2 || exit 1
fi
if [ "${CBC:-1}" != 0 ] && ! command -v cbc >/dev/null 2>&1; then
  echo "miplib.sh: installing coinor-cbc ..." >&2
  if [ "$(id -u)" = 0 ]; then apt-get install -y coinor-cbc >&2; else sudo apt-get install -y coinor-cbc >&2; fi
fi
have_cbc=1
command -v cbc >/dev/null 2>&1 || { echo "miplib.sh: cbc is not available; its columns stay empty" >&2; have_cbc=0; }
[ "${CBC:-1}" = 0 ] && have_cbc=0

highs_exe="${HIGHS:-}"
if [ -z "$highs_exe" ]; then
  for h in "$root/../shared/tools/highs/highs" /work/shared/tools/highs/highs; do
    [ -x "$h" ] && { highs_exe="$h"; break; }
  done
fi
[ "$highs_exe" = 0 ] && highs_exe=
[ -z "$highs_exe" ] || [ -x "$highs_exe" ] || { echo "miplib.sh: $highs_exe is not executable; its columns stay empty" >&2; highs_exe=; }

if [ -z "${THREADS:-}" ]; then export OMP_NUM_THREADS=1; fi
[ -z "${LOGS:-}" ] || mkdir -p "$LOGS"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

now() { date +%s.%N; }
# CPU seconds (user + system) of a command and its children, written to the
# file given first; "-" there when /usr/bin/time is missing.
cpu_timer=
[ -x /usr/bin/time ] && cpu_timer=/usr/bin/time
timed() {
  local file="$1"
  shift
  if [ -n "$cpu_timer" ]; then
    "$cpu_timer" -f "%U %S" -o "$file" "$@"
  else
    echo - >"$file"
    "$@"
  fi
}
cpu_of() {
  awk 'NF == 2 && $1 ~ /^[0-9.]+$/ { v = sprintf("%.2f", $1 + $2) } END { print v == "" ? "-" : v }' "$1" 2>/dev/null || echo -
}
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
# Relative agreement within 1e-6 (absolute near zero).
agree() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "") exit 1;
    d = a - b; if (d < 0) d = -d; s = b < 0 ? -b : b; if (s < 1) s = 1;
    exit !(d <= 1e-6 * s) }'
}
# A model's time for the totals: the limit unless it was proven optimal.
charged() { if [ "$2" = OPTIMAL ]; then echo "$1"; else echo "$limit"; fi; }

# One model: both solvers; the table row goes to $tmp/NAME.row and the
# counts (proven by us, our charged time, wrong by us, proven by cbc, cbc's
# charged time) to $tmp/NAME.sum.
one_model() {
  local f="$1" name ref out t0 t1 ours_t ours_st ours_obj ours_ok cout ours_nodes ours_bound
  local cbc_t=- cbc_st=- cbc_obj= cbc_ok=no opt_o=0 opt_c=0 wrong=0 ch_c=0
  name="$(basename "$f" .mps.gz)"
  ref="$(awk -v m="$name" '$1 == m { print $2 }' "$optima")"

  t0=$(now)
  local pre=()
  [ -n "${MIPPRE:-}" ] && pre=(--mip-presolve "$MIPPRE")
  [ -n "${MIPFP:-}" ] && pre+=(--mip-fp-mode "$MIPFP")
  [ -n "${THREADS:-}" ] && pre+=(--threads "$THREADS")
  if [ -n "${LOGS:-}" ]; then
    out="$(timed "$tmp/$name.cpu_o" timeout $((limit + 30)) "$exe" -t "$limit" "${pre[@]}" -v 1 \
      "$f" 2>"$LOGS/$name.log")"
  else
    out="$(timed "$tmp/$name.cpu_o" timeout $((limit + 30)) "$exe" -t "$limit" "${pre[@]}" "$f" \
      2>/dev/null)"
  fi
  t1=$(now)
  ours_t=$(elapsed "$t0" "$t1")
  local ours_cpu hi_cpu=- hi_nodes=-
  ours_cpu=$(cpu_of "$tmp/$name.cpu_o")
  ours_st="$(printf "%s\n" "$out" | awk '$1 == "status" { $1 = ""; sub(/^ +/, ""); print }')"
  ours_obj="$(printf "%s\n" "$out" | awk '$1 == "objective" { print $2 }')"
  ours_nodes="$(printf "%s\n" "$out" | awk '$1 == "nodes" { print $2 }')"
  ours_bound="$(printf "%s\n" "$out" | awk '$1 == "best" && $2 == "bound" { print $3 }')"
  ours_ok=no
  agree "$ours_obj" "$ref" && ours_ok=yes
  [ "$ours_st" = OPTIMAL ] && [ "$ours_ok" = yes ] && opt_o=1
  [ "$ours_ok" = yes ] || [ "$ours_st" != OPTIMAL ] || { ours_st=WRONG; wrong=1; }

  if [ "$have_cbc" = 1 ]; then
    gunzip -c "$f" >"$tmp/$name.mps"
    t0=$(now)
    cout="$(timeout $((limit + 30)) cbc "$tmp/$name.mps" -sec "$limit" -threads 1 -solve 2>&1)"
    t1=$(now)
    cbc_t=$(elapsed "$t0" "$t1")
    cbc_obj="$(printf "%s\n" "$cout" | awk '/^Objective value:/ { print $3 }' | tail -1)"
    if printf "%s\n" "$cout" | grep -q "^Result - Optimal solution found"; then
      cbc_st=OPTIMAL
    else
      cbc_st=STOPPED
    fi
    agree "$cbc_obj" "$ref" && cbc_ok=yes
    [ "$cbc_st" = OPTIMAL ] && [ "$cbc_ok" = yes ] && opt_c=1
    ch_c=$(charged "$cbc_t" "$cbc_st")
    rm -f "$tmp/$name.mps"
  fi
  # One more solve of ours per listed thread count: status, time, nodes and
  # agreement go to $tmp/NAME.thr, one line per count.
  : >"$tmp/$name.thr"
  local tc tout tt0 tt1 t_t t_st t_obj t_nodes t_ok tpre t_cpu t_load
  for tc in "${thread_list[@]}"; do
    tpre=()
    [ -n "${MIPPRE:-}" ] && tpre=(--mip-presolve "$MIPPRE")
    [ -n "${MIPFP:-}" ] && tpre+=(--mip-fp-mode "$MIPFP")
    t_load="$(awk '{ print $1 }' /proc/loadavg 2>/dev/null)"
    tt0=$(now)
    tout="$(OMP_NUM_THREADS=$tc timed "$tmp/$name.cpu_t" timeout $((limit + 30)) "$exe" \
      -t "$limit" "${tpre[@]}" --threads "$tc" "$f" 2>/dev/null)"
    tt1=$(now)
    t_cpu=$(cpu_of "$tmp/$name.cpu_t")
    t_t=$(elapsed "$tt0" "$tt1")
    t_st="$(printf "%s\n" "$tout" | awk '$1 == "status" { $1 = ""; sub(/^ +/, ""); print }')"
    t_obj="$(printf "%s\n" "$tout" | awk '$1 == "objective" { print $2 }')"
    t_nodes="$(printf "%s\n" "$tout" | awk '$1 == "nodes" { print $2 }')"
    t_ok=no
    agree "$t_obj" "$ref" && t_ok=yes
    [ "$t_ok" = yes ] || [ "$t_st" != OPTIMAL ] || t_st=WRONG
    echo "$tc ${t_st:--} $t_t ${t_nodes:--} $t_ok $t_cpu ${t_load:--}" >>"$tmp/$name.thr"
  done
  local hi_t=- hi_st=- hi_obj= hi_ok=no opt_h=0 ch_h=0 hout
  if [ -n "$highs_exe" ]; then
    # HiGHS writes its log file into the working folder: each model runs in
    # a folder of its own under the temporary one.
    local model_abs hdir="$tmp/$name.highs"
    model_abs="$(cd "$(dirname "$f")" && pwd)/$(basename "$f")"
    mkdir -p "$hdir"
    t0=$(now)
    hout="$(cd "$hdir" && timed "$tmp/$name.cpu_h" timeout $((limit + 30)) "$highs_exe" \
      --model_file "$model_abs" --time_limit "$limit" --threads 1 --solution_file /dev/null 2>&1)"
    t1=$(now)
    hi_t=$(elapsed "$t0" "$t1")
    hi_cpu=$(cpu_of "$tmp/$name.cpu_h")
    hi_nodes="$(printf "%s\n" "$hout" | awk '$1 == "Nodes" && NF == 2 { v = $2 } END { print v == "" ? "-" : v }')"
    hi_obj="$(printf "%s\n" "$hout" | awk '$1 == "Primal" && $2 == "bound" { print $3 }' | tail -1)"
    hi_st=STOPPED
    printf "%s\n" "$hout" | grep -Eq '^ +Status +Optimal' && hi_st=OPTIMAL
    agree "$hi_obj" "$ref" && hi_ok=yes
    [ "$hi_st" = OPTIMAL ] && [ "$hi_ok" = yes ] && opt_h=1
    ch_h=$(charged "$hi_t" "$hi_st")
  fi
  {
    printf "%-10s %8s %9s %16s %3s %9s %16s   %8s %9s %16s %3s   %8s %9s %16s %3s   %9s %9s %9s" \
      "$name" "${ours_st:--}" "$ours_t" "${ours_obj:--}" "$ours_ok" "${ours_nodes:--}" \
      "${ours_bound:--}" "$cbc_st" "$cbc_t" "${cbc_obj:--}" "$cbc_ok" "$hi_st" "$hi_t" \
      "${hi_obj:--}" "$hi_ok" "$ours_cpu" "$hi_cpu" "$hi_nodes"
    while read -r tc t_st t_t t_nodes t_ok t_cpu t_load; do
      printf "   %8s %9s %9s %9s %7s" "$t_st" "$t_t" "$t_nodes" "$t_cpu" "$t_load"
    done <"$tmp/$name.thr"
    printf "\n"
  } >"$tmp/$name.row"
  # CPU seconds for the totals, charged as the wall-clock times are; "-"
  # when they were not measured.
  local cc_o=- cc_h=-
  [ "$ours_cpu" = - ] || cc_o=$(charged "$ours_cpu" "$ours_st")
  [ -z "$highs_exe" ] || [ "$hi_cpu" = - ] || cc_h=$(charged "$hi_cpu" "$hi_st")
  echo "$opt_o $(charged "$ours_t" "$ours_st") $wrong $opt_c $ch_c $opt_h $ch_h $cc_o $cc_h" \
    >"$tmp/$name.sum"
}

# JOBS models run at a time (default 1: timings then do not share the machine).
jobs_max="${JOBS:-1}"
for f in "$data"/*.mps.gz; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n; done
  one_model "$f" &
done
wait

printf "%-10s %8s %9s %16s %3s %9s %16s   %8s %9s %16s %3s   %8s %9s %16s %3s   %9s %9s %9s" model \
  tarvo_st tarvo_s tarvo_obj ok nodes tarvo_bound cbc_st cbc_s cbc_obj ok highs_st highs_s \
  highs_obj ok tarvo_cpu highs_cpu highs_nodes
for tc in "${thread_list[@]}"; do
  printf "   %8s %9s %9s %9s %7s" "t${tc}_st" "t${tc}_s" "t${tc}_nodes" "t${tc}_cpu" "t${tc}_load"
done
printf "\n"
n=0 opt_ours=0 opt_cbc=0 tot_ours=0 tot_cbc=0 wrong_ours=0 opt_hi=0 tot_hi=0
# Sums of the logarithms of the charged times (at least 0.01 s), for the
# geometric means.
log_ours=0 log_cbc=0 log_hi=0
# The same in CPU seconds, over the models where both were measured.
cpu_n=0 cpu_tot_o=0 cpu_tot_h=0 cpu_log_o=0 cpu_log_h=0 cpu_hi=1
for f in "$data"/*.mps.gz; do
  name="$(basename "$f" .mps.gz)"
  n=$((n + 1))
  cat "$tmp/$name.row"
  read -r o t w c tc h th co chh <"$tmp/$name.sum"
  if [ "$co" != - ]; then
    cpu_n=$((cpu_n + 1))
    [ "$chh" = - ] && cpu_hi=0
    read -r cpu_tot_o cpu_tot_h cpu_log_o cpu_log_h < <(awk -v a="$cpu_tot_o" -v b="$cpu_tot_h" \
      -v la="$cpu_log_o" -v lb="$cpu_log_h" -v o="$co" -v h="$chh" 'BEGIN {
        a += o; la += log(o < 0.01 ? 0.01 : o);
        if (h != "-") { b += h; lb += log(h < 0.01 ? 0.01 : h) }
        print a, b, la, lb }')
  fi
  opt_ours=$((opt_ours + o)) wrong_ours=$((wrong_ours + w)) opt_cbc=$((opt_cbc + c))
  opt_hi=$((opt_hi + h))
  tot_ours=$(awk -v s="$tot_ours" -v t="$t" 'BEGIN { print s + t }')
  tot_cbc=$(awk -v s="$tot_cbc" -v t="$tc" 'BEGIN { print s + t }')
  tot_hi=$(awk -v s="$tot_hi" -v t="$th" 'BEGIN { print s + t }')
  log_ours=$(awk -v s="$log_ours" -v t="$t" 'BEGIN { print s + log(t < 0.01 ? 0.01 : t) }')
  log_cbc=$(awk -v s="$log_cbc" -v t="$tc" 'BEGIN { print s + log(t < 0.01 ? 0.01 : t) }')
  log_hi=$(awk -v s="$log_hi" -v t="$th" 'BEGIN { print s + log(t < 0.01 ? 0.01 : t) }')
done
echo
echo "models: $n   proven optimal: tarvo $opt_ours (wrong $wrong_ours), cbc $opt_cbc, highs $opt_hi   (limit ${limit} s per model, $jobs_max at a time)"
printf "total time (stopped models count %s s): tarvo %.1f s, cbc %.1f s, highs %.1f s\n" "$limit" \
  "$tot_ours" "$tot_cbc" "$tot_hi"
awk -v n="$n" -v lo="$log_ours" -v lc="$log_cbc" -v lh="$log_hi" -v c="$have_cbc" \
  -v h="${highs_exe:+1}" -v to="$tot_ours" -v tc="$tot_cbc" -v th="$tot_hi" 'BEGIN {
  if (n == 0) exit;
  printf "geometric mean: tarvo %.2f s", exp(lo / n);
  if (c == 1) printf ", cbc %.2f s", exp(lc / n);
  if (h == 1) printf ", highs %.2f s", exp(lh / n);
  printf "\n";
  if (c == 1 && tc > 0) printf "tarvo / cbc: total %.2fx, geometric mean %.2fx\n", to / tc, exp((lo - lc) / n);
  if (h == 1 && th > 0) printf "tarvo / highs: total %.2fx, geometric mean %.2fx\n", to / th, exp((lo - lh) / n);
}'
awk -v n="$cpu_n" -v m="$n" -v to="$cpu_tot_o" -v th="$cpu_tot_h" -v lo="$cpu_log_o" \
  -v lh="$cpu_log_h" -v h="$([ -n "$highs_exe" ] && [ "$cpu_hi" = 1 ] && echo 1 || echo 0)" 'BEGIN {
  if (n == 0 || n != m) exit;
  printf "cpu time: tarvo total %.1f s, geometric mean %.2f s", to, exp(lo / n);
  if (h == 1) printf "; highs total %.1f s, geometric mean %.2f s; tarvo / highs: total %.2fx, geometric mean %.2fx", th, exp(lh / n), (th > 0 ? to / th : 0), exp((lo - lh) / n);
  printf "\n";
}'

# The thread-count columns: per count the models proven, the total and
# geometric-mean time (a stopped model counts the limit), the speed-up of
# each model against the first listed count on the models both prove, and
# the models that ran slower than with the first count or disagree with
# optima.tsv.
if [ "${#thread_list[@]}" -gt 0 ]; then
  echo
  for f in "$data"/*.mps.gz; do
    name="$(basename "$f" .mps.gz)"
    awk -v m="$name" '{ print m, $0 }' "$tmp/$name.thr"
  done | awk -v lim="$limit" -v first="${thread_list[0]}" -v order="${thread_list[*]}" '
    { m = $1; c = $2; st[m, c] = $3; t[m, c] = $4; cpu[m, c] = $7; load[m, c] = $8; models[m] = 1 }
    END {
      nc = split(order, cs, " ");
      for (k = 1; k <= nc; ++k) {
        c = cs[k]; n = 0; pr = 0; tot = 0; lg = 0; sp = ""; slow = ""; wrong = ""; ls = 0; ns = 0;
        ctot = 0; cfirst = 0; cboth = 1; nl = 0; delete loads;
        for (m in models) {
          if (!((m, c) in st)) continue;
          ++n;
          if (load[m, c] != "-" && load[m, c] != "") loads[++nl] = load[m, c] + 0;
          if (cpu[m, c] == "-" || cpu[m, c] == "") cboth = 0;
          else if (st[m, c] == "OPTIMAL" && st[m, first] == "OPTIMAL" && cpu[m, first] != "-") {
            ctot += cpu[m, c]; cfirst += cpu[m, first];
          }
          ch = st[m, c] == "OPTIMAL" ? t[m, c] : lim;
          if (st[m, c] == "OPTIMAL") ++pr;
          if (st[m, c] == "WRONG") wrong = wrong " " m;
          tot += ch; lg += log(ch < 0.01 ? 0.01 : ch);
          if (c != first && st[m, c] == "OPTIMAL" && st[m, first] == "OPTIMAL") {
            r = t[m, first] / (t[m, c] < 0.01 ? 0.01 : t[m, c]);
            ls += log(r); ++ns;
            if (t[m, first] > 10) sp = sp sprintf(" %s %.2fx", m, r);
            if (t[m, c] > t[m, first] * 1.1 && t[m, c] - t[m, first] > 0.5) slow = slow " " m;
          }
        }
        if (n == 0) continue;
        printf "threads %d: proven %d of %d, total %.1f s, geometric mean %.2f s", c, pr, n, tot, exp(lg / n);
        if (ns > 0) printf ", speed-up over %d thread(s): geometric mean %.2fx", first, exp(ls / ns);
        printf "\n";
        if (cboth && cfirst > 0)
          printf "  cpu time on the models both prove: %.1f s, %.2fx the %d-thread cpu time\n", ctot,
                 ctot / cfirst, first;
        if (nl > 0) {
          for (i = 2; i <= nl; ++i) { v = loads[i]; for (j = i - 1; j >= 1 && loads[j] > v; --j) loads[j + 1] = loads[j]; loads[j + 1] = v }
          printf "  load at the start of its solves: least %.1f, median %.1f, largest %.1f\n", loads[1],
                 loads[int((nl + 1) / 2)], loads[nl];
        }
        if (sp != "") printf "  models over 10 s with %d thread(s):%s\n", first, sp;
        if (slow != "") printf "  slower than with %d thread(s):%s\n", first, slow;
        if (wrong != "") printf "  wrong:%s\n", wrong;
      }
    }'
fi
