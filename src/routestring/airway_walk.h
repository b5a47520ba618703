// Expanding an airway between its entry and exit: the shortest way along the
// airway's own links from the entry node to the nearest node the caller accepts
// as exit (a fix of a name, or the crossing of another airway). The airway is
// flown its allowed way when that reaches an exit; otherwise the way against a
// one-way restriction is taken and its steps are marked, so the caller can report
// it and still show the route.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "routestring/route_index.h"

namespace core_calc::routestring {

struct AirwayStep {
  NodeId to;
  bool flyable;  // the network allows this step on the airway
};

struct AirwayPath {
  std::vector<AirwayStep> steps;  // after the entry, ending on the exit
  bool against_direction() const;
};

// None when no exit is reached at all, or when the entry itself is the only
// exit (an airway flown over no leg).
std::optional<AirwayPath> walk_airway(const RouteIndex& index, NameId route, NodeId entry,
                                      const std::function<bool(NodeId)>& is_exit);

}  // namespace core_calc::routestring
