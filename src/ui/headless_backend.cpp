/*
 * Implements the in-memory backend, whose controls keep their state in plain members: a list box
 * in a vector with a selection index, a memo in a LineStore, an edit in a string. Open-file
 * dialogs hold a reference to the backend. On Execute they take the next queued answer and report
 * it to the observer, if one is set. Message and error boxes are appended to vectors and then
 * passed to the optional callbacks. Run returns 0 at once, with no event loop.
 */
#include "ui/headless_backend.h"

#include <algorithm>

#include "ui/line_store.h"

namespace ui {

namespace {

class HeadlessButton : public Button {
 public:
  HeadlessButton(const ControlSpec& spec, int tabOrder, Backend& app) : Button(spec, tabOrder, app) {}
};

class HeadlessListBox : public ListBox {
 public:
  HeadlessListBox(const ControlSpec& spec, int tabOrder, std::locale locale)
      : ListBox(spec, tabOrder, std::move(locale)) {}

  void Clear() override {
    items_.clear();
    // -1 means no selection, the same value an empty list reports.
    selected_ = -1;
  }

  int Count() const override { return static_cast<int>(items_.size()); }
  int ItemIndex() const override { return selected_; }
  // An index outside 0..Count()-1 clears the selection instead of throwing: with 3 items, both 3
  // and -5 give -1.
  void SetItemIndex(int index) override { selected_ = index >= 0 && index < Count() ? index : -1; }
  std::vector<std::string> Items() const override { return items_; }

 protected:
  std::string ItemAt(int index) const override { return items_[static_cast<std::size_t>(index)]; }

  void InsertAt(int index, std::string_view text) override {
    items_.insert(items_.begin() + index, std::string(text));
    // An insert at or before the selected item shifts the selection down one so that the same item
    // stays selected: with item 2 selected, an insert at 1 makes the selection 3; -1 never moves.
    if (selected_ >= index) ++selected_;
  }

  void ReplaceSorted(std::vector<std::string> sorted, int selected) override {
    items_ = std::move(sorted);
    selected_ = selected;
  }

 private:
  std::vector<std::string> items_;
  int selected_ = -1;
};

// Keeps its lines in a LineStore, as compactly as the window's panel.
class HeadlessMemo : public Memo {
 public:
  HeadlessMemo(const ControlSpec& spec, int tabOrder) : Memo(spec, tabOrder) {}

  int LineCount() const override { return static_cast<int>(lines_.Count()); }
  std::vector<std::string> Lines() const override {
    std::vector<std::string> lines;
    lines.reserve(lines_.Count());
    lines_.ForEach(0, lines_.Count(), [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
  }

 protected:
  void AppendStore(LineStore&& lines) override { lines_.Splice(std::move(lines)); }
  void ReplaceStore(LineStore&& lines) override {
    lines_ = std::move(lines);
    // Clears the moved-from source so the caller finds it empty, whatever state the move left it
    // in.
    lines.Clear();
  }
  void AppendText(std::string& out, std::size_t first, std::size_t count) const override {
    // Uses CR LF as the line break between the lines it copies out.
    lines_.AppendText(out, "\r\n", first, count);
  }

  std::string LineAt(int index) const override { return std::string(lines_.Line(static_cast<std::size_t>(index))); }

 private:
  LineStore lines_;
};

class HeadlessEdit : public Edit {
 public:
  // Starts with the row's text, e.g. "Edit2" for the row Edit2.
  HeadlessEdit(const ControlSpec& spec, int tabOrder) : Edit(spec, tabOrder), text_(spec.text) {}

  std::string Text() const override { return text_; }
  void SetText(std::string_view text) override { text_ = text; }

 private:
  std::string text_;
};

class HeadlessOpenDialog : public OpenDialog {
 public:
  HeadlessOpenDialog(std::string_view name, HeadlessBackend& app) : OpenDialog(name), app_(app) {}

  bool Execute() override {
    // An empty queue gives nullopt, so the dialog counts as cancelled.
    DialogAnswer answer = app_.TakeDialogAnswer();
    // The observer sees cancels as well as chosen paths, before FileName changes.
    if (ActionObserver* observer = app_.Observer()) observer->DialogAnswered(*this, answer);
    // A cancel returns false and keeps the previous FileName.
    if (!answer) return false;
    SetFileName(std::move(*answer));
    return true;
  }

 private:
  HeadlessBackend& app_;
};

class HeadlessForm : public Form {
 public:
  HeadlessForm(const FormSpec& spec, HeadlessBackend& app) : Form(spec), app_(app) {}

 protected:
  std::unique_ptr<Button> MakeButton(const ControlSpec& spec, int tabOrder) override {
    return std::make_unique<HeadlessButton>(spec, tabOrder, app_);
  }
  std::unique_ptr<ListBox> MakeListBox(const ControlSpec& spec, int tabOrder) override {
    return std::make_unique<HeadlessListBox>(spec, tabOrder, app_.Locale());
  }
  std::unique_ptr<Memo> MakeMemo(const ControlSpec& spec, int tabOrder) override {
    return std::make_unique<HeadlessMemo>(spec, tabOrder);
  }
  std::unique_ptr<Edit> MakeEdit(const ControlSpec& spec, int tabOrder) override {
    return std::make_unique<HeadlessEdit>(spec, tabOrder);
  }
  std::unique_ptr<OpenDialog> MakeOpenDialog(std::string_view name) override {
    return std::make_unique<HeadlessOpenDialog>(name, app_);
  }

 private:
  HeadlessBackend& app_;
};

}  // namespace

// Each hook is moved into its member, and the answers given in the hooks become the start of the
// dialog queue.
HeadlessBackend::HeadlessBackend(HeadlessHooks hooks)
    : Backend(hooks.locale ? std::move(*hooks.locale) : UserLocale()),
      onMessage_(std::move(hooks.onMessage)),
      onException_(std::move(hooks.onException)),
      answers_(std::move(hooks.dialogAnswers)),
      title_(hooks.title.empty() ? ExecutableTitle() : std::move(hooks.title)) {}

HeadlessBackend::~HeadlessBackend() = default;

std::unique_ptr<Form> HeadlessBackend::CreateForm(const FormSpec& spec) {
  return std::make_unique<HeadlessForm>(spec, *this);
}

int HeadlessBackend::Run(Form&) { return 0; }

void HeadlessBackend::ShowMessage(std::string_view text) {
  messages_.emplace_back(text);
  // The text is stored before the callback runs, so a callback that reads Messages() already sees
  // it.
  if (onMessage_) onMessage_(text);
}

void HeadlessBackend::ShowException(std::string_view message) {
  exceptions_.emplace_back(message);
  if (onException_) onException_(message);
}

void HeadlessBackend::QueueDialogAnswer(DialogAnswer answer) { answers_.push_back(std::move(answer)); }

// Answers leave from the front of the deque, so they come out in the order they were queued.
DialogAnswer HeadlessBackend::TakeDialogAnswer() {
  if (answers_.empty()) return std::nullopt;
  DialogAnswer answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::unique_ptr<HeadlessBackend> MakeHeadlessBackend(HeadlessHooks hooks) {
  return std::make_unique<HeadlessBackend>(std::move(hooks));
}

}  // namespace ui
