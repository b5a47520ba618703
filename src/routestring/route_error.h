// What can be wrong in a route string, as typed values: each error names the token
// (as typed, with its position among the tokens) and a code; the English message
// is rendered from them. Fatal errors end the expansion at that token; the others
// are reported and the expansion goes on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace core_calc::routestring {

enum class RouteErrorCode {
  kUnknownPoint,      // no fix, navaid or airport of that name
  kUnknownAirway,     // no airway of that name
  kPointNotOnAirway,  // a point (or a crossing airway) the airway or procedure does not reach
  kAirwayDirection,   // flown against a one-way restriction (not fatal)
  kUnknownProcedure,  // no SID or STAR of that name at the airport
  kBadSpeedLevel,     // a speed/level group that does not read (not fatal)
  kAmbiguousPoint,    // a name with several candidates near enough to doubt (not fatal)
};

// The code as hosts see it: "unknown_point", "airway_direction", ...
const char* error_code_name(RouteErrorCode code);
bool is_fatal(RouteErrorCode code);

// A candidate of an ambiguous point, with its distance from the point before.
struct PointCandidate {
  double lat = 0.0;
  double lon = 0.0;
  double distance_km = 0.0;
};

struct RouteError {
  std::string token;
  std::size_t index = 0;  // position of the token, from 0
  RouteErrorCode code = RouteErrorCode::kUnknownPoint;
  // What the token was read against: the airway or procedure, when there is one.
  std::string context;
  // Ambiguous points: every candidate, nearest first; the first one was kept.
  std::vector<PointCandidate> candidates;
};

// One English sentence naming the token and what is wrong with it.
std::string error_message(const RouteError& error);

}  // namespace core_calc::routestring
