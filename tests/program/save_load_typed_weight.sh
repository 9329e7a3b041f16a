#!/usr/bin/env bash
# A weight typed into the side panel and saved: a file whose neuron 0 has a
# synapse of weight 4.25 (shown "4.2") and neuron 1 one of 1.23 (shown
# "1.2") is loaded from the menu; neuron 1 is selected and its spin button
# entered and left without an edit; neuron 0 is selected, 4.2 typed into its
# spin button and Return pressed; the network is saved from the menu.  The
# file holds the typed 4.2 and the untouched 1.23.  Run also under
# LC_ALL=ru_RU.UTF-8, whose decimal point is a comma: the typed '.' still
# reads as the point.
source "$(dirname "$0")/save_load_common.sh"
source "$(dirname "$0")/screen_lib.sh"
if [ -n "${LC_ALL:-}" ] && [ -n "$(locale 2>&1 >/dev/null)" ]; then
  fail "the locale $LC_ALL is missing (scripts/install-deps makes ru_RU.UTF-8)"
fi
sed -e 's/i_exitation = 4\.0/i_exitation = 4.25/' -e 's/i_exitation = 4\.0/i_exitation = 1.23/' \
  "$5" >"$work/weights.net"
grep -q 'i_exitation = 4.25}}, s_target = 1}.*i_exitation = 1.23}}, s_target = 2}' \
  "$work/weights.net" || fail "the test file is not as expected: $(cat "$work/weights.net")"

start_main_window

choose_by_menu 3 'Загрузка нейросети' "$work/weights.net"

# spin_button_after N: the place of the spin button that the probe reports
# after its first N reports, once it does.
spin_button_after() {
  local i
  for ((i = 0; i < 100; i++)); do
    (($(grep -c '^spin-button ' "$work/probe.log") > $1)) && break
    sleep 0.05
  done
  sed -n 's/^spin-button //p' "$work/probe.log" | sed -n "$(($1 + 1))p"
}
# select_neuron MX MY: a click on the neuron at that model point (in
# thousandths) in the select tool; the place of its one synapse row's spin
# button in sx sy sw sh.
select_neuron() {
  local seen
  seen=$(grep -c '^spin-button ' "$work/probe.log")
  click_at "$(root_x "$1")" "$(root_y "$2")"
  read -r sx sy _ sh <<<"$(spin_button_after "$seen")"
  [ -n "${sh:-}" ] || fail "no spin button after selecting the neuron at ($1, $2)"
}
# The text field is the spin button's left part.
click_text_field() { click_at $((sx + 10)) $((sy + sh / 2)); }

select_neuron 500 500
click_text_field
sleep 0.2
select_neuron 200 500
click_text_field
sleep 0.2
xdotool key ctrl+a
xdotool type --delay 20 4.2
xdotool key Return
sleep 0.3

save_by_menu "$work/saved.net"
text=$(cat "$work/saved.net")
case $text in
  *'(0,Neuron {'*'i_exitation = 4.2}}, s_target = 1}'*) ;;
  *) fail "neuron 0's synapse does not hold the typed 4.2: $text" ;;
esac
case $text in
  *'(1,Neuron {'*'i_exitation = 1.23}}, s_target = 2}'*) ;;
  *) fail "neuron 1's synapse does not keep its 1.23: $text" ;;
esac
xdotool search --onlyvisible --name '^razryadia$' >/dev/null 2>&1 && fail "an error box is shown"
quit_by_menu
echo "typed weight saved passed"
