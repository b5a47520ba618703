// The level band an airway leg is published with, for the expansion to carry on
// each leg it flies. The network does not record levels per edge yet, so every
// leg reads as unknown; once it does, this is the one place that reads them.
#pragma once

#include <optional>
#include <string>

#include "routestring/route_index.h"

namespace core_calc::routestring {

inline std::optional<std::string> airway_leg_level(const RouteIndex& /*index*/, NameId /*route*/,
                                                   NodeId /*from*/, NodeId /*to*/) {
  return std::nullopt;
}

}  // namespace core_calc::routestring
