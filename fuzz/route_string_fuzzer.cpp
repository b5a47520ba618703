// Fuzz target: route strings as users type them, read against a small network
// with a SID, a STAR and points off the airways. The reader must never throw,
// must stop at its first fatal error, and must give a record whose legs join its
// waypoints.
#include <cstddef>
#include <cstdint>
#include <string>

#include "network/network_builder.h"
#include "routestring/route_expansion.h"

namespace {

using namespace core_calc;
using namespace core_calc::routestring;

class FixtureSources final : public RouteSources {
 public:
  std::vector<navdata::Position> points_named(const std::string& name) override {
    if (name == "DUPE") return {{50.5, 10.5}, {-30.0, 150.0}};
    if (name == "P1") return {{50.0, 10.0}};
    return {};
  }
  std::optional<navdata::Position> airport(const std::string& icao) override {
    if (icao == "DEPA") return navdata::Position{49.9, 9.8};
    if (icao == "ARRB") return navdata::Position{50.3, 13.5};
    return std::nullopt;
  }
  std::optional<navdata::ProcedureRecord> procedure(const std::string& icao, ProcedureKind kind,
                                                    const std::string& name) override {
    if (kind == ProcedureKind::kSid && icao == "DEPA" && name == "DEP1A")
      return navdata::ProcedureRecord{"DEPA", name, {point("D1", 49.95, 9.9), point("P1", 50, 10)}};
    if (kind == ProcedureKind::kStar && icao == "ARRB" && name == "ARR1B")
      return navdata::ProcedureRecord{"ARRB", name, {point("P3", 50, 12), point("A2", 50.1, 12.2)}};
    return std::nullopt;
  }

 private:
  static navdata::ProcedurePoint point(const char* name, double lat, double lon) {
    navdata::SqlValue seq;
    seq.kind = navdata::SqlValue::Kind::kInteger;
    seq.integer = 10;
    return {name, lat, lon, seq};
  }
};

// A1: P1 - P2 - P3 both ways; B2: Q1 - P2 - Q3 both ways; C3: R1 -> R2 one way.
std::shared_ptr<const network::RouteNetwork> fixture_network() {
  network::NetworkBuilder b;
  auto node = [&](const char* name, double lat, double lon) {
    const auto id = b.intern_node({b.nodes().names.intern(name), lat, lon});
    b.nodes().set_coord(id, lat, lon);
    return id;
  };
  const auto p1 = node("P1", 50, 10), p2 = node("P2", 50, 11), p3 = node("P3", 50, 12);
  const auto q1 = node("Q1", 49, 11), q3 = node("Q3", 51, 11);
  const auto r1 = node("R1", 48, 10), r2 = node("R2", 48, 11);
  const auto a1 = b.nodes().names.intern("A1"), b2 = b.nodes().names.intern("B2");
  for (auto [u, v, route] : {std::tuple{p1, p2, a1}, std::tuple{p2, p3, a1}, std::tuple{q1, p2, b2},
                             std::tuple{p2, q3, b2}}) {
    b.set_edge(u, v, 70.0, route);
    b.set_edge(v, u, 70.0, route);
  }
  b.set_edge(r1, r2, 70.0, b.nodes().names.intern("C3"));
  return b.freeze();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto network = fixture_network();
  static const RouteIndex index(*network);
  FixtureSources sources;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool airports = size > 0 && (data[0] & 1);
  const RouteQuery query{text, airports ? "DEPA" : "", airports ? "ARRB" : ""};
  const RouteExpansion e = expand_route(query, &index, nullptr, sources);
  for (std::size_t i = 0; i + 1 < e.errors.size(); ++i)
    if (is_fatal(e.errors[i].code)) __builtin_trap();  // a fatal error is the last one
  const auto& w = e.record.detailed_waypoints;
  if (!e.record.extension) __builtin_trap();
  if (e.record.extension->legs.size() != (w.empty() ? 0 : w.size() - 1)) __builtin_trap();
  if (e.leg_levels.size() != e.record.extension->legs.size()) __builtin_trap();
  if (e.record.success != (e.errors.empty() || !is_fatal(e.errors.back().code))) __builtin_trap();
  for (const RouteError& error : e.errors)
    if (error_message(error).empty()) __builtin_trap();
  return 0;
}
