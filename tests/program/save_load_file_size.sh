#!/usr/bin/env bash
# Save under a file-size limit below the network's text: the program runs
# under `prlimit --fsize`, loads a network of some 48 KB and saves it over
# a file with one name (replaced by renaming) and over one with two (written
# in place).  Each save shows its failure in a box and the program goes on;
# both files keep their old bytes and no temporary file is left.  It then
# still quits from its menu with status 0.
source "$(dirname "$0")/save_load_common.sh"

limit=16384
# 60 neurons with 10 synapses each: some 48 KB.
awk 'BEGIN {
  printf "NeuralNet {nn_map = fromList ["
  for (k = 0; k < 60; k++) {
    printf "%s(%d,Neuron {n_exitation = Cnt {c_grab = -70.0}, n_inhibited = Cnt {c_grab = []}, ", (k ? "," : ""), k
    printf "n_fires = Cnt {c_grab = 0}, n_synapses = ["
    for (s = 0; s < 10; s++) {
      printf "%sSynapse {s_weight = Cnt {c_grab = ExitatoryImp {i_exitation = 4.0}}, s_target = %d}", (s ? "," : ""), (k + s + 1) % 60
    }
    printf "], n_coords = Point2D {p_x = %s, p_y = 0.5}})", (k + 1) / 62
  }
  printf "], free_ind = 60}"
}' >"$work/big.net"
(($(stat -c %s "$work/big.net") > 2 * limit)) || fail "the network text is not above the limit"
printf 'the old text of one' >"$work/one.net"
printf 'the old text of two' >"$work/two.net"
ln "$work/two.net" "$work/two-again.net"

(cd "$ui" && GTK_MODULES=$probe RAZ_PROBE_LOG=$work/probe.log \
  exec timeout -k 5 60 prlimit --fsize=$limit "$prog") >"$work/out" 2>"$work/err" &
pid=$!
main=$(find_window 'Разрядия')
[ -n "$main" ] || fail "no main window"
xdotool windowfocus --sync "$main"
choose_by_menu 3 'Загрузка нейросети' "$work/big.net"
sleep 0.3
xdotool search --onlyvisible --name '^razryadia$' >/dev/null 2>&1 && fail "the load failed"

boxes=0
for name in one.net two.net; do
  choose_by_menu 2 'Сохранение нейросети' "$work/$name"
  box=$(find_window razryadia)
  [ -n "$box" ] || fail "no error box after saving $name"
  boxes=$((boxes + 1))
  for ((i = 0; i < 100; i++)); do
    (($(grep -c '^box-text ' "$work/probe.log" 2>/dev/null) >= boxes)) && break
    sleep 0.05
  done
  text=$(sed -n 's/^box-text //p' "$work/probe.log" | sed -n "${boxes}p")
  expected="$work/$name: writeFile: permission denied (File too large)"
  [ "$text" = "$expected" ] || fail "box text '$text', expected '$expected'"
  kill -0 "$pid" 2>/dev/null || fail "the program ended after saving $name"
  dismiss_box "$box"
done

[ "$(cat "$work/one.net")" = 'the old text of one' ] || fail "one.net holds '$(head -c 80 "$work/one.net")'"
[ "$(cat "$work/two.net")" = 'the old text of two' ] || fail "two.net holds '$(head -c 80 "$work/two.net")'"
[ "$work/two.net" -ef "$work/two-again.net" ] || fail "two.net lost its second name"
shopt -s nullglob
left=("$work"/.razryadia-* "$work"/razryadia-old-*)
((${#left[@]} == 0)) || fail "left behind: ${left[*]}"
quit_by_menu
echo "save under a file-size limit passed"
