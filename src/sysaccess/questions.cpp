#include "sysaccess/questions.h"

#include "common/text.h"

namespace ferrule {

namespace {

MsgAnswer AsMsgAnswer(Answer given) {
  switch (given) {
    case Answer::Yes: return MsgAnswer::Yes;
    case Answer::No: return MsgAnswer::No;
    default: return MsgAnswer::Cancel;
  }
}

const char* Word(Answer given) {
  switch (given) {
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
    default: return "Cancel";
  }
}

}  // namespace

MsgAnswer AskUser(Host& host, Answer given, const std::string& caption, const std::string& text,
                  MsgButtons buttons, MsgIcon icon) {
  if (given == Answer::Ask) return host.p.dialogs.MessageBox(caption, text, buttons, icon);
  LogLine(host, caption + ": " + ReplaceAll(text, "\r\n", " ") + " Answered in advance: " + Word(given));
  return AsMsgAnswer(given);
}

}  // namespace ferrule
