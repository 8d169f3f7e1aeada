// What a command is handed: the values of the form, read once when the
// command starts (or the values of a plan's step), and the answers to its
// questions where they are given in advance. A command reads nothing else,
// so that all its steps work on what the user meant when it started.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "product/media.h"
#include "sql/batch.h"
#include "sysaccess/questions.h"

namespace ferrule {

// Answers to the questions a command asks, and the files it would have the
// user choose; none given (Ask, nullopt): the user is asked.
struct Answers {
  Answer overwriteDatabase = Answer::Ask;    // the database exists
  Answer deleteConfirmed = Answer::Ask;      // "Delete Database", "Deinstall service"
  Answer uninstallInstalled = Answer::Ask;   // the release is installed already
  Answer shortenInstanceName = Answer::Ask;  // Yes shortens, No keeps, Cancel ends the command
  std::optional<std::vector<std::string>> restoreFiles;
  std::optional<std::string> licenceFile;
  std::optional<std::vector<std::string>> appFiles;
};

struct Request {
  SqlTarget sql;
  std::string sqlServerName;       // as sqlcmd's -S names it; "" when none is selected
  std::string installationId;
  std::string credentialType;      // "Windows", "UserName", "NavUserPassword", "AccessControlService"
  std::string installFolder;       // "Install to"
  bool databaseInDefaultFolder = true;
  bool shortcutsForAllUsers = false;
  std::string shortcutFolder;      // the instance's shortcut folder, with its closing backslash
  std::string database;            // the database chosen in the Databases tab; "" for none
  std::string nativeProgramFiles;
  Media media;
  Settings settings;
  std::vector<std::string> copiedFiles;  // copies this run made already
  Answers answers;
};

}  // namespace ferrule
