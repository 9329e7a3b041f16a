# shellcheck shell=bash disable=SC2154  # work comes from lib.sh
# Sourced after lib.sh by the scripts that click into the program's widgets
# and read the drawing back from screenshots.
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

# root_x MX / root_y MY: the screen pixel of a model coordinate given in
# thousandths (the area's transform: a 30-pixel margin, the rest scaled).
root_x() { echo $((ax + 30 + ((aw - 60) * $1 + 500) / 1000)); }
root_y() { echo $((ay + 30 + ((ah - 60) * $1 + 500) / 1000)); }
# click_button NAME: a click in the middle of the named widget.
click_button() {
  local bx by bw bh
  read -r bx by bw bh <<<"$(geometry "$1")"
  xdotool mousemove --sync $((bx + bw / 2)) $((by + bh / 2)) click 1
}
click_at() { xdotool mousemove --sync "$1" "$2" click 1; }
