// A small writer of JSON text: objects, arrays, strings and booleans, on
// one line, every string escaped as JSON requires and in UTF-8 (bytes that
// are no UTF-8 become U+FFFD).
#pragma once

#include <string>
#include <string_view>

namespace ferrule {

// text as a JSON string literal, with its quotes.
std::string JsonString(std::string_view text);

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member of the open object.
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view value);
  JsonWriter& Bool(bool value);
  const std::string& Text() const { return text_; }

 private:
  void BeforeValue();
  std::string text_;
  bool first_ = true;   // nothing written yet in the open object or array
  bool keyed_ = false;  // a member's name was written, its value comes next
};

}  // namespace ferrule
