// The program block: reads the options and the settings, starts the
// application (the Qt window, or the headless backend for scripted runs),
// initialises COM as a single-threaded apartment, creates Form1, runs its
// FormCreate and the message loop (or the script), destroys the form, which
// releases the server reference, and only then uninitialises COM.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/files/codepage_setting.h"
#include "console/files/drive_folders.h"
#include "console/files/settings.h"
#include "console/files/user_environment.h"
#include "console/form/ClVostel.h"
#include "console/program/headless_runner.h"
#include "console/program/platform_connector.h"
#include "ui/headless_backend.h"

#include "activation/activation.h"
#if VOSTEL_HAVE_QT
#include <QApplication>

#include "ui/qt_backend.h"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: vostelcl [OPTIONS]\n"
    "Test console of the Vostel document server.\n"
    "\n"
    "  --headless         run without a window, reading commands from the script\n"
    "  --script FILE      the script of --headless (default: standard input)\n"
    "  --settings FILE    read the settings from FILE instead of the per-user file\n"
    "  --trace            print every call on the server to standard error\n"
    "  --list-settings    print every setting with its value and exit\n"
    "  --help             print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "The per-user settings file is $XDG_CONFIG_HOME/vostel/vostelcl.ini\n"
    "(~/.config/vostel/vostelcl.ini when XDG_CONFIG_HOME is unset).\n";

struct Options {
  bool headless = false;
  bool trace = false;
  bool listSettings = false;
  std::optional<std::string> script;
  std::optional<std::string> settingsFile;
};

// Parses the command line; exits for --help, --version and errors.
Options ParseOptions(int argc, char** argv) {
  Options options;
  auto value = [&](int& i, const std::string& name) -> std::string {
    if (i + 1 >= argc) {
      std::cerr << "vostelcl: " << name << " needs a value\n" << kUsage;
      std::exit(2);
    }
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--script") {
      options.script = value(i, arg);
    } else if (arg == "--settings") {
      options.settingsFile = value(i, arg);
    } else if (arg == "--list-settings") {
      options.listSettings = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else if (arg == "--version") {
      std::cout << "vostelcl " << VOSTEL_VERSION << '\n';
      std::exit(0);
    } else {
      std::cerr << "vostelcl: unknown option " << arg << '\n' << kUsage;
      std::exit(2);
    }
  }
  if (options.script && !options.headless) {
    std::cerr << "vostelcl: --script needs --headless\n";
    std::exit(2);
  }
  return options;
}

void Warn(const std::string& text) { std::cerr << "vostelcl: warning: " << text << '\n'; }

std::string ExecutablePath(const char* argv0) {
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string(argv0);
}

// The settings of this run: the defaults, then the file.
console::Settings LoadSettings(const Options& options, const console::UserEnvironment& env) {
  console::Settings settings(env);
  if (options.settingsFile) {
    settings.LoadFile(*options.settingsFile, Warn);
  } else if (std::ifstream probe(env.DefaultSettingsFile()); probe) {
    settings.LoadFile(env.DefaultSettingsFile(), Warn);
  }
  console::CheckCodePageSetting(settings, Warn);  // not at the first upload or save
  return settings;
}

void ListSettings(const console::Settings& settings) {
  std::string section;
  for (const auto& e : settings.Entries()) {
    if (e.section != section) {
      std::cout << (section.empty() ? "" : "\n") << '[' << e.section << "]\n";
      section = e.section;
    }
    std::cout << "; " << e.description << (e.value ? " (default: " + e.defaultValue + ")" : "") << '\n'
              << e.key << '=' << (e.value ? *e.value : e.defaultValue) << '\n';
  }
}

// The COM apartment of the main thread, with the activation options of the
// settings; uninitialised when dropped.
class Apartment {
 public:
  explicit Apartment(const console::Settings& settings) {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    initialised_ = SUCCEEDED(hr);
    if (!initialised_) throw com::Error("COM initialisation failed: " + com::OleErrorMessage(hr));
    com::ActivationOptions activation;
    activation.remote_port = static_cast<uint16_t>(settings.GetInt("Server", "RemotePort"));
    activation.certificate = settings.Get("Server", "Certificate");
    activation.key = settings.Get("Server", "Key");
    activation.ca = settings.Get("Server", "CA");
    activation.server_name = settings.Get("Server", "ServerName");
    com::OleCheck(com::SetActivationOptions(std::move(activation)));
  }
  ~Apartment() {
    if (initialised_) CoUninitialize();
  }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;

 private:
  bool initialised_ = false;
};

// Creates Form1 on `app`, runs FormCreate (its failure goes to the error
// box and the form opens with F empty), then `loop`; the form is destroyed
// before this returns.
template <class Loop>
int RunForm(ui::Backend& app, const console::Settings& settings, const Options& options, Loop loop) {
  std::function<void(const std::string&)> trace;
  if (options.trace) trace = [](const std::string& line) { std::cerr << line << '\n' << std::flush; };
  console::TForm1 form(app, settings, console::MakePlatformConnector(std::move(trace)));
  try {
    form.FormCreate();
  } catch (...) {
    app.HandleException(std::current_exception());
  }
  return loop(form);
}

int RunHeadless(const console::Settings& settings, const Options& options) {
  std::ifstream file;
  if (options.script) {
    file.open(*options.script);
    if (!file) {
      std::cerr << "vostelcl: cannot read the script " << *options.script << '\n';
      return 2;
    }
  }
  std::istream& script = options.script ? static_cast<std::istream&>(file) : std::cin;
  auto app = ui::MakeHeadlessBackend(console::MessagePrinter(std::cout));
  Apartment apartment(settings);
  return RunForm(*app, settings, options, [&](console::TForm1& form) {
    return console::RunHeadlessScript(script, form, *app, std::cout, std::cerr);
  });
}

int RunWindow(int argc, char** argv, const console::Settings& settings, const Options& options) {
#if VOSTEL_HAVE_QT
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !(platform && *platform)) {
    std::cerr << "vostelcl: no display (DISPLAY and WAYLAND_DISPLAY are unset); use --headless\n";
    return 2;
  }
  QApplication application(argc, argv);
  auto app = ui::MakeQtBackend();
  Apartment apartment(settings);
  return RunForm(*app, settings, options, [&](console::TForm1& form) { return app->Run(form.Window()); });
#else
  (void)argc, (void)argv, (void)settings, (void)options;
  std::cerr << "vostelcl: this build has no window; use --headless\n";
  return 2;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  try {
    const console::UserEnvironment env = console::UserEnvironment::FromProcess();
    const console::Settings settings = LoadSettings(options, env);
    if (options.listSettings) {
      ListSettings(settings);
      return 0;
    }
    console::PrepareDriveFolders(settings, console::FindSamplesFolder(ExecutablePath(argv[0]), VOSTEL_SOURCE_SAMPLES),
                                 env.dataDir + "/drives-with-samples", Warn);
    return options.headless ? RunHeadless(settings, options) : RunWindow(argc, argv, settings, options);
  } catch (const std::exception& e) {
    std::cerr << "vostelcl: " << e.what() << '\n';
    return 1;
  }
}
