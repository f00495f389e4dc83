#include "console/program/qt_record_sync.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>

#include "ui/qt_backend.h"

namespace console {

void SyncRecorderWithWindow(SessionRecorder& recorder, const ui::Form& form) {
  QWidget* window = ui::QtWindowOf(form);
  if (!window) return;
  auto sync = [&recorder] { recorder.Sync(); };
  QObject::connect(qApp, &QApplication::focusChanged, window, sync);
  for (const auto& control : form.Controls()) {
    QWidget* widget = ui::QtWidgetOf(*control);
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
      // The selection, not the current row: a click moves the current row
      // first and selects the item after that, and the list's index is
      // its selection.
      QObject::connect(list, &QListWidget::itemSelectionChanged, list, sync);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      QObject::connect(edit, &QLineEdit::editingFinished, edit, sync);
    }
  }
}

}  // namespace console
