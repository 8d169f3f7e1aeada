#!/usr/bin/env bash
# "Copy Web Client" on the simulated machine, for NAV 2017 (10.0: the IIS
# folder gets a directory link to the copied web client) and for BC23
# (23.1: the IIS folder is refreshed from the publish folder), each on a
# server instance whose service the scenario registers itself; then BC23
# once more, which removes the first web client before it builds the new
# one. The IIS state is read back with the played appcmd and from the
# machine's state file.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin webclient
drive="$WINEPREFIX/drive_c"
iis="$drive/ferrule-sim/iis.txt"
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }

# The first folder selection of a Wine session goes to the desktop (see
# media_folders.sh): the installation destination's dialog takes it.
ui click choose_destination -- folder 'C:\Media' -- wait >/dev/null

services=()
cleanup_services() {
  local s
  for s in "${services[@]}"; do "$WINE" sc delete "$s" >/dev/null 2>&1 || true; done
}
trap 'e2e_cleanup; cleanup_services' EXIT

appcmd() { "$WINE" 'C:\Windows\System32\inetsrv\appcmd.exe' "$@" </dev/null 2>/dev/null | tr -d '\r'; }

# The lines of the log from the last one that is exactly FIRST on.
log_from() {  # FIRST
  log_texts "$(ui log)" | FIRST=$1 awk '$0 == ENVIRON["FIRST"] { n = NR } { line[NR] = $0 }
    END { for (i = n; i <= NR && n; i++) print line[i] }'
}

# Chooses the media folder, names the installation and puts a server
# instance in place as "Copy MiddleTier" would: the media's server files in
# the instance folder and the instance's service.
prepare() {  # RELEASE PRODUCTFOLDER ID
  local release=$1 folder=$2 id=$3 install_to
  ui click choose_media_folder -- folder "C:\\Media\\$release" -- answer ok >/dev/null
  ui wait >/dev/null || fail "$release: the media are read"
  ui settext installation_id "$id" -- wait >/dev/null || fail "$release: the installation ID is $id"
  install_to=$(ui get install_folder)
  instance_win="${install_to%\\}\\$id"
  instance="$drive/$(tr '\\' / <<<"${instance_win#C:\\}")"
  rm -rf "$instance"
  mkdir -p "$instance"
  cp -R "$drive/Media/$release/ServiceTier/program files/Microsoft Dynamics NAV/$folder/Service" "$instance/"
  "$WINE" sc create "MicrosoftDynamicsNAVServer\$$id" \
    binpath= "\"$instance_win\\Service\\Microsoft.Dynamics.Nav.Server.exe\" \$$id" start= demand \
    </dev/null >/dev/null 2>&1 || fail "$release: the service of $id is registered"
  services+=("MicrosoftDynamicsNAVServer\$$id")
}

copy_web_client() {  # WHAT
  ui click copy_webclient >/dev/null || fail "$1: Copy Web Client is clicked"
  ui --timeout 300 wait >/dev/null || fail "$1: the command ends (Ready...)"
}

# ------------------------------------------------------- NAV 2017 (10.0)
prepare NAV2017 100 Web100
nav2017_instance=$instance
copy_web_client "NAV 2017"
texts=$(log_from 'Running C:\Windows\System32\inetsrv\appcmd.exe list app')
printf '%s\n' "$texts" >"$ARTIFACTS/log-nav2017.txt"
expect_line "NAV 2017: no web client to remove yet" "$texts" "no app Web100 found"
expect_ok "NAV 2017: the web client is copied into the instance folder" \
  test -f "$instance/Web Client/Instanceweb.config"
expect_ok "NAV 2017: with the language resources" test -f "$instance/Web Client/Resources/W1.resources.dll"
apps=$(appcmd list app)
printf '%s\n' "$apps" >"$ARTIFACTS/apps-nav2017.txt"
expect_line "NAV 2017: IIS holds the WebClient application below the instance" "$apps" \
  'APP "Default Web Site/Web100/WebClient" (applicationPool:Web100)'
expect_line "NAV 2017: the help site key" "$(tr -d '\r' <"$iis")" \
  "webkey | Web100/BaseHelpUrl | https://learn.microsoft.com/{0}/Dynamics365/business-central"
expect_line "NAV 2017: the DNS identity key" "$(tr -d '\r' <"$iis")" "webkey | Web100/DNSIdentity | QuillmarkFerrule"
expect_line "NAV 2017: the link is announced" "$texts" \
  "mklink /d \"C:\\inetpub\\wwwroot\\Web100\\WebClient\" \"$instance_win\\Web Client\""
link="$drive/inetpub/wwwroot/Web100/WebClient"
if [ -L "$link" ]; then
  expect_ok "NAV 2017: the IIS folder links to the copied web client" test -f "$link/Instanceweb.config"
elif [ ! -e "$link" ]; then
  # Wine's CreateSymbolicLinkW is a stub (Wine 8): mklink /d reports success
  # and makes nothing. rmdir took the empty folder the cmdlet had made.
  echo "note - Wine's mklink /d makes no directory link; the IIS folder's WebClient is gone, not linked"
  expect_ok "NAV 2017: rmdir removed nothing but that folder" test -f "$drive/inetpub/wwwroot/Web100/web.config"
else
  fail "NAV 2017: the IIS folder's WebClient is a link (or, under Wine, gone)" "$(ls -la "$link" 2>&1)"
fi
expect_ok "NAV 2017: no publish folder anywhere" test ! -e "$drive/inetpub/wwwroot/Web100/WebPublish"
sites=$(appcmd list site)
expect_line "NAV 2017: the site is started again with its HTTPS binding" "$sites" \
  'SITE "Default Web Site" (id:1,bindings:http/*:80:,https/*:443:localhost,state:Started)'
thumbprint=$(sed -n 's/^certificate | \([0-9A-F]*\) | .*QuillmarkFerrule.*/\1/p' "$drive/ferrule-sim/certificates.txt" | tr -d '\r')
expect_line "NAV 2017: the machine certificate is bound to localhost:443" "$(tr -d '\r' <"$iis")" \
  "sslcert | localhost:443 | $thumbprint | MY"
shortcut_folder=$(find -L "$drive/users" -type d -path '*/Desktop/Microsoft Dynamics NAV/Web100' 2>/dev/null | head -n 1)
expect_ok "NAV 2017: the desktop shortcut" test -f "$shortcut_folder/Webclient .lnk"

# ---------------------------------------------------------- BC23 (23.1)
prepare BC23 231 Web231
copy_web_client "BC23"
texts=$(log_from 'Running C:\Windows\System32\inetsrv\appcmd.exe list app')
printf '%s\n' "$texts" >"$ARTIFACTS/log-bc23.txt"
expect_line "BC23: the publish folder" "$texts" "Publishfolder: $instance_win\\web client\\WebPublish"
apps=$(appcmd list app)
printf '%s\n' "$apps" >"$ARTIFACTS/apps-bc23.txt"
expect_line "BC23: IIS holds the web instance's application" "$apps" \
  'APP "Default Web Site/Web231" (applicationPool:Web231)'
target="$drive/inetpub/wwwroot/Web231"
expect_ok "BC23: the published settings are in the IIS folder" test -f "$target/appsettings.json"
expect_ok "BC23: the web client's program is in the IIS folder" test -f "$target/Microsoft.Dynamics.Nav.Client.WebClient.dll"
expect_ok "BC23: the copied WebPublish folder is gone again" test ! -e "$target/WebPublish"
expect_ok "BC23: no directory link" test ! -e "$target/WebClient"
expect_line "BC23: the refresh is logged" "$texts" 'Delete files from C:\inetpub\wwwroot\Web231\WebPublish\'
expect_line "BC23: the help site key" "$(tr -d '\r' <"$iis")" \
  "webkey | Web231/BaseHelpUrl | https://learn.microsoft.com/{0}/Dynamics365/business-central"

# ------------------------------------------------ BC23 again: removed first
copy_web_client "BC23 again"
texts=$(log_from 'Running C:\Windows\System32\inetsrv\appcmd.exe list app')
printf '%s\n' "$texts" >"$ARTIFACTS/log-bc23-again.txt"
expect_line "again: the old application is deleted" "$texts" 'delete app "Default Web Site/Web231"'
expect_line "again: so is its IIS folder" "$texts" 'Delete directory C:\inetpub\wwwroot\Web231'
expect_line "again: successfully" "$texts" 'success!'
expect_eq "again: the cmdlet creates the instance anew without complaint" "$(grep -c "web server instance named .* already exists" <<<"$texts")" 0
expect_line "again: the application is back" "$(appcmd list app)" 'APP "Default Web Site/Web231" (applicationPool:Web231)'
expect_line "again: the NAV 2017 application is untouched" "$(appcmd list app)" \
  'APP "Default Web Site/Web100/WebClient" (applicationPool:Web100)'

# ---------------------------------------------- NAV 2017 again: removed first
ui click choose_media_folder -- folder 'C:\Media\NAV2017' -- answer ok >/dev/null
ui wait >/dev/null || fail "NAV 2017 again: the media are read"
ui settext installation_id Web100 -- wait >/dev/null || fail "NAV 2017 again: the installation ID is Web100"
copy_web_client "NAV 2017 again"
texts=$(log_from 'Running C:\Windows\System32\inetsrv\appcmd.exe list app')
printf '%s\n' "$texts" >"$ARTIFACTS/log-nav2017-again.txt"
expect_line "NAV 2017 again: the WebClient application is deleted" "$texts" \
  'delete app "Default Web Site/Web100/WebClient"'
expect_line "NAV 2017 again: with its virtual directory" "$texts" \
  'VDIR object "Default Web Site/Web100" deleted'
expect_line "NAV 2017 again: and the program-data folder of version 100" "$texts" \
  'Delete directory C:\ProgramData\Microsoft\Microsoft Dynamics NAV\100\Web Client\Web100'
expect_eq "NAV 2017 again: the cmdlet creates the instance anew without complaint" \
  "$(grep -c "web server instance named .* already exists" <<<"$texts")" 0
expect_line "NAV 2017 again: the application is back" "$(appcmd list app)" \
  'APP "Default Web Site/Web100/WebClient" (applicationPool:Web100)'
expect_ok "NAV 2017 again: the copied web client is still in the instance folder" \
  test -f "$nav2017_instance/Web Client/Instanceweb.config"
screenshot after-webclient
e2e_end
