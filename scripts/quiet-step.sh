# SPDX-License-Identifier: GPL-3.0-or-later
# quiet_step WHAT COMMAND...: runs COMMAND as one line, "WHAT ... done",
# keeping what it prints aside; when it fails, the line says so with its
# status, what it printed follows on standard error, and the script ends
# with that status. Sourced by scripts/demo.sh.
quiet_step() {
  local what=$1 log status=0
  shift
  log=$(mktemp)
  printf '%s ... ' "$what"
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    printf 'done\n'
    rm -f "$log"
    return 0
  fi
  printf 'failed (status %d):\n' "$status"
  cat "$log" >&2
  rm -f "$log"
  exit "$status"
}
