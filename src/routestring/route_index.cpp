/*
 * Builds lookup tables once over a RouteNetwork that it only points to: node ids ordered by name,
 * deduplicated airway links in both directions, and the sorted airway names carried by edges.
 * Lookups binary-search these vectors and return spans into them, which stay valid while the index
 * lives.
 */
#include "routestring/route_index.h"

#include <algorithm>

namespace core_calc::routestring {
namespace {

bool link_less(const AirwayLink& a, const AirwayLink& b) {
  if (a.route != b.route) return a.route < b.route;
  if (a.from != b.from) return a.from < b.from;
  return a.to < b.to;
}

}  // namespace

RouteIndex::RouteIndex(const network::RouteNetwork& network) : network_(&network) {
  const network::RouteNetwork& net = *network_;
  sorted_nodes_.resize(net.node_count());
  for (NodeId n = 0; n < net.node_count(); ++n) sorted_nodes_[n] = n;
  // stable_sort keeps nodes with equal names in ascending id order, which gives nodes_named its
  // id-ordered result.
  std::stable_sort(sorted_nodes_.begin(), sorted_nodes_.end(),
                   [&](NodeId a, NodeId b) { return net.node(a).name < net.node(b).name; });
  sorted_names_.reserve(sorted_nodes_.size());
  for (const NodeId n : sorted_nodes_) sorted_names_.push_back(net.node(n).name);

  links_.reserve(2 * net.edge_count());
  for (NodeId n = 0; n < net.node_count(); ++n) {
    for (const network::Edge& e : net.edges(n)) {
      // Unnamed edges and self-loops give no airway step, so they are skipped.
      if (e.route == network::kNoName || e.to == n) continue;
      links_.push_back({e.route, n, e.to, true});
      // Each edge yields its own direction as flyable and the reverse as not flyable, so a two-way
      // airway produces each direction twice.
      links_.push_back({e.route, e.to, n, false});
    }
  }
  std::sort(links_.begin(), links_.end(), [](const AirwayLink& a, const AirwayLink& b) {
    // Links with the same (route, from, to) put the flyable one first. For example, A->B is
    // recorded flyable by its own edge and not flyable as the reverse of B->A. std::unique keeps
    // the first of each run, so that pair ends up flyable.
    if (link_less(a, b) || link_less(b, a)) return link_less(a, b);
    return a.flyable > b.flyable;  // the flyable one of a pair first
  });
  // One link per (route, from, to): flyable when either record says so.
  auto same = [](const AirwayLink& a, const AirwayLink& b) {
    return a.route == b.route && a.from == b.from && a.to == b.to;
  };
  links_.erase(std::unique(links_.begin(), links_.end(), same), links_.end());
  links_.shrink_to_fit();
  // links_ is grouped by route, so comparing with the last id pushed leaves airways_ sorted and
  // unique for binary_search.
  for (const AirwayLink& l : links_)
    if (airways_.empty() || airways_.back() != l.route) airways_.push_back(l.route);
}

std::span<const NodeId> RouteIndex::nodes_named(std::string_view name) const {
  const NameId id = network_->names().find(name);
  if (id == network::kNoName) return {};
  // sorted_names_ runs parallel to sorted_nodes_, so the equal range's offsets slice out the
  // matching node ids.
  const auto range = std::equal_range(sorted_names_.begin(), sorted_names_.end(), id);
  return {sorted_nodes_.data() + (range.first - sorted_names_.begin()),
          static_cast<std::size_t>(range.second - range.first)};
}

NameId RouteIndex::airway(std::string_view name) const {
  const NameId id = network_->names().find(name);
  if (id == network::kNoName) return id;
  return std::binary_search(airways_.begin(), airways_.end(), id) ? id : network::kNoName;
}

const AirwayLink* RouteIndex::first_link(NameId route) const {
  const AirwayLink key{route, 0, 0, true};
  return &*std::lower_bound(links_.begin(), links_.end(), key, link_less);
}

std::span<const AirwayLink> RouteIndex::links(NameId route, NodeId node) const {
  const AirwayLink key{route, node, 0, true};
  auto lo = std::lower_bound(links_.begin(), links_.end(), key, link_less);
  auto hi = lo;
  while (hi != links_.end() && hi->route == route && hi->from == node) ++hi;
  return {links_.data() + (lo - links_.begin()), static_cast<std::size_t>(hi - lo)};
}

}  // namespace core_calc::routestring
