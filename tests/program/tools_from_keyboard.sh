#!/usr/bin/env bash
# The tools from the keyboard in the real program: a click on the first tool
# ("Выбрать нейрон") gives it the focus, Down moves the group's choice to
# "Добавить нейрон", and a click on empty canvas then adds a neuron there:
# its disc appears on the screen.  Up back to the first tool, and a click on
# empty canvas adds nothing more.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/screen_lib.sh"

start_main_window

# Empty canvas, far from neuron 0 at model (0.5, 0.2); a disc's sample point
# is below its centre, clear of its label.
x1=$(root_x 250) y1=$(root_y 700)
x2=$(root_x 750) y2=$(root_y 700)
shoot
# shellcheck disable=SC2046
is_background $(rgb "$x1" $((y1 + 12))) || fail "no empty canvas at ($x1, $y1)"

click_button rBtn_select_neuro
xdotool key Down
click_at "$x1" "$y1"
wait_for is_resting_disc "$x1" $((y1 + 12)) "a new neuron after Down and a click"

xdotool key Up
click_at "$x2" "$y2"
# The select tool's click has nothing to act on; give it time to show if it did.
sleep 0.5
shoot
# shellcheck disable=SC2046
is_background $(rgb "$x2" $((y2 + 12))) || fail "a neuron was added after Up: $(rgb "$x2" $((y2 + 12)))"
# shellcheck disable=SC2046
is_resting_disc $(rgb "$x1" $((y1 + 12))) || fail "the new neuron is gone"

"$close_tool" "$main" || fail "cannot close the window"
end_status
[ "$status" = 0 ] || fail "exit status $status after closing, expected 0"
echo "tools from the keyboard passed"
