/*
 * Opens the requested trace files at construction, each created or emptied, and throwing if one
 * cannot be written; the sink that Sink() hands out captures this object and passes every returned
 * call to Write, which formats it for each chosen destination and flushes at once. A sink is only
 * valid while this object lives.
 */
#include "console/program/trace_output.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace console {

namespace {

void Open(std::ofstream& stream, const std::string& path, std::string_view what) {
  stream.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  // The message names the file and the system's reason, as in "cannot write the trace file PATH:
  // reason".
  if (!stream) throw std::runtime_error("cannot write the " + std::string(what) + " " + path + ": " + std::strerror(errno));
}

}  // namespace

TraceOutput::TraceOutput(const TraceOptions& options, std::ostream& err) : options_(options), err_(err) {
  if (options_.file) Open(file_, *options_.file, "trace file");
  if (options_.json) Open(json_, *options_.json, "JSON trace file");
}

vostel::CallSink TraceOutput::Sink() {
  // An empty sink tells the caller there is nothing to trace.
  if (!options_.Active()) return {};
  return [this](const vostel::CallFrame& frame, HRESULT hr, std::chrono::nanoseconds elapsed) {
    Write(frame, hr, elapsed);
  };
}

void TraceOutput::Write(const vostel::CallFrame& frame, HRESULT hr, std::chrono::nanoseconds elapsed) {
  if (options_.toStderr || options_.file) {
    // The readable line is built once and shared by standard error and the file; every array
    // element is shown only with the full option.
    vostel::ArrayDetail detail = options_.full ? vostel::ArrayDetail::Full() : vostel::ArrayDetail{};
    const std::string line = vostel::FormatCall(frame, hr, detail) + " (" + vostel::FormatDuration(elapsed) + ")\n";
    if (options_.toStderr) err_ << line << std::flush;
    if (options_.file) file_ << line << std::flush;
  }
  if (options_.json) json_ << vostel::FormatCallJson(frame, hr, elapsed) << '\n' << std::flush;
}

}  // namespace console
