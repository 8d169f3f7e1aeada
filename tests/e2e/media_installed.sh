#!/usr/bin/env bash
# What the media check finds installed, on a simulated machine whose parts
# of the product are registered as their own setups register them: the
# client, a 32-bit program, in the 32-bit registry view only, the server,
# a 64-bit program, in the 64-bit view only. With only the client of NAV
# 2018 the box says that the service is missing, with only the server that
# the client is; either way the release counts as installed, so "Install
# from DVD" asks before it would uninstall it.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin media_installed
machine_reset || e2e_end

product='Microsoft Dynamics NAV'
tail_text='This may result on non working services or clients.'

# Installs the given components of NAV 2018 with the media's own setup, as a
# user would by hand: its configuration with every other component Absent.
install_parts() {  # NAME COMPONENT...
  local name=$1 config="$WINEPREFIX/drive_c/ferrule-sim/parts-$1.xml" component
  shift
  sed 's/State="Local"/State="Absent"/' "$E2E_SOURCE_DIR/src/media/templates/11.xml" >"$config"
  for component in "$@"; do
    sed -i "s/Id=\"$component\" State=\"Absent\"/Id=\"$component\" State=\"Local\"/" "$config"
  done
  FERRULE_JOURNAL='' "$WINE" 'C:\Media\NAV2018\setup.exe' /log "C:\\ferrule-sim\\parts-$name.log" /quiet \
    /config "C:\\ferrule-sim\\parts-$name.xml" </dev/null >>"$ARTIFACTS/machine.log" 2>&1 ||
    fail "$name: setup installs $*" "$(tr -d '\r' <"$WINEPREFIX/drive_c/ferrule-sim/parts-$name.log")"
}

uninstall_parts() {
  FERRULE_JOURNAL='' "$WINE" 'C:\Media\NAV2018\setup.exe' /uninstall /quiet </dev/null >>"$ARTIFACTS/machine.log" 2>&1
}

# The Uninstall entry names setup left in one view of the registry (32 or 64).
entries() {  # VIEW
  "$WINE" reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:"$1" 2>/dev/null |
    tr -d '\r' | sed -n 's/^ *DisplayName *REG_SZ *\(Microsoft Dynamics NAV 2018.*\)$/\1/p'
}

# Chooses the NAV 2018 media, answers the box and prints its caption and text.
choose_media() {
  ui click choose_media_folder -- folder 'C:\Media\NAV2018' -- answer ok
  ui wait >/dev/null
}

# "Install from DVD" asks before it uninstalls; No installs nothing.
check_question() {  # NAME
  local box
  box=$(ui --timeout 120 click install_from_dvd -- answer no)
  expect_line "$1: Install from DVD asks first" "$box" "Deinstall"
  expect_contains "$1: ... whether to uninstall the installed version" "$box" "There is already a version installed."
  ui --timeout 120 wait >/dev/null || fail "$1: the command ends"
}

# ------------------------------------------------------ only the client
install_parts client RoleTailoredClient
expect_eq "client: setup registered it in the 32-bit view" "$(entries 32)" \
  "Microsoft Dynamics NAV 2018 RoleTailored Client"
expect_eq "client: ... and nothing in the 64-bit view" "$(entries 64)" ""

ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
# The first folder selection of a Wine session is ignored by the dialog.
ui click choose_destination -- folder 'C:\Media' -- wait >/dev/null

box=$(choose_media)
printf '%s\n' "$box" >"$ARTIFACTS/box-client.txt"
expect_contains "client: the box names the missing service" "$box" \
  "There is no service of $product installed for version 11.0. $tail_text"
texts=$(log_texts "$(ui log)")
expect_line "client: its version is found" "$texts" "Installed client version: $product 11.0.19394.0"
expect_regex "client: no server version" "$texts" "^Installed server version: $product ?\$"
check_question client

# ------------------------------------------------------ only the server
uninstall_parts
install_parts server ServiceTier
expect_eq "server: setup registered it in the 64-bit view" "$(entries 64)" "Microsoft Dynamics NAV 2018 Server"
expect_eq "server: ... and nothing in the 32-bit view" "$(entries 32)" ""

box=$(choose_media)
printf '%s\n' "$box" >"$ARTIFACTS/box-server.txt"
expect_contains "server: the box names the missing client" "$box" \
  "There is no client of $product installed For version 11.0. $tail_text"
texts=$(log_texts "$(ui log)")
expect_line "server: its version is found" "$texts" "Installed server version: $product 11.0.19394.0"
expect_regex "server: no client version" "$(grep '^Installed client version' <<<"$texts" | tail -n 1)" \
  "^Installed client version: $product ?\$"
check_question server
screenshot only-server
e2e_end
