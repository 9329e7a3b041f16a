#!/usr/bin/env bash
# Without a display the program cannot start GTK: it writes its name (as
# started, less the folders), ": Cannot initialize GUI." and a line end to
# standard error, nothing to standard output, and ends with status 1.
set -u
prog=$1 ui=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$prog" "$work/razryadia.exe"
# as started | the name in the text
cases=("$prog|razryadia" "$work/razryadia.exe|razryadia.exe")
for c in "${cases[@]}"; do
  IFS='|' read -r started name <<<"$c"
  s=0
  (cd "$ui" && env -u DISPLAY timeout 30 "$started") >"$work/out" 2>"$work/err" || s=$?
  [ "$s" = 1 ] || { echo "FAIL: $started: exit status $s, expected 1" >&2; exit 1; }
  printf '%s: Cannot initialize GUI.\n' "$name" | cmp -s - "$work/err" ||
    { echo "FAIL: $started: standard error:" >&2; cat "$work/err" >&2; exit 1; }
  [ -s "$work/out" ] && { echo "FAIL: $started: wrote to standard output" >&2; exit 1; }
done
echo "no-display cases passed"
