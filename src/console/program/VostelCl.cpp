// The program block: reads the options and the settings, starts the
// application (the window: Qt on Linux, the platform's own controls on the
// platform; or the headless backend for scripted runs),
// initialises COM as a single-threaded apartment, creates Form1, runs its
// FormCreate and the message loop (or the script), destroys the form, which
// releases the server reference, and only then uninitialises COM.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/files/codepage_setting.h"
#include "console/files/drive_folders.h"
#include "console/files/settings.h"
#include "console/files/user_environment.h"
#include "com/utf.h"
#include "console/form/ClVostel.h"
#include "console/program/compare.h"
#include "console/program/headless_runner.h"
#include "console/program/junit_report.h"
#include "console/program/platform_connector.h"
#include "console/program/session_recorder.h"
#include "console/program/trace_output.h"
#include "ui/headless_backend.h"

#include "activation/activation.h"
#if VOSTEL_HAVE_QT
#include <QApplication>

#include "console/program/qt_record_sync.h"
#include "ui/qt_backend.h"
#elif defined(_WIN32)
#include "ui/win32_backend.h"
#endif

namespace {

// Printed for --help and after every option error; the last line, which names the per-user
// settings file, differs by platform.
constexpr const char* kUsage =
    "Usage: vostelcl [OPTIONS]\n"
    "Test console of the Vostel document server.\n"
    "\n"
    "  --headless         run without a window, reading commands from the script\n"
    "  --script FILE      the script of --headless (default: standard input)\n"
    "  --settings FILE    read the settings from FILE instead of the per-user file\n"
    "  --trace[=full]     print every call on the server, with its time, to standard\n"
    "                     error (=full: every element of every array)\n"
    "  --trace-file FILE  write the same trace lines to FILE (window mode too)\n"
    "  --trace-json FILE  write every call as one JSON object a line to FILE\n"
    "  --record FILE      write the session as a headless script that replays it\n"
    "  --report FILE      with --headless: write a JUnit XML report of the assertions\n"
    "  --compare A B      with --headless: run the script against server A and then\n"
    "                     server B (inprocess, local, remote or default) and print\n"
    "                     the differences side by side\n"
    "  --list-settings    print every setting with its value and exit\n"
    "  --help             print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
#ifdef _WIN32
    "The per-user settings file is %APPDATA%\\VostelCl\\vostelcl.ini.\n";
#else
    "The per-user settings file is $XDG_CONFIG_HOME/vostel/vostelcl.ini\n"
    "(~/.config/vostel/vostelcl.ini when XDG_CONFIG_HOME is unset).\n";
#endif

// The parsed command line; each optional stays empty when its option is absent, and `compare`
// holds side A then side B.
struct Options {
  bool headless = false;
  bool listSettings = false;
  std::optional<std::string> script;
  std::optional<std::string> settingsFile;
  console::TraceOptions trace;
  std::optional<std::string> record;
  std::optional<std::string> report;
  std::optional<std::array<console::ServerChoice, 2>> compare;
};

// Parses the command line; exits for --help, --version and errors.
Options ParseOptions(int argc, char** argv) {
  Options options;
  // Takes the next argument as the value of option `name` and moves `i` past it, so the loop never
  // reads it as an option; "--script --headless" therefore takes "--headless" as the script. A
  // value missing at the end of the line prints the usage and exits with 2.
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
    } else if (arg == "--trace" || arg == "--trace=full") {
      options.trace.toStderr = true;
      options.trace.full = arg == "--trace=full";
    } else if (arg == "--trace-file") {
      options.trace.file = value(i, arg);
    } else if (arg == "--trace-json") {
      options.trace.json = value(i, arg);
    } else if (arg == "--record") {
      options.record = value(i, arg);
    } else if (arg == "--report") {
      options.report = value(i, arg);
    } else if (arg == "--compare") {
      // --compare reads the next two arguments in order; either one that ParseServerChoice rejects
      // exits with 2.
      std::array<console::ServerChoice, 2> sides{};
      for (auto& side : sides) {
        std::string name = value(i, arg);
        std::optional<console::ServerChoice> choice = console::ParseServerChoice(name);
        if (!choice) {
          std::cerr << "vostelcl: --compare takes two of inprocess, local, remote and default, not " << name << '\n';
          std::exit(2);
        }
        side = *choice;
      }
      options.compare = sides;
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
  // Checked only after the whole line is read, so options may come in any order; e.g. "--report
  // r.xml" without --headless exits with 2.
  for (auto [given, name] : {std::pair{options.script.has_value(), "--script"},
                              std::pair{options.report.has_value(), "--report"},
                              std::pair{options.compare.has_value(), "--compare"}}) {
    if (given && !options.headless) {
      std::cerr << "vostelcl: " << name << " needs --headless\n";
      std::exit(2);
    }
  }
  // A comparison runs two sessions, so it cannot be written as one replayable script.
  if (options.compare && options.record) {
    std::cerr << "vostelcl: --record cannot record a comparison\n";
    std::exit(2);
  }
  return options;
}

// The warning callback handed to the settings loader, the code page check, the recorder and the
// drive folder setup.
void Warn(const std::string& text) { std::cerr << "vostelcl: warning: " << text << '\n'; }

// Falls back to `argv0` whenever the system call gives no usable path.
std::string ExecutablePath(const char* argv0) {
#ifdef _WIN32
  std::vector<wchar_t> buffer(32768);
  // A length equal to the buffer size means the path was cut off, so that case also falls back to
  // `argv0`.
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return n > 0 && n < buffer.size() ? com::Utf16ToUtf8(com::Utf16View(buffer.data(), n)) : std::string(argv0);
#else
  std::vector<char> buffer(4096);
  // readlink writes no terminating zero, so the string is built from the returned length `n`.
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string(argv0);
#endif
}

// The settings of this run: the defaults, then the file.
console::Settings LoadSettings(const Options& options, const console::UserEnvironment& env) {
  // An explicit --settings file is always loaded, so one that cannot be read stops the run with
  // exit status 1; the per-user file is loaded only when it can be opened, so its absence is no
  // error.
  console::Settings settings(env);
  if (options.settingsFile) {
    settings.LoadFile(*options.settingsFile, Warn);
  } else if (std::ifstream probe(env.DefaultSettingsFile()); probe) {
    settings.LoadFile(env.DefaultSettingsFile(), Warn);
  }
  // Runs once, after every file is read, so an unknown code page warns and falls back here.
  console::CheckCodePageSetting(settings, Warn);  // not at the first upload or save
  return settings;
}

// Prints the entries in the order Entries gives them, with a section header each time the section
// changes and an empty line between sections; each entry shows its description, then key=value, or
// key=default when no value is set. The default is named in the description only when a value
// overrides it.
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
  // Initialises the calling thread as a single-threaded apartment, then passes the [Server]
  // settings to the activation layer; an initialisation failure throws with the system's message.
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
  // Uninitialises only after a successful initialisation, so it is paired with CoInitializeEx.
  ~Apartment() {
    if (initialised_) CoUninitialize();
  }
  // Not copyable, so CoUninitialize runs once for the one initialisation.
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;

 private:
  bool initialised_ = false;
};

// The files a run writes besides the panel, all opened at start so that one
// that cannot be written stops the program before the window opens.
struct Outputs {
  // The trace files are opened by TraceOutput's constructor, the record file by the recorder's;
  // the report is truncated and opened in binary so the XML is written byte for byte. Any failure
  // throws before the window starts; main turns std::runtime_error into exit status 2.
  explicit Outputs(const Options& options) : trace(options.trace, std::cerr) {
    if (options.record) recorder.emplace(*options.record, Warn);
    if (options.report) {
      report.open(*options.report, std::ios::out | std::ios::trunc | std::ios::binary);
      if (!report) throw StartError("cannot write the report file " + *options.report + ": " + std::strerror(errno));
    }
  }
  // A std::runtime_error, so main's start-up handler catches it alongside the other output
  // failures.
  struct StartError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  // Traces to standard error and to the trace files as the options ask; its Sink is what every
  // connector traces into.
  console::TraceOutput trace;
  // Empty without --record.
  std::optional<console::SessionRecorder> recorder;
  // Closed without --report; RunHeadless writes it after the run.
  std::ofstream report;
  // The server every creation makes; a script's "server" line changes it.
  console::ServerChoice choice = console::ServerChoice::Default;
};

// Creates Form1 on `app`, runs FormCreate (its failure goes to the error
// box and the form opens with F empty), then `loop`; the form is destroyed
// before this returns. The recorder, when there is one, records from the
// end of FormCreate to the end of `loop`.
template <class Loop>
int RunForm(ui::Backend& app, const console::Settings& settings, Outputs& outputs, Loop loop) {
  // The connector gets the address of `outputs.choice` and reads it at each creation, so a
  // script's "server" line applies to the next creation; `outputs` outlives the form.
  console::TForm1 form(app, settings,
                       console::MakePlatformConnector(outputs.trace.Sink(), &outputs.choice,
                                                      settings.Get("Server", "RemoteMachine")));
  // A failed FormCreate goes to the backend's error handling and the run goes on with F empty;
  // without a registered server, the end-to-end test sees this error first.
  try {
    form.FormCreate();
  } catch (...) {
    app.HandleException(std::current_exception());
  }
  // Without --record the loop runs directly and nothing is attached.
  if (!outputs.recorder) return loop(form);
  console::SessionRecorder& recorder = *outputs.recorder;
  // Attached only after FormCreate, so the replayable script starts from the created form.
  recorder.Attach(app, form.Window());
  // The recorder outlives the form and the backend: it lets go of both on
  // every way out of the loop.
  struct DetachOnExit {
    console::SessionRecorder& recorder;
    ~DetachOnExit() { recorder.Detach(); }
  } detach{recorder};
  int status = loop(form);
  // Reached only when `loop` returns normally; a throwing loop detaches without finishing.
  recorder.Finish();
  return status;
}

// Reads the script from --script or, without it, from standard input; `name` is the file name or
// "<stdin>" and prefixes script errors, as in "<stdin>:2: ...".
int RunHeadless(const console::Settings& settings, const Options& options, Outputs& outputs) {
  std::ifstream file;
  if (options.script) {
    file.open(*options.script);
    if (!file) {
      std::cerr << "vostelcl: cannot read the script " << *options.script << '\n';
      return 2;
    }
  }
  std::istream& in = options.script ? static_cast<std::istream&>(file) : std::cin;
  const std::string name = options.script ? *options.script : "<stdin>";
  // A comparison parses the whole script before any server exists, so a syntax error exits with 2
  // without COM or a form; RunComparison then creates the sessions itself and writes the
  // differences to standard output.
  if (options.compare) {
    console::Script script;
    try {
      script = console::ParseScript(in, name);
    } catch (const console::ScriptSyntaxError& e) {
      std::cerr << "vostelcl: " << e.what() << '\n';
      return 2;
    }
    Apartment apartment(settings);
    const std::string machine = settings.Get("Server", "RemoteMachine");
    return console::RunComparison(
        script, settings, *options.compare,
        [&](const console::ServerChoice* choice, vostel::CallSink sink) {
          // Each side's connector traces every call twice: to this run's own trace, which may have
          // no sink when no trace option was given, and to the comparison's sink.
          vostel::CallSink both = [own = outputs.trace.Sink(), sink](const vostel::CallFrame& frame, HRESULT hr,
                                                                            std::chrono::nanoseconds elapsed) {
            if (own) own(frame, hr, elapsed);
            sink(frame, hr, elapsed);
          };
          return console::MakePlatformConnector(both, choice, machine);
        },
        std::cout, std::cerr);
  }
  // The apartment is created after the backend and so destroyed before it, while the form,
  // destroyed inside RunForm, releases the server before the apartment goes.
  auto app = ui::MakeHeadlessBackend(console::MessagePrinter(std::cout));
  Apartment apartment(settings);
  console::RunReport report{name, {}, 0, {}, 0};
  console::ScriptRun run;
  run.recorder = outputs.recorder ? &*outputs.recorder : nullptr;
  // A kind that ParseServerChoice rejects selects Default; the choice takes effect at the next
  // creation, because the connector reads `outputs.choice` then.
  run.selectServer = [&outputs](std::string_view kind) {
    outputs.choice = console::ParseServerChoice(kind).value_or(console::ServerChoice::Default);
  };
  run.report = &report;
  int status = RunForm(*app, settings, outputs, [&](console::TForm1& form) {
    return console::RunHeadlessScript(in, form, *app, std::cout, std::cerr, run, name);
  });
  // Written only after the whole script has run, so every assertion counts; the flush makes write
  // errors show in the stream state, and a failed write returns 2 whatever the run's status.
  if (outputs.report.is_open()) {
    console::WriteJUnitReport(report, outputs.report);
    outputs.report.flush();
    if (!outputs.report) {
      std::cerr << "vostelcl: cannot write the report file " << *options.report << '\n';
      return 2;
    }
  }
  return status;
}

// Returns 2 when this build or this session cannot show a window.
int RunWindow(int argc, char** argv, const console::Settings& settings, Outputs& outputs) {
#if VOSTEL_HAVE_QT
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // With no X or Wayland display, only a non-empty QT_QPA_PLATFORM lets Qt start, e.g. with its
  // offscreen platform.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !(platform && *platform)) {
    std::cerr << "vostelcl: no display (DISPLAY and WAYLAND_DISPLAY are unset); use --headless\n";
    return 2;
  }
  // Runs before QApplication is constructed.
  ui::PrepareQtApplication();
  QApplication application(argc, argv);
  auto app = ui::MakeQtBackend();
  // Created after QApplication, so COM is uninitialised before Qt shuts down.
  Apartment apartment(settings);
  return RunForm(*app, settings, outputs, [&](console::TForm1& form) {
    // Brings the recorder in line with the window before its message loop starts.
    if (outputs.recorder) console::SyncRecorderWithWindow(*outputs.recorder, form.Window());
    return app->Run(form.Window());
  });
#elif defined(_WIN32)
  (void)argc, (void)argv;
  // Started from the start menu or the desktop, the program has a console
  // window of its own, which the form does not need; started from a command
  // prompt, it shares that prompt's console and leaves it alone.
  DWORD processes[2];
  // A count of 1 means this process is the only one attached to the console, which is then
  // released.
  if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
  auto app = ui::MakeWin32Backend();
  Apartment apartment(settings);
  return RunForm(*app, settings, outputs, [&](console::TForm1& form) { return app->Run(form.Window()); });
#else
  (void)argc, (void)argv, (void)settings, (void)outputs;
  std::cerr << "vostelcl: this build has no window; use --headless\n";
  return 2;
#endif
}

}  // namespace

// Returns 0 for a normal run, 1 for a failed assertion in a script or an exception here, and 2 for
// option, start or script errors.
int main(int argc, char** argv) {
  // Outside the try: option errors, --help and --version exit from within ParseOptions.
  const Options options = ParseOptions(argc, argv);
  try {
    const console::UserEnvironment env = console::UserEnvironment::FromProcess();
    const console::Settings settings = LoadSettings(options, env);
    // Handled before Outputs exists, so listing the settings creates no trace, record or report
    // file.
    if (options.listSettings) {
      ListSettings(settings);
      return 0;
    }
    std::optional<Outputs> outputs;
    try {
      // Output files are opened before the drive folders are prepared and before any window, so a
      // path that cannot be written exits with 2 first.
      outputs.emplace(options);
    } catch (const std::runtime_error& e) {
      std::cerr << "vostelcl: " << e.what() << '\n';
      return 2;
    }
    // The samples are looked for near the running executable and in the source tree's samples
    // folder.
    console::PrepareDriveFolders(settings, console::FindSamplesFolder(ExecutablePath(argv[0]), VOSTEL_SOURCE_SAMPLES),
                                 env.dataDir + "/drives-with-samples", Warn);
    return options.headless ? RunHeadless(settings, options, *outputs) : RunWindow(argc, argv, settings, *outputs);
  } catch (const std::exception& e) {
    std::cerr << "vostelcl: " << e.what() << '\n';
    return 1;
  }
}
