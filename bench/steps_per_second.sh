#!/usr/bin/env bash
# Simulation steps per second of the real program, with its window shown and
# a generated network loaded: N neurons with 10 synapses each to random
# neurons, and a clock neuron with two self synapses of 15.0, which fires at
# every step from the first on, so that its firing count counts steps.  The
# network is loaded through the menu, left to run, saved twice through the
# menu some seconds apart, and the clock's firing counts in the two files,
# over the files' times, give the steps per second (the 50 ms timer alone
# would make 20).
#
#   bench/steps_per_second.sh [BUILD_DIR [SECONDS [N ...]]]
#
# Defaults: build/, 10 seconds between the saves, N = 200 and 1000.  Runs
# under an X server of its own (tests/with-xvfb); prints one line per N with
# the goal beside it.
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${RAZ_STEPS_UNDER_XVFB:-}" ]; then
  RAZ_STEPS_UNDER_XVFB=1 exec "$src/tests/with-xvfb" "$0" "$@"
fi
build=$(realpath "${1:-$src/build}")
seconds=${2:-10}
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(200 1000)

# The program drivers of the program tests: menus and choosers from the
# keyboard, a work folder removed at the end.
set -- "$build/razryadia" "$build/tests/program/libprogram_probe.so" \
  "$build/tests/program/close_window" "$src/ui"
# shellcheck source=tests/program/save_load_common.sh
source "$src/tests/program/save_load_common.sh"

# net_text N: the network text of N neurons at random places with 10
# synapses each (every third one inhibitory), and the clock neuron, key N,
# above the threshold from the start.
net_text() {
  awk -v n="$1" 'BEGIN {
    srand(n)
    printf "NeuralNet {nn_map = fromList ["
    for (k = 0; k <= n; k++) {
      printf "%s(%d,Neuron {n_exitation = Cnt {c_grab = %s}, n_inhibited = Cnt {c_grab = []}, ",
        (k ? "," : ""), k, (k == n ? "-40.0" : "-70.0")
      printf "n_fires = Cnt {c_grab = 0}, n_synapses = ["
      if (k == n) {
        syn = "Synapse {s_weight = Cnt {c_grab = ExitatoryImp {i_exitation = 15.0}}, s_target = %d}"
        printf syn "," syn, k, k
        x = 0.5; y = 0.5
      } else {
        for (s = 0; s < 10; s++) {
          t = int(rand() * n)
          if (s % 3 == 2) {
            printf "%sSynapse {s_weight = Cnt {c_grab = InhibitoryImp {i_time = 100, i_exitation = 2.0}}, s_target = %d}", (s ? "," : ""), t
          } else {
            printf "%sSynapse {s_weight = Cnt {c_grab = ExitatoryImp {i_exitation = 4.0}}, s_target = %d}", (s ? "," : ""), t
          }
        }
        x = int(rand() * 1000) / 1000; y = int(rand() * 1000) / 1000
      }
      printf "], n_coords = Point2D {p_x = %s, p_y = %s}})", x, y
    }
    printf "], free_ind = %d}", n + 1
  }'
}

# clock_fires FILE N: the firing count of neuron N in a saved network.
clock_fires() {
  grep -o "($2,Neuron {n_exitation = Cnt {c_grab = [^}]*}, n_inhibited = Cnt {c_grab = [^}]*}, n_fires = Cnt {c_grab = [0-9]*}" "$1" |
    sed 's/.*c_grab = //; s/}$//'
}

# save_as PATH: saves through the menu; the file's time of writing.
save_as() {
  choose_by_menu 2 'Сохранение нейросети' "$1"
  local i
  for ((i = 0; i < 100; i++)); do
    [ -s "$1" ] && break
    sleep 0.1
  done
  [ -s "$1" ] || fail "no file written to $1"
  stat -c %.9Y "$1"
}

for n in "${sizes[@]}"; do
  net_text "$n" >"$work/net$n.net"
  (cd "$ui" && exec timeout -k 5 $((seconds + 120)) "$prog") >"$work/out" 2>"$work/err" &
  pid=$!
  main=$(find_window 'Разрядия')
  [ -n "$main" ] || fail "no main window"
  choose_by_menu 3 'Загрузка нейросети' "$work/net$n.net"
  sleep 2
  t1=$(save_as "$work/first$n.net")
  sleep "$seconds"
  t2=$(save_as "$work/second$n.net")
  f1=$(clock_fires "$work/first$n.net" "$n")
  f2=$(clock_fires "$work/second$n.net" "$n")
  if [ -z "$f1" ] || [ -z "$f2" ]; then fail "no clock neuron in the saved files"; fi
  quit_by_menu
  case $n in
    200) goal="; goal at least 18" ;;
    1000) goal="; goal at least 10" ;;
    *) goal="" ;;
  esac
  awk -v n="$n" -v f1="$f1" -v f2="$f2" -v t1="$t1" -v t2="$t2" -v goal="$goal" 'BEGIN {
    printf "%d neurons x 10 synapses: %.1f steps per second (%d steps in %.2f s%s)\n",
      n, (f2 - f1) / (t2 - t1), f2 - f1, t2 - t1, goal
  }'
done
