// The application services of the GUI layer and the factory of its forms:
// message loop, plain message box, error box, screen cursor and the
// application title. One Backend exists per program; main() creates it and
// passes it to the code that needs it.
#pragma once

#include <exception>
#include <functional>
#include <locale>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/cursor.h"
#include "ui/form.h"

namespace ui {

// Watches what the user does on the forms of a backend, so that a session
// can be recorded: every click, before its handler runs and after it ends,
// and every answer of an open-file dialog. Observing changes nothing that
// the forms do.
class ActionObserver {
 public:
  virtual void ClickStarting(const Button& button) = 0;
  virtual void ClickEnded(const Button& button) = 0;
  // `path` is the chosen file, or nothing when the dialog was cancelled.
  virtual void DialogAnswered(const OpenDialog& dialog, const std::optional<std::string>& path) = 0;

 protected:
  ~ActionObserver() = default;
};

class Backend {
 public:
  using ExceptionHandler = std::function<void(std::exception_ptr)>;

  virtual ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // A new, not yet shown form with the caption, client size and font of
  // `spec`. Controls are added with Form::Add.
  virtual std::unique_ptr<Form> CreateForm(const FormSpec& spec) = 0;

  // Shows `mainForm` and processes events until it is closed; returns the
  // program's exit status. The headless backend returns 0 at once.
  virtual int Run(Form& mainForm) = 0;

  // The plain message box: `text`, no icon, one OK button, Title() as caption.
  // Returns when the user has closed it.
  virtual void ShowMessage(std::string_view text) = 0;

  // The standard error box for an exception that ended a handler: `message`,
  // the error icon, one OK button, Title() as caption.
  virtual void ShowException(std::string_view message) = 0;

  // The application-wide screen cursor. A new cursor shows at once, even when
  // the caller then blocks without processing events.
  virtual void SetCursor(Cursor cursor) = 0;
  virtual Cursor GetCursor() const = 0;

  // The application title: the executable's name without folder and
  // extension.
  virtual std::string Title() const = 0;

  // What happens to an exception that leaves a click handler. Without a
  // handler of its own (or after SetExceptionHandler({})) the platform's rule
  // applies: com::Abort (the silent abort) shows nothing; any other exception
  // goes to ShowException with what() for a std::exception and
  // "Unknown exception" for anything else.
  void SetExceptionHandler(ExceptionHandler handler) { onException_ = std::move(handler); }

  // Passes `error` to the exception handler. Never throws: an exception out of
  // the handler itself is shown with ShowException.
  void HandleException(std::exception_ptr error) noexcept;

  // The locale that sorted list boxes collate with: UserLocale() unless the
  // backend was given another.
  const std::locale& Locale() const { return locale_; }

  // The observer of clicks and dialog answers (none by default); it must
  // outlive the backend's forms or be removed with SetActionObserver(nullptr).
  void SetActionObserver(ActionObserver* observer) { observer_ = observer; }
  ActionObserver* Observer() const { return observer_; }

 protected:
  explicit Backend(std::locale locale = UserLocale()) : locale_(std::move(locale)) {}

 private:
  void ShowByDefault(std::exception_ptr error);

  ExceptionHandler onException_;
  std::locale locale_;
  ActionObserver* observer_ = nullptr;
};

// The executable's name without folder and extension:
// "/opt/vostel/bin/vostelcl" gives "vostelcl", "/x/VostelCl.exe" gives
// "VostelCl".
std::string TitleFromPath(std::string_view executablePath);

// The application title of the running program (from /proc/self/exe).
std::string ExecutableTitle();

}  // namespace ui
