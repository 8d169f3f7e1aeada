// The product's server instances as its management cmdlets find them: the
// service MicrosoftDynamicsNAVServer$<name>, whether it runs, the folder of
// its program, the settings of the CustomSettings.config beside it, and the
// database those settings name.
#pragma once

#include <optional>
#include <string>

#include "sqlstate.h"

namespace sim {

struct NavInstance {
  std::string name;     // without the service's prefix
  std::string service;  // MicrosoftDynamicsNAVServer$<name>
  bool exists = false;
  bool running = false;
  std::string folder;   // of the server program, with its final backslash
};

// The instance a cmdlet's -ServerInstance names, with or without the
// service's prefix, in any case.
NavInstance FindNavInstance(const std::string& serverInstance);

// A key of the instance's CustomSettings.config; nothing when the file or
// the key is not there.
std::optional<std::string> NavSetting(const NavInstance& instance, const std::string& key);

// The database the instance's settings name, in the SQL Server state when
// the machine has it.
struct NavDatabase {
  std::string server;    // DatabaseServer, with \DatabaseInstance when one is set
  std::string name;      // DatabaseName
  SqlState state;
  Server* sqlServer = nullptr;  // the state's server, when the machine knows it
  Database* database = nullptr; // the state's database, when that server holds it
};
bool OpenNavDatabase(const NavInstance& instance, NavDatabase& database);
bool SaveNavDatabase(const NavDatabase& database);

}  // namespace sim
