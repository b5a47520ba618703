/*
 * Turns route-string errors into text for hosts: a stable code name per RouteErrorCode, the split
 * between fatal and non-fatal codes, and a one-sentence English message built from the error's
 * token, context and candidates.
 */
#include "routestring/route_error.h"

#include "common/number_text.h"

namespace core_calc::routestring {

const char* error_code_name(RouteErrorCode code) {
  switch (code) {
    case RouteErrorCode::kUnknownPoint:
      return "unknown_point";
    case RouteErrorCode::kUnknownAirway:
      return "unknown_airway";
    case RouteErrorCode::kPointNotOnAirway:
      return "point_not_on_airway";
    case RouteErrorCode::kAirwayDirection:
      return "airway_direction";
    case RouteErrorCode::kUnknownProcedure:
      return "unknown_procedure";
    case RouteErrorCode::kBadSpeedLevel:
      return "bad_speed_level";
    case RouteErrorCode::kAmbiguousPoint:
      return "ambiguous_point";
  }
  // Reached only for a value outside the enumerators; it falls back to the first code's name
  // rather than returning null.
  return "unknown_point";
}

bool is_fatal(RouteErrorCode code) {
  // Only the direction, speed/level and ambiguity codes let the reader go on; every other code
  // counts as fatal.
  return code != RouteErrorCode::kAirwayDirection && code != RouteErrorCode::kBadSpeedLevel &&
         code != RouteErrorCode::kAmbiguousPoint;
}

std::string error_message(const RouteError& e) {
  const std::string token = "'" + e.token + "'";
  switch (e.code) {
    case RouteErrorCode::kUnknownPoint:
      return token + " is not a known fix, navaid, airport or latitude/longitude point";
    case RouteErrorCode::kUnknownAirway:
      return token + " is not a known airway";
    case RouteErrorCode::kPointNotOnAirway:
      // An empty context is how the reader reports an airway left with no exit token, for example
      // one followed by DCT or ending the string.
      if (e.context.empty()) return token + " has no point to leave it at";
      return token + " is not on " + e.context;
    case RouteErrorCode::kAirwayDirection:
      return token + " is one-way and is flown here against its direction (towards " + e.context +
             ")";
    case RouteErrorCode::kUnknownProcedure:
      return token + " is not a " + e.context;
    case RouteErrorCode::kBadSpeedLevel:
      return token + " is not a speed/level group such as N0450F350 or M082F350";
    case RouteErrorCode::kAmbiguousPoint: {
      std::string text = token + " has " +
                         int_text(static_cast<std::int64_t>(e.candidates.size())) +
                         " candidates; kept the nearest";
      // Candidates come nearest first, so front() is the kept one and [1] the runner-up; a single
      // candidate gets no "(next: ...)" part.
      if (!e.candidates.empty())
        text +=
            ", " + fixed_text(e.candidates.front().distance_km, 1) + " km from the point before";
      if (e.candidates.size() > 1)
        text += " (next: " + fixed_text(e.candidates[1].distance_km, 1) + " km)";
      return text;
    }
  }
  return token;
}

}  // namespace core_calc::routestring
