#!/usr/bin/env bash
# A Load that fails with a text of more than 512 bytes: a missing file in a
# folder whose path is 526 characters long is typed into the chooser.  The
# error box shows the whole text, Return answers it, and the program goes
# on: it still quits from its menu with status 0.
source "$(dirname "$0")/save_load_common.sh"

# The folder: components of at most 100 characters up to 526 in all.
folder=$work
while ((${#folder} < 526)); do
  n=$((526 - ${#folder} - 1))
  ((n > 100)) && n=100
  folder+=/$(printf "%${n}s" | tr ' ' d)
done
mkdir -p "$folder" || fail "cannot make the folder"
((${#folder} == 526)) || fail "the folder path is ${#folder} characters long"
file=$folder/missing.net
expected="$file: openFile: does not exist (No such file or directory)"
((${#expected} >= 512)) || fail "the expected text is only ${#expected} bytes"

start_program "$ui"
main=$(find_window 'Разрядия')
[ -n "$main" ] || fail "no main window"
xdotool windowfocus --sync "$main"
choose_by_menu 3 'Загрузка нейросети' "$file"

box=$(find_window razryadia)
[ -n "$box" ] || fail "no error box"
wait_log '^box-text '
[ "$(probe_value box-title)" = razryadia ] || fail "box title '$(probe_value box-title)'"
text=$(probe_value box-text)
[ "$text" = "$expected" ] || fail "box text (${#text} bytes) '$text', expected (${#expected} bytes) '$expected'"
dismiss_box "$box"
quit_by_menu
echo "load under a long folder path passed"
