#!/usr/bin/env bash
# "Install Visual Studio Code" on the simulated machine, three downloads: an
# unsigned installer and one signed by someone else are removed and never
# started (the extension command still runs); Microsoft's installer is
# started silently, and the extension is installed with the code.cmd it
# put on the machine.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin ext_vscode
sim="$WINEPREFIX/drive_c/ferrule-sim"
url='https://go.microsoft.com/fwlink/?Linkid=852157'
vscode="$WINEPREFIX/drive_c/Program Files/Microsoft VS Code"
microsoft='CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US'
cleanup_machine() { rm -rf "$vscode"; rm -f "$sim/downloads.txt" "$sim/signatures.txt" "$sim/vscode.txt"; }
trap 'cleanup_machine; e2e_cleanup' EXIT
cleanup_machine
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
temp=$("$WINE" winepath -u "$(ui env TEMP)" 2>/dev/null)

run() {  # NAME STATUS SUBJECT: one click with that download
  printf 'download | %s | %s | %s\n' "$url" "$2" "$3" >"$sim/downloads.txt"
  from=$(($(journal_length) + 1))
  # The extension's step: code runs, or the log says it is not found.
  local step='^(running |Visual Studio Code \(bin\\code\.cmd\) is not found in its installation folders;)'
  before=$(log_count "$step")
  ui click install_vscode >/dev/null
  wait_log_beyond "$step" "$before"
  ui wait >/dev/null
  texts=$(log_texts "$(ui log)")
  printf '%s\n' "$texts" >"$ARTIFACTS/log-$1.txt"
  [ -n "$temp" ] && [ ! -e "$temp/vscode-install.exe" ] && pass "$1: no installer is left behind" ||
    fail "$1: no installer is left behind"
}

for refused in "unsigned|NotSigned|" "other|Valid|CN=Contoso Ltd, O=Contoso Ltd, C=US"; do
  IFS='|' read -r name status subject <<<"$refused"
  run "$name" "$status" "$subject"
  expect_eq "$name: the installer never starts" "$(journal_records vscode-install "$from" | grep -c .)" 0
  expect_regex "$name: the refusal is logged" "$texts" '^The signature of .*vscode-install\.exe is not valid\.'
  [ ! -e "$vscode" ] && pass "$name: nothing is installed" || fail "$name: nothing is installed"
  expect_line "$name: no code is run from the search path" "$texts" \
    'Visual Studio Code (bin\code.cmd) is not found in its installation folders; the extension ms-dynamics-smb.al is not installed'
  expect_eq "$name: no code runs" "$(journal_records code "$from" | grep -c .)" 0
  expect_regex "$name: the result line says code is missing" "$texts" '^Failed: Visual Studio Code \(bin\\code\.cmd\) is not found'
done

run microsoft Valid "$microsoft"
expect_contains "microsoft: the installer starts silently" "$(journal_records vscode-install "$from" | journal_field args)" \
  "/verysilent /mergetasks=!runcode,addcontextmenufiles,addcontextmenufolders,associatewithfiles,addtopath"
expect_line "microsoft: the extension is installed with the installed code.cmd" "$texts" \
  'running C:\windows\system32\cmd.exe /c ""C:\Program Files\Microsoft VS Code\bin\code.cmd" --install-extension ms-dynamics-smb.al"'
expect_eq "microsoft: code installs the AL extension, then lists the extensions" \
  "$(journal_records code "$from" | journal_field args)" $'--install-extension ms-dynamics-smb.al\n--list-extensions'
expect_line "microsoft: the result line" "$texts" \
  'Done: Visual Studio Code is installed and lists the extension ms-dynamics-smb.al'
expect_eq "the status line is back" "$(ui status 0)" "Ready..."
e2e_end
