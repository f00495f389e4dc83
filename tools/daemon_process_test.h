// Runs a vostel-server daemon as a child process for a test: its log goes
// to a file the test reads, and the test can stop or kill it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vostel::testing {

inline std::string BinaryDir() {
  const char* dir = std::getenv("VOSTEL_BINARY_DIR");
  return dir ? dir : ".";
}

// Runs `program` with `args`, stdout and stderr into `log_path`; returns the
// exit status (or -1 when it could not be started).
inline int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& log_path) {
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DaemonProcess {
 public:
  DaemonProcess() = default;
  DaemonProcess(const DaemonProcess&) = delete;
  DaemonProcess& operator=(const DaemonProcess&) = delete;
  ~DaemonProcess() { Kill(); }

  // Starts the daemon and waits until it says it listens (or has exited).
  // Returns whether it listens.
  bool Start(const std::vector<std::string>& args, const std::string& log_path) {
    logPath_ = log_path;
    std::string program = BinaryDir() + "/bin/vostel-server";
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = -1;
      return false;
    }
    bool tls = false;
    for (const std::string& a : args) tls = tls || a == "--listen";
    return WaitForLog(tls ? "listening on tls:" : "listening on unix:");
  }

  // Waits (up to 30 s, so that a broken daemon cannot hang the test) until
  // the log holds `fragment`; false when it never does or the daemon ended.
  bool WaitForLog(const std::string& fragment) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
      if (Log().find(fragment) != std::string::npos) return true;
      if (pid_ > 0) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
      }
      if (pid_ < 0) return Log().find(fragment) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The port of "listening on tls:HOST:PORT".
  uint16_t Port() const {
    std::string log = Log();
    size_t at = log.find("listening on tls:");
    if (at == std::string::npos) return 0;
    size_t end = log.find('\n', at);
    std::string line = log.substr(at, end - at);
    return static_cast<uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
  }

  std::string Log() const { return ReadFile(logPath_); }
  int exit_status() const { return exitStatus_; }
  pid_t pid() const { return pid_; }

  void Kill() { End(SIGKILL); }
  void Stop() { End(SIGTERM); }

 private:
  void End(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int exitStatus_ = -1;
  std::string logPath_;
};

}  // namespace vostel::testing
