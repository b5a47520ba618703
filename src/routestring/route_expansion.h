// Reading a route string (ICAO flight plan Item 15) against the loaded network and
// the navigation database, and what it gives: a record shaped like the planner's
// (waypoints, legs, flown distance, the normalised route string), the speed/level
// groups, and the errors, each naming its token.
//
// Tokens read: a leading speed/level group, the departure airport, a SID of the
// departure, significant points (names, or positions as lat_lon_point.h reads
// them) with an optional "/speed-level" change, airways between their entry and
// exit points (or the crossing of the next airway), DCT, a STAR of the arrival and
// the arrival airport. The expansion stops at the first fatal error and keeps
// everything read before it; it never throws on a string.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "network/airway_meta.h"
#include "planning/api_record.h"
#include "routestring/route_error.h"
#include "routestring/route_index.h"
#include "routestring/route_sources.h"
#include "routestring/speed_level.h"

namespace core_calc::routestring {

struct RouteQuery {
  std::string text;
  std::string departure;  // ICAO code, empty when not given
  std::string arrival;
};

struct SpeedLevelChange {
  std::string at;  // the point where it applies; empty for the group at the start
  std::size_t index = 0;
  SpeedLevel group;
};

struct RouteExpansion {
  // The planner's record of the route read so far, with its extension (legs and
  // flown distance); "distance_km" is the flown distance's whole kilometres.
  planning::ApiRecord record;
  // The published level band of each leg of record.extension->legs, when known.
  std::vector<std::optional<std::string>> leg_levels;
  std::vector<SpeedLevelChange> speed_levels;
  std::vector<RouteError> errors;  // in token order; at most one fatal, the last
};

// `index` is null without a loaded network (only positions, database points and
// procedures are then read); `meta` may be null (airway points without sequence
// numbers and restrictions).
RouteExpansion expand_route(const RouteQuery& query, const RouteIndex* index,
                            const std::shared_ptr<const network::AirwayMeta>& meta,
                            RouteSources& sources);

}  // namespace core_calc::routestring
