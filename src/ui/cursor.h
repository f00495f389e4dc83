// The application-wide screen cursor.
#pragma once

#include <string_view>

namespace ui {

// The values are those of the original platform, so that code comparing or
// printing them keeps its meaning.
enum Cursor : int {
  crDefault = 0,
  crHourGlass = -11,
};

// "crDefault" or "crHourGlass"; any other value gives "crUnknown".
constexpr std::string_view CursorName(Cursor c) {
  switch (c) {
    case crDefault:
      return "crDefault";
    case crHourGlass:
      return "crHourGlass";
  }
  return "crUnknown";
}

}  // namespace ui
