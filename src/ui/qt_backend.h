// The Qt 6 Widgets backend: the real window. Part of library vostel_ui_qt.
// This header names Qt classes only by forward declaration, so code using it
// need not include Qt.
#pragma once

#include <memory>

#include "ui/backend.h"

class QWidget;

namespace ui {

// Sets up the process for the Qt backend; call it before the QApplication
// is created. The backend's forms scale themselves from design units to the
// screen's resolution (logical DPI / design DPI, exact at the design
// resolution), so Qt's own high-DPI scaling is turned off for the process.
void PrepareQtApplication();

// The Qt backend. Requires the QApplication that main() has created (before
// this call) and keeps alive for as long as the backend and its forms live.
// Forms are scaled by the logical DPI of the primary screen divided by the
// form's design DPI; PrepareQtApplication must have run before the
// QApplication was created.
std::unique_ptr<Backend> MakeQtBackend();

// The widgets behind a Qt form and its controls, for tests and for code that
// needs Qt itself (nullptr when the form or control is not a Qt one).
QWidget* QtWindowOf(const Form& form);
QWidget* QtWidgetOf(const Control& control);

}  // namespace ui
