// Significant points by name: every candidate the network and the database know,
// and the choice among them by distance from the point before, as flight
// management systems choose. Candidates closer than kSamePointDegrees to one
// already listed are the same point (a fix listed by the airways and by the
// waypoint table); network nodes are listed first so airways can be joined.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "navdata/airport_position.h"
#include "routestring/route_error.h"
#include "routestring/route_index.h"
#include "routestring/route_sources.h"

namespace core_calc::routestring {

inline constexpr double kSamePointDegrees = 0.01;
// A choice is doubtful when the runner-up is less than this many times as far as
// the kept candidate.
inline constexpr double kAmbiguityRatio = 2.0;

struct ResolvedPoint {
  std::string name;
  double lat = 0.0;
  double lon = 0.0;
  NodeId node = network::kNoNode;  // the network node, when it is one
};

// `index` may be null (no network loaded).
std::vector<ResolvedPoint> point_candidates(const RouteIndex* index, RouteSources& sources,
                                            const std::string& name);

struct PointChoice {
  ResolvedPoint point;
  std::vector<PointCandidate> ranked;  // every candidate, nearest first
  bool ambiguous = false;
};

// The candidate nearest to `from`; without `from` the first one, doubtful when
// there are several. `candidates` must not be empty.
PointChoice choose_nearest(const std::vector<ResolvedPoint>& candidates,
                           std::optional<navdata::Position> from);

}  // namespace core_calc::routestring
