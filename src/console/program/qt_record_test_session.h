// What the window recording tests share (offscreen and on a virtual X
// server): the fake server's answers for the recorded session, the answer to
// the next open-file dialog, and reading the record back.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QString>
#include <QTimer>

#include <fstream>
#include <sstream>
#include <string>

#include "console/testing/fake_server.h"

namespace console::record_test {

inline void Program(testing::FakeServer& server) {
  server.On("GetFirme", testing::Reply().List("Firme", {"Beta SRL", "Alfa SA"}));
  server.Messages({"Data setata"});
}

// Answers the next open-file dialog once it is shown: `path` chosen, or
// cancelled when empty.
inline void AnswerNextDialog(const QString& path) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, path] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    timer->stop();
    timer->deleteLater();
    if (path.isEmpty()) {
      dialog->reject();
    } else {
      dialog->selectFile(path);
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, through the public base
    }
  });
  timer->start();
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace console::record_test
