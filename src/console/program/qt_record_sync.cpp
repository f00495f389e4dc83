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
      // The item index is the selected row (not the focused one), so a
      // selection change is what the recorder must see.
      QObject::connect(list, &QListWidget::itemSelectionChanged, list, sync);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      QObject::connect(edit, &QLineEdit::editingFinished, edit, sync);
    }
  }
}

}  // namespace console
