#!/usr/bin/env bash
# A normal start from ui/ shows the main window; closing it, as a window
# manager's close button does, ends the program with status 0 without a
# question.  Arguments that are not GTK's own change nothing.
source "$(dirname "$0")/lib.sh"
for args in "" "--no-such-option extra words"; do
  echo "case: arguments '$args'"
  # shellcheck disable=SC2086
  start_program "$ui" $args
  w=$(find_window 'Разрядия')
  [ -n "$w" ] || fail "no main window"
  wait_log '^geometry-done$'
  "$close_tool" "$w" || fail "cannot close the window"
  end_status
  [ "$status" = 0 ] || fail "exit status $status after closing, expected 0"
  [ -s "$work/out" ] && fail "wrote to standard output"
  [ -s "$work/err" ] && fail "wrote to standard error"
  grep -q '^box-' "$work/probe.log" && fail "an error box was shown"
done
echo "normal start cases passed"
