#!/usr/bin/env bash
# On Windows 8.1 / Server 2012 R2 (6.3) the program composes for that
# release's PowerShell: the start-up's certificate is made with what its
# New-SelfSignedCertificate takes (-DnsName and -CertStoreLocation, valid for
# one year), and the Visual Studio Code download switches TLS 1.2 on, which
# Windows PowerShell does not offer by itself.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin win81
sim="$WINEPREFIX/drive_c/ferrule-sim"
url='https://go.microsoft.com/fwlink/?Linkid=852157'
vscode="$WINEPREFIX/drive_c/Program Files/Microsoft VS Code"
microsoft='CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US'

machine_windows() {  # RELEASE: machine-lib.sh's, in a shell of its own
  # shellcheck disable=SC2016  # expanded by that bash
  bash -c '. "$1/sim/machine-lib.sh" && machine_windows "$2"' machine_windows "$E2E_SOURCE_DIR" "$1" \
    </dev/null >>"$ARTIFACTS/machine.log" 2>&1 || fail "the machine reports Windows $1"
}
cleanup_machine() { rm -rf "$vscode"; rm -f "$sim/downloads.txt" "$sim/signatures.txt" "$sim/vscode.txt"; }
# The scenarios and checks after this one find the prefix's own release again.
trap 'ferrule_stop; machine_windows default; cleanup_machine; e2e_cleanup' EXIT

machine_reset || e2e_end
cleanup_machine
machine_windows 6.3
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
expect_eq "the machine reports Windows 8.1" "$(ui osversion | cut -d. -f1,2)" "6.3"
texts=$(log_texts "$(ui log)")
printf '%s\n' "$texts" >"$ARTIFACTS/log-start.txt"

expect_line "the log says which form of the certificate this release gets" "$texts" \
  "Certificate for Windows 6.3: New-SelfSignedCertificate takes only -DnsName and -CertStoreLocation before Windows 10 / Server 2016: a new certificate is valid for one year and named after the computer, and its key is exported as the cmdlet makes it (no -KeyExportPolicy)"
script=$(journal_records powershell | grep -F 'New-SelfSignedCertificate' | journal_field input)
expect_contains "the script makes the certificate with -DnsName and -CertStoreLocation" "$script" \
  '-DnsName $env:computername,\"localhost\",\"$env:computername.$env:userdnsdomain\",\"QuillmarkFerrule\" -certstorelocation \"cert:\\localMachine\\my\").thumbprint;'
for newer in -NotAfter -subject -KeyExportPolicy; do
  expect_eq "the script gives no $newer" "$(grep -ciF -- "$newer" <<<"$script")" 0
done
line=$(grep '^certificate | ' "$sim/certificates.txt" 2>/dev/null | tr -d '\r')
expect_eq "one certificate, trusted, its key readable by Network Service, valid for one year" \
  "$(awk -F ' [|] ' '{ print $5 " / " $6 " / " $7 }' <<<"$line")" "My Root / S-1-5-20 / $(date -d '+1 year' +%F)"
thumbprint=$(awk -F ' [|] ' '{ print $2 }' <<<"$line")
[[ "$thumbprint" =~ ^[0-9A-F]{40}$ ]] && pass "the certificate has a thumbprint" ||
  fail "the certificate has a thumbprint" "$line"

# An https download that wants TLS 1.2: the program's script asks for it.
printf 'download | %s | Valid | %s\n' "$url" "$microsoft" >"$sim/downloads.txt"
from=$(($(journal_length) + 1))
before=$(log_count '^running ')
ui click install_vscode >/dev/null
wait_log_beyond '^running ' "$before"
ui wait >/dev/null
texts=$(log_texts "$(ui log)")
printf '%s\n' "$texts" >"$ARTIFACTS/log-vscode.txt"
expect_eq "the download is not refused for its protocol" "$(grep -c 'Could not create SSL/TLS secure channel' <<<"$texts")" 0
expect_contains "the installer starts silently" "$(journal_records vscode-install "$from" | journal_field args)" \
  "/verysilent"
expect_line "the result line" "$texts" 'Done: Visual Studio Code is installed and lists the extension ms-dynamics-smb.al'
e2e_end
