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
expect_eq "the snapshot lists the media folder button" \
  "$(awk -F'\t' -v id="$(control_id choose_media_folder)" '$1 == id' <<<"$snapshot" | grep -c .)" 1
expect_eq "no .ISO button" "$(awk -F'\t' -v id="$(control_id choose_iso)" '$1 == id' <<<"$snapshot")" ""
expect_eq "the installation source field is 180 wide" "$(ui rect installation_source)" "20 20 180 20"
expect_eq "the media folder button stands at x 200" "$(ui rect choose_media_folder)" "200 20 20 20"
expect_eq "the media folder button reads ..." "$(ui get choose_media_folder)" "..."
e2e_end
