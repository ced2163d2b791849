# Shared parts of the side-by-side netlib scripts (netlib_versus.sh,
# netlib_barrier_peers.sh), sourced by them: the process timer, the
# temporary folder, the model list and the workers that run the job list.
# The caller sets root, build, data, core0, nproc_run and the array jobs
# ("model solver" entries), and defines and exports run_one.

# pin, tmp (removed at exit) and timer; $1 names the script in messages.
timed_setup() {
  pin=0
  taskset -c "$core0" true 2>/dev/null && pin=1
  export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  # The process timer: the build's, or compiled here from its source.
  timer="$build/bench/proc_time"
  if [ ! -x "$timer" ]; then
    timer="$tmp/proc_time"
    cc -O2 -std=c11 "$root/bench/proc_time.c" -o "$timer" ||
      { echo "$1: cannot build the process timer" >&2; exit 1; }
  fi
}

# models: the names given, or every compressed MPS file of $data.
timed_models() {
  models=("$@")
  if [ ${#models[@]} -eq 0 ]; then
    for f in "$data"/*.mps.gz; do models+=("$(basename "$f" .mps.gz)"); done
  fi
}

# Deals the job list round-robin to nproc_run workers, each pinned to its
# own core when it can be; their lines end in $tmp/all.
timed_run_jobs() {
  local w k
  for ((w = 0; w < nproc_run; ++w)); do
    (
      for ((k = w; k < ${#jobs[@]}; k += nproc_run)); do
        set -- ${jobs[$k]}
        if [ "$pin" = 1 ]; then
          taskset -c $((core0 + w)) bash -c 'run_one "$@"' _ "$1" "$2"
        else
          run_one "$1" "$2"
        fi
      done >"$tmp/worker.$w"
    ) &
  done
  wait
  cat "$tmp"/worker.* >"$tmp/all"
}
