# shellcheck shell=bash
# Sourced by the licence and extension scenarios (after lib.sh): a server
# instance made the way the server deployment makes one, without the
# program: the media's server folder copied to C:\NavE2E\<ID>\Service and
# the service MicrosoftDynamicsNAVServer$<ID> created with sc and started.

# instance_create ID RELEASE PRODUCTFOLDER (BC23 231, NAV2018 110)
instance_create() {
  local id=$1 release=$2 product=$3 service="MicrosoftDynamicsNAVServer\$$1"
  local source="$WINEPREFIX/drive_c/Media/$release/ServiceTier/program files/Microsoft Dynamics NAV/$product/Service"
  instance_remove "$id"
  mkdir -p "$WINEPREFIX/drive_c/NavE2E/$id"
  cp -R "$source" "$WINEPREFIX/drive_c/NavE2E/$id/" || { fail "the server files of $release are copied"; return 1; }
  "$WINE" sc create "$service" binpath= "\"C:\\NavE2E\\$id\\Service\\Microsoft.Dynamics.Nav.Server.exe\" \$$id" \
    </dev/null >>"$ARTIFACTS/machine.log" 2>&1 || { fail "the service $service is created"; return 1; }
  machine_service "$service" RUNNING
}

instance_remove() {  # ID
  local service="MicrosoftDynamicsNAVServer\$$1"
  "$WINE" sc stop "$service" </dev/null >/dev/null 2>&1
  for _ in $(seq 50); do
    "$WINE" sc query "$service" </dev/null 2>/dev/null | grep -q RUNNING || break
    sleep 0.2
  done
  "$WINE" sc delete "$service" </dev/null >/dev/null 2>&1
  rm -rf "$WINEPREFIX/drive_c/NavE2E/$1"
}
