# shellcheck shell=bash disable=SC2034  # the variables serve the scripts that source it
# Shared by the scripts that drive the real program from outside; sourced.
# Every script runs under tests/with-xvfb (its own X server) and gets the
# program, the probe module, the close tool and the ui folder as arguments.
set -u
prog=$(realpath "$1") probe=$(realpath "$2") close_tool=$(realpath "$3") ui=$(realpath "$4")
src=$(cd "$ui/.." && pwd)
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/probe.log "$work"/err; do
    [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}

# start_program DIR [ARGS...]: the program from DIR, with the probe loaded
# and its output kept; its pid (of the timeout around it) in $pid.
start_program() {
  local dir=$1
  shift
  rm -f "$work/probe.log"
  (cd "$dir" && GTK_MODULES=$probe RAZ_PROBE_LOG=$work/probe.log \
    exec timeout -k 5 60 "$prog" "$@") >"$work/out" 2>"$work/err" &
  pid=$!
}

# end_status: waits for the program; its exit status in $status (124 when
# it had to be stopped).  Not in a subshell: only this shell can wait for it.
end_status() {
  status=0
  wait "$pid" || status=$?
  pid=
}

# find_window TITLE: the id of the visible window of that exact title.
find_window() {
  timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}

# wait_log PATTERN: waits until a probe line matches the extended regex.
wait_log() {
  local i
  for ((i = 0; i < 200; i++)); do
    grep -Eq "$1" "$work/probe.log" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "no probe line matching '$1'"
}

# probe_value KEY: the rest of the first probe line that starts with KEY.
probe_value() {
  sed -n "s/^$1 //p" "$work/probe.log" | head -n 1
}

# geometry NAME: "x y width height" of the named widget on the screen.
geometry() {
  wait_log '^geometry-done$'
  local g
  g=$(sed -n "s/^widget $1 //p" "$work/probe.log" | head -n 1)
  [ -n "$g" ] || fail "no geometry for $1"
  echo "$g"
}

# area_from_probe: where the drawing area lies (ax ay aw ah), from the probe.
area_from_probe() { read -r ax ay aw ah <<<"$(geometry sim_area)"; }
# start_main_window: the program from ui/ with the probe loaded, its main
# window focused ($main) and the drawing area's place known.
start_main_window() {
  start_program "$ui"
  main=$(find_window 'Разрядия')
  [ -n "$main" ] || fail "no main window"
  xdotool windowfocus --sync "$main"
  area_from_probe
}
