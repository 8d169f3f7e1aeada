#include "runner/plantext.h"

#include "common/text.h"

namespace ferrule {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words of one line: blanks outside quotes part them; the quotes go, ""
// inside them stands for one. False (with the reason) for a quote left open
// or text glued to a closing quote.
bool Words(const std::string& line, std::vector<std::string>& words, std::string& problem) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    while (i < line.size() && !IsBlank(line[i])) {
      if (line[i] != '"') {
        word += line[i++];
        continue;
      }
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          word += '"';
          i += 2;
        } else if (line[i] == '"') {
          ++i;
          closed = true;
          break;
        } else {
          word += line[i++];
        }
      }
      if (!closed) {
        problem = "a double quote is left open";
        return false;
      }
      if (i < line.size() && !IsBlank(line[i])) {
        problem = "text follows a closing double quote without a blank: " + line.substr(i);
        return false;
      }
    }
    words.push_back(word);
  }
  return true;
}

}  // namespace

PlanText ReadPlanText(const std::string& bytes) {
  PlanText plan;
  std::string text = StartsWith(bytes, "\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
  int number = 0;
  for (std::string line : Split(text, "\n")) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (SanitizeUtf8(line) != line) {
      plan.problems.emplace_back(number, "the line is not UTF-8");
      continue;
    }
    std::vector<std::string> words;
    std::string problem;
    if (!Words(line, words, problem)) {
      plan.problems.emplace_back(number, problem);
      continue;
    }
    if (words.empty()) continue;
    PlanLine step;
    step.number = number;
    std::size_t w = 0;
    // The step's own words come first; a word with "=" begins the parameters.
    for (; w < words.size() && words[w].find('=') == std::string::npos; ++w)
      step.step += (step.step.empty() ? "" : " ") + words[w];
    for (; w < words.size(); ++w) {
      const std::size_t equals = words[w].find('=');
      if (equals == std::string::npos || equals == 0) {
        problem = equals == 0 ? "\"" + words[w] + "\" names no parameter before \"=\""
                              : "\"" + words[w] + "\" is no parameter (name=value)";
        break;
      }
      step.parameters.emplace_back(ToLower(words[w].substr(0, equals)), words[w].substr(equals + 1));
    }
    if (!problem.empty()) plan.problems.emplace_back(number, problem);
    else if (step.step.empty()) plan.problems.emplace_back(number, "the line names no step before its parameters");
    else plan.lines.push_back(step);
  }
  return plan;
}

}  // namespace ferrule
