# Sourced by scripts/run.sh and scripts/test.sh: how many jobs a build or a test run uses, and how
# long a piece of work will take with them.

# The jobs: KVT_JOBS when set, else CMAKE_BUILD_PARALLEL_LEVEL (CMake's own setting) when set, else
# the processors this process may run on (nproc, which honours taskset and cpusets). Fails on
# anything but a whole number from 1.
kvt_jobs() {
  local jobs=${KVT_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-}}
  [ -n "$jobs" ] || jobs=$(nproc 2>/dev/null || echo 1)
  case "$jobs" in
    '' | *[!0-9]* | 0*)
      echo "KVT_JOBS must be a whole number of jobs from 1, not '$jobs'" >&2
      return 1
      ;;
  esac
  echo "$jobs"
}

# kvt_estimate SECONDS JOBS [FIXED]: the wall time of SECONDS of processor time run as JOBS jobs,
# plus FIXED seconds that no processor shortens, as a range "A-B min". A: every job has a
# processor of its own (at most as many as this process may use). B: the machine as loaded as it
# is now, the other work (the one-minute load average) spread over all its processors, so that
# each of ours runs our jobs beside its share of it.
kvt_estimate() {
  local work=$1 jobs=$2 fixed=${3:-0} load usable all
  load=$(cut -d' ' -f1 /proc/loadavg 2>/dev/null || echo 0)
  usable=$(nproc 2>/dev/null || echo 1)
  all=$(nproc --all 2>/dev/null || echo "$usable")
  awk -v w="$work" -v j="$jobs" -v n="$usable" -v c="$all" -v l="$load" -v f="$fixed" 'BEGIN {
    best = j < n ? j : n
    demand = j / n + l / c
    loaded = demand > 1 ? j / demand : best
    if (loaded > best) loaded = best
    low = int((f + w / best) / 60 + 0.5)
    high = int((f + w / loaded) / 60 + 0.999)
    if (low < 1) low = 1
    if (high < low) high = low
    if (high == low) printf "about %d min", low
    else printf "%d-%d min", low, high
  }'
}

# The one-minute load average and the machine's processors, as "load L on C processors".
kvt_load_text() {
  printf 'load %s on %s processors' "$(cut -d' ' -f1 /proc/loadavg 2>/dev/null || echo '?')" \
    "$(nproc --all 2>/dev/null || echo '?')"
}
