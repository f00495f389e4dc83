// Records a session on the form as a headless script that replays it
// (vostelcl --record FILE): clicks, list selections by item text, the texts
// typed into edit boxes and the lines typed into the panel, and the answers
// of open-file dialogs. Every action is in the file as soon as it is done,
// so a crash loses nothing that was done before it.
//
// Clicks and dialog answers come from the backend (ui::ActionObserver).
// What the user changed in edit boxes, the panel and list selections is
// found by comparing them with how the last click left them; that happens
// before each click, whenever Sync() is called (the window calls it when the
// focus moves or a selection changes, the runner after each command), and at
// Finish(). Changes a handler makes are never recorded.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/backend.h"

namespace console {

class SessionRecorder : public ui::ActionObserver {
 public:
  // Creates (or empties) `path`. Throws std::runtime_error naming the file
  // and the reason when it cannot be written. `warn` receives a write error
  // that happens later (once).
  SessionRecorder(const std::string& path, std::function<void(const std::string&)> warn);
  ~SessionRecorder();
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;

  // Starts recording what is done on `form`, which `app` created: takes its
  // state as the start and becomes `app`'s action observer.
  void Attach(ui::Backend& app, ui::Form& form);
  // Writes what changed since the last look, then stops: nothing later is
  // recorded. Call it before the form is destroyed.
  void Finish();
  // Stops without writing: lets go of the backend and the form (which may
  // be destroyed next). Finish() ends with it.
  void Detach() noexcept;

  // Writes the user's changes since the last look, unless a click runs.
  void Sync();
  // Writes `line` as a script line of its own (after Sync()).
  void WriteCommand(std::string_view line);

  // While a Pause lives, clicks and dialog answers are not recorded: the
  // runner's own clicks behind a command it records itself.
  class Pause {
   public:
    explicit Pause(SessionRecorder* recorder) : recorder_(recorder) {
      if (recorder_) ++recorder_->paused_;
    }
    ~Pause() {
      if (recorder_) --recorder_->paused_;
    }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

   private:
    SessionRecorder* recorder_;
  };

  void ClickStarting(const ui::Button& button) override;
  void ClickEnded(const ui::Button& button) override;
  void DialogAnswered(const ui::OpenDialog& dialog, const std::optional<std::string>& path) override;

 private:
  struct ListState {
    std::vector<std::string> items;
    int selected = -1;
  };
  void TakeSnapshot();
  void Append(const std::string& text);
  void WriteAt(long long offset, const std::string& text);

  std::string path_;
  std::function<void(const std::string&)> warn_;
  int fd_ = -1;
  long long end_ = 0;
  bool failed_ = false;
  ui::Backend* app_ = nullptr;
  ui::Form* form_ = nullptr;
  int clicks_ = 0;  // clicks running (a handler's message box lets the user click again)
  int paused_ = 0;
  // The click being recorded: where its line starts, the line, and the
  // dialog answers given during it, which go before it in the file.
  long long clickOffset_ = 0;
  std::string clickLine_;
  std::string dialogLines_;
  std::map<std::string, std::string> edits_;
  std::map<std::string, std::vector<std::string>> memos_;
  std::map<std::string, ListState> lists_;
};

}  // namespace console
