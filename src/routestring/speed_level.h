// Speed/level groups of a route: cruising speed and level, at the start of the
// route or changed at a point ("POINT/N0460F370").
//   speed: N + 4 digits (knots), K + 4 digits (km/h), M + 3 digits (Mach, in
//          hundredths: M082 is Mach 0.82)
//   level: F + 3 digits (flight level), A + 3 digits (altitude in hundreds of
//          feet), S + 4 digits (metric level in tens of metres), M + 4 digits
//          (altitude in tens of metres)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core_calc::routestring {

struct SpeedLevel {
  char speed_unit = 'N';  // 'N', 'K' or 'M'
  int speed = 0;          // knots, km/h, or hundredths of Mach
  char level_unit = 'F';  // 'F', 'A', 'S' or 'M'
  int level = 0;          // as written: hundreds of feet or tens of metres
  std::string text;       // the group as written
};

// The group, or none when `text` is not one.
std::optional<SpeedLevel> parse_speed_level(std::string_view text);

// Whether a leading token was meant as a speed/level group (a speed letter and a
// digit), so a malformed one is reported as such rather than as a point.
bool looks_like_speed_level(std::string_view text);

// Unit names hosts see: "knots", "km_h", "mach_hundredths"; "flight_level",
// "altitude_hundreds_ft", "metric_level_tens_m", "altitude_tens_m".
const char* speed_unit_name(char unit);
const char* level_unit_name(char unit);

}  // namespace core_calc::routestring
