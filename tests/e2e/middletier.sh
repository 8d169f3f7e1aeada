#!/usr/bin/env bash
# "Copy MiddleTier" for the media of NAV 2009, NAV 2013 R2, NAV 2018, BC14 and
# BC23 (Azure AD sign-in) on the simulated machine: each leaves a running
# Wine service with its program path, display name and dependencies, the
# server files with the language resources, an edited CustomSettings.config
# and the two shortcuts. Then "Deinstall service" (Services tab) removes the
# NAV 2018 instance and "Delete Database" the BC14 one named after the
# database CRONUS, each with its folders and shortcuts and nothing else.
#
# Wine's sc writes "depend= A/B" as one unterminated item "A/B" (the value
# runs on into whatever follows it) and ignores depend= of "sc config": the
# first item of DependOnService shows what the program asked for, and the
# dependency repair is read from the activity log. Wine turns a shortcut to
# a URL into a path; the URL stays its icon location.
# shellcheck disable=SC2016  # "$" in service names is meant
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin middletier

services_key='HKLM\System\CurrentControlSet\Services'
server_prefix='MicrosoftDynamicsNAVServer$'

# A value of a service's registry key as reg prints it (REG_MULTI_SZ items joined by "\0").
service_value() {  # SERVICE VALUE
  "$WINE" reg query "$services_key\\$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -nE "s/^ +$2 +REG_[A-Z_]+ +(.*)$/\\1/p"
}

service_state() {  # SERVICE: RUNNING, STOPPED, ... or NONE
  "$WINE" "$FERRULE_BUILD_DIR/sim/bin/tests/svcquery.exe" "$1" 2>/dev/null | tr -d '\r' | cut -d' ' -f1
}

unix_path() { "$WINE" winepath -u "$1" 2>/dev/null | tr -d '\r'; }

# The value attribute of a key in a configuration file.
config_value() {  # FILE KEY
  tr -d '\r' <"$1" | sed -nE "s/.*key=\"$2\" value=\"([^\"]*)\".*/\\1/p"
}

# The target, arguments and working folder of a shortcut, one a line.
shortcut_info() {  # FILE
  lnkinfo "$1" 2>/dev/null |
    sed -nE 's/^\s*(Local path|Command line arguments|Working directory|Icon location)\s*:\s*(.*)$/\1: \2/p'
}

# Cleans up what an earlier run may have left: services and folders of our instances.
for name in E2E60 E2E_71 E2E110 CRONUS E2E231_AAD R_D_O_Hara_M_ller; do
  for service in "$server_prefix$name" "MicrosoftDynamicsNAVWS\$$name"; do
    "$WINE" sc stop "$service" >/dev/null 2>&1
    "$WINE" sc delete "$service" >/dev/null 2>&1
  done
done

ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
# Wine's folder dialog ignores the driver's first selection of a session.
ui click choose_destination -- folder 'C:\Media' -- wait >/dev/null
profile=$(ui env USERPROFILE)
public=$(ui env PUBLIC)
[ -n "$public" ] || public='C:\users\Public'
user_desktop=$(unix_path "$profile\\Desktop")
common_desktop=$(unix_path "$public\\Desktop")
computer=$(ui env COMPUTERNAME)
rm -rf "$user_desktop/Microsoft Dynamics NAV" "$common_desktop/-Microsoft Dynamics NAV"

# media folder | installation ID | credential type | server instance name | major
releases=(
  'NAV2009|E2E60|Windows|E2E60|6'
  'NAV2013 R2|E2E 71|Windows|E2E_71|7'
  'NAV2018|E2E110|Windows|E2E110|11'
  'BC14|CRONUS|Windows|CRONUS|14'
  'BC23|E2E231|AccessControlService|E2E231_AAD|23'
)
declare -A program_folder shortcut_folder
for release in "${releases[@]}"; do
  IFS='|' read -r media id credential name major <<<"$release"
  ui click choose_media_folder -- folder "C:\\Media\\$media" -- answer ok >/dev/null
  ui wait >/dev/null || fail "$media: the media are read"
  install_to=$(ui get install_folder)
  ui settext installation_id "$id" -- select credential_type "$credential" -- wait >/dev/null
  before=$(log_count '^the new service$')
  ui click copy_middletier >/dev/null || fail "$media: Copy MiddleTier is pressed"
  wait_log_beyond '^the new service$' "$before" || continue
  ui log >"$ARTIFACTS/log-$name.txt"

  instance_folder="${install_to%\\}\\$name\\"
  server_folder="${instance_folder}Service\\"
  program_folder[$name]=$(unix_path "$instance_folder")
  linux_server=$(unix_path "$server_folder")
  service="$server_prefix$name"

  expect_eq "$media: the service $service runs" "$(service_state "$service")" RUNNING
  image=$(service_value "$service" ImagePath)
  display=$(service_value "$service" DisplayName)
  depends=$(service_value "$service" DependOnService)
  depends=${depends%%\\0*}
  if [ "$major" = 6 ]; then
    expect_eq "$media: the program path, unquoted, with \$name" "$image" \
      "${server_folder}Microsoft.Dynamics.Nav.Server.exe \$$name"
    expect_eq "$media: the display name" "$display" "Microsoft Dynamics NAV Server [$name]"
    expect_eq "$media: it depends on NetTcpPortSharing" "$depends" "NetTcpPortSharing"
    expect_eq "$media: it runs as NETWORK SERVICE" "$(service_value "$service" ObjectName)" 'NT Authority\NetworkService'
    twin="MicrosoftDynamicsNAVWS\$$name"
    expect_eq "$media: the web services twin runs" "$(service_state "$twin")" RUNNING
    expect_eq "$media: the twin's display name" "$(service_value "$twin" DisplayName)" \
      "Microsoft Dynamics NAV Business Web Services [$name]"
    expect_line "$media: the dependency repair gives the twin HTTP" "$(log_texts "$(cat "$ARTIFACTS/log-$name.txt")")" \
      "Execute sc config $twin depend= HTTP"
    expect_eq "$media: the twin is a shared-process service" "$(service_value "$twin" Type)" 0x20
  else
    expect_eq "$media: the program path, quoted, with \$name and /config" "$image" \
      "\"${server_folder}Microsoft.Dynamics.Nav.Server.exe\" \$$name /config \"${server_folder}Microsoft.Dynamics.NAV.Server.exe.config\""
    if [ "$major" -ge 12 ]; then title='Microsoft Dynamics 365 Business Central Server'; else title='Microsoft Dynamics NAV Server'; fi
    expect_eq "$media: the display name" "$display" "$title [\$$name]"
    expect_eq "$media: it depends on HTTP and NetTcpPortSharing" "$depends" 'HTTP/NetTcpPortSharing'
    expect_eq "$media: it runs as LocalSystem" "$(service_value "$service" ObjectName)" LocalSystem
  fi
  expect_eq "$media: it starts automatically" "$(service_value "$service" Start)" 0x2

  # The server files with the language resources of the media's languages.
  expect_ok "$media: the server program is copied" test -f "$linux_server/Microsoft.Dynamics.Nav.Server.exe"
  expect_ok "$media: the W1 server resources are copied" \
    test -f "$linux_server/W1/Microsoft.Dynamics.Nav.Server.resources.dll"

  config="$linux_server/CustomSettings.config"
  cp "$config" "$ARTIFACTS/CustomSettings-$name.config" 2>/dev/null
  expect_xml "$media: CustomSettings.config is XML" "$config"
  expect_eq "$media: DatabaseServer" "$(config_value "$config" DatabaseServer)" "$computer"
  expect_eq "$media: DatabaseInstance keeps the media's value (default instance)" \
    "$(config_value "$config" DatabaseInstance)" media
  expect_eq "$media: DatabaseName" "$(config_value "$config" DatabaseName)" "$id"
  expect_eq "$media: ServerInstance" "$(config_value "$config" ServerInstance)" "$name"
  expect_eq "$media: ClientServicesCredentialType" "$(config_value "$config" ClientServicesCredentialType)" "$credential"
  thumbprint=$(config_value "$config" ServicesCertificateThumbprint)
  expect_eq "$media: a thumbprint of 40 digits" "${#thumbprint}" 40
  expect_eq "$media: the same thumbprint three times" \
    "$(config_value "$config" CertificateThumbprint)|$(config_value "$config" ClientServicesCertificateThumbprint)" \
    "$thumbprint|$thumbprint"
  expect_eq "$media: DeveloperServicesEnabled" "$(config_value "$config" DeveloperServicesEnabled)" True
  expect_eq "$media: ClientServicesPort as on the media" "$(config_value "$config" ClientServicesPort)" media
  if [ "$credential" = AccessControlService ]; then
    expect_eq "$media: PublicWebBaseUrl of the Azure AD web client" "$(config_value "$config" PublicWebBaseUrl)" \
      https://localhost/Ferrule_AAD/webclient
    expect_eq "$media: SOAPServicesPort" "$(config_value "$config" SOAPServicesPort)" 7147
    expect_eq "$media: ODataServicesPort" "$(config_value "$config" ODataServicesPort)" 7148
    expect_eq "$media: SSL for SOAP and OData" \
      "$(config_value "$config" SOAPServicesSSLEnabled)|$(config_value "$config" ODataServicesSSLEnabled)" "True|True"
    expect_eq "$media: PublicSOAPBaseUrl" "$(config_value "$config" PublicSOAPBaseUrl)" "https://localhost:7147/$name"
    expect_regex "$media: ADOpenIDMetadataLocation from 22 on" "$(config_value "$config" ADOpenIDMetadataLocation)" \
      '^https://.*/\.well-known/openid-configuration$'
    expect_eq "$media: ClientServicesFederationMetadataLocation stays" \
      "$(config_value "$config" ClientServicesFederationMetadataLocation)" media
    expect_regex "$media: WSFederationLoginEndpoint" "$(config_value "$config" WSFederationLoginEndpoint)" \
      '/wsfed\?wa=wsignin1\.0%26wtrealm=api://.*%26wreply=https://Localhost/Ferrule_AAD/SignIn$'
    expect_eq "$media: AzureActiveDirectoryClientID" "$(config_value "$config" AzureActiveDirectoryClientID)" \
      00000000-0000-0000-0000-000000000000
    soap="HTTPS://localhost:7147/$name/WS/Services"
  else
    expect_eq "$media: PublicWebBaseUrl" "$(config_value "$config" PublicWebBaseUrl)" "https://localhost/$name/webclient"
    expect_eq "$media: SOAPServicesPort" "$(config_value "$config" SOAPServicesPort)" 7047
    expect_eq "$media: ODataServicesPort" "$(config_value "$config" ODataServicesPort)" 7048
    expect_eq "$media: the Azure AD keys stay" "$(config_value "$config" ValidAudiences)" media
    soap="HTTP://localhost:7047/$name/WS/Services"
  fi

  # The shortcuts, in the folder named after the installation ID and the credential suffix.
  suffix=${name#"${id// /_}"}
  shortcuts="$user_desktop/Microsoft Dynamics NAV/$id$suffix"
  shortcut_folder[$name]=$shortcuts
  web=$(shortcut_info "$shortcuts/WebService webpage .lnk")
  printf '%s\n' "$web" >"$ARTIFACTS/shortcut-web-$name.txt"
  expect_line "$media: the web services shortcut's target" "$web" "Icon location: $soap"
  if [ "$major" -ge 12 ]; then shell='Microsoft Dynamics 365 Business Central Administration Shell'
  else shell='Microsoft Dynamics NAV Administration Shell'; fi
  admin=$(shortcut_info "$shortcuts/$shell.lnk")
  printf '%s\n' "$admin" >"$ARTIFACTS/shortcut-admin-$name.txt"
  expect_contains "$media: the administration shell loads the module of the server folder" "$admin" \
    "'${server_folder}Microsoft.dynamics.nav.management.dll'"
  expect_contains "$media: the shell starts in the server folder" "$admin" "Working directory: ${server_folder%\\}"
done

# ------------------------- an installation ID with "&" and letters beyond ASCII
# The server's CustomSettings.config declares UTF-8: the ID must go in as
# UTF-8, its "&" as "&amp;", or the server cannot read its configuration.
odd_id='R&D O’Hara Müller'
odd_name=R_D_O_Hara_M_ller
ui click choose_media_folder -- folder 'C:\Media\BC14' -- answer ok >/dev/null
ui wait >/dev/null || fail "$odd_id: the BC14 media are read"
install_to=$(ui get install_folder)
ui settext installation_id "$odd_id" -- select credential_type Windows -- wait >/dev/null
expect_eq "the ID field holds $odd_id" "$(ui get installation_id)" "$odd_id"
before=$(log_count '^the new service$')
ui click copy_middletier >/dev/null || fail "$odd_id: Copy MiddleTier is pressed"
if wait_log_beyond '^the new service$' "$before"; then
  ui log >"$ARTIFACTS/log-$odd_name.txt"
  program_folder[$odd_name]=$(unix_path "${install_to%\\}\\$odd_name\\")
  config="${program_folder[$odd_name]}/Service/CustomSettings.config"
  cp "$config" "$ARTIFACTS/CustomSettings-$odd_name.config" 2>/dev/null
  expect_eq "$odd_id: the service runs" "$(service_state "$server_prefix$odd_name")" RUNNING
  expect_xml "$odd_id: CustomSettings.config is XML" "$config"
  expect_eq "$odd_id: an XML parser reads the ID as DatabaseName" \
    "$(xmllint --xpath 'string(//add[@key="DatabaseName"]/@value)' "$config" 2>&1)" "$odd_id"
  expect_eq "$odd_id: ServerInstance" "$(config_value "$config" ServerInstance)" "$odd_name"
fi

# ------------------------------------------------ Deinstall service (NAV 2018)
ui tab services -- wait >/dev/null
ui select service_list 'Microsoft Dynamics NAV Server [$E2E110]' -- wait enabled deinstall_service >/dev/null ||
  fail "the NAV 2018 instance can be deinstalled"
before=$(log_count '^Deleting shortcuts: ')
box=$(ui click deinstall_service -- answer yes)
expect_contains "the question names the service" "$box" \
  'Are you sure you want to delete Microsoft Dynamics NAV Server [$E2E110]?'
wait_log_beyond '^Deleting shortcuts: ' $((before + 1))
texts=$(log_texts "$(ui log)")
expect_line "the removal names the full service name" "$texts" 'Deleting service: MicrosoftDynamicsNAVServer$E2E110'
expect_eq "the NAV 2018 service is gone" "$(service_state "${server_prefix}E2E110")" NONE
expect_ok "its program folder is gone" test ! -e "${program_folder[E2E110]}"
expect_ok "its shortcut folder is gone" test ! -e "$user_desktop/Microsoft Dynamics NAV/E2E110"
expect_eq "the BC14 service still runs" "$(service_state "${server_prefix}CRONUS")" RUNNING
expect_ok "the BC14 files stay" test -f "${program_folder[CRONUS]}/Service/Microsoft.Dynamics.Nav.Server.exe"
expect_ok "the install folder itself stays" test -d "$(dirname "${program_folder[E2E110]}")"
rows=$(ui get service_list)
expect_eq "the list still shows the BC14 service" "$(cut -f3 <<<"$rows" | grep -cxF "${server_prefix}CRONUS")" 1
expect_eq "the list no longer shows it" "$(grep -c 'E2E110' <<<"$rows")" 0

# ------------------------------------------------- Delete Database (CRONUS)
ui tab databases -- wait >/dev/null
ui select database_list CRONUS -- wait enabled delete_database >/dev/null || fail "CRONUS can be deleted"
sql_before=$(journal_length)
before=$(log_count '^Deleting shortcuts: ')
box=$(ui click delete_database -- answer yes)
expect_contains "the question names the database" "$box" 'Are you sure you want to delete CRONUS?'
# Of the names an instance of CRONUS may have, only CRONUS exists: it alone is
# removed, and only its two shortcut lines come.
wait_log_beyond '^Deleting shortcuts: ' $((before + 1))
ui --timeout 60 wait status 0 'Ready...' >/dev/null 2>&1
texts=$(log_texts "$(ui log)")
expect_line "the instances of CRONUS are found" "$texts" 'Server instances of database CRONUS: CRONUS'
expect_eq "only CRONUS is removed" "$(grep -c '^Deleting service: CRONUS' <<<"$texts")" 1
expect_eq "the CRONUS service is gone" "$(service_state "${server_prefix}CRONUS")" NONE
expect_ok "its program folder is gone" test ! -e "${program_folder[CRONUS]}"
expect_ok "its shortcut folder is gone" test ! -e "$user_desktop/Microsoft Dynamics NAV/CRONUS"
drops=$(journal_records sqlcmd "$((sql_before + 1))" | journal_field input | grep -c 'DROP DATABASE \[CRONUS\]')
expect_eq "the database is dropped once" "$drops" 1
for name in E2E60 E2E_71 E2E231_AAD; do
  expect_eq "$name still runs" "$(service_state "$server_prefix$name")" RUNNING
  expect_ok "$name keeps its files" test -f "${program_folder[$name]}/Service/CustomSettings.config"
  expect_ok "$name keeps its shortcuts" test -d "${shortcut_folder[$name]}"
done
expect_eq "the NAV 2009 web services twin still runs" "$(service_state 'MicrosoftDynamicsNAVWS$E2E60')" RUNNING

# --------------------------------------- Set all NAV services to manual
ui tab services -- wait >/dev/null
results='^(Done|Failed|Not checked): '
before=$(log_count "$results")
ui click services_to_manual >/dev/null
wait_log_beyond "$results" "$before"
result=$(log_texts "$(ui log)" | grep -E "$results" | tail -n 1)
expect_contains "to manual: the result names the services set" "$result" "Done: the product's services start manually: "
for name in E2E60 E2E_71 E2E231_AAD; do
  expect_contains "to manual: ... among them $name" "$result" "$server_prefix$name"
  expect_eq "to manual: $name starts on demand" "$(service_value "$server_prefix$name" Start)" 0x3
done

# --------------------------------------------------------- Start/Stop
ui select service_list 'Microsoft Dynamics NAV Server [$E2E_71]' -- wait text start_stop_service 'Stop service' >/dev/null ||
  fail "Start/Stop offers to stop the NAV 2013 R2 instance"
for want in stopped running; do
  before=$(log_count "$results")
  ui click start_stop_service >/dev/null
  wait_log_beyond "$results" "$before"
  expect_eq "Start/Stop: the result says the service is $want" "$(log_texts "$(ui log)" | grep -E "$results" | tail -n 1)" \
    "Done: service ${server_prefix}E2E_71 is $want"
done
expect_eq "Start/Stop: the instance runs again" "$(service_state "${server_prefix}E2E_71")" RUNNING

# Leaves the machine without our services.
ferrule_stop
for name in E2E60 E2E_71 E2E231_AAD R_D_O_Hara_M_ller; do
  for service in "$server_prefix$name" "MicrosoftDynamicsNAVWS\$$name"; do
    "$WINE" sc stop "$service" >/dev/null 2>&1
    "$WINE" sc delete "$service" >/dev/null 2>&1
  done
done
e2e_end
