#include "psstatements.h"

#include <cctype>

#include "machine.h"
#include "text.h"

namespace sim {

namespace {

// Splits at the separator characters outside quotes and brackets.
std::vector<std::string> SplitOutside(const std::string& text, const std::string& separators) {
  std::vector<std::string> out;
  std::string current;
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == '`' && quote == '"' && i + 1 < text.size()) {
        current += c;
        current += text[++i];
        continue;
      }
      if (c == quote) quote = 0;
    } else if (c == '`' && i + 1 < text.size()) {
      current += c;
      current += text[++i];
      continue;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '{' || c == '(' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ')' || c == ']') {
      --depth;
    } else if (depth == 0 && separators.find(c) != std::string::npos) {
      if (!Trim(current).empty()) out.push_back(Trim(current));
      current.clear();
      continue;
    }
    current += c;
  }
  if (!Trim(current).empty()) out.push_back(Trim(current));
  return out;
}

bool IsVariableChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }

// $env:NAME and $name in a bare word or a double-quoted string.
std::string Expand(const std::string& text, const PsVariables& variables) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`' && i + 1 < text.size()) {
      const char next = text[++i];
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    } else if (text[i] == '$' && i + 1 < text.size() && IsVariableChar(text[i + 1])) {
      size_t end = i + 1;
      while (end < text.size() && IsVariableChar(text[end])) ++end;
      const std::string name = Lower(text.substr(i + 1, end - i - 1));
      if (name.rfind("env:", 0) == 0) {
        out += Env(name.substr(4).c_str()).value_or("");
      } else {
        auto it = variables.find(name);
        if (it != variables.end()) out += it->second;
      }
      i = end - 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

constexpr PsParameter kCommonParameters[] = {
    {"Verbose", true, -1},         {"Debug", true, -1},          {"ErrorAction", false, -1},
    {"WarningAction", false, -1},  {"InformationAction", false, -1}, {"ErrorVariable", false, -1},
    {"WarningVariable", false, -1}, {"OutVariable", false, -1},   {"OutBuffer", false, -1},
    {"PipelineVariable", false, -1}, {"InformationVariable", false, -1},
};

}  // namespace

std::vector<std::string> PsStatements(const std::string& text) { return SplitOutside(text, ";\n"); }

std::vector<std::string> PsPipeline(const std::string& statement) { return SplitOutside(statement, "|"); }

std::vector<PsWord> PsWords(const std::string& command, const PsVariables& variables) {
  std::vector<PsWord> words;
  size_t i = 0;
  while (i < command.size()) {
    while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
    if (i >= command.size()) break;
    const size_t start = i;
    PsWord word;
    if (command[i] == '\'') {
      for (++i; i < command.size(); ++i) {
        if (command[i] != '\'') word.text += command[i];
        else if (i + 1 < command.size() && command[i + 1] == '\'') word.text += command[++i];
        else break;
      }
      ++i;
    } else if (command[i] == '"') {
      std::string inner;
      for (++i; i < command.size() && command[i] != '"'; ++i) {
        inner += command[i];
        if (command[i] == '`' && i + 1 < command.size()) inner += command[++i];
      }
      ++i;
      word.text = Expand(inner, variables);
    } else if (command[i] == '(' || command[i] == '{') {
      const char open = command[i], close = open == '(' ? ')' : '}';
      int depth = 0;
      char quote = 0;
      for (; i < command.size(); ++i) {
        const char c = command[i];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
          quote = c;
        } else if (c == open) {
          ++depth;
        } else if (c == close && --depth == 0) {
          ++i;
          break;
        }
      }
      word.text = command.substr(start, i - start);
    } else {
      while (i < command.size() && command[i] != ' ' && command[i] != '\t') ++i;
      const std::string bare = command.substr(start, i - start);
      if (bare.size() > 1 && bare[0] == '-' && std::isalpha(static_cast<unsigned char>(bare[1]))) {
        word.parameter = true;
        const size_t colon = bare.find(':');
        word.text = bare.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
        if (colon != std::string::npos) {
          word.hasValue = true;
          word.value = Expand(bare.substr(colon + 1), variables);
        }
      } else {
        word.text = Expand(bare, variables);
      }
    }
    word.raw = command.substr(start, i - start);
    words.push_back(word);
  }
  return words;
}

std::string PsCall::Value(const std::string& name) const {
  auto it = values.find(name);
  return it == values.end() ? "" : it->second;
}

PsCall BindCall(const std::vector<PsWord>& words, const std::vector<PsParameter>& parameters) {
  PsCall call;
  if (words.empty()) return call;
  call.command = words[0].raw;
  std::vector<PsParameter> all(parameters);
  all.insert(all.end(), std::begin(kCommonParameters), std::end(kCommonParameters));
  // A name given in full wins over a longer one it begins.
  auto find = [&](const std::string& given) -> const PsParameter* {
    const PsParameter* found = nullptr;
    int matches = 0;
    for (const PsParameter& p : all) {
      const std::string name = Lower(p.name);
      if (name == Lower(given)) return &p;
      if (name.rfind(Lower(given), 0) == 0) found = &p, ++matches;
    }
    return matches == 1 ? found : nullptr;
  };
  // Named parameters bind first, then the values left take the positions.
  std::vector<const PsWord*> left;
  for (size_t i = 1; i < words.size(); ++i) {
    const PsWord& w = words[i];
    if (!w.parameter) {
      left.push_back(&w);
      continue;
    }
    const PsParameter* p = find(w.text);
    if (!p) {
      if (call.unknown.empty()) call.unknown = w.text;
      continue;
    }
    const std::string key = Lower(p->name);
    if (p->isSwitch) call.switches.insert(key);
    else if (w.hasValue) call.values[key] = w.value;
    else if (i + 1 < words.size() && !words[i + 1].parameter) call.values[key] = words[++i].text;
    else call.values[key] = "";
  }
  for (const PsWord* w : left) {
    const PsParameter* positional = nullptr;
    for (const PsParameter& p : parameters)
      if (p.position >= 0 && !call.Has(Lower(p.name)) && (!positional || p.position < positional->position))
        positional = &p;
    if (!positional) {
      if (call.unbound.empty()) call.unbound = w->raw;
      continue;
    }
    call.values[Lower(positional->name)] = w->text;
  }
  return call;
}

}  // namespace sim
