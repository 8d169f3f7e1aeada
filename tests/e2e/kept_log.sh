#!/usr/bin/env bash
# The kept activity log: each connect sequence writes the window's lines into
# ferrule-<start ID>.log in the program-data folder's Ferrule\Logs, in CR LF
# lines, as they appear; the window names the file once, after the
# sequence's own lines; the newest LogKeep files of that name stay. A folder
# that cannot be made gives one line and the program goes on.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin kept_log

ini="$WINEPREFIX/drive_c/Ferrule/ferrule.ini"
logs="$WINEPREFIX/drive_c/ProgramData/Ferrule/Logs"
# Later scenarios start with the built-in settings again.
trap 'status=$?; rm -f "$ini"; (exit $status); e2e_cleanup' EXIT

# The window's text and a file's, compared line by line without line ends.
window_lines() { ui log | tr -d '\r'; }
file_lines() { tr -d '\r' <"$1"; }

rm -rf "$logs"
mkdir -p "$logs" "$(dirname "$ini")"
for name in ferrule-200101000000.log ferrule-200102000000.log ferrule-notes.log; do
  printf 'older\r\n' >"$logs/$name"
done
printf '[Ferrule]\r\nLogKeep=2\r\n' >"$ini"

ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
expect_eq "the program-data folder is where the scenario looks" \
  "$(realpath -m "$("$WINE" winepath -u "$(ui env ProgramData)\\Ferrule\\Logs" 2>/dev/null | tr -d '\r')")" \
  "$(realpath -m "$logs")"
first=$(ui get installation_id)
first_file="$logs/ferrule-$first.log"
first_named="The activity log is kept in C:\\ProgramData\\Ferrule\\Logs\\ferrule-$first.log"
texts=$(log_texts "$(ui log)")
expect_eq "the window names the file once" "$(grep -cxF -- "$first_named" <<<"$texts")" 1
expect_eq "after the connect sequence's own lines" "$(tail -n 1 <<<"$texts")" "$first_named"
if [ -f "$first_file" ]; then
  pass "the file of the start ID is there"
  expect_eq "it holds the window's lines" "$(file_lines "$first_file")" "$(window_lines)"
  expect_eq "every line of it ends in CR LF" "$(grep -vc $'\r$' "$first_file")" 0
else
  fail "the file of the start ID is there" "missing: $first_file"
fi

# Reconnect closes the first file and starts a second one. What the refresh
# after the click logs comes before the new sequence: it stays in the first.
sleep 1.2
reconnect
second=$(ui get installation_id)
second_file="$logs/ferrule-$second.log"
expect_ne "Reconnect starts a file of its own" "$second" "$first"
window=$(window_lines)
split=$(grep -nE '^[0-9/: ]{19} Started from: ' <<<"$window" | sed -n '2s/:.*//p')
expect_eq "the first file ends where the second sequence began" "$(file_lines "$first_file")" \
  "$(head -n $((split - 1)) <<<"$window")"
expect_eq "the second file holds what the window showed since" "$(file_lines "$second_file")" \
  "$(tail -n +"$split" <<<"$window")"
expect_eq "the newest two kept files stay; a file of another name is not touched" \
  "$(cd "$logs" && ls | tr '\n' ' ')" "ferrule-$first.log ferrule-$second.log ferrule-notes.log "
cp "$logs"/ferrule-*.log "$ARTIFACTS/" 2>/dev/null
ferrule_stop

# A folder below a file cannot be made: one line, and the program goes on.
printf 'LogFolder=C:\\Ferrule\\ferrule.exe\\Logs\r\n' >"$ini"
ferrule_start || { fail "ferrule.exe comes up with an unwritable log folder"; e2e_end; }
texts=$(log_texts "$(ui log)")
expect_eq "an unwritable folder is said once" "$(grep -F 'activity log' <<<"$texts")" \
  "The activity log is not kept: its folder cannot be made: C:\\Ferrule\\ferrule.exe\\Logs"
expect_eq "the program is ready all the same" "$(ui status 0)" "Ready..."
ferrule_stop

# An empty LogFolder keeps no file and says nothing of it.
printf 'LogFolder=\r\n' >"$ini"
ferrule_start || { fail "ferrule.exe comes up with no log folder"; e2e_end; }
third=$(ui get installation_id)
expect_eq "an empty LogFolder keeps nothing and says nothing" \
  "$(grep -cF 'activity log' <<<"$(log_texts "$(ui log)")")|$([ -e "$logs/ferrule-$third.log" ] && echo file)" "0|"
e2e_end
