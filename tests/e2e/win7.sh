#!/usr/bin/env bash
# On Windows 7 (older than 6.2) the Install tab has no ".ISO" button and the
# installation-source field is wider.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin win7
export WINEPREFIX=$FERRULE_WIN7_PREFIX
expect_eq "the prefix reports Windows 7" "$(ui osversion | cut -d. -f1,2)" "6.1"
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
screenshot install-tab-win7

snapshot=$(ui controls)
printf '%s\n' "$snapshot" >"$ARTIFACTS/controls.txt"
expect_eq "the snapshot lists the media folder button 9" "$(awk -F'\t' '$1 == 9' <<<"$snapshot" | grep -c .)" 1
expect_eq "no control 10 (.ISO)" "$(awk -F'\t' '$1 == 10' <<<"$snapshot")" ""
expect_eq "field 7 is 180 wide" "$(ui rect 7)" "20 20 180 20"
expect_eq "button 9 stands at x 200" "$(ui rect 9)" "200 20 20 20"
expect_eq "button 9 is the media folder button" "$(ui get 9)" "..."
e2e_end
