// A database name checked once, where it enters a command: the functions that
// splice it into batches take this type and check it no more.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "sysaccess/host.h"

namespace ferrule {

class DatabaseName {
 public:
  // The name when IsBatchSafe lets it into a batch (as "database name");
  // else nothing, the refusal logged.
  static std::optional<DatabaseName> Checked(Host& host, const std::string& name);

  const std::string& text() const { return text_; }
  // [name] and N'name' of T-SQL.
  std::string identifier() const;
  std::string literal() const;

 private:
  explicit DatabaseName(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace ferrule
