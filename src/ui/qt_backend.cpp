#include "ui/qt_backend.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "ui/box_text.h"
#include "ui/error.h"
#include "ui/line_store.h"
#include "ui/qt_panel_view.h"

namespace ui {

namespace {

QString ToQt(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Free fonts standing in for a layout's font where the platform lacks it.
// The layout was designed with "MS Sans Serif": a caption's button is only a
// few pixels wider than the caption in that font. The stand-in is chosen by
// its widths: Roboto (Debian package fonts-roboto-unhinted, installed by
// scripts/setup.sh) averages 6.3 pixels a letter in the form's bold 11-pixel
// font, close to the designed font, and every caption of the form fits its
// button at 96 and 120 DPI with a few pixels to spare. The system's default
// sans font (DejaVu Sans, 7.6 pixels) clipped twelve captions at 96 DPI and
// fifteen at 120; the Arial-compatible Liberation Sans and FreeSans (6.7 and
// 6.8) still clipped "SETIMPLICITACCEPTAT"; the narrow faces (5.5) fit with
// much room but are far narrower than the designed font.
struct FontStandIn {
  std::string_view family;
  std::string_view standIn;
};
constexpr FontStandIn kFontStandIns[] = {
    {"MS Sans Serif", "Roboto"},
};

// The font of a layout table at the screen's scale: the layout's family when
// the platform has it, else its stand-in, else the nearest sans font; the
// pixel height and weight are kept in any case.
QFont MakeFont(const FontSpec& spec, const Scaling& scaling) {
  QStringList families{ToQt(spec.family)};
  for (const auto& entry : kFontStandIns) {
    if (entry.family == spec.family) families.push_back(ToQt(entry.standIn));
  }
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(std::max(1, scaling.Length(spec.pixelHeight)));
  font.setBold(spec.bold);
  return font;
}

// Implemented by every Qt control, so that QtWidgetOf can find the widget.
class QtPeer {
 public:
  virtual QWidget* Widget() const = 0;

 protected:
  ~QtPeer() = default;
};

// The widget of a control, owned by the form's window as its child. The
// control deletes it when the control goes first; when the window goes first
// the pointer is reset by Qt and nothing is deleted twice.
template <typename W>
class ChildWidget {
 public:
  explicit ChildWidget(W* widget) : widget_(widget) {}
  ~ChildWidget() { delete widget_.data(); }
  ChildWidget(const ChildWidget&) = delete;
  ChildWidget& operator=(const ChildWidget&) = delete;

  W* get() const { return widget_.data(); }
  W* operator->() const { return widget_.data(); }

 private:
  QPointer<W> widget_;
};

class QtButton : public Button, public QtPeer {
 public:
  QtButton(const ControlSpec& spec, int tabOrder, Backend& app, QWidget* parent)
      : Button(spec, tabOrder, app), button_(new QPushButton(ToQt(spec.text), parent)) {
    QObject::connect(button_.get(), &QPushButton::clicked, button_.get(), [this] { Fire(); });
  }

  void Click() override { button_->click(); }
  QWidget* Widget() const override { return button_.get(); }

 private:
  ChildWidget<QPushButton> button_;
};

// The items are kept in the box's order by ListBox itself (Add, AddItems), so
// the widget's own sorting stays off. Only the selection is the item index:
// the focused ("current") row of the widget is where the keyboard acts and
// may be set while no row is selected.
class QtListBox : public ListBox, public QtPeer {
 public:
  QtListBox(const ControlSpec& spec, int tabOrder, std::locale locale, QWidget* parent)
      : ListBox(spec, tabOrder, std::move(locale)), list_(new QListWidget(parent)) {
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSortingEnabled(false);
    // Every item is one row of the same height, as in the platform's list
    // box; the view then lays out a long list without measuring each item.
    list_->setUniformItemSizes(true);
  }

  void Clear() override { list_->clear(); }

  int Count() const override { return list_->count(); }

  int ItemIndex() const override {
    const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.front().row();
  }

  void SetItemIndex(int index) override {
    if (index >= 0 && index < Count()) {
      list_->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    } else {
      list_->clearSelection();
      list_->setCurrentRow(-1);
    }
  }

  std::vector<std::string> Items() const override {
    std::vector<std::string> items;
    items.reserve(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i) items.push_back(list_->item(i)->text().toStdString());
    return items;
  }

  QWidget* Widget() const override { return list_.get(); }

 protected:
  std::string ItemAt(int index) const override { return list_->item(index)->text().toStdString(); }

  void InsertAt(int index, std::string_view text) override { list_->insertItem(index, ToQt(text)); }

  void ReplaceSorted(std::vector<std::string> sorted, int selected) override {
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(sorted.size()));
    for (const auto& text : sorted) labels.push_back(ToQt(text));
    sorted = {};
    list_->clear();
    list_->addItems(labels);
    if (selected >= 0) list_->setCurrentRow(selected, QItemSelectionModel::ClearAndSelect);
  }

 private:
  ChildWidget<QListWidget> list_;
};

// The message panel: a PanelView, which keeps the lines compactly and lays
// out only what it shows. Its text ends with the empty block where the next
// line will go, as the platform's memo ends its text with CR LF; an empty
// last block is therefore not a line.
class QtMemo : public Memo, public QtPeer {
 public:
  QtMemo(const ControlSpec& spec, int tabOrder, QWidget* parent)
      : Memo(spec, tabOrder), view_(new PanelView(parent)) {}

  int LineCount() const override { return static_cast<int>(view_->LineCount()); }

  std::vector<std::string> Lines() const override {
    std::vector<std::string> lines;
    const std::size_t count = view_->LineCount();
    lines.reserve(count);
    view_->Blocks().ForEach(0, count, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
  }

  QWidget* Widget() const override { return view_.get(); }

 protected:
  // Lines put in by the program are not undone by the user's undo, as on
  // the platform; the caret follows appended lines and the panel shows them.
  void AppendStore(LineStore&& lines) override { view_->AppendLines(std::move(lines)); }
  void ReplaceStore(LineStore&& lines) override { view_->SetLines(std::move(lines)); }
  void AppendText(std::string& out, std::size_t first, std::size_t count) const override {
    view_->Blocks().AppendText(out, "\r\n", first, count);
  }

  std::string LineAt(int index) const override { return std::string(view_->Line(static_cast<std::size_t>(index))); }

 private:
  ChildWidget<PanelView> view_;
};

class QtEdit : public Edit, public QtPeer {
 public:
  QtEdit(const ControlSpec& spec, int tabOrder, QWidget* parent)
      : Edit(spec, tabOrder), edit_(new QLineEdit(parent)) {
    // The box holds whatever the user types or pastes: no 32,767 limit.
    edit_->setMaxLength(std::numeric_limits<int>::max());
    SetText(spec.text);
  }

  std::string Text() const override { return edit_->text().toStdString(); }

  // A text put in by the program shows from its start, with the caret before
  // the first character, as the platform's edit box does.
  void SetText(std::string_view text) override {
    edit_->setText(ToQt(text));
    edit_->setCursorPosition(0);
  }
  QWidget* Widget() const override { return edit_.get(); }

 private:
  ChildWidget<QLineEdit> edit_;
};

class QtOpenDialog : public OpenDialog {
 public:
  QtOpenDialog(std::string_view name, Backend& app, QWidget* parent) : OpenDialog(name), app_(app), parent_(parent) {}

  bool Execute() override {
    // The platform's defaults: no title, no initial folder, no filter.
    QString path = QFileDialog::getOpenFileName(parent_.data(), QString(), QString(), QString());
    if (ActionObserver* observer = app_.Observer()) {
      observer->DialogAnswered(*this, path.isEmpty() ? std::nullopt : std::optional<std::string>(path.toStdString()));
    }
    if (path.isEmpty()) return false;
    SetFileName(path.toStdString());
    return true;
  }

 private:
  Backend& app_;
  QPointer<QWidget> parent_;
};

double ScreenDpi() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
}

class QtForm : public Form {
 public:
  QtForm(const FormSpec& spec, Backend& app)
      : Form(spec),
        app_(app),
        scaling_(ScreenDpi(), spec.designDpi),
        window_(std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                       Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)) {
    window_->setWindowTitle(ToQt(spec.caption));
    // The system's button-face colour, as the platform's forms have.
    window_->setBackgroundRole(QPalette::Button);
    window_->setAutoFillBackground(true);
    window_->setFont(MakeFont(spec.font, scaling_));
    // Client size only: the system places the window (no move()), and the
    // form has no scroll area, so controls beyond the client area show only
    // when the user enlarges the window.
    window_->resize(scaling_.Length(spec.clientWidth), scaling_.Length(spec.clientHeight));
  }

  ~QtForm() override {
    DestroyControls();
    window_.reset();
  }

  QWidget* Window() const { return window_.get(); }

 protected:
  std::unique_ptr<Button> MakeButton(const ControlSpec& spec, int tabOrder) override {
    return Placed(std::make_unique<QtButton>(spec, tabOrder, app_, window_.get()), spec);
  }
  std::unique_ptr<ListBox> MakeListBox(const ControlSpec& spec, int tabOrder) override {
    return Placed(std::make_unique<QtListBox>(spec, tabOrder, app_.Locale(), window_.get()), spec);
  }
  std::unique_ptr<Memo> MakeMemo(const ControlSpec& spec, int tabOrder) override {
    return Placed(std::make_unique<QtMemo>(spec, tabOrder, window_.get()), spec);
  }
  std::unique_ptr<Edit> MakeEdit(const ControlSpec& spec, int tabOrder) override {
    return Placed(std::make_unique<QtEdit>(spec, tabOrder, window_.get()), spec);
  }
  std::unique_ptr<OpenDialog> MakeOpenDialog(std::string_view name) override {
    return std::make_unique<QtOpenDialog>(name, app_, window_.get());
  }

 private:
  // Scales the control's rectangle and font, and puts it last in the tab
  // chain. Children are stacked in creation order, so a later control lies
  // above an earlier one it overlaps.
  template <typename C>
  std::unique_ptr<C> Placed(std::unique_ptr<C> control, const ControlSpec& spec) {
    QWidget* widget = control->Widget();
    Rect r = scaling_.Apply(spec.bounds);
    widget->setGeometry(r.left, r.top, r.width, r.height);
    if (spec.font != nullptr) widget->setFont(MakeFont(*spec.font, scaling_));
    if (lastInTabChain_ != nullptr) QWidget::setTabOrder(lastInTabChain_, widget);
    lastInTabChain_ = widget;
    widget->raise();
    widget->show();
    return control;
  }

  Backend& app_;
  Scaling scaling_;
  std::unique_ptr<QWidget> window_;
  QPointer<QWidget> lastInTabChain_;
};

class QtBackend : public Backend {
 public:
  std::unique_ptr<Form> CreateForm(const FormSpec& spec) override { return std::make_unique<QtForm>(spec, *this); }

  int Run(Form& mainForm) override {
    QWidget* window = QtWindowOf(mainForm);
    if (window == nullptr) throw Error("The main form was not created by the window backend");
    window->show();
    return QApplication::exec();
  }

  void ShowMessage(std::string_view text) override { Box(QMessageBox::NoIcon, text); }
  void ShowException(std::string_view message) override { Box(QMessageBox::Critical, message); }

  void SetCursor(Cursor cursor) override {
    if (cursor == cursor_) return;
    if (cursor == crDefault) {
      QGuiApplication::restoreOverrideCursor();
    } else {
      QCursor shape(cursor == crHourGlass ? Qt::WaitCursor : Qt::ArrowCursor);
      if (cursor_ == crDefault) {
        QGuiApplication::setOverrideCursor(shape);
      } else {
        QGuiApplication::changeOverrideCursor(shape);
      }
    }
    cursor_ = cursor;
    // No events are processed here, not even the non-input ones: the caller
    // usually blocks next in a server call, and nothing may run meanwhile.
    // Processing events here would also take the window system's wake-up
    // while leaving a click made during the call queued, so that the click
    // would wait for the next mouse move instead of being handled as soon as
    // the handler returns. The platform plugin sends the cursor change to the
    // window system as part of setting it.
  }

  Cursor GetCursor() const override { return cursor_; }

  std::string Title() const override {
    std::string title = TitleFromPath(QCoreApplication::applicationFilePath().toStdString());
    return title.empty() ? ExecutableTitle() : title;
  }

 private:
  void Box(QMessageBox::Icon icon, std::string_view text) {
    // A long text shows its start in the box and the whole text, scrollable,
    // behind "Show Details...", so that the box stays within the screen and
    // its button within reach.
    BoxText fitted = FitBoxText(text);
    QMessageBox box(icon, ToQt(Title()), ToQt(fitted.shown), QMessageBox::Ok, QApplication::activeWindow());
    // Server messages are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    if (!fitted.details.empty()) box.setDetailedText(ToQt(fitted.details));
    box.exec();
  }

  Cursor cursor_ = crDefault;
};

}  // namespace

void PrepareQtApplication() {
  // Qt would scale every window by the screen's resolution on top of the
  // form's own scaling (by 1.25 at 120 DPI, after the form's 0.8), rounding
  // twice; the forms scale themselves, so the toolkit must not.
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", /*overwrite=*/1);
}

std::unique_ptr<Backend> MakeQtBackend() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    throw Error("The window backend needs the QApplication that main() creates first");
  }
  return std::make_unique<QtBackend>();
}

QWidget* QtWindowOf(const Form& form) {
  const auto* qt = dynamic_cast<const QtForm*>(&form);
  return qt != nullptr ? qt->Window() : nullptr;
}

QWidget* QtWidgetOf(const Control& control) {
  const auto* peer = dynamic_cast<const QtPeer*>(&control);
  return peer != nullptr ? peer->Widget() : nullptr;
}

}  // namespace ui
