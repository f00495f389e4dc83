// The baseline of the panel benchmarks: a plain text control in the panel's
// place, set up as the panel was on QPlainTextEdit.
#pragma once

#include <QPlainTextEdit>

#include "ui/qt_backend.h"

// Owned by the panel's parent window, like the panel.
inline QPlainTextEdit* PlainTextInPlaceOf(ui::Memo& memo) {
  QWidget* panel = ui::QtWidgetOf(memo);
  auto* edit = new QPlainTextEdit(panel->parentWidget());
  edit->setGeometry(panel->geometry());
  edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  panel->hide();
  edit->show();
  return edit;
}
