/*
 * Parses a position token by its length alone: 7, 11 or 15 characters select degrees, degrees and
 * minutes, or degrees, minutes and seconds, the hemisphere letters are checked at fixed places,
 * and angle checks each half. For "4620N07805W", length 11 gives 4 latitude digits, 'N' at index 4
 * and longitude "07805" = 78 + 5/60 ≈ 78.083, negated for W.
 */
#include "routestring/lat_lon_point.h"

namespace core_calc::routestring {
namespace {

// Degrees (2 or 3 digits), then minutes and seconds, each 2 digits, as many as
// `parts` says (0 to 2); none when a field is out of range.
std::optional<double> angle(std::string_view text, std::size_t degree_digits, int parts,
                            int max_degrees) {
  if (text.size() != degree_digits + 2 * static_cast<std::size_t>(parts)) return std::nullopt;
  // Only digits pass, so signs, spaces and decimal points make the token fail.
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  auto field = [&](std::size_t pos, std::size_t count) {
    int v = 0;
    for (std::size_t i = pos; i < pos + count; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  const int degrees = field(0, degree_digits);
  const int minutes = parts >= 1 ? field(degree_digits, 2) : 0;
  const int seconds = parts >= 2 ? field(degree_digits + 2, 2) : 0;
  if (minutes >= 60 || seconds >= 60) return std::nullopt;
  const double value = degrees + minutes / 60.0 + seconds / 3600.0;
  // The limit applies to the whole value: latitude "9001" is 90.017 and fails, while "9000"
  // passes.
  if (value > max_degrees) return std::nullopt;
  return value;
}

}  // namespace

std::optional<LatLon> parse_lat_lon(std::string_view text) {
  int parts = -1;
  if (text.size() == 7) parts = 0;
  if (text.size() == 11) parts = 1;
  if (text.size() == 15) parts = 2;
  if (parts < 0) return std::nullopt;
  const std::size_t lat_digits = 2 + 2 * static_cast<std::size_t>(parts);
  const char ns = text[lat_digits];
  const char ew = text.back();
  if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W')) return std::nullopt;
  const auto lat = angle(text.substr(0, lat_digits), 2, parts, 90);
  const auto lon = angle(text.substr(lat_digits + 1, text.size() - lat_digits - 2), 3, parts, 180);
  if (!lat || !lon) return std::nullopt;
  return LatLon{ns == 'S' ? -*lat : *lat, ew == 'W' ? -*lon : *lon};
}

}  // namespace core_calc::routestring
