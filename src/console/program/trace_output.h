// Where the console's trace of server calls goes: readable lines to
// standard error (--trace) and to a file (--trace-file), one JSON object a
// line to a file (--trace-json). Each line is written and flushed as the
// call returns, in the window mode as in the headless one.
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "vostel/call_trace.h"

namespace console {

struct TraceOptions {
  bool toStderr = false;             // --trace
  bool full = false;                 // --trace=full: every element of every array
  std::optional<std::string> file;   // --trace-file FILE
  std::optional<std::string> json;   // --trace-json FILE
  bool Active() const { return toStderr || file || json; }
};

class TraceOutput {
 public:
  // Creates (or empties) the files. Throws std::runtime_error naming a file
  // that cannot be written.
  TraceOutput(const TraceOptions& options, std::ostream& err);
  TraceOutput(const TraceOutput&) = delete;
  TraceOutput& operator=(const TraceOutput&) = delete;

  // The sink to trace calls into; empty when nothing is traced. Valid while
  // this object lives.
  vostel::CallSink Sink();

 private:
  void Write(const vostel::CallFrame& frame, HRESULT hr, std::chrono::nanoseconds elapsed);

  TraceOptions options_;
  std::ostream& err_;
  std::ofstream file_;
  std::ofstream json_;
};

}  // namespace console
