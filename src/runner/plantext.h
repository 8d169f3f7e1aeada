// A plan as written: one step a line, "#" comments and blank lines between,
// each step its name (as its button is captioned, or a short name) followed
// by name=value parameters, a value in double quotes where it holds blanks.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ferrule {

struct PlanLine {
  int number = 0;    // the line in the file, from 1
  std::string step;  // the words before the first parameter, joined by one blank
  std::vector<std::pair<std::string, std::string>> parameters;  // as written, in order
};

struct PlanText {
  std::vector<PlanLine> lines;
  std::vector<std::pair<int, std::string>> problems;  // the line and what is wrong with it
};

// Reads the bytes of a plan file: UTF-8 with or without a byte-order mark,
// lines ended by CR LF or LF. Inside double quotes "" stands for one quote;
// a "#" that begins a word outside quotes begins a comment.
PlanText ReadPlanText(const std::string& bytes);

}  // namespace ferrule
