#!/usr/bin/env bash
# Start-up from UI descriptions that do not hold what the program needs: the
# error box titled with the program's name shows the failure's text, no main
# window appears, Return answers the box and the program ends with status 1.
# A widget of a class derived from the required one is accepted.
source "$(dirname "$0")/lib.sh"

# The load step's line in the start-up code: the failed-match text names it.
load_line=$(grep -n 'glade_xml_new(' "$src/editor/startup.cpp" | cut -d: -f1)
[ -n "$load_line" ] || fail "cannot find the load step in editor/startup.cpp"

no_object() { echo "user error (glade.xmlGetWidget: no object named \"$1\" in the glade file)"; }

# name | sed program turning ui/dendo.glade into the case's file ("-": no
# file, "!": a file that is no UI description) | the text shown ("start":
# the program starts normally)
cases=(
  "no file|-|load"
  "not a UI description|!|load"
  "btn_apply missing|s/id=\"btn_apply\"/id=\"btn_apply_gone\"/|$(no_object btn_apply)"
  "btn_apply a label|s/class=\"GtkButton\" id=\"btn_apply\"/class=\"GtkLabel\" id=\"btn_apply\"/|Cannot cast object to Button"
  "sim_area a label|s/class=\"GtkDrawingArea\" id=\"sim_area\"/class=\"GtkLabel\" id=\"sim_area\"/|Cannot cast object to DrawingArea"
  "lbl_fires and vbox_synapse_goal missing|s/id=\"lbl_fires\"/id=\"gone1\"/;s/id=\"vbox_synapse_goal\"/id=\"gone2\"/|$(no_object vbox_synapse_goal)"
  "btn_apply and rBtn_exite missing|s/id=\"btn_apply\"/id=\"gone1\"/;s/id=\"rBtn_exite\"/id=\"gone2\"/|$(no_object rBtn_exite)"
  "btn_apply a toggle button|s/class=\"GtkButton\" id=\"btn_apply\"/class=\"GtkToggleButton\" id=\"btn_apply\"/|start"
)

n=0
for c in "${cases[@]}"; do
  IFS='|' read -r name edit expected <<<"$c"
  echo "case: $name"
  dir=$work/case$((n++))
  mkdir -p "$dir"
  case $edit in
    -) ;;
    !) echo "this is not a UI description" >"$dir/dendo.glade" ;;
    *) sed "$edit" "$ui/dendo.glade" >"$dir/dendo.glade"
       cmp -s "$ui/dendo.glade" "$dir/dendo.glade" && fail "$name: the edit changed nothing" ;;
  esac
  start_program "$dir"

  if [ "$expected" = start ]; then
    w=$(find_window 'Разрядия')
    [ -n "$w" ] || fail "$name: no main window"
    "$close_tool" "$w" || fail "$name: cannot close the window"
    end_status
    [ "$status" = 0 ] || fail "$name: exit status $status after closing, expected 0"
    continue
  fi

  box=$(find_window razryadia)
  [ -n "$box" ] || fail "$name: no error box"
  wait_log '^box-text '
  title=$(probe_value box-title)
  text=$(probe_value box-text)
  [ "$title" = razryadia ] || fail "$name: box title '$title'"
  if [ "$expected" = load ]; then
    [[ $text =~ ^user\ error\ \(Pattern\ match\ failure\ at\ startup\.cpp:([0-9]+):[0-9]+\)$ ]] ||
      fail "$name: box text '$text'"
    line=${BASH_REMATCH[1]}
    ((line >= load_line && line <= load_line + 2)) ||
      fail "$name: the text names line $line, the load step is at line $load_line"
  else
    [ "$text" = "$expected" ] || fail "$name: box text '$text', expected '$expected'"
  fi
  [ -z "$(xdotool search --onlyvisible --name '^Разрядия$' 2>/dev/null)" ] ||
    fail "$name: the main window is shown"
  xdotool windowfocus --sync "$box" key Return
  end_status
  [ "$status" = 1 ] || fail "$name: exit status $status, expected 1"
  [ -s "$work/out" ] && fail "$name: wrote to standard output"
done
echo "all start-up failure cases passed"
