#!/usr/bin/env bash
# Puts the simulated machine of a prefix back into its initial state, so
# that every scenario starts the same: the SQL Server state file as
# install-machine.sh wrote it, MSSQLSERVER running, SQLEXPRESS and the agent
# stopped, the default release of sqlcmd alone, and no machine profile (an
# English machine; machine_reset in machine-lib.sh lists the rest).
#
#   sim/reset-machine.sh PREFIX
#
# The services run only while a wineserver runs for the prefix: reset inside
# the session that keeps one (wineserver -p). Without one, this script starts
# its own and ends it again, and MSSQLSERVER comes up with the next session
# as an automatic service.
set -euo pipefail

prefix=${1:?usage: reset-machine.sh PREFIX}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=sim/machine-lib.sh
. "$here/machine-lib.sh"

machine_begin "$prefix"
machine_reset
machine_end
