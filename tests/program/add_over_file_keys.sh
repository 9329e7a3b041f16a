#!/usr/bin/env bash
# New neurons never replace one of a file's: a file whose neurons have the
# keys 5 (linked to 9 with a weight of 7.5) and 9 and whose free_ind is 3 is
# loaded from the menu; three neurons are added with the add-neuron tool and
# clicks; the network saved from the menu holds five neurons under 3, 4, 5,
# 6 and 9, free_ind 7, neuron 5 with its synapse and place, and the new ones
# where they were clicked.
source "$(dirname "$0")/save_load_common.sh"
source "$(dirname "$0")/screen_lib.sh"

start_main_window
choose_by_menu 3 'Загрузка нейросети' "$(realpath "$5")"

click_button rBtn_add_neuro
y=$(root_y 700)
for mx in 200 500 800; do
  x=$(root_x "$mx")
  click_at "$x" "$y"
  # Below the centre, clear of the label.
  wait_for is_disc "$x" $((y + 12)) "the neuron clicked at model x 0.$mx"
done

save_by_menu "$work/saved.net"
text=$(cat "$work/saved.net")
# neuron K: the text of neuron K, or nothing.
neuron() { grep -oE "\($1,Neuron \{[^()]*\}\)" <<<"$text"; }
keys=$(grep -oE '\(-?[0-9]+,Neuron' <<<"$text" | tr -dc '0-9 \n' | xargs)
[ "$keys" = "3 4 5 6 9" ] || fail "the keys are $keys, not 3 4 5 6 9: $text"
case $text in
  *'], free_ind = 7}') ;;
  *) fail "free_ind is not 7: $text" ;;
esac
case $(neuron 5) in
  *'n_synapses = [Synapse {s_weight = Cnt {c_grab = ExitatoryImp {i_exitation = 7.5}}, s_target = 9}], n_coords = Point2D {p_x = 0.2, p_y = 0.2}})') ;;
  *) fail "neuron 5 is not the file's: $(neuron 5)" ;;
esac
case $(neuron 9) in
  *'n_synapses = [], n_coords = Point2D {p_x = 0.8, p_y = 0.2}})') ;;
  *) fail "neuron 9 is not the file's: $(neuron 9)" ;;
esac
# The new neurons in click order under 3, 4 and 6, each near its click.
for pair in 3:0.2 4:0.5 6:0.8; do
  k=${pair%%:*} want=${pair#*:}
  place=$(neuron "$k" | sed -nE 's/.*n_synapses = \[\], n_coords = Point2D \{p_x = ([-0-9.e]+), p_y = ([-0-9.e]+)\}\}\)$/\1 \2/p')
  [ -n "$place" ] || fail "neuron $k is not a new one: $(neuron "$k")"
  awk -v p="$place" -v want="$want" 'BEGIN { split(p, c, " "); d = c[1] - want; e = c[2] - 0.7;
    exit !(d < 0.01 && d > -0.01 && e < 0.01 && e > -0.01) }' ||
    fail "neuron $k lies at $place, not near ($want, 0.7)"
done
xdotool search --onlyvisible --name '^razryadia$' >/dev/null 2>&1 && fail "an error box is shown"
quit_by_menu
echo "new neurons beside a file's keys passed"
