// Route strings: the tokenizer, the speed/level and position notations, the
// choice among same-name points, and airway walks on a hand-built network.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "network/network_builder.h"
#include "routestring/lat_lon_point.h"
#include "routestring/point_resolution.h"
#include "routestring/route_expansion.h"
#include "routestring/route_token.h"
#include "routestring/speed_level.h"

namespace core_calc::routestring {
namespace {

TEST(RouteTokens, SplitOnAnySpaceUpperCaseAndKeepPositions) {
  // Leading and trailing spaces, a tab and a newline-plus-return run all separate tokens, and the
  // lower-case "dct" is upper-cased before it is compared.
  const auto tokens = tokenize_route("  n0450f350\tabc/M082F370\n\r dct  ");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].text, "N0450F350");
  EXPECT_EQ(tokens[1].text, "ABC/M082F370");
  EXPECT_EQ(tokens[1].item, "ABC");
  EXPECT_EQ(tokens[1].group, "M082F370");
  EXPECT_TRUE(tokens[1].has_slash);
  // index counts tokens, not bytes.
  EXPECT_EQ(tokens[2].index, 2u);
  EXPECT_TRUE(is_direct_token(tokens[2]));
  // An empty or white-space-only string yields no tokens at all.
  EXPECT_TRUE(tokenize_route("").empty());
  EXPECT_TRUE(tokenize_route(" \t\n").empty());
}

TEST(RouteTokens, OnlyAsciiLettersChangeCase) {
  // The non-ASCII bytes come back unchanged while the ASCII letter between them is upper-cased.
  const auto tokens = tokenize_route("\xc3\xa9t\xc3\xa9 a/");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].text, "\xc3\xa9T\xc3\xa9");
  EXPECT_EQ(tokens[1].item, "A");
  EXPECT_TRUE(tokens[1].has_slash);
  // A trailing slash still sets has_slash but leaves group empty.
  EXPECT_EQ(tokens[1].group, "");
}

// For an invalid case, the unit and number fields are zeros that are never compared, because the
// loop skips them.
struct GroupCase {
  const char* text;
  bool valid;
  char speed_unit;
  int speed;
  char level_unit;
  int level;
};

TEST(SpeedLevel, ReadsEveryUnitAndRejectsTheRest) {
  // Each rejected case breaks one width rule. In "M0820F350", Mach takes 3 digits, so the '0' at
  // level_at 4 is not a level letter. In "N0450S113", S needs 4 digits, so the length 9 is not 5 +
  // 1 + 4.
  const GroupCase cases[] = {
      {"N0450F350", true, 'N', 450, 'F', 350},   {"M082F350", true, 'M', 82, 'F', 350},
      {"K0830S1130", true, 'K', 830, 'S', 1130}, {"N0450A090", true, 'N', 450, 'A', 90},
      {"K0830M0840", true, 'K', 830, 'M', 840},  {"N045F350", false, 0, 0, 0, 0},
      {"N0450F35", false, 0, 0, 0, 0},           {"N0450F3500", false, 0, 0, 0, 0},
      {"M0820F350", false, 0, 0, 0, 0},          {"N0450S113", false, 0, 0, 0, 0},
      {"X0450F350", false, 0, 0, 0, 0},          {"N0450", false, 0, 0, 0, 0},
      {"N04a0F350", false, 0, 0, 0, 0},          {"", false, 0, 0, 0, 0},
      {"N0450X350", false, 0, 0, 0, 0},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto group = parse_speed_level(c.text);
    // ASSERT stops the case on a validity mismatch so that the field checks never dereference an
    // empty group.
    ASSERT_EQ(group.has_value(), c.valid);
    if (!group) continue;
    EXPECT_EQ(group->speed_unit, c.speed_unit);
    EXPECT_EQ(group->speed, c.speed);
    EXPECT_EQ(group->level_unit, c.level_unit);
    EXPECT_EQ(group->level, c.level);
    EXPECT_EQ(group->text, c.text);
  }
  // The malformed "N045F350" still looks like a group. "NOLAN" starts with N but a letter follows
  // it, and "46N078W" starts with a digit.
  EXPECT_TRUE(looks_like_speed_level("N045F350"));
  EXPECT_FALSE(looks_like_speed_level("NOLAN"));
  EXPECT_FALSE(looks_like_speed_level("46N078W"));
}

// `at` is empty for text that must be rejected.
struct PositionCase {
  const char* text;
  std::optional<std::pair<double, double>> at;
};

TEST(LatLonPoint, ReadsDegreesMinutesAndSeconds) {
  // South and west give negative values, and 90N and 180E are accepted as limits. Rejected are a
  // degree past the limit, 60 minutes or seconds, a two-digit longitude degree, a bad hemisphere
  // letter and a non-digit.
  const PositionCase cases[] = {
      {"46N078W", std::pair{46.0, -78.0}},
      {"4620N07805W", std::pair{46.0 + 20 / 60.0, -(78.0 + 5 / 60.0)}},
      {"462013N0780512W",
       std::pair{46.0 + 20 / 60.0 + 13 / 3600.0, -(78.0 + 5 / 60.0 + 12 / 3600.0)}},
      {"00S000E", std::pair{0.0, 0.0}},
      {"90N180E", std::pair{90.0, 180.0}},
      {"4620S17805E", std::pair{-(46.0 + 20 / 60.0), 178.0 + 5 / 60.0}},
      {"91N078W", std::nullopt},
      {"90N181E", std::nullopt},
      {"9001N07800W", std::nullopt},
      {"4660N07805W", std::nullopt},
      {"4620N07860W", std::nullopt},
      {"462060N0780512W", std::nullopt},
      {"46N78W", std::nullopt},
      {"46X078W", std::nullopt},
      {"46N078Q", std::nullopt},
      {"4620N7805W", std::nullopt},
      {"4A20N07805W", std::nullopt},
      {"", std::nullopt},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto at = parse_lat_lon(c.text);
    ASSERT_EQ(at.has_value(), c.at.has_value());
    if (!at) continue;
    // DOUBLE_EQ allows a few units of rounding, since the minutes and seconds are divided by 60
    // and 3600.
    EXPECT_DOUBLE_EQ(at->lat, c.at->first);
    EXPECT_DOUBLE_EQ(at->lon, c.at->second);
  }
}

TEST(PointChoice, NearestWinsAndCloseRunnersUpAreDoubtful) {
  // Seen from (50, 10), the candidate at (50.5, 10.5) is far nearer than the one in the southern
  // hemisphere, so the choice is not flagged.
  const std::vector<ResolvedPoint> far_apart = {{"X", -30.0, 150.0}, {"X", 50.5, 10.5}};
  const PointChoice near = choose_nearest(far_apart, navdata::Position{50.0, 10.0});
  EXPECT_EQ(near.point.lat, 50.5);
  EXPECT_FALSE(near.ambiguous);
  ASSERT_EQ(near.ranked.size(), 2u);
  // ranked lists every candidate, nearest first.
  EXPECT_LT(near.ranked[0].distance_km, near.ranked[1].distance_km);

  // Both candidates lie near the reference, so the nearer one at 50.2 is still chosen but flagged
  // as doubtful.
  const std::vector<ResolvedPoint> close = {{"X", 50.3, 11.2}, {"X", 50.2, 11.0}};
  const PointChoice doubtful = choose_nearest(close, navdata::Position{50.0, 11.0});
  EXPECT_EQ(doubtful.point.lat, 50.2);
  EXPECT_TRUE(doubtful.ambiguous);

  // Without a reference, two candidates are doubtful, while a single candidate never is.
  EXPECT_TRUE(choose_nearest(close, std::nullopt).ambiguous);  // nothing to decide by
  EXPECT_FALSE(choose_nearest({{"X", 1.0, 1.0}}, std::nullopt).ambiguous);
}

// A1: P1 - P2 - P3 both ways; C3: R1 -> R2 one way.
class SmallNetwork : public ::testing::Test {
 protected:
  // Answers every question with nothing, so the routes below rely on the hand-built network for
  // their points.
  struct NoSources final : RouteSources {
    std::vector<navdata::Position> points_named(const std::string&) override { return {}; }
    std::optional<navdata::Position> airport(const std::string&) override { return {}; }
    std::optional<navdata::ProcedureRecord> procedure(const std::string&, ProcedureKind,
                                                      const std::string&) override {
      return {};
    }
  };

  void SetUp() override {
    network::NetworkBuilder b;
    auto node = [&](const char* name, double lat, double lon) {
      const auto id = b.intern_node({b.nodes().names.intern(name), lat, lon});
      b.nodes().set_coord(id, lat, lon);
      return id;
    };
    const auto p1 = node("P1", 50, 10), p2 = node("P2", 50, 11), p3 = node("P3", 50, 12);
    const auto r1 = node("R1", 48, 10), r2 = node("R2", 48, 11);
    const auto a1 = b.nodes().names.intern("A1"), c3 = b.nodes().names.intern("C3");
    // Setting each pair in both directions with the same airway name makes A1 two-way, while C3
    // gets only R1 to R2.
    for (auto [u, v] : {std::pair{p1, p2}, std::pair{p2, p3}}) {
      b.set_edge(u, v, 70.0, a1);
      b.set_edge(v, u, 70.0, a1);
    }
    b.set_edge(r1, r2, 70.0, c3);
    net_ = b.freeze();
    // The index is built from the frozen network, after freeze.
    index_.emplace(*net_);
  }

  RouteExpansion expand(const std::string& text) {
    NoSources none;
    // `none` lives only for this call.
    return expand_route({text, "", ""}, &*index_, nullptr, none);
  }

  static std::vector<std::string> names(const RouteExpansion& e) {
    std::vector<std::string> out;
    for (const auto& w : e.record.detailed_waypoints) out.push_back(w.name);
    return out;
  }

  std::shared_ptr<const network::RouteNetwork> net_;
  std::optional<RouteIndex> index_;
};

TEST_F(SmallNetwork, IndexKnowsAirwaysAndNamesOnly) {
  EXPECT_NE(index_->airway("A1"), network::kNoName);
  // airway() knows only names carried by edges, so the node name P1 is not an airway.
  EXPECT_EQ(index_->airway("P1"), network::kNoName);  // a name, but no airway
  EXPECT_EQ(index_->airway("ZZ"), network::kNoName);
  EXPECT_EQ(index_->nodes_named("P2").size(), 1u);
  // Airway and point names share one intern table, yet nodes_named finds only nodes.
  EXPECT_TRUE(index_->nodes_named("A1").empty());
}

TEST_F(SmallNetwork, AirwaysAreWalkedBothWaysAndOneWayIsReported) {
  EXPECT_EQ(names(expand("P3 A1 P1")), (std::vector<std::string>{"P3", "P2", "P1"}));
  // Walking C3 the way its edge runs reports nothing.
  EXPECT_TRUE(expand("R1 C3 R2").errors.empty());
  const auto back = expand("R2 C3 R1");
  EXPECT_EQ(names(back), (std::vector<std::string>{"R2", "R1"}));
  // Walking C3 against its edge still lists R2 then R1, and yields one direction error that does
  // not make the route fail.
  ASSERT_EQ(back.errors.size(), 1u);
  EXPECT_EQ(back.errors[0].code, RouteErrorCode::kAirwayDirection);
  EXPECT_TRUE(back.record.success);
}

TEST_F(SmallNetwork, FatalErrorEndsTheRouteAndKeepsWhatCameBefore) {
  const auto e = expand("P1 A1 P3 DCT NOWHERE DCT P1");
  // The waypoints stop at P3, the last one before the unknown token, and DCT adds no waypoint of
  // its own.
  EXPECT_EQ(names(e), (std::vector<std::string>{"P1", "P2", "P3"}));
  ASSERT_EQ(e.errors.size(), 1u);
  // Counting P1, A1, P3 and DCT as tokens 0 to 3, NOWHERE is token 4.
  EXPECT_EQ(e.errors[0].index, 4u);
  EXPECT_EQ(e.errors[0].code, RouteErrorCode::kUnknownPoint);
  EXPECT_FALSE(e.record.success);
  // The record's message is the text of the fatal error.
  EXPECT_EQ(e.record.message, error_message(e.errors[0]));
  // Two one-degree legs at 50° north come to about 71.47 km each, not the 70.0 set as edge cost,
  // so the flown distance does not equal the sum of the edge costs.
  EXPECT_NEAR(e.record.extension->flown_distance_km, 2 * 71.47, 0.5);
}

}  // namespace
}  // namespace core_calc::routestring
