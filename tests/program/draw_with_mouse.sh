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

shot=$work/shot.png
shoot() { import -window root "$shot" || fail "no screenshot"; }
# rgb X Y: "r g b" of one pixel of the last screenshot.
rgb() { stream -map rgb -storage-type char -extract "1x1+$1+$2" "$shot" - | od -An -tu1; }

# Colour families, for a pixel whose "r g b" are the arguments.  Every disc
# colour (k, 0, 1 - k) with alpha 0.8 over the window's background has green
# near 44 and red + blue near 290; at rest it is about (44, 44, 247).
is_disc() { (($2 < 80 && $1 + $3 > 250 && $1 + $3 < 330)); }
is_resting_disc() { is_disc "$@" && (($1 < 80 && $3 > 210)); }
# The magenta ring (1, 0, 1) with alpha 0.6: about (241, 87, 238).
is_ring() { (($1 > 190 && $2 < 130 && $3 > 190)); }
# The fan (0.8, 0.8, 0) with alpha 0.5: about (212, 211, 107).
is_fan() { (($1 > 170 && $2 > 170 && $3 < 150 && $1 - $2 < 25 && $2 - $1 < 25)); }
is_background() { (($1 > 190 && $2 > 190 && $3 > 190)); }

# wait_for PREDICATE X Y WHAT: screenshots until the pixel fits.
wait_for() {
  local i
  for ((i = 0; i < 50; i++)); do
    shoot
    # shellcheck disable=SC2046
    "$1" $(rgb "$2" "$3") && return 0
    sleep 0.1
  done
  fail "$4: pixel ($2, $3) is $(rgb "$2" "$3")"
}

start_program "$ui"
w=$(find_window 'Разрядия')
[ -n "$w" ] || fail "no main window"
xdotool windowfocus --sync "$w"
read -r ax ay aw ah <<<"$(geometry sim_area)"

# root_x MX / root_y MY: the screen pixel of a model coordinate given in
# thousandths (the area's transform: a 30-pixel margin, the rest scaled).
root_x() { echo $((ax + 30 + ((aw - 60) * $1 + 500) / 1000)); }
root_y() { echo $((ay + 30 + ((ah - 60) * $1 + 500) / 1000)); }
click_button() {
  local bx by bw bh
  read -r bx by bw bh <<<"$(geometry "$1")"
  xdotool mousemove --sync $((bx + bw / 2)) $((by + bh / 2)) click 1
}
click_at() { xdotool mousemove --sync "$1" "$2" click 1; }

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

"$close_tool" "$w" || fail "cannot close the window"
end_status
[ "$status" = 0 ] || fail "exit status $status after closing, expected 0"
echo "drawing with the mouse passed"
