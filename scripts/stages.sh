# Sourced by test.sh and .ci/run: runs the steps of a run as named stages and
# keeps each one's wall time, so a run ends with one line per stage and the total.
#   stage NAME CMD...        runs CMD in the foreground
#   stage_bg NAME CMD...     starts CMD beside what follows, its output kept in a log
#   stage_wait NAME          waits for it, prints its output, fails when it failed
#   stage_summary            prints "stage NAME: Ns" lines and "total: Ns"
# The lines go to $TACHYFRAME_STAGE_LOG, so a caller that sets it (the CI entry point)
# collects the stages of every script it runs into one summary.
if [ -z "${TACHYFRAME_STAGE_LOG:-}" ]; then
  export TACHYFRAME_STAGE_LOG="$(mktemp)"
  export TACHYFRAME_STAGE_START="$(date +%s)"
fi
: "${TACHYFRAME_STAGE_START:=$(date +%s)}"
export TACHYFRAME_STAGE_START
declare -A stage_pids=() stage_outputs=()

stage() {
  local name="$1" start status=0
  shift
  echo "=== stage $name: $*"
  start="$(date +%s)"
  "$@" || status=$?
  stage_record "$name" "$start" "$status"
  return "$status"
}

stage_record() {
  local line="stage $1: $(( $(date +%s) - $2 ))s"
  [ "$3" -eq 0 ] || line="$line (FAILED, exit $3)"
  echo "$line" >> "$TACHYFRAME_STAGE_LOG"
  echo "=== $line"
}

stage_bg() {
  local name="$1"
  shift
  stage_outputs[$name]="$(mktemp)"
  echo "=== stage $name (beside what follows): $*"
  stage "$name" "$@" > "${stage_outputs[$name]}" 2>&1 &
  stage_pids[$name]=$!
}

stage_wait() {
  local name="$1" status=0
  wait "${stage_pids[$name]}" || status=$?
  echo "=== output of stage $name"
  cat "${stage_outputs[$name]}"
  rm -f "${stage_outputs[$name]}"
  return "$status"
}

stage_summary() {
  echo "=== stage times (wall clock)"
  cat "$TACHYFRAME_STAGE_LOG"
  echo "total: $(( $(date +%s) - TACHYFRAME_STAGE_START ))s"
}
