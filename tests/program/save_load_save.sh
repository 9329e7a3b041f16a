#!/usr/bin/env bash
# Save from the keyboard: F10, Down twice to "_Сохранить", Return; a path
# typed into the chooser and accepted.  The file holds the start-up
# network's text alone: one line without a line end.
source "$(dirname "$0")/save_load_common.sh"
start_with_native_windows
save_by_menu "$work/saved.net"
text=$(cat "$work/saved.net"; echo x)
text=${text%x}
case $text in
  *$'\n'* | *$'\r'*) fail "the file holds a line end" ;;
esac
start='NeuralNet {nn_map = fromList [(0,Neuron {'
end='], free_ind = 1}'
[ "${text:0:${#start}}" = "$start" ] || fail "the file begins otherwise: ${text:0:60}"
[ "${text: -${#end}}" = "$end" ] || fail "the file ends otherwise: ${text: -40}"
case $text in
  *'n_coords = Point2D {p_x = 0.5, p_y = 0.2}'*) ;;
  *) fail "the start-up neuron's place is missing: $text" ;;
esac
shopt -s nullglob
left=("$work"/.razryadia-*)
((${#left[@]} == 0)) || fail "a temporary file was left: ${left[*]}"
quit_by_menu
echo "save from the keyboard passed"
