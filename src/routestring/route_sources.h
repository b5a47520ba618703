// What reading a route string needs beside the network: points named off the
// airways (the "waypoints" table the importer writes: navaids and fixes), the
// airports' reference points, and the SIDs and STARs of the two airports.
// DatabaseRouteSources reads them from one navigation database connection; tests
// and the fuzz target give their own.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "navdata/airport_position.h"
#include "navdata/database.h"
#include "navdata/procedure.h"

namespace core_calc::routestring {

enum class ProcedureKind { kSid, kStar };

class RouteSources {
 public:
  virtual ~RouteSources() = default;
  // Positions of the points named `name` that the database lists (any order).
  virtual std::vector<navdata::Position> points_named(const std::string& name) = 0;
  virtual std::optional<navdata::Position> airport(const std::string& icao) = 0;
  // The procedure `name` of `icao`, all transitions merged in flying order.
  virtual std::optional<navdata::ProcedureRecord> procedure(const std::string& icao,
                                                            ProcedureKind kind,
                                                            const std::string& name) = 0;
};

// Reads `db` at each question. Tables it lacks answer nothing; a failing read of
// a table it has also answers nothing (a route string never fails on the data).
class DatabaseRouteSources final : public RouteSources {
 public:
  // `sid_table` and `star_table`: the full table names, suffix included.
  DatabaseRouteSources(const navdata::Database& db, std::string sid_table, std::string star_table);

  std::vector<navdata::Position> points_named(const std::string& name) override;
  std::optional<navdata::Position> airport(const std::string& icao) override;
  std::optional<navdata::ProcedureRecord> procedure(const std::string& icao, ProcedureKind kind,
                                                    const std::string& name) override;

 private:
  const std::vector<navdata::ProcedureRecord>& procedures(const std::string& icao,
                                                          ProcedureKind kind);

  const navdata::Database& db_;
  std::string sid_table_;
  std::string star_table_;
  std::optional<bool> has_waypoints_;
  std::map<std::pair<std::string, int>, std::vector<navdata::ProcedureRecord>> procedures_;
};

}  // namespace core_calc::routestring
