// Significant points given by position: degrees "46N078W", degrees and minutes
// "4620N07805W", degrees, minutes and seconds "462013N0780512W". Latitude at most
// 90 degrees, longitude at most 180, minutes and seconds below 60.
#pragma once

#include <optional>
#include <string_view>

namespace core_calc::routestring {

struct LatLon {
  double lat = 0.0;  // degrees, north positive
  double lon = 0.0;  // degrees, east positive
};

std::optional<LatLon> parse_lat_lon(std::string_view text);

}  // namespace core_calc::routestring
