#include "sqlout.h"

#include <algorithm>

#include "machine.h"
#include "profile.h"
#include "text.h"

namespace sim {

Column SysnameColumn(const std::string& name) { return {name, 128, false}; }
Column NVarCharColumn(const std::string& name, size_t length) { return {name, length, false}; }
Column BitColumn(const std::string& name) { return {name, 1, true}; }
Column IntColumn(const std::string& name) { return {name, 11, true}; }
Column DateTimeColumn(const std::string& name) { return {name, 23, false}; }

namespace {

std::string Pad(const std::string& text, size_t width, bool right) {
  size_t length = CharCount(text);
  if (length >= width) return text;
  std::string fill(width - length, ' ');
  return right ? fill + text : text + fill;
}

}  // namespace

void SqlOutput::Line(const std::string& text) { text_ += text + "\r\n"; }

std::string SqlOutput::Bytes() const { return EncodeText(text_, codePage_); }

void SqlOutput::Flush() {
  WriteStdout(Bytes());
  text_.clear();
}

void SqlOutput::Table(const ResultSet& result, bool counted) {
  std::vector<size_t> widths;
  for (const Column& c : result.columns) widths.push_back(std::max(c.width, CharCount(c.name)));
  std::string header, separator;
  for (size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) header += ' ', separator += ' ';
    header += Pad(result.columns[i].name, widths[i], false);
    separator += std::string(widths[i], '-');
  }
  Line(header);
  Line(separator);
  for (const auto& row : result.rows) {
    std::string line;
    for (size_t i = 0; i < widths.size(); ++i) {
      if (i > 0) line += ' ';
      const Cell& cell = i < row.size() ? row[i] : Cell();
      line += Pad(cell.value_or("NULL"), widths[i], result.columns[i].numeric);
    }
    Line(line);
  }
  if (!counted) return;
  CountLine(result.rows.size(), false);
}

void SqlOutput::Affected(size_t count) { CountLine(count, true); }

void SqlOutput::CountLine(size_t count, bool singular) {
  const std::string n = std::to_string(count);
  Line("");
  if (Profile().german)
    Line("(" + n + (count == 1 ? " Zeile betroffen)" : " Zeilen betroffen)"));
  else
    Line("(" + n + (count == 1 && singular ? " row affected)" : " rows affected)"));
}

void SqlOutput::Header(int number, int level, int state, const std::string& server, const std::string& procedure,
                       int line) {
  Raised(level);
  const bool de = Profile().german;
  std::string header = std::string(de ? "Meldung " : "Msg ") + std::to_string(number) + (de ? ", Ebene " : ", Level ") +
                       std::to_string(level) + (de ? ", Status " : ", State ") + std::to_string(state) +
                       ", Server " + server;
  if (!procedure.empty()) header += (de ? ", Prozedur " : ", Procedure ") + procedure;
  Line(header + (de ? ", Zeile " : ", Line ") + std::to_string(line));
}

void SqlOutput::Message(int number, int level, int state, const std::string& server, int line,
                        const std::string& text) {
  Header(number, level, state, server, "", line);
  Line(ServerMessageText(number, text));
}

void SqlOutput::ProcedureMessage(int number, int level, int state, const std::string& server,
                                 const std::string& procedure, int line, const std::string& text) {
  Header(number, level, state, server, procedure, line);
  Line(ServerMessageText(number, text));
}

}  // namespace sim
