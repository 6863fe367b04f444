// The arguments a session's inputs give, split by the rule the platform documents for
// DosStartSession: blanks and tabs separate, double quotes group, 2n backslashes before a quote
// give n and a grouping quote, 2n+1 give n and a literal quote, other backslashes are literal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sessiontest {

inline std::vector<std::string> split_inputs(std::string_view text) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
      size_t slashes = 0;
      while (i < text.size() && text[i] == '\\') ++slashes, ++i;
      if (i < text.size() && text[i] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2) arg += '"';
        else quoted = !quoted;
        ++i;
      } else {
        arg.append(slashes, '\\');
        if (i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t'))) arg += text[i++];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace sessiontest
