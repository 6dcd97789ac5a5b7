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
# plus FIXED seconds that no processor shortens, as a range "A-B min", for this machine as loaded
# as it is now; one figure "about A min" only where the load is too small to tell the two apart.
kvt_estimate() {
  kvt_estimate_for "$1" "$2" "${3:-0}" "$(kvt_load)" "$(nproc 2>/dev/null || echo 1)" \
    "$(nproc --all 2>/dev/null || nproc 2>/dev/null || echo 1)"
}

# kvt_estimate_for SECONDS JOBS FIXED LOAD USABLE ALL: the same for a load of LOAD runnable
# processes on ALL processors, of which this process may use USABLE. A: every job has a processor
# of its own (at most USABLE). B: the load spread over all the processors, so that each of our
# jobs shares its processor with LOAD / ALL others of its own; a load that is not negligible
# always lengthens B, also while there seem to be processors to spare, since the others' work
# comes and goes and a build's jobs meet it on the processors and their caches.
kvt_estimate_for() {
  awk -v w="$1" -v j="$2" -v f="$3" -v l="$4" -v n="$5" -v c="$6" 'BEGIN {
    best = j < n ? j : n
    if (best < 1) best = 1
    if (c < 1) c = 1
    loaded = best / (1 + l / c)
    low = int((f + w / best) / 60 + 0.5)
    high = int((f + w / loaded) / 60 + 0.999)
    if (low < 1) low = 1
    if (high < low) high = low
    if (high == low) printf "about %d min", low
    else printf "%d-%d min", low, high
  }'
}

# The machine's load: the highest of its one-, five- and fifteen-minute load averages, so that a
# load that has just fallen, or is rising, still counts.
kvt_load() {
  awk '{ m = $1; if ($2 > m) m = $2; if ($3 > m) m = $3; print m }' /proc/loadavg 2>/dev/null ||
    echo 0
}

# The machine's load averages and processors, as "load L1, L5, L15 on C processors".
kvt_load_text() {
  printf 'load %s on %s processors' \
    "$(awk '{ printf "%s, %s, %s", $1, $2, $3 }' /proc/loadavg 2>/dev/null || echo '?')" \
    "$(nproc --all 2>/dev/null || echo '?')"
}
