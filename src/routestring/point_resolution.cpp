/*
 * Collects the candidates for a name, network nodes first and then database positions that are not
 * within kSamePointDegrees of one already listed, and ranks them by great-circle distance from the
 * point before. The sort is stable, so equal distances keep the listing order; without a previous
 * point every distance stays 0 and the first listed candidate, a network node when there is one,
 * is kept.
 */
#include "routestring/point_resolution.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "geo/geodesy.h"

namespace core_calc::routestring {
namespace {

// Longitudes are compared across the antimeridian: 179.995 and -179.998 differ by 359.993, folded
// to 0.007, which is under the 0.01 limit.
bool same_point(const ResolvedPoint& a, double lat, double lon) {
  double lon_gap = std::fabs(a.lon - lon);
  if (lon_gap > 180.0) lon_gap = 360.0 - lon_gap;
  return std::fabs(a.lat - lat) < kSamePointDegrees && lon_gap < kSamePointDegrees;
}

}  // namespace

std::vector<ResolvedPoint> point_candidates(const RouteIndex* index, RouteSources& sources,
                                            const std::string& name) {
  std::vector<ResolvedPoint> out;
  if (index) {
    const network::RouteNetwork& net = index->network();
    for (const NodeId n : index->nodes_named(name)) {
      const network::Node& node = net.node(n);
      out.push_back({name, node.lat, node.lon, n});
    }
  }
  const std::size_t on_network = out.size();
  for (const navdata::Position& p : sources.points_named(name)) {
    const auto listed = out.begin();
    if (std::any_of(listed, listed + static_cast<std::ptrdiff_t>(on_network),
                    [&](const ResolvedPoint& c) { return same_point(c, p.lat, p.lon); }))
      continue;
    // Also skips a database position that repeats one already added from the database.
    if (std::any_of(out.begin() + static_cast<std::ptrdiff_t>(on_network), out.end(),
                    [&](const ResolvedPoint& c) { return same_point(c, p.lat, p.lon); }))
      continue;
    out.push_back({name, p.lat, p.lon, network::kNoNode});
  }
  return out;
}

PointChoice choose_nearest(const std::vector<ResolvedPoint>& candidates,
                           std::optional<navdata::Position> from) {
  std::vector<double> distance(candidates.size(), 0.0);
  if (from)
    for (std::size_t i = 0; i < candidates.size(); ++i)
      distance[i] = geo::haversine_km(from->lat, from->lon, candidates[i].lat, candidates[i].lon);
  std::vector<std::size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return distance[a] < distance[b]; });
  PointChoice choice;
  // order.front() needs at least one candidate.
  choice.point = candidates[order.front()];
  for (const std::size_t i : order)
    choice.ranked.push_back({candidates[i].lat, candidates[i].lon, distance[i]});
  // With a previous point, 10 km and 15 km are ambiguous because 15 < 20, while 10 km and 25 km
  // are not; without one, any second candidate makes the choice ambiguous.
  if (choice.ranked.size() > 1)
    choice.ambiguous =
        !from || choice.ranked[1].distance_km < kAmbiguityRatio * choice.ranked[0].distance_km;
  return choice;
}

}  // namespace core_calc::routestring
