// The questions a command asks in the middle of its work (overwrite the
// database? delete? uninstall?): answered by the user in a message box, or
// given in advance by the caller that started the command.
#pragma once

#include <string>

#include "sysaccess/answer.h"
#include "sysaccess/host.h"

namespace ferrule {

// The user's answer to the question, or the one given in advance, which the
// log then shows with the question.
MsgAnswer AskUser(Host& host, Answer given, const std::string& caption, const std::string& text,
                  MsgButtons buttons, MsgIcon icon);

}  // namespace ferrule
