// What the window recording tests share (offscreen and on a virtual X
// server): the fake server's answers for the recorded session, the answer to
// the next open-file dialog, and reading the record back.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QString>
#include <QTimer>

#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "console/files/settings.h"
#include "console/files/user_environment.h"
#include "console/testing/fake_server.h"
#include "ui/qt_backend.h"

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

// The Qt backend, where an error box, which would wait for a user, fails the
// test instead.
inline std::unique_ptr<ui::Backend> QtBackendFailingOnErrorBoxes() {
  auto app = ui::MakeQtBackend();
  app->SetExceptionHandler([](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "error box: " << e.what();
    }
  });
  return app;
}

// The built-in settings, with no settings file or data folder behind them.
inline Settings SettingsWithoutFiles() {
  UserEnvironment env;
  env.configDir = env.dataDir = "/nonexistent";
  return Settings(env);
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace console::record_test
