#!/usr/bin/env bash
# A network whose one end dot reaches to the edge of what cairo's fixed-point
# coordinates hold: a neuron far right of the area with a self synapse so
# heavy that, at the default 600-pixel area, the dot's right edge lies on
# 2^23 pixels and its left edge inside the area.  The program loads it
# (fifth argument), redraws it at the default size and at a larger one, and
# goes on running; at the default size the dot's inner part shows right of
# x = 268, in the fan colour or, as the neuron fires, red, and the area is
# bare left of it.
source "$(dirname "$0")/save_load_common.sh"
source "$(dirname "$0")/screen_lib.sh"
file=$(realpath "$5")
start_main_window
[ "$aw" = 600 ] || fail "the area is $aw pixels wide, expected the default 600"

running() { kill -0 "$pid" 2>/dev/null || fail "the program ended while drawing: $1"; }
# Redraws after now go on (the 200 ms timer): the picture was drawn again
# and again and the program is still there.
redraws_go_on() {
  local before i
  before=$(redraws)
  for ((i = 0; i < 60; i++)); do
    [ "$(redraws)" -ge $((before + 3)) ] && break
    sleep 0.05
  done
  running "$1"
  [ "$(redraws)" -ge $((before + 3)) ] || fail "no redraws at $1"
}

is_dot() { is_fan "$@" || (($1 > 230 && $2 < 30 && $3 < 30)); }

choose_by_menu 3 'Загрузка нейросети' "$file"
redraws_go_on "the default size"
shoot
# shellcheck disable=SC2046
is_dot $(rgb $((ax + 450)) $((ay + 300))) ||
  fail "no end dot at area (450, 300): $(rgb $((ax + 450)) $((ay + 300)))"
# shellcheck disable=SC2046
is_background $(rgb $((ax + 100)) $((ay + 300))) ||
  fail "something drawn at area (100, 300): $(rgb $((ax + 100)) $((ay + 300)))"

# 300 pixels wider: the area is too, and the dot lies beyond its right edge.
read -r ww wh < <(xdotool getwindowgeometry "$main" | sed -n 's/^ *Geometry: \([0-9]*\)x\([0-9]*\)$/\1 \2/p')
xdotool windowsize --sync "$main" $((ww + 300)) $((wh + 100))
sleep 0.5
read -r nw nh < <(xdotool getwindowgeometry "$main" | sed -n 's/^ *Geometry: \([0-9]*\)x\([0-9]*\)$/\1 \2/p')
[ "$nw" = $((ww + 300)) ] && [ "$nh" = $((wh + 100)) ] || fail "the window is ${nw}x$nh, not $((ww + 300))x$((wh + 100))"
redraws_go_on "a larger size"
shoot
# shellcheck disable=SC2046
is_background $(rgb $((ax + 450)) $((ay + 300))) ||
  fail "the dot is still drawn at the larger size: $(rgb $((ax + 450)) $((ay + 300)))"
xdotool search --onlyvisible --name '^razryadia$' >/dev/null 2>&1 && fail "an error box is shown"
quit_by_menu
echo "far end dot passed"
