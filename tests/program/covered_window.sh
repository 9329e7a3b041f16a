#!/usr/bin/env bash
# A window fully covered by another gets no redraw while it is covered,
# though the 200 ms timer goes on; a window covered only in part goes on
# being redrawn; uncovered, its next redraw draws the whole picture.  The
# cover is a plain window of the cover tool (sixth argument) on top (the X
# server has no window manager).  Redraws are counted by the probe module,
# one line per expose of the drawing area.  The network is loaded from the
# file given as fifth argument (three neurons in a row).
source "$(dirname "$0")/save_load_common.sh"
file=$(realpath "$5") cover_tool=$(realpath "$6")
cover=
uncover() {
  [ -n "$cover" ] && kill "$cover" 2>/dev/null
  [ -n "$cover" ] && wait "$cover" 2>/dev/null
  cover=
}
trap 'uncover; cleanup' EXIT
start_main_window
read -r wx wy < <(xdotool getwindowgeometry "$main" | sed -n 's/^ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
read -r ww wh < <(xdotool getwindowgeometry "$main" | sed -n 's/^ *Geometry: \([0-9]*\)x\([0-9]*\)$/\1 \2/p')

choose_by_menu 3 'Загрузка нейросети' "$file"
# cover_with X Y W H: the cover tool's window there, once it is shown.
cover_with() {
  coproc COVER { exec "$cover_tool" "$@"; }
  cover=$COVER_PID
  local line
  read -r -t 10 line <&"${COVER[0]}" || fail "the cover window did not show"
  [ "$line" = mapped ] || fail "the cover tool said '$line'"
}
# The timer's redraws go on while the window is shown.
before=$(redraws)
sleep 1
[ "$(redraws)" -gt "$before" ] || fail "no redraw while the window is shown"

# Covered but for a strip of the drawing area: still redrawn.
cover_with "$wx" "$wy" "$ww" $((ay + ah / 2 - wy))
sleep 0.3
part=$(redraws)
sleep 1
[ "$(redraws)" -gt "$part" ] || fail "no redraw while the window was covered only in part"
uncover

# Covered whole, with room to spare.
cover_with $((wx - 10)) $((wy - 10)) $((ww + 20)) $((wh + 20))
# An expose already on its way may still arrive.
sleep 0.3
covered=$(redraws)
sleep 1.5
[ "$(redraws)" = "$covered" ] || fail "$(($(redraws) - covered)) redraws while the window was covered"

uncover
redrawn_after "$covered" "once the window was uncovered"
three_discs_shown "after uncovering"
# The timer's redraws go on again.
again=$(redraws)
sleep 1
[ "$(redraws)" -gt "$again" ] || fail "no redraw after uncovering"
xdotool search --onlyvisible --name '^razryadia$' >/dev/null 2>&1 && fail "an error box is shown"
quit_by_menu
echo "covered window passed"
