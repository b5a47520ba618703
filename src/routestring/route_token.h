// The tokens of a route string: separated by white space (any run of spaces, tabs
// or line breaks), letters upper-cased (ASCII only; other bytes are kept as
// typed), each with its position. A token "POINT/N0460F370" is a point with a
// speed/level change; the part after the first "/" is kept apart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core_calc::routestring {

struct RouteToken {
  std::string text;   // the whole token, upper-cased
  std::string item;   // before the first "/" (the whole token without one)
  std::string group;  // after the first "/", empty without one
  bool has_slash = false;
  std::size_t index = 0;
};

std::vector<RouteToken> tokenize_route(std::string_view text);

// "DCT": a direct leg to the next point.
bool is_direct_token(const RouteToken& token);

}  // namespace core_calc::routestring
