/*
 * Splits a route string into tokens one byte at a time. Non-space bytes are upper-cased and
 * gathered, and each whitespace byte ends the gathered token. make_token then splits the token at
 * its first slash and numbers it by its place in the output.
 */
#include "routestring/route_token.h"

namespace core_calc::routestring {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

RouteToken make_token(std::string text, std::size_t index) {
  RouteToken token;
  const std::size_t slash = text.find('/');
  token.has_slash = slash != std::string::npos;
  token.item = text.substr(0, slash);
  if (token.has_slash) token.group = text.substr(slash + 1);
  token.text = std::move(text);
  token.index = index;
  return token;
}

}  // namespace

std::vector<RouteToken> tokenize_route(std::string_view text) {
  std::vector<RouteToken> tokens;
  std::string current;
  for (const char c : text) {
    if (!is_space(c)) {
      current += upper(c);
      continue;
    }
    // A run of several white-space bytes gives no empty token, since only a non-empty `current` is
    // pushed; clearing after the move leaves `current` empty and ready for reuse.
    if (!current.empty()) tokens.push_back(make_token(std::move(current), tokens.size()));
    current.clear();
  }
  // The last token has no white space after it, so it is flushed here.
  if (!current.empty()) tokens.push_back(make_token(std::move(current), tokens.size()));
  return tokens;
}

bool is_direct_token(const RouteToken& token) {
  return token.text == "DCT";
}

}  // namespace core_calc::routestring
