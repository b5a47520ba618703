// The reader of route strings: walks the tokens once, from the ends inwards for
// the airports and procedures, then in order through the points and airways, and
// builds the flight plan that API formatting turns into the record.
#include <cmath>
#include <functional>

#include "geo/geodesy.h"
#include "planning/api_format.h"
#include "planning/api_format_sources.h"
#include "routestring/airway_level.h"
#include "routestring/airway_walk.h"
#include "routestring/lat_lon_point.h"
#include "routestring/point_resolution.h"
#include "routestring/route_expansion.h"
#include "routestring/route_token.h"

namespace core_calc::routestring {
namespace {

// The widest join the planner makes between a procedure's end and the airways.
constexpr double kProcedureJoinKm = 60.0;
// A procedure point farther than this from the point before is reached by a
// direct leg of its own, as the planner joins them.
constexpr double kConnectorMinKm = 1.0;
constexpr const char* kExpandedMessage = "Route expanded successfully";

bool is_letter(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Letters, one or more digits, at most one letter: "UL612", "A1", "Q35", "T161A"?
// Airways: 1 to 3 letters, 1 to 4 digits, an optional letter.
bool looks_like_airway(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && is_letter(s[i])) ++i;
  const std::size_t letters = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  const std::size_t digits = i - letters;
  if (i < s.size() && is_letter(s[i])) ++i;
  return i == s.size() && letters >= 1 && letters <= 3 && digits >= 1 && digits <= 4;
}

// Procedures: 2 to 6 letters, one digit, an optional letter: "ABBT1", "DOVR1A".
bool looks_like_procedure(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && is_letter(s[i])) ++i;
  const std::size_t letters = i;
  if (i < s.size() && is_digit(s[i])) ++i;
  const bool digit = i == letters + 1;
  if (i < s.size() && is_letter(s[i])) ++i;
  return i == s.size() && letters >= 2 && letters <= 6 && digit;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

class RouteReader {
 public:
  RouteReader(const RouteQuery& query, const RouteIndex* index, RouteSources& sources)
      : tokens_(tokenize_route(query.text)),
        end_(tokens_.size()),
        index_(index),
        sources_(sources),
        dep_(upper(query.departure)),
        arr_(upper(query.arrival)) {}

  void read() {
    read_leading_group();
    read_departure_airport();
    read_leading_group();
    read_arrival_airport();
    plan.departure = dep_;
    plan.arrival = arr_;
    plan.sid = kDirectLeg;
    if (const auto at = sources_.airport(dep_)) reference_ = *at;
    read_sid();
    if (!stopped_) read_star_token();
    if (!stopped_) read_enroute();
    if (!stopped_) attach_star();
  }

  planning::FlightPlan plan;
  std::vector<std::optional<std::string>> enroute_levels;  // the leg entering plan.enroute[i]
  std::vector<SpeedLevelChange> groups;
  std::vector<RouteError> errors;

 private:
  void fail(const RouteToken& t, RouteErrorCode code, std::string context = {}) {
    errors.push_back({t.text, t.index, code, std::move(context), {}});
    if (is_fatal(code)) stopped_ = true;
  }

  std::optional<navdata::Position> reference() const {
    if (current_) return navdata::Position{current_->lat, current_->lon};
    return reference_;
  }

  bool names_network_point(const std::string& name) const {
    return index_ && !index_->nodes_named(name).empty();
  }

  bool names_airway(const std::string& name) const {
    return index_ && index_->airway(name) != network::kNoName;
  }

  void add_group(const RouteToken& t, const std::string& at) {
    if (!t.has_slash) return;
    if (auto group = parse_speed_level(t.group)) {
      groups.push_back({at, t.index, std::move(*group)});
    } else {
      fail(t, RouteErrorCode::kBadSpeedLevel);
    }
  }

  void read_leading_group() {
    if (group_read_ || pos_ >= end_) return;
    const RouteToken& t = tokens_[pos_];
    if (t.has_slash || !looks_like_speed_level(t.text)) return;
    group_read_ = true;
    ++pos_;
    if (auto group = parse_speed_level(t.text)) {
      groups.push_back({"", t.index, std::move(*group)});
    } else {
      fail(t, RouteErrorCode::kBadSpeedLevel);
    }
  }

  // An airport code at an end: the airport given, or, when none is, a code the
  // database knows that names no airway point.
  bool is_airport_token(const RouteToken& t, const std::string& code) {
    if (t.has_slash) return false;
    if (!code.empty()) return t.text == code;
    return t.text.size() == 4 && !names_network_point(t.text) && sources_.airport(t.text);
  }

  void read_departure_airport() {
    if (pos_ >= end_ || !is_airport_token(tokens_[pos_], dep_)) return;
    dep_ = tokens_[pos_++].text;
  }

  void read_arrival_airport() {
    if (end_ <= pos_ || !is_airport_token(tokens_[end_ - 1], arr_)) return;
    arr_ = tokens_[--end_].text;
  }

  // Procedure names carry a number ("ABBT1", "DOVR1A"); any other token is looked
  // up as a procedure only when it names no airway point.
  bool may_be_procedure(const RouteToken& t) const {
    return !t.has_slash && (looks_like_procedure(t.item) || !names_network_point(t.item));
  }

  // A name that reads as a procedure and as nothing else.
  bool unknown_procedure_name(const RouteToken& t) {
    return !t.has_slash && looks_like_procedure(t.item) && !names_airway(t.item) &&
           point_candidates(index_, sources_, t.item).empty();
  }

  void read_sid() {
    if (pos_ >= end_ || is_direct_token(tokens_[pos_])) return;
    const RouteToken& t = tokens_[pos_];
    if (!may_be_procedure(t)) return;
    auto sid = sources_.procedure(dep_, ProcedureKind::kSid, t.item);
    if (!sid) {
      if (unknown_procedure_name(t))
        fail(t, RouteErrorCode::kUnknownProcedure,
             dep_.empty() ? "SID (no departure airport given)" : "SID of " + dep_);
      return;
    }
    ++pos_;
    plan.sid = sid->name;
    auto& points = sid->points;
    current_token_ = t;
    if (pos_ < end_) {
      const RouteToken& exit = tokens_[pos_];
      for (std::size_t k = 0; k < points.size(); ++k) {
        if (points[k].name != exit.item) continue;
        points.resize(k + 1);
        current_token_ = exit;
        ++pos_;
        add_group(exit, exit.item);
        break;
      }
    }
    plan.points.sid = points;
    const navdata::ProcedurePoint& last = plan.points.sid.back();
    current_ = ResolvedPoint{last.name, last.lat, last.lon, network::kNoNode};
    current_is_procedure_ = true;
  }

  void read_star_token() {
    if (end_ <= pos_) return;
    const RouteToken& t = tokens_[end_ - 1];
    if (!may_be_procedure(t)) return;
    if (auto star = sources_.procedure(arr_, ProcedureKind::kStar, t.item)) {
      star_ = std::move(star);
      --end_;
    } else if (unknown_procedure_name(t) && end_ - 1 > pos_) {
      star_error_ = t;
      --end_;
    }
  }

  void push_node(const ResolvedPoint& p, std::string route_id,
                 std::optional<std::string> level = std::nullopt) {
    plan.enroute.push_back({p.name, p.lat, p.lon});
    plan.route_ids.emplace_back(std::move(route_id));
    enroute_levels.push_back(std::move(level));
  }

  ResolvedPoint node_point(NodeId n) const {
    const network::RouteNetwork& net = index_->network();
    const network::Node& node = net.node(n);
    return {std::string(net.names().text(node.name)), node.lat, node.lon, n};
  }

  // The node where the route enters `route`: the current point itself, or a node
  // of its name on the airway; right after a procedure, the airway's node nearest
  // to the procedure's end, as the planner joins them.
  std::optional<NodeId> entry_on(NameId route) {
    if (current_->node != network::kNoNode && index_->on_airway(route, current_->node))
      return current_->node;
    std::optional<NodeId> best;
    double best_km = kProcedureJoinKm;
    auto consider = [&](NodeId n) {
      const network::Node& node = index_->network().node(n);
      const double km = geo::haversine_km(current_->lat, current_->lon, node.lat, node.lon);
      if (km < best_km || (km == best_km && !best)) {
        best = n;
        best_km = km;
      }
    };
    if (current_is_procedure_) {
      index_->for_each_node_on(route, consider);
    } else {
      for (const NodeId n : index_->nodes_named(current_->name))
        if (index_->on_airway(route, n)) consider(n);
    }
    return best;
  }

  // A procedure's end joins the airway at its nearest node without flying over
  // it: like the planner's routes, the route goes on from the procedure's end to
  // the next node of the airway. Any other entry is a point of the route.
  void enter_airway(const RouteToken& t, NameId route) {
    const auto entry = entry_on(route);
    if (!entry) {
      fail(current_token_, RouteErrorCode::kPointNotOnAirway, "airway " + t.item);
      return;
    }
    if (*entry != current_->node) {
      current_ = node_point(*entry);
      if (!current_is_procedure_) push_node(*current_, t.item);
    }
    current_is_procedure_ = false;
  }

  // Flies `route` from the current node to the nearest node `is_exit` accepts.
  void fly_airway(const RouteToken& airway, NameId route,
                  const std::function<bool(NodeId)>& is_exit, const RouteToken& exit_token) {
    const auto path = walk_airway(*index_, route, current_->node, is_exit);
    if (!path) {
      fail(exit_token, RouteErrorCode::kPointNotOnAirway, "airway " + airway.item);
      return;
    }
    if (path->against_direction())
      errors.push_back(
          {airway.text, airway.index, RouteErrorCode::kAirwayDirection, exit_token.item, {}});
    NodeId from = current_->node;
    for (const AirwayStep& step : path->steps) {
      push_node(node_point(step.to), airway.item, airway_leg_level(*index_, route, from, step.to));
      from = step.to;
    }
    current_ = node_point(from);
    current_token_ = exit_token;
  }

  std::optional<NameId> next_airway() const {
    if (pos_ + 1 >= end_ || !index_) return std::nullopt;
    const RouteToken& next = tokens_[pos_ + 1];
    if (next.has_slash || is_direct_token(next)) return std::nullopt;
    const NameId id = index_->airway(next.item);
    if (id == network::kNoName) return std::nullopt;
    return id;
  }

  // The STAR's own point for its entry fix reached directly.
  const navdata::ProcedurePoint* star_entry(const std::string& name) const {
    if (!star_ || pos_ + 1 != end_) return nullptr;
    for (const auto& p : star_->points)
      if (p.name == name) return &p;
    return nullptr;
  }

  void add_point(const RouteToken& t, bool direct) {
    ResolvedPoint point;
    if (const auto at = parse_lat_lon(t.item)) {
      point = {t.item, at->lat, at->lon, network::kNoNode};
    } else if (const auto* entry = star_entry(t.item)) {
      point = {t.item, entry->lat, entry->lon, network::kNoNode};
    } else {
      auto candidates = point_candidates(index_, sources_, t.item);
      if (candidates.empty()) {
        const bool airway_place = current_ && !direct && looks_like_airway(t.item);
        fail(t, airway_place ? RouteErrorCode::kUnknownAirway : RouteErrorCode::kUnknownPoint);
        return;
      }
      if (const auto route = next_airway()) {
        std::vector<ResolvedPoint> on_airway;
        for (const ResolvedPoint& c : candidates)
          if (c.node != network::kNoNode && index_->on_airway(*route, c.node))
            on_airway.push_back(c);
        if (!on_airway.empty()) candidates = std::move(on_airway);
      }
      PointChoice choice = choose_nearest(candidates, reference());
      if (choice.ambiguous)
        errors.push_back({t.text, t.index, RouteErrorCode::kAmbiguousPoint, {}, choice.ranked});
      point = std::move(choice.point);
    }
    push_node(point, kDirectLeg);
    current_ = point;
    current_token_ = t;
    current_is_procedure_ = false;
    add_group(t, t.item);
  }

  void after_airway(const RouteToken& t, const RouteToken& airway, NameId route) {
    const network::NameId name = index_->network().names().find(t.item);
    const network::RouteNetwork& net = index_->network();
    bool exit_on_airway = false;
    if (name != network::kNoName)
      for (const NodeId n : index_->nodes_named(t.item))
        exit_on_airway |= index_->on_airway(route, n);
    if (exit_on_airway) {
      fly_airway(
          airway, route, [&](NodeId n) { return net.node(n).name == name; }, t);
      if (!stopped_) add_group(t, t.item);
      return;
    }
    const NameId next = t.has_slash ? network::kNoName : index_->airway(t.item);
    if (next != network::kNoName) {  // airway to airway: leave at the crossing
      fly_airway(
          airway, route, [&](NodeId n) { return index_->on_airway(next, n); }, t);
      pending_airway_ = t;
      pending_route_ = next;
      return;
    }
    const bool known = parse_lat_lon(t.item) || !point_candidates(index_, sources_, t.item).empty();
    fail(t, known ? RouteErrorCode::kPointNotOnAirway : RouteErrorCode::kUnknownPoint,
         known ? "airway " + airway.item : "");
  }

  void read_enroute() {
    bool direct = false;
    for (; pos_ < end_ && !stopped_; ++pos_) {
      const RouteToken& t = tokens_[pos_];
      if (pending_airway_) {
        const RouteToken airway = *pending_airway_;
        pending_airway_.reset();
        if (is_direct_token(t)) {
          fail(airway, RouteErrorCode::kPointNotOnAirway);
          break;
        }
        after_airway(t, airway, pending_route_);
        continue;
      }
      if (is_direct_token(t)) {
        direct = true;
        continue;
      }
      if (!direct && !t.has_slash && names_airway(t.item) && !current_ &&
          !names_network_point(t.item)) {
        fail(t, RouteErrorCode::kPointNotOnAirway);  // an airway with no point to enter it at
        break;
      }
      if (!direct && !t.has_slash && current_ && names_airway(t.item)) {
        const NameId route = index_->airway(t.item);
        enter_airway(t, route);
        pending_airway_ = t;
        pending_route_ = route;
        continue;
      }
      add_point(t, direct);
      direct = false;
    }
    if (pending_airway_ && !stopped_) fail(*pending_airway_, RouteErrorCode::kPointNotOnAirway);
  }

  void attach_star() {
    if (star_error_) {
      fail(*star_error_, RouteErrorCode::kUnknownProcedure,
           arr_.empty() ? "STAR (no arrival airport given)" : "STAR of " + arr_);
      return;
    }
    if (!star_) return;
    plan.star = star_->name;
    auto& points = star_->points;
    if (current_) {
      for (std::size_t k = 0; k < points.size(); ++k) {
        if (points[k].name != current_->name) continue;
        points.erase(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(k));
        break;
      }
      const auto& first = points.front();
      const double km = geo::haversine_km(current_->lat, current_->lon, first.lat, first.lon);
      if (km > kConnectorMinKm)
        plan.arr_connectors.push_back({kDirectLeg, first.name, std::nullopt, km});
    }
    plan.points.star = std::move(points);
  }

  std::vector<RouteToken> tokens_;
  std::size_t pos_ = 0;
  std::size_t end_;
  const RouteIndex* index_;
  RouteSources& sources_;
  std::string dep_;
  std::string arr_;
  std::optional<navdata::Position> reference_;  // the departure's reference point
  std::optional<ResolvedPoint> current_;        // the last point flown
  RouteToken current_token_;                    // the token that named it
  bool current_is_procedure_ = false;
  bool group_read_ = false;
  bool stopped_ = false;
  std::optional<RouteToken> pending_airway_;  // an airway waiting for its exit
  NameId pending_route_ = network::kNoName;
  std::optional<navdata::ProcedureRecord> star_;
  std::optional<RouteToken> star_error_;
};

// The published level of each leg of the record: the one of the en-route node the
// leg enters, matched in order by name and position.
std::vector<std::optional<std::string>> leg_levels(const planning::ApiRecord& record,
                                                   const RouteReader& reader) {
  const auto& w = record.detailed_waypoints;
  std::vector<std::optional<std::string>> out(w.size() > 1 ? w.size() - 1 : 0);
  std::size_t j = 0;
  for (std::size_t i = 0; i < w.size() && j < reader.plan.enroute.size(); ++i) {
    const planning::PlanNode& node = reader.plan.enroute[j];
    if (w[i].name != node.name || std::fabs(w[i].lat - node.lat) > 1e-6) continue;
    if (i > 0) out[i - 1] = reader.enroute_levels[j];
    ++j;
  }
  return out;
}

// The reader writes no departure connector, so formatting needs no network.
planning::ApiRecord route_record(const planning::FlightPlan& plan,
                                 const std::shared_ptr<const network::AirwayMeta>& meta) {
  planning::NetworkFormatSources format(meta, nullptr, kNotAvailable, kNotAvailable);
  planning::ApiRecord record = planning::format_for_api(plan, format);
  planning::extend_record(record, std::nullopt);
  record.distance_km = static_cast<std::int64_t>(std::trunc(record.extension->flown_distance_km));
  return record;
}

}  // namespace

RouteExpansion expand_route(const RouteQuery& query, const RouteIndex* index,
                            const std::shared_ptr<const network::AirwayMeta>& meta,
                            RouteSources& sources) {
  RouteReader reader(query, index, sources);
  reader.read();
  RouteExpansion out;
  out.record = route_record(reader.plan, meta);
  out.leg_levels = leg_levels(out.record, reader);
  out.speed_levels = std::move(reader.groups);
  out.errors = std::move(reader.errors);
  const bool fatal = !out.errors.empty() && is_fatal(out.errors.back().code);
  out.record.success = !fatal;
  out.record.message = fatal ? error_message(out.errors.back()) : kExpandedMessage;
  return out;
}

}  // namespace core_calc::routestring
