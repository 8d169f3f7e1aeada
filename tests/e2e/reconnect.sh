#!/usr/bin/env bash
# Reconnect runs the connect sequence again: a new start ID in the
# installation-ID field and the sequence's three log lines once more.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin reconnect
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }

first=$(ui get installation_id)
expect_regex "the first start ID has twelve digits" "$first" '^[0-9]{12}$'
# The start ID counts seconds: let one pass so that the next one differs.
sleep 1.2
expect_ok "Reconnect replaces the installation ID" ui click reconnect -- wait nottext installation_id "$first" -- wait
second=$(ui get installation_id)
expect_regex "the new start ID has twelve digits" "$second" '^[0-9]{12}$'
expect_ne "the new start ID differs from the first" "$second" "$first"
if [[ "$second" > "$first" ]]; then pass "the new start ID is later"; else fail "the new start ID is later" "$first then $second"; fi

log=$(ui log)
printf '%s\n' "$log" >"$ARTIFACTS/log.txt"
texts=$(log_texts "$log")
expect_eq "the connect sequence started twice" "$(grep -c '^Started from: ' <<<"$texts")" 2
second_run=$(grep -A2 '^Started from: ' <<<"$texts" | tail -n 3)
expect_eq "the three lines of the second run" "$(cut -d: -f1 <<<"$second_run")" \
  $'Started from\nprogramfiles\nprogramfiles(x86)'
expect_eq "both runs log the same lines" "$(grep -A2 '^Started from: ' <<<"$texts" | head -n 3)" "$second_run"
# The start ID is the time of the sequence, taken after its first lines.
stamp=$(grep -E '^[0-9/: ]{19} Started from: ' <<<"$log" | tail -n 1 | cut -c3-19 | tr -d '/: ')
if [[ ! "$second" < "$stamp" ]]; then pass "the start ID is not older than the second run's log lines"
else fail "the start ID is not older than the second run's log lines" "stamp $stamp, ID $second"; fi
screenshot after-reconnect
e2e_end
