/*
 * Reads speed/level groups by fixed widths. The first letter sets how many speed digits follow,
 * the letter after them sets how many level digits follow, and the group must end exactly there.
 * The width helpers return 0 for a letter that is not a unit, and that zero is the rejection
 * signal.
 */
#include "routestring/speed_level.h"

#include <charconv>

namespace core_calc::routestring {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Exactly `count` digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
  // A text too short for `count` digits gives none rather than reading past its end.
  if (pos + count > text.size()) return std::nullopt;
  for (std::size_t i = pos; i < pos + count; ++i)
    if (!is_digit(text[i])) return std::nullopt;
  int value = 0;
  // Every byte is a checked digit and callers ask for at most 4, so the value fits an int and the
  // from_chars result needs no check.
  std::from_chars(text.data() + pos, text.data() + pos + count, value);
  return value;
}

std::size_t speed_digits(char unit) {
  return unit == 'M' ? 3 : (unit == 'N' || unit == 'K') ? 4 : 0;
}

std::size_t level_digits(char unit) {
  // 'M' is a unit in both places with different widths: 3 digits as a speed, 4 as a level.
  return (unit == 'F' || unit == 'A') ? 3 : (unit == 'S' || unit == 'M') ? 4 : 0;
}

}  // namespace

std::optional<SpeedLevel> parse_speed_level(std::string_view text) {
  if (text.empty()) return std::nullopt;
  SpeedLevel group;
  group.speed_unit = text[0];
  const std::size_t speed_count = speed_digits(group.speed_unit);
  if (speed_count == 0) return std::nullopt;
  const auto speed = digits(text, 1, speed_count);
  const std::size_t level_at = 1 + speed_count;
  // A group with a speed only, such as "N0450", has no level letter at level_at 5 and is rejected.
  if (!speed || level_at >= text.size()) return std::nullopt;
  group.level_unit = text[level_at];
  const std::size_t level_count = level_digits(group.level_unit);
  // The level must end the text. For "N0450F3500", level_at is 5, so 5 + 1 + 3 = 9 is not the
  // length 10 and the group is rejected.
  if (level_count == 0 || level_at + 1 + level_count != text.size()) return std::nullopt;
  const auto level = digits(text, level_at + 1, level_count);
  if (!level) return std::nullopt;
  group.speed = *speed;
  group.level = *level;
  group.text = std::string(text);
  return group;
}

bool looks_like_speed_level(std::string_view text) {
  // Only the speed letter and one digit are checked, so "N045F350" counts as a group even though
  // parse_speed_level rejects it.
  return text.size() >= 2 && speed_digits(text[0]) != 0 && is_digit(text[1]);
}

const char* speed_unit_name(char unit) {
  switch (unit) {
    case 'K':
      return "km_h";
    case 'M':
      return "mach_hundredths";
    default:
      // Any letter but 'K' and 'M' is named as knots, including 'N'.
      return "knots";
  }
}

const char* level_unit_name(char unit) {
  switch (unit) {
    case 'A':
      return "altitude_hundreds_ft";
    case 'S':
      return "metric_level_tens_m";
    case 'M':
      return "altitude_tens_m";
    default:
      return "flight_level";
  }
}

}  // namespace core_calc::routestring
