/*
 * Finds the shortest stretch of one airway from an entry node to the nearest node a predicate
 * accepts as exit, measured in great-circle kilometres between the nodes' key positions.
 * walk_airway first runs Dijkstra over the airway's flyable links only, and only when that reaches
 * no exit repeats it over every link, so steps against the allowed direction appear only when no
 * flyable way exists. Each step records whether the link used to reach it was flyable, which
 * against_direction reads.
 */
#include "routestring/airway_walk.h"

#include <algorithm>
#include <queue>
#include <unordered_map>

#include "geo/geodesy.h"

namespace core_calc::routestring {
namespace {

struct Reached {
  double km;
  NodeId before;
  bool flyable;
};

double step_km(const network::RouteNetwork& net, NodeId a, NodeId b) {
  const auto pa = net.nodes().key_position(a);
  const auto pb = net.nodes().key_position(b);
  return geo::haversine_km(pa.lat, pa.lon, pb.lat, pb.lon);
}

// Dijkstra over the airway's links (the flyable ones only, or all of them).
std::optional<AirwayPath> shortest(const RouteIndex& index, NameId route, NodeId entry,
                                   const std::function<bool(NodeId)>& is_exit, bool any_way) {
  using Item = std::pair<double, NodeId>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  std::unordered_map<NodeId, Reached> reached;
  reached[entry] = {0.0, entry, true};
  open.push({0.0, entry});
  while (!open.empty()) {
    const auto [km, node] = open.top();
    open.pop();
    // A queue entry pushed before a shorter way to its node was found is stale and skipped; this
    // lazy deletion replaces a decrease-key operation.
    if (km > reached[node].km) continue;
    // The entry never counts as exit, so a returned path has at least one step; because nodes pop
    // in distance order, the first exit popped is the nearest one.
    if (node != entry && is_exit(node)) {
      AirwayPath path;
      // Walks the before links back from the exit to the entry, so the steps are collected in
      // reverse and flipped below.
      for (NodeId n = node; n != entry; n = reached[n].before)
        path.steps.push_back({n, reached[n].flyable});
      std::reverse(path.steps.begin(), path.steps.end());
      return path;
    }
    for (const AirwayLink& link : index.links(route, node)) {
      if (!link.flyable && !any_way) continue;
      const double next = km + step_km(index.network(), node, link.to);
      auto found = reached.find(link.to);
      // An equal distance does not replace the way found first, so ties keep the earlier route.
      if (found != reached.end() && found->second.km <= next) continue;
      reached[link.to] = {next, node, link.flyable};
      open.push({next, link.to});
    }
  }
  return std::nullopt;
}

}  // namespace

bool AirwayPath::against_direction() const {
  return std::any_of(steps.begin(), steps.end(), [](const AirwayStep& s) { return !s.flyable; });
}

std::optional<AirwayPath> walk_airway(const RouteIndex& index, NameId route, NodeId entry,
                                      const std::function<bool(NodeId)>& is_exit) {
  if (auto path = shortest(index, route, entry, is_exit, false)) return path;
  return shortest(index, route, entry, is_exit, true);
}

}  // namespace core_calc::routestring
