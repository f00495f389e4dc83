/*
 * Writes a session as a replayable script while the user works. The backend reports button clicks
 * and dialog answers to the recorder as its action observer. Sync compares each edit, memo and
 * list box with a snapshot of how it last stood, and writes type, clear, select or unselect lines
 * for what changed. Writes go to absolute file offsets, so a dialog answer can be placed before
 * the click that opened it. Nothing but the header is written before Attach or after Finish or
 * Detach.
 */
#include "console/program/session_recorder.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "base/file.h"

namespace console {

namespace {

// The "select" line for item `index` of `items`: by its text, unless the
// text would read back as something else (empty, starting with '#', with a
// blank at its end, or not the first item of that text).
std::string SelectLine(const std::string& name, const std::vector<std::string>& items, int index) {
  // Example: items {"A","B","A"} with index 2 give "select L #2", since by text it would read back
  // as index 0.
  const std::string& text = items[index];
  bool byText = !text.empty() && !text.starts_with('#') && text.back() != ' ' && text.back() != '\t' &&
                std::find(items.begin(), items.end(), text) - items.begin() == index;
  return "select " + name + " " + (byText ? text : "#" + std::to_string(index)) + "\n";
}

}  // namespace

// A failure writing the header closes the file and throws; later write failures only warn.
SessionRecorder::SessionRecorder(const std::string& path, std::function<void(const std::string&)> warn)
    : path_(path), warn_(std::move(warn)) {
  fd_ = base::OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd_ < 0) throw std::runtime_error("cannot write the record file " + path + ": " + std::strerror(errno));
  std::time_t now = std::time(nullptr);
  std::tm local{};
  char stamp[32] = "";
  // When local time is unavailable, the stamp stays empty.
  if (base::LocalTime(now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  Append(std::string("# Recorded by vostelcl --record on ") + stamp +
         ".\n# Replay: vostelcl --headless --script " + path + "\n");
  if (failed_) {
    ::close(fd_);
    throw std::runtime_error("cannot write the record file " + path);
  }
}

SessionRecorder::~SessionRecorder() {
  // Clears the observer only if it is still this recorder, so one set up later keeps its place.
  if (app_ && app_->Observer() == this) app_->SetActionObserver(nullptr);
  if (fd_ >= 0) ::close(fd_);
}

void SessionRecorder::Attach(ui::Backend& app, ui::Form& form) {
  app_ = &app;
  form_ = &form;
  app.SetActionObserver(this);
  // The snapshot taken here is the baseline: what the form showed before attaching is never
  // written.
  TakeSnapshot();
}

void SessionRecorder::Finish() {
  Sync();
  Detach();
}

void SessionRecorder::Detach() noexcept {
  if (app_ && app_->Observer() == this) app_->SetActionObserver(nullptr);
  app_ = nullptr;
  form_ = nullptr;
}

void SessionRecorder::TakeSnapshot() {
  if (!form_) return;
  for (const auto& control : form_->Controls()) {
    if (auto* edit = dynamic_cast<const ui::Edit*>(control.get())) {
      edits_[edit->Name()] = edit->Text();
    } else if (auto* memo = dynamic_cast<const ui::Memo*>(control.get())) {
      memos_[memo->Name()] = memo->Lines();
    } else if (auto* list = dynamic_cast<const ui::ListBox*>(control.get())) {
      lists_[list->Name()] = ListState{list->Items(), list->ItemIndex()};
    }
  }
}

void SessionRecorder::Sync() {
  // Changes made while a click's handler runs belong to the handler, so they are not written; the
  // snapshot in ClickEnded absorbs them instead.
  if (!form_ || clicks_ > 0) return;
  std::string lines;
  for (const auto& control : form_->Controls()) {
    const std::string& name = control->Name();
    if (auto* edit = dynamic_cast<const ui::Edit*>(control.get())) {
      std::string text = edit->Text();
      // An emptied edit writes "type NAME" with no text.
      if (text != edits_[name]) lines += "type " + name + (text.empty() ? "" : " " + text) + "\n";
      edits_[name] = std::move(text);
    } else if (auto* memo = dynamic_cast<const ui::Memo*>(control.get())) {
      std::vector<std::string> now = memo->Lines();
      std::vector<std::string>& before = memos_[name];
      if (now == before) continue;
      // Lines typed below the last ones are appended; any other change of
      // the panel is replayed as the whole panel typed anew.
      size_t from = before.size();
      // Example: before {"a"}, now {"a","b"} writes only "type P b"; now {"x","b"} writes "clear
      // P" and then both lines.
      if (now.size() < before.size() || !std::equal(before.begin(), before.end(), now.begin())) {
        lines += "clear " + name + "\n";
        from = 0;
      }
      for (size_t i = from; i < now.size(); ++i) lines += "type " + name + (now[i].empty() ? "" : " " + now[i]) + "\n";
      before = std::move(now);
    } else if (auto* list = dynamic_cast<const ui::ListBox*>(control.get())) {
      ListState now{list->Items(), list->ItemIndex()};
      ListState& before = lists_[name];
      // A list counts as the same only when the index is equal and, for a selection, the item at
      // it has the same text, so a refilled list at the same index is written again.
      bool same = now.selected == before.selected &&
                  (now.selected < 0 || (now.selected < static_cast<int>(before.items.size()) &&
                                        before.items[now.selected] == now.items[now.selected]));
      if (!same) {
        // An index past the items writes an unselect.
        lines += now.selected < 0 || now.selected >= static_cast<int>(now.items.size())
                     ? "unselect " + name + "\n"
                     : SelectLine(name, now.items, now.selected);
      }
      before = std::move(now);
    }
  }
  if (!lines.empty()) Append(lines);
}

void SessionRecorder::WriteCommand(std::string_view line) {
  Sync();
  if (form_) Append(std::string(line) + "\n");
}

void SessionRecorder::ClickStarting(const ui::Button& button) {
  if (paused_ || !form_) return;
  // Nested clicks are only counted, so only the outermost button gets a click line.
  if (clicks_ > 0) {
    ++clicks_;
    return;
  }
  Sync();
  ++clicks_;
  // Remembers where the click line starts, so DialogAnswered can rewrite from there.
  clickOffset_ = end_;
  clickLine_ = "click " + button.Name() + "\n";
  dialogLines_.clear();
  Append(clickLine_);
}

void SessionRecorder::ClickEnded(const ui::Button&) {
  if (paused_ || !form_ || clicks_ == 0) return;
  if (--clicks_ > 0) return;
  // What the handler changed is the starting point of the user's next changes.
  TakeSnapshot();
}

void SessionRecorder::DialogAnswered(const ui::OpenDialog&, const std::optional<std::string>& path) {
  if (paused_ || !form_) return;
  std::string line = path ? "dialog open " + *path + "\n" : std::string("dialog cancel\n");
  // Outside a click, the answer is appended as it comes.
  if (clicks_ == 0) {
    Append(line);
    return;
  }
  // A script answers a dialog before the click that opens it: the answer
  // goes in before the click's line, which is written again after it.
  dialogLines_ += line;
  WriteAt(clickOffset_, dialogLines_ + clickLine_);
}

void SessionRecorder::Append(const std::string& text) { WriteAt(end_, text); }

void SessionRecorder::WriteAt(long long offset, const std::string& text) {
  if (fd_ < 0) return;
  if (const int error = base::WriteAllAt(fd_, offset, text)) {
    // Warns only at the first failure; failed_ then stays set.
    if (!failed_ && warn_) warn_("cannot write the record file " + path_ + ": " + std::strerror(error));
    failed_ = true;
    return;
  }
  // end_ only grows, so a rewrite inside the file does not move where the next Append goes.
  end_ = std::max(end_, offset + static_cast<long long>(text.size()));
}

}  // namespace console
