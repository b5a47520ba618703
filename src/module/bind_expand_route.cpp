// expand_route: a route string read against GLOBAL_NETWORK and DB_PATH into a
// record like plan_for_api's, with its speed/level groups and errors. The
// arguments are read with the GIL held; the reading runs without it.
#include "module/airway_meta_handle.h"
#include "module/api_record_convert.h"
#include "module/bindings.h"
#include "module/network_handle.h"
#include "module/route_index_cache.h"
#include "routestring/route_expansion.h"

namespace core_calc::module {
namespace {

// Without a database the string can still be read against the network.
class NoRouteSources final : public routestring::RouteSources {
 public:
  // Every lookup finds nothing, so names resolve only against the network, no airport is known and
  // every procedure is reported unknown.
  std::vector<navdata::Position> points_named(const std::string&) override { return {}; }
  std::optional<navdata::Position> airport(const std::string&) override { return std::nullopt; }
  std::optional<navdata::ProcedureRecord> procedure(const std::string&, routestring::ProcedureKind,
                                                    const std::string&) override {
    return std::nullopt;
  }
};

// Reads an optional airport code: None gives an empty string, a str goes through from_text, and
// any other type sets a TypeError naming the argument and its actual type, then throws so pybind11
// raises it.
std::string code_input(py::handle value, const char* what) {
  if (value.is_none()) return {};
  if (!PyUnicode_Check(value.ptr())) {
    PyErr_Format(PyExc_TypeError, "%s must be str or None, not %s", what,
                 Py_TYPE(value.ptr())->tp_name);
    throw py::error_already_set();
  }
  return from_text(value, what);
}

// Runs without the GIL. The route index comes from the shared cache, or is null when no network is
// loaded. The first attempt reads through a pooled database connection with table names built from
// suffix, e.g. "_x" gives tbl_sids_x and tbl_stars_x; a DatabaseError or invalid_argument anywhere
// in it, including during the reading itself, discards that attempt, and the string is read again
// from the start against the network alone.
routestring::RouteExpansion expand(const routestring::RouteQuery& query,
                                   const std::shared_ptr<const network::RouteNetwork>& net,
                                   const std::shared_ptr<const network::AirwayMeta>& meta,
                                   const std::string& db_path, const std::string& suffix) {
  const auto index = net ? route_index_for(net) : nullptr;
  try {
    const navdata::ConnectionPool::Lease lease = connection_pool().lease(db_path);
    routestring::DatabaseRouteSources sources(lease.db(), "tbl_sids" + suffix,
                                              "tbl_stars" + suffix);
    return routestring::expand_route(query, index.get(), meta, sources);
  } catch (const navdata::DatabaseError&) {
  } catch (const std::invalid_argument&) {
  }
  NoRouteSources none;
  return routestring::expand_route(query, index.get(), meta, none);
}

// One speed/level group as a dict: "at" is None when the change names no point, and both unit
// enums are given by their names.
py::dict group_object(const routestring::SpeedLevelChange& change) {
  const routestring::SpeedLevel& g = change.group;
  py::dict out;
  out["text"] = to_text(g.text);
  out["at"] = change.at.empty() ? py::object(py::none()) : py::object(to_text(change.at));
  out["index"] = change.index;
  out["speed"] = g.speed;
  out["speed_unit"] = routestring::speed_unit_name(g.speed_unit);
  out["level"] = g.level;
  out["level_unit"] = routestring::level_unit_name(g.level_unit);
  return out;
}

// One error as a dict; message comes from error_message and fatal from is_fatal. Only
// ambiguous_point errors get a candidates list, kept in the order the error holds them.
py::dict error_object(const routestring::RouteError& error) {
  py::dict out;
  out["token"] = to_text(error.token);
  out["index"] = error.index;
  out["code"] = routestring::error_code_name(error.code);
  out["message"] = to_text(routestring::error_message(error));
  out["fatal"] = routestring::is_fatal(error.code);
  if (error.code == routestring::RouteErrorCode::kAmbiguousPoint) {
    py::list candidates;
    for (const routestring::PointCandidate& c : error.candidates) {
      py::dict candidate;
      candidate["lat"] = c.lat;
      candidate["lon"] = c.lon;
      candidate["distance_km"] = c.distance_km;
      candidates.append(candidate);
    }
    out["candidates"] = candidates;
  }
  return out;
}

// Starts from record_object's dict for the record and adds the route-string parts; pop is given a
// default so it does not raise when runways is absent.
py::dict expansion_object(const routestring::RouteExpansion& expansion) {
  py::dict out = record_object(expansion.record);
  out.attr("pop")("runways", py::none());  // a typed route names no runways
  py::list legs = out["legs"];
  // The dicts in legs are the ones held by out, so setting level here changes the result. The loop
  // stops at the shorter of leg_levels and legs, so any extra legs stay as record_object made
  // them.
  for (std::size_t i = 0; i < expansion.leg_levels.size() && i < py::len(legs); ++i) {
    const auto& level = expansion.leg_levels[i];
    legs[i]["level"] = level ? py::object(to_text(*level)) : py::object(py::none());
  }
  py::list groups;
  for (const auto& g : expansion.speed_levels) groups.append(group_object(g));
  out["speed_levels"] = groups;
  py::list errors;
  for (const auto& e : expansion.errors) errors.append(error_object(e));
  out["errors"] = errors;
  return out;
}

// text is checked before anything else, so a wrong type raises before any module attribute is
// read. The query, GLOBAL_NETWORK, AIRWAY_META, the database path and TABLE_SUFFIX are all turned
// into native values while the GIL is held, and only those values enter the released block.
py::dict expand_route(py::handle text, py::handle dep, py::handle arr) {
  routestring::RouteQuery query;
  if (!PyUnicode_Check(text.ptr())) {
    PyErr_Format(PyExc_TypeError, "text must be str, not %s", Py_TYPE(text.ptr())->tp_name);
    throw py::error_already_set();
  }
  query.text = from_text(text, "text");
  query.departure = code_input(dep, "dep");
  query.arrival = code_input(arr, "arr");
  const auto net = global_network();
  const auto meta = native_airway_meta(attr("AIRWAY_META"));
  const std::string db_path = database_path();
  const std::string suffix = attr_text("TABLE_SUFFIX");
  routestring::RouteExpansion expansion;
  {
    // The GIL is released only for the native reading, so other threads can run Python meanwhile;
    // the dict is built after the block because building it needs the GIL again.
    py::gil_scoped_release release;
    expansion = expand(query, net, meta, db_path, suffix);
  }
  return expansion_object(expansion);
}

constexpr const char* kExpandRouteDoc =
    R"doc(Reads a route string (ICAO flight plan Item 15) into a record like plan_for_api's.

text: the route, tokens separated by spaces, e.g. "N0450F350 ABBT1 ABBOT A1 DOVER
DOVR1". Read: a leading speed/level group (N0450F350, M082F350, K0830S1130,
N0450A090) and changes at a point (POINT/N0460F370); the departure airport, then
a SID of `dep` and the fix where it is left; significant points by name or as
latitude/longitude (46N078W, 4620N07805W, 462013N0780512W); airways between
their entry and exit point, or up to their crossing with the next airway
(A1 B2); DCT; a STAR of `arr` after the fix where it is joined; the arrival
airport. dep, arr: ICAO codes (None: taken from the string's ends when the
database knows them as airports).

A name listed several times is the candidate nearest to the point before (the
departure's reference point for the first). Airways are walked along the loaded
network from entry to exit.

Returns the keys of plan_for_api's records ("success" false and "message" the
error after a fatal error; "distance_km", "flown_distance_km" and
"flown_distance_nm" the flown legs; each leg with "level", the airway's level when
the network records one, else None) without "runways", then "speed_levels"
(text, at, index, speed, speed_unit, level, level_unit) and "errors": dicts with
"token", "index" (from 0), "code", "message" and "fatal"; codes unknown_point,
unknown_airway, point_not_on_airway, airway_direction, unknown_procedure,
bad_speed_level and ambiguous_point (with "candidates": lat, lon, distance_km,
nearest first; the first was kept). The record holds everything read before the
first fatal error; airway_direction, bad_speed_level and ambiguous_point are not
fatal. The route exports accept the record.

Never raises on the string; a TypeError when text is not str or dep or arr is
neither str nor None. Reads GLOBAL_NETWORK, AIRWAY_META, DB_PATH and
TABLE_SUFFIX; safe from any number of threads.)doc";

}  // namespace

// dep and arr default to None, which code_input turns into empty codes.
void def_expand_route(py::module_& m) {
  m.def("expand_route", &expand_route, py::arg("text"), py::arg("dep") = py::none(),
        py::arg("arr") = py::none(), kExpandRouteDoc);
}

}  // namespace core_calc::module
