/*
 * Fakes a user's pointer motion, left clicks and key presses on an X server through XTest, and
 * reads the shown cursor through XFixes. Each method does nothing or returns empty when the
 * display failed to open; the input methods wait on XSync until the server has handled their
 * events.
 */
#include "ui/x11_user.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

namespace ui {

X11User::X11User() : display_(XOpenDisplay(nullptr)) {}

X11User::~X11User() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

void X11User::MoveTo(int x, int y) {
  if (display_ == nullptr) return;
  // Screen -1 stands for the pointer's current screen.
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
}

void X11User::Click() {
  if (display_ == nullptr) return;
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

void X11User::Type(const std::string& text) {
  if (display_ == nullptr) return;
  const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  for (char c : text) {
    // A printable ASCII character's keysym is its own code.
    const KeySym sym = static_cast<unsigned char>(c);
    const KeyCode key = XKeysymToKeycode(display_, sym);
    if (key == 0) continue;
    // Shift is needed when the key's level-0 keysym differs, e.g. 'A', whose key gives 'a'.
    const bool shifted = XkbKeycodeToKeysym(display_, key, 0, 0) != sym;
    if (shifted) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
    XTestFakeKeyEvent(display_, key, True, CurrentTime);
    XTestFakeKeyEvent(display_, key, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
  }
  XSync(display_, False);
}

std::vector<unsigned long> X11User::CursorImage() {
  if (display_ == nullptr) return {};
  XFixesCursorImage* image = XFixesGetCursorImage(display_);
  if (image == nullptr) return {};
  // Width times height pixels, copied before XFree releases the image.
  std::vector<unsigned long> pixels(image->pixels, image->pixels + image->width * image->height);
  XFree(image);
  return pixels;
}

}  // namespace ui
