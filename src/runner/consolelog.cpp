#include "runner/consolelog.h"

#include "common/text.h"

namespace ferrule {

void ConsoleLog::Line(const std::string& text) { TonedLine(text, LogTone::Plain); }

void ConsoleLog::TonedLine(const std::string& text, LogTone) {
  Show(FormatLogTimestamp(sys_.Now()) + " " + text);
}

void ConsoleLog::Lines(const std::vector<std::string>& lines) {
  const std::string stamp = FormatLogTimestamp(sys_.Now()) + " ";
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + stamp + line;
  Show(text);
}

void ConsoleLog::Show(const std::string& entry) {
  const std::string text = ReplaceAll(entry, "\r\n", "\n") + "\n";
  if (toError_) console_.Err(text);
  else console_.Out(text);
  // A file that stops taking lines is said once; the run goes on alone.
  if (!kept_.Append(entry)) Line("The activity log is no longer kept: " + kept_.Path() + " cannot be written");
}

MsgAnswer PlanDialogs::MessageBox(const std::string& caption, const std::string& text, MsgButtons buttons, MsgIcon) {
  const std::string said = caption + ": " + ReplaceAll(text, "\r\n", " ");
  switch (buttons) {
    case MsgButtons::Ok:
      log_.Line(said);
      return MsgAnswer::Ok;
    case MsgButtons::YesNoCancel:
      log_.Line("The plan does not answer the question " + said + " The safe answer is Cancel.");
      return MsgAnswer::Cancel;
    case MsgButtons::OkCancel:
      log_.Line("The plan does not answer the question " + said + " The safe answer is Cancel.");
      return MsgAnswer::Cancel;
    case MsgButtons::YesNo:
      break;
  }
  log_.Line("The plan does not answer the question " + said + " The safe answer is No.");
  return MsgAnswer::No;
}

std::string PlanDialogs::InputPrompt(const std::string& title, const std::string& prompt, const std::string&) {
  log_.Line("The plan does not answer " + title + ": " + prompt + " Nothing is entered.");
  return "";
}

std::string PlanDialogs::BrowseForFolder(const std::string& title, const std::string&) {
  log_.Line("The plan names no folder for " + title + "; none is chosen.");
  return "";
}

std::vector<std::string> PlanDialogs::OpenFiles(const std::string& title, const std::string&, bool,
                                                const std::string&) {
  log_.Line("The plan names no file for " + title + "; none is chosen.");
  return {};
}

}  // namespace ferrule
