#include "ui/x11_user.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

namespace ui {

X11User::X11User() : display_(XOpenDisplay(nullptr)) {}

X11User::~X11User() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

void X11User::MoveTo(int x, int y) {
  if (display_ == nullptr) return;
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
}

void X11User::Click() {
  if (display_ == nullptr) return;
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

std::vector<unsigned long> X11User::CursorImage() {
  if (display_ == nullptr) return {};
  XFixesCursorImage* image = XFixesGetCursorImage(display_);
  if (image == nullptr) return {};
  std::vector<unsigned long> pixels(image->pixels, image->pixels + image->width * image->height);
  XFree(image);
  return pixels;
}

}  // namespace ui
