# Sourced by the save_load_*.sh scripts: the real program from ui/, driven
# from the keyboard under the X server of tests/with-xvfb, whose
# gtkfilechooser.ini makes the choosers take typed paths.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Native windows give the drawing area an X window of its own, so its place
# on the screen can be read from outside.
start_with_native_windows() {
  (cd "$ui" && GDK_NATIVE_WINDOWS=1 exec timeout -k 5 60 "$prog") >"$work/out" 2>"$work/err" &
  pid=$!
  main=$(find_window 'Разрядия')
  [ -n "$main" ] || fail "no main window"
  xdotool windowfocus --sync "$main"
}

# menu_choice N: F10 opens the File menu, N times Down reaches item N.
menu_choice() {
  xdotool windowfocus --sync "$main"
  xdotool key F10
  sleep 0.3
  local i
  for ((i = 0; i < $1; i++)); do
    xdotool key Down
    sleep 0.1
  done
  xdotool key Return
}

# answer_chooser TITLE PATH: types the path into the chooser and accepts.
answer_chooser() {
  local c
  c=$(find_window "$1")
  [ -n "$c" ] || fail "no chooser titled $1"
  xdotool windowfocus --sync "$c"
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 5 "$2"
  sleep 0.3
  xdotool key Return
  local i
  for ((i = 0; i < 100; i++)); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the chooser $1 did not close"
}

# choose_by_menu N TITLE PATH: menu item N opens the chooser TITLE, which
# takes PATH and is accepted.  On a loaded machine the menu keys can go
# astray; a chooser that does not show is tried for again, up to three times,
# after Escape has closed whatever did open.
choose_by_menu() {
  local try
  for ((try = 0; try < 3; try++)); do
    menu_choice "$1"
    timeout 5 xdotool search --sync --onlyvisible --name "^$2\$" >/dev/null 2>&1 && break
    xdotool key Escape
    sleep 0.3
    xdotool key Escape
    sleep 0.5
  done
  answer_chooser "$2" "$3"
}

# save_by_menu PATH: "_Сохранить", the second item, into PATH; waits until
# the file has been written.
save_by_menu() {
  choose_by_menu 2 'Сохранение нейросети' "$1"
  local i
  for ((i = 0; i < 50; i++)); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "no file written to $1"
}

# quit_by_menu: "_Выход", the fourth item; the program must end with 0.
quit_by_menu() {
  menu_choice 4
  local s=0
  wait "$pid" || s=$?
  pid=
  [ "$s" = 0 ] || fail "exit status $s after _Выход, expected 0"
  [ -s "$work/out" ] && fail "the program wrote to standard output"
  return 0
}

# area_geometry: "x y width height" of the drawing area on the screen, the
# largest window of the program without a name of its own.
area_geometry() {
  xwininfo -root -tree |
    sed -nE 's/.*\(has no name\): \(\)  ([0-9]+)x([0-9]+)[-+0-9]+  \+(-?[0-9]+)\+(-?[0-9]+)$/\3 \4 \1 \2/p' |
    awk '$3 * $4 > best { best = $3 * $4; g = $0 } END { print g }'
}

# screenshot FILE: the whole screen as raw RGB, three bytes a pixel.
screenshot() {
  import -window root -depth 8 "rgb:$1"
}

# pixel SHOT X Y: "r g b" of one pixel of a screenshot.
pixel() {
  local width
  width=$(xwininfo -root | sed -n 's/^ *Width: //p')
  od -An -tu1 -j $((($3 * width + $2) * 3)) -N 3 "$1" | xargs
}

# is_disc R G B: the colour of a neuron disc over the window's background:
# red and blue together strong, little green (no inhibition).
is_disc() {
  [ "$2" -le 70 ] && [ $(($1 + $3)) -ge 250 ]
}

# redraws: how many exposes of the drawing area the probe module has logged.
redraws() { grep -c '^expose sim_area$' "$work/probe.log"; }

# redrawn_after N WHAT: waits up to 5 s for more than N redraws.
redrawn_after() {
  local i
  for ((i = 0; i < 100; i++)); do
    [ "$(redraws)" -gt "$1" ] && return 0
    sleep 0.05
  done
  fail "no redraw $2"
}

# three_discs_shown WHEN: the network of three neurons in a row (model
# y 0.5, x 0.2, 0.5 and 0.8) is on the screen whole, a disc at each place
# below its centre, clear of its label and of the links along the row.  The
# drawing area lies at ax ay with size aw ah.
three_discs_shown() {
  local px x y
  sleep 0.3
  screenshot "$work/shown.rgb"
  for px in 0.2 0.5 0.8; do
    read -r x y < <(awk -v ax="$ax" -v ay="$ay" -v aw="$aw" -v ah="$ah" -v px="$px" \
      'BEGIN { printf "%d %d\n", ax + 30 + (aw - 60) * px, ay + 30 + (ah - 60) * 0.5 + 12 }')
    # shellcheck disable=SC2046
    is_disc $(pixel "$work/shown.rgb" "$x" "$y") ||
      fail "no disc at ($px, 0.5) $1: $(pixel "$work/shown.rgb" "$x" "$y")"
  done
}

# dismiss_box BOX: OK on the failure box, then waits until it is gone.
dismiss_box() {
  local i
  xdotool windowfocus --sync "$1" key Return
  for ((i = 0; i < 50; i++)); do
    xdotool search --onlyvisible --name '^razryadia$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
}
