// The headless backend: forms and controls kept in memory, message and error
// boxes delivered to callbacks, open-file dialogs answered from a queue. Used
// by tests and by the console's scripted mode.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <locale>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/backend.h"

namespace ui {

// The answer for one open-file dialog: the chosen path, or nothing for a
// cancelled dialog.
using DialogAnswer = std::optional<std::string>;

struct HeadlessHooks {
  // Receive the text of every message box and error box as it is shown.
  std::function<void(std::string_view)> onMessage{};
  std::function<void(std::string_view)> onException{};
  // Answers for the next open-file dialogs, first answer first.
  std::deque<DialogAnswer> dialogAnswers{};
  // The application title; empty: ExecutableTitle().
  std::string title{};
  // The collation of sorted list boxes; nothing: UserLocale().
  std::optional<std::locale> locale{};
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(HeadlessHooks hooks);
  ~HeadlessBackend() override;

  std::unique_ptr<Form> CreateForm(const FormSpec& spec) override;
  int Run(Form& mainForm) override;
  void ShowMessage(std::string_view text) override;
  void ShowException(std::string_view message) override;
  void SetCursor(Cursor cursor) override { cursor_ = cursor; }
  Cursor GetCursor() const override { return cursor_; }
  std::string Title() const override { return title_; }

  // Adds the answer for a later open-file dialog, after those already queued.
  // A dialog executed with no answer queued is cancelled.
  void QueueDialogAnswer(DialogAnswer answer);
  std::size_t PendingDialogAnswers() const { return answers_.size(); }
  // Removes and returns the next answer (cancel when none is queued); what an
  // open-file dialog does when executed.
  DialogAnswer TakeDialogAnswer();

  // Every text shown so far in a message box or error box, in order.
  const std::vector<std::string>& Messages() const { return messages_; }
  const std::vector<std::string>& Exceptions() const { return exceptions_; }

 private:
  std::function<void(std::string_view)> onMessage_;
  std::function<void(std::string_view)> onException_;
  std::deque<DialogAnswer> answers_;
  std::string title_;
  Cursor cursor_ = crDefault;
  std::vector<std::string> messages_;
  std::vector<std::string> exceptions_;
};

std::unique_ptr<HeadlessBackend> MakeHeadlessBackend(HeadlessHooks hooks = {});

}  // namespace ui
