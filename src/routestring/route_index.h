// What reading route strings needs of a loaded network, indexed once per network:
// the nodes of each name, and the airway links of each (airway, node) in both
// directions, each marked with whether the network lets it be flown that way.
//
// Immutable once built and shared by any number of threads. It refers to the
// network it was built from without owning it: a holder keeps both, and uses the
// index only while that network lives.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "network/route_network.h"

namespace core_calc::routestring {

using network::NameId;
using network::NodeId;

struct AirwayLink {
  NameId route;
  NodeId from;
  NodeId to;
  bool flyable;  // the network has the edge from -> to on this airway
};

class RouteIndex {
 public:
  explicit RouteIndex(const network::RouteNetwork& network);

  const network::RouteNetwork& network() const { return *network_; }

  // Nodes named `name` (none when the network has no such name), in id order.
  std::span<const NodeId> nodes_named(std::string_view name) const;
  // The airway's id, or kNoName when no edge of the network carries it.
  NameId airway(std::string_view name) const;
  // Links of `node` on `route`, both directions, ordered by the other node.
  std::span<const AirwayLink> links(NameId route, NodeId node) const;
  bool on_airway(NameId route, NodeId node) const { return !links(route, node).empty(); }
  // Calls `visit` once for every node of `route`, in id order.
  template <class Visit>
  void for_each_node_on(NameId route, Visit&& visit) const {
    for (const AirwayLink* l = first_link(route); l != links_.data() + links_.size(); ++l) {
      if (l->route != route) break;
      if (l == first_link(route) || l[-1].from != l->from) visit(l->from);
    }
  }

 private:
  const AirwayLink* first_link(NameId route) const;

  const network::RouteNetwork* network_;
  std::vector<NameId> sorted_names_;  // the name of each node of sorted_nodes_
  std::vector<NodeId> sorted_nodes_;  // node ids ordered by (name, id)
  std::vector<AirwayLink> links_;     // sorted by (route, from, to)
  std::vector<NameId> airways_;       // sorted, unique
};

}  // namespace core_calc::routestring
