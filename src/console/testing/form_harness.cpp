/*
 * Builds a TForm1 on a headless backend that records cursors. Local and remote creation hand out
 * two FakeServer objects, and a Settings object is rooted in a fresh temporary folder. The
 * constructor fills the settings and wires a ServerConnector whose lambdas count creations, record
 * remote machine names and throw while a failure message is set. It then runs FormCreate, routing
 * any exception to the backend's handler as the program does. The helpers find controls by name
 * and drive them, and the destructor deletes the form before removing the folder.
 */
#include "console/testing/form_harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace console::testing {

namespace {

std::string MakeTempFolder() {
  // mkdtemp replaces the trailing XXXXXX in place with a unique suffix, so the string must end
  // with exactly those six characters.
  std::string base = std::filesystem::temp_directory_path() / "vostelcl-test-XXXXXX";
  if (!::mkdtemp(base.data())) throw std::runtime_error("cannot create a temporary folder");
  return base;
}

ui::HeadlessHooks WithTitle(ui::HeadlessHooks hooks) {
  if (hooks.title.empty()) hooks.title = "vostelcl";
  return hooks;
}

// Only the two callbacks are moved out; the constructor still reads localFailure and settings from
// the same options afterwards.
ui::HeadlessHooks Hooks(HarnessOptions&& options) {
  ui::HeadlessHooks hooks;
  hooks.onMessage = std::move(options.onMessage);
  hooks.onException = std::move(options.onException);
  return hooks;
}

}  // namespace

RecordingBackend::RecordingBackend(ui::HeadlessHooks hooks) : ui::HeadlessBackend(WithTitle(std::move(hooks))) {}

void RecordingBackend::SetCursor(ui::Cursor cursor) {
  cursors_.push_back(cursor);
  ui::HeadlessBackend::SetCursor(cursor);
}

// Members initialize in declaration order, so the backend takes its hooks before localFailure_ is
// moved from the options.
FormHarness::FormHarness(HarnessOptions options)
    : folder_(MakeTempFolder()),
      app_(std::make_unique<RecordingBackend>(Hooks(std::move(options)))),
      local_(FakeServer::Create()),
      remote_(FakeServer::Create()),
      localFailure_(std::move(options.localFailure)) {
  UserEnvironment env;
  env.configDir = folder_ + "/config";
  env.dataDir = folder_;
  env.ansiCodePage = 1252;
  settings_ = std::make_unique<Settings>(env);
  // Each drive letter maps to its lower-case folder, e.g. 'C' gives Folder() + "/c"; the caller's
  // settings are applied after, so they can override these.
  for (char drive = 'A'; drive <= 'Z'; ++drive)
    settings_->Set("Drives", std::string(1, drive), folder_ + "/" + static_cast<char>(drive - 'A' + 'a'));
  for (auto& [section, key, value] : options.settings) settings_->Set(section, key, value);
  // Only the c and e folders are created on disk; the other drive folders exist only as settings.
  std::filesystem::create_directories(folder_ + "/c");
  std::filesystem::create_directories(folder_ + "/e");

  ServerConnector connector{
      [this]() -> com::ComPtr<IVostelObject> {
        // Checked before counting, so a failed creation leaves localCreations_ unchanged.
        if (localFailure_) throw com::Error(*localFailure_);
        ++localCreations_;
        return local_;
      },
      [this](std::string_view machine) -> com::ComPtr<IVostelObject> {
        // The machine is recorded before the failure check, so failed remote attempts still appear
        // in RemoteMachines().
        remoteMachines_.emplace_back(machine);
        if (remoteFailure_) throw com::Error(*remoteFailure_);
        ++remoteCreations_;
        return remote_;
      },
  };
  form_ = std::make_unique<TForm1>(*app_, *settings_, std::move(connector));
  // An exception from FormCreate reaches the backend's handler instead of the test, so a preset
  // localFailure ends up in Errors() and the harness is still built.
  try {
    form_->FormCreate();
  } catch (...) {
    app_->HandleException(std::current_exception());
  }
}

FormHarness::~FormHarness() {
  // The form is destroyed first, while the folder still exists; removal errors are ignored.
  form_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void FormHarness::Click(std::string_view name) {
  // dynamic_cast yields null both when no control has the name and when it is not a button, and
  // either case throws.
  auto* button = dynamic_cast<ui::Button*>(form_->Window().Find(name));
  if (!button) throw std::invalid_argument("no button named " + std::string(name));
  button->Click();
}

std::vector<std::string> FormHarness::Panel() const { return form_->Erori->Lines(); }

ui::ListBox& FormHarness::List(std::string_view name) {
  auto* list = dynamic_cast<ui::ListBox*>(form_->Window().Find(name));
  if (!list) throw std::invalid_argument("no list box named " + std::string(name));
  return *list;
}

void FormHarness::Select(std::string_view list, std::string_view text) {
  ui::ListBox& box = List(list);
  std::vector<std::string> items = box.Items();
  // The first item with exactly this text is selected; later duplicates are never reached.
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == text) {
      box.SetItemIndex(static_cast<int>(i));
      return;
    }
  }
  throw std::invalid_argument("no item \"" + std::string(text) + "\" in " + std::string(list));
}

std::string FormHarness::WriteFile(std::string_view relative, std::string_view bytes) const {
  std::filesystem::path path = std::filesystem::path(folder_) / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a failed open is reported here too.
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path.string();
}

std::string FormHarness::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace console::testing
