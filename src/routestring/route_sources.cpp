/*
 * Answers the reader's lookups from a navigation database: waypoint positions by identifier,
 * airport positions, and SIDs or STARs by airport and name. Whether the waypoints table exists is
 * checked once and remembered. Each airport's procedures of one kind are read once and cached, so
 * later procedure() calls only scan the cached list.
 */
#include "routestring/route_sources.h"

#include "navdata/procedure_reader.h"

namespace core_calc::routestring {

DatabaseRouteSources::DatabaseRouteSources(const navdata::Database& db, std::string sid_table,
                                           std::string star_table)
    : db_(db), sid_table_(std::move(sid_table)), star_table_(std::move(star_table)) {}

std::vector<navdata::Position> DatabaseRouteSources::points_named(const std::string& name) {
  std::vector<navdata::Position> out;
  try {
    // The check runs on the first call only; without the table, every later lookup returns empty.
    if (!has_waypoints_) {
      navdata::Statement st(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
      st.bind_text(1, "waypoints");
      has_waypoints_ = st.step();
    }
    if (!*has_waypoints_) return out;
    navdata::Statement st(db_,
                          "SELECT waypoint_latitude, waypoint_longitude FROM waypoints "
                          "WHERE waypoint_identifier = ?");
    st.bind_text(1, name);
    while (st.step()) {
      navdata::Position p{};
      // A row whose latitude or longitude does not convert is skipped, and the remaining rows are
      // still read.
      if (navdata::to_real(st.column_value(0), p.lat) &&
          navdata::to_real(st.column_value(1), p.lon))
        out.push_back(p);
    }
  } catch (const navdata::DatabaseError&) {
    // A database error throws away rows already read, so callers see no candidates rather than a
    // partial set.
    out.clear();
  }
  return out;
}

std::optional<navdata::Position> DatabaseRouteSources::airport(const std::string& icao) {
  if (icao.empty()) return std::nullopt;
  return navdata::read_airport_position(db_, icao, icao).position;
}

const std::vector<navdata::ProcedureRecord>& DatabaseRouteSources::procedures(
    const std::string& icao, ProcedureKind kind) {
  const auto key = std::make_pair(icao, static_cast<int>(kind));
  auto found = procedures_.find(key);
  if (found != procedures_.end()) return found->second;
  const std::string& table = kind == ProcedureKind::kSid ? sid_table_ : star_table_;
  // The cache entry is stored even when the load is empty, so that airport and kind are not
  // queried again.
  navdata::ProcedureLoad load = navdata::read_procedures(db_, icao, table, "");
  return procedures_.emplace(key, std::move(load.procedures)).first->second;
}

std::optional<navdata::ProcedureRecord> DatabaseRouteSources::procedure(const std::string& icao,
                                                                        ProcedureKind kind,
                                                                        const std::string& name) {
  // An empty airport code returns nothing without touching the cache or the database.
  if (icao.empty()) return std::nullopt;
  for (const navdata::ProcedureRecord& p : procedures(icao, kind))
    if (p.name == name) return p;
  return std::nullopt;
}

}  // namespace core_calc::routestring
