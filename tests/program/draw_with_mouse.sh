#!/usr/bin/env bash
# Builds a network with the mouse in the real program and reads the picture
# back from the screen: the add-neuron tool and two clicks in the area, the
# excitatory link tool and a click on each new neuron, then the three discs
# (the new ones at rest, blue; neuron 0 somewhere on the blue-to-red ramp,
# since the timers stimulate it) and the yellow fan between the linked ones.
#
# Where the buttons and the area lie comes from the probe module (the
# widgets' own positions, found by their ids).  Each click in the area is
# followed by waiting until its effect shows on the screen, because the
# program reads the pointer when it handles the press: moving on earlier
# could move the pointer under it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/screen_lib.sh"

start_main_window

# Neuron 1 at model (0.2, 0.6), neuron 2 at (0.8, 0.6); neuron 0 is at (0.5, 0.2).
x1=$(root_x 200) x2=$(root_x 800) y12=$(root_y 600)
x0=$(root_x 500) y0=$(root_y 200)

click_button rBtn_add_neuro
click_at "$x1" "$y12"
# Below the centre: the label stands on the centre line, the fan runs along it.
wait_for is_disc "$x1" $((y12 + 12)) "neuron 1 after its click"
click_at "$x2" "$y12"
wait_for is_disc "$x2" $((y12 + 12)) "neuron 2 after its click"

click_button rBtn_add_synapse
click_at "$x1" "$y12"
# The waiting source's ring, 25 to 27.5 pixels from its centre.
wait_for is_ring "$x1" $((y12 + 26)) "the ring of the picked source"
click_at "$x2" "$y12"
# Trunk and branch run along y12; the centroid is at model x 0.5.
wait_for is_fan "$(root_x 350)" "$y12" "the trunk of the new fan"

sleep 0.5
shoot
check() {
  local what=$1 pred=$2 x=$3 y=$4
  # shellcheck disable=SC2046
  "$pred" $(rgb "$x" "$y") || fail "$what: pixel ($x, $y) is $(rgb "$x" "$y")"
}
check "neuron 1 at rest" is_resting_disc "$x1" $((y12 + 12))
check "neuron 2 at rest" is_resting_disc "$x2" $((y12 + 12))
check "neuron 0" is_disc "$x0" $((y0 + 12))
check "the trunk" is_fan "$(root_x 350)" "$y12"
check "the branch" is_fan "$(root_x 650)" "$y12"
check "no ring once the link is made" is_background "$x1" $((y12 + 26))
check "the background above the fan" is_background "$(root_x 350)" $((y12 - 20))

"$close_tool" "$main" || fail "cannot close the window"
end_status
[ "$status" = 0 ] || fail "exit status $status after closing, expected 0"
echo "drawing with the mouse passed"
