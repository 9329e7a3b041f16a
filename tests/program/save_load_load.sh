#!/usr/bin/env bash
# Load from the keyboard: F10, Down three times to "_Загрузить", Return; the
# path of a file of three linked neurons typed into the chooser and accepted.
# The drawing then shows three discs where the file places the neurons and
# none where the start-up neuron was.
source "$(dirname "$0")/save_load_common.sh"
file=$(realpath "$5")
start_with_native_windows
read -r ax ay aw ah < <(area_geometry)
[ -n "${ah:-}" ] || fail "cannot find the drawing area"
[ "$aw" -gt 100 ] && [ "$ah" -gt 100 ] || fail "drawing area too small: ${aw}x$ah"

# A sample point of the disc of a neuron at model point (px, py): 12 pixels
# below its centre, clear of the label above the centre and of the
# horizontal links through it.
spot() {
  awk -v ax="$ax" -v ay="$ay" -v aw="$aw" -v ah="$ah" -v px="$1" -v py="$2" \
    'BEGIN { printf "%d %d\n", ax + 30 + (aw - 60) * px, ay + 30 + (ah - 60) * py + 12 }'
}
# The start-up neuron, then the three neurons of the file.
places=("0.5 0.2" "0.2 0.5" "0.5 0.5" "0.8 0.5")

# sample SHOT: the colour at the spot of every place, a line each.
sample() {
  local k x y
  for ((k = 0; k < ${#places[@]}; k++)); do
    # shellcheck disable=SC2086
    read -r x y < <(spot ${places[k]})
    pixel "$1" "$x" "$y"
  done
}

sleep 0.5
screenshot "$work/before.rgb"
mapfile -t before < <(sample "$work/before.rgb")
# shellcheck disable=SC2086
is_disc ${before[0]} || fail "no start-up disc before the load: ${before[0]}"
for k in 1 2 3; do
  # shellcheck disable=SC2086
  is_disc ${before[k]} && fail "a disc at (${places[k]}) before the load"
done

choose_by_menu 3 'Загрузка нейросети' "$file"
# The network cell's store queued a redraw; give it time to land.
sleep 0.5
screenshot "$work/after.rgb"
mapfile -t after < <(sample "$work/after.rgb")
# shellcheck disable=SC2086
is_disc ${after[0]} && fail "the start-up disc is still there: ${after[0]}"
for k in 1 2 3; do
  # shellcheck disable=SC2086
  is_disc ${after[k]} || fail "no disc at (${places[k]}) after the load: ${after[k]}"
done
xdotool search --onlyvisible --name '^razryadia$' >/dev/null 2>&1 && fail "an error box is shown"
quit_by_menu
echo "load from the keyboard passed"
