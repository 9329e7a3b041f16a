#!/usr/bin/env bash
# A window unmapped from outside, as a window manager iconifies it, gets no
# redraw while it is unmapped, though the 200 ms timer goes on; mapped again,
# its next redraw draws the whole picture.  Redraws are counted by the probe
# module, one line per expose of the drawing area.  The network is loaded
# from the file given as fifth argument (three neurons in a row).
source "$(dirname "$0")/save_load_common.sh"
file=$(realpath "$5")
start_main_window

choose_by_menu 3 'Загрузка нейросети' "$file"
# The timer's redraws go on while the window is shown.
before=$(redraws)
sleep 1
[ "$(redraws)" -gt "$before" ] || fail "no redraw while the window is shown"

xdotool windowunmap --sync "$main"
# An expose already on its way may still arrive.
sleep 0.3
hidden=$(redraws)
sleep 1.5
[ "$(redraws)" = "$hidden" ] || fail "$(($(redraws) - hidden)) redraws while the window was unmapped"

xdotool windowmap --sync "$main"
redrawn_after "$hidden" "once the window was mapped again"
three_discs_shown "after mapping again"
xdotool search --onlyvisible --name '^razryadia$' >/dev/null 2>&1 && fail "an error box is shown"
quit_by_menu
echo "hidden window passed"
