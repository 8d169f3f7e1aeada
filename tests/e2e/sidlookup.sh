#!/usr/bin/env bash
# The account lookup tool that ferrule.exe carries, run as the program runs
# it (tool, quoted argument, /accepteula): a well-known SID gives a line
# "label: DOMAIN\name", the current account gives a line that holds its SID
# alone; every other line repeats the argument; an unknown account gives no
# answer line on standard output.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin sidlookup
tool="$FERRULE_BUILD_DIR/tools/sidlookup.exe"
[ -f "$tool" ] || { fail "the tool is built" "$tool"; e2e_end; }

lookup() {  # ARGUMENT: the output lines that do not hold the argument
  "$WINE" "$tool" "$1" /accepteula </dev/null 2>"$ARTIFACTS/stderr.txt" | tr -d '\r' >"$ARTIFACTS/out.txt"
  grep -viF -- "$1" "$ARTIFACTS/out.txt" | grep -v '^ *$'
}

answer=$(lookup s-1-5-20)
expect_regex "NETWORK SERVICE: one line, label, colon, account" "$answer" '^Well Known Group: NT AUTHORITY\\NETWORK SERVICE$'
expect_eq "and no other" "$(wc -l <<<"$answer")" 1

account=$("$WINE" cmd /c 'echo %USERDOMAIN%\%USERNAME%' </dev/null 2>/dev/null | tr -d '\r')
answer=$(lookup "${account^^}")
expect_regex "the current account: its SID alone" "$answer" '^S-1-5-21-[0-9]+-[0-9]+-[0-9]+-[0-9]+$'
expect_eq "and no other line" "$(wc -l <<<"$answer")" 1
sid=$answer
answer=$(lookup "$sid")
expect_eq "that SID gives the account back" "$(sed 's/^[^:]*: //' <<<"$answer" | tr '[:lower:]' '[:upper:]')" "${account^^}"

expect_eq "an unknown account: no answer line" "$(lookup 'NOBODY\no such user')" ""
expect_contains "and a message on standard error" "$(cat "$ARTIFACTS/stderr.txt")" "No SID is mapped"
e2e_end
