/*
 * Routes exceptions from handlers to the set handler or the default error box, and derives the
 * application title from the executable's path.
 */
#include "ui/backend.h"

#include <filesystem>
#include <system_error>

#include "com/olecheck.h"
#include "com/utf.h"

namespace ui {

Backend::~Backend() = default;

void Backend::ShowByDefault(std::exception_ptr error) {
  try {
    // Rethrowing lets the catch clauses below sort the exception by its type.
    std::rethrow_exception(error);
  } catch (const com::Abort&) {
    // The silent abort ends a handler without a word.
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException("Unknown exception");
  }
}

void Backend::HandleException(std::exception_ptr error) noexcept {
  try {
    if (onException_) {
      onException_(error);
    } else {
      ShowByDefault(error);
    }
  } catch (...) {
    // An exception thrown by the custom handler gets the default rule; anything thrown from there
    // is swallowed, since an escape from a noexcept function would call std::terminate.
    try {
      ShowByDefault(std::current_exception());
    } catch (...) {
      // Nothing is left to report with.
    }
  }
}

std::string TitleFromPath(std::string_view executablePath) {
  std::string_view name = executablePath;
  if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // dot > 0 keeps a name that starts with a dot whole: ".profile" stays ".profile", while
  // "VostelCl.exe" becomes "VostelCl".
  if (auto dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  return std::string(name);
}

std::string ExecutableTitle() {
#ifdef _WIN32
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A length of MAX_PATH means the path was cut short, so the title is left empty.
  if (length == 0 || length == MAX_PATH) return {};
  return TitleFromPath(com::Narrow(std::wstring_view(path, length)));
#else
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return TitleFromPath(exe.string());
#endif
}

}  // namespace ui
