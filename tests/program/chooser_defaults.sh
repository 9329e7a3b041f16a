#!/usr/bin/env bash
# Both choosers with GTK's own settings (no gtkfilechooser.ini: the Save
# chooser shows its name entry and would start in "Recently Used"): they open
# in the program's working folder, so a bare name typed and Return saves
# there and loads from there.  The program runs from a folder of its own
# holding the UI file and a file of three linked neurons.
source "$(dirname "$0")/save_load_common.sh"
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME" "$work/cwd"
[ -e "$XDG_CONFIG_HOME/gtk-2.0/gtkfilechooser.ini" ] && fail "a chooser settings file is there"
cp "$ui/dendo.glade" "$work/cwd/"
cp "$5" "$work/cwd/three.net"

start_program "$work/cwd"
main=$(find_window 'Разрядия')
[ -n "$main" ] || fail "no main window"
xdotool windowfocus --sync "$main"

# Typed into the focused name entry of Save; the location entry that typing
# opens in Load.
choose_by_menu 2 'Сохранение нейросети' net.txt
for ((i = 0; i < 50; i++)); do
  [ -s "$work/cwd/net.txt" ] && break
  sleep 0.1
done
[ -s "$work/cwd/net.txt" ] || fail "no net.txt in the working folder: $(ls "$work/cwd")"
case $(cat "$work/cwd/net.txt") in
  'NeuralNet {nn_map = fromList [(0,Neuron {'*'], free_ind = 1}') ;;
  *) fail "net.txt holds another text: $(cat "$work/cwd/net.txt")" ;;
esac

choose_by_menu 3 'Загрузка нейросети' three.net
sleep 0.3
choose_by_menu 2 'Сохранение нейросети' loaded.txt
for ((i = 0; i < 50; i++)); do
  [ -s "$work/cwd/loaded.txt" ] && break
  sleep 0.1
done
case $(cat "$work/cwd/loaded.txt" 2>/dev/null) in
  *'(2,Neuron {'*'p_x = 0.8, p_y = 0.5}})], free_ind = 3}') ;;
  *) fail "three.net was not loaded from the working folder: $(cat "$work/cwd/loaded.txt" 2>&1)" ;;
esac
xdotool search --onlyvisible --name '^razryadia$' >/dev/null 2>&1 && fail "an error box is shown"
quit_by_menu
echo "choosers with GTK's own settings passed"
