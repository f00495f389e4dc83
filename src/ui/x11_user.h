// Test support for the window tests on an X server: a second client of the
// server that acts as the user's hand on the mouse (through the XTest
// extension, as well as the keyboard) and looks at the cursor the server shows (XFixes). Kept apart
// from Qt code, since the X headers define macros that clash with Qt's.
#pragma once

#include <string>
#include <vector>

struct _XDisplay;

namespace ui {

class X11User {
 public:
  // Connects to the server named by DISPLAY.
  X11User();
  ~X11User();
  X11User(const X11User&) = delete;
  X11User& operator=(const X11User&) = delete;

  // Moves the pointer to the screen position (x, y).
  void MoveTo(int x, int y);
  // Presses and releases the left button where the pointer is; returns once
  // the server has handled both (and queued them for the window's client).
  void Click();
  // Types the printable ASCII `text` key by key (with Shift where the
  // server's keyboard map needs it) into the window that has the keyboard
  // focus; returns once the server has handled every key.
  void Type(const std::string& text);
  // The pixels of the cursor the server shows now; empty when unknown.
  std::vector<unsigned long> CursorImage();

 private:
  _XDisplay* display_;
};

}  // namespace ui
