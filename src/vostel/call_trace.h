// Readable text of calls on the server reference, for the console's trace
// output and for logs:  call POSITION NAME(ARGUMENTS) -> HRESULT OUTS (TIME)
// and the same call as one JSON object for tools that read the trace.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "vostel/call_frame.h"

namespace vostel {

// How many elements of an array the text form spells out: all of them, or
// the first and last few with the count of those left out between.
struct ArrayDetail {
  // Arrays of at most this many elements are shown whole; a longer one shows
  // its first (limit + 1) / 2 and its last limit / 2 elements.
  int64_t limit = 8;
  static ArrayDetail Full() { return ArrayDetail{INT64_MAX}; }
};

// A value as the trace shows it: empty, null, numbers, "quoted text" with
// \\ \" \r \n \t and \xNN escapes, arrays as BOUNDS TYPE{ELEMENTS}, where
// BOUNDS is [lo..hi] for each dimension (comma-separated, dimension 1
// first), TYPE the element type (BSTR, VARIANT, I4, ...) and ELEMENTS the
// elements in storage order (dimension 1 varying fastest), for example
//   [1..3] BSTR{"a", "b", "c"}
//   [0..99] I4{0, 1, 2, 3, ... 92 left out ..., 96, 97, 98, 99}
std::string FormatValue(const VARIANT& value, ArrayDetail detail = {});

// The name of an element type as FormatValue shows it ("BSTR", "I4", ...).
std::string VarTypeName(VARTYPE vt);

// One trace line for a call that returned `hr`, without its time; the outs
// are shown only when the call succeeded, each as Name=value.
std::string FormatCall(const CallFrame& frame, HRESULT hr, ArrayDetail detail = {});

// A call's time as the trace shows it: milliseconds with three decimals,
// "0.412 ms".
std::string FormatDuration(std::chrono::nanoseconds elapsed);

// One call as a single-line JSON object:
//   {"position":2,"name":"GetLuni","args":["Alfa"],"hresult":"0x00000000",
//    "outs":{"Luni":{"bounds":[[0,1]],"type":"BSTR","items":["2024.01","2024.02"]}},
//    "ms":0.412}
// Values are JSON numbers, strings, true/false, null (VT_NULL),
// {"empty":true}, {"error":"0x..."}, {"vt":N} for types the trace does not
// read, and arrays as above with every element. "outs" is {} for a failed call.
std::string FormatCallJson(const CallFrame& frame, HRESULT hr, std::chrono::nanoseconds elapsed);

// Receives every call on a traced object after it returned, with the wall
// time from the call to its return.
using CallSink = std::function<void(const CallFrame& frame, HRESULT hr, std::chrono::nanoseconds elapsed)>;

// An IVostelObject that forwards every call to `inner`, times it and then
// passes it to `sink`. Holds one reference to `inner`.
com::ComPtr<IVostelObject> MakeTracingObject(com::ComPtr<IVostelObject> inner, CallSink sink);

}  // namespace vostel
