// Readable text of calls on the server reference, for the console's --trace
// output and for logs:  call POSITION NAME(ARGUMENTS) -> HRESULT OUTS
#pragma once

#include <functional>
#include <string>

#include "vostel/call_frame.h"

namespace vostel {

// A value as the trace shows it: empty, null, numbers, "quoted text" with
// \\ \" \r \n \t and \xNN escapes, arrays as [lo..hi]{e1, e2, ...} with at
// most `max_elements` elements spelled out.
std::string FormatValue(const VARIANT& value, int max_elements = 8);

// One trace line for a call that returned `hr`; the outs are shown only when
// the call succeeded, each as Name=value.
std::string FormatCall(const CallFrame& frame, HRESULT hr);

// An IVostelObject that forwards every call to `inner` and then passes the
// call's trace line to `sink`. Holds one reference to `inner`.
com::ComPtr<IVostelObject> MakeTracingObject(com::ComPtr<IVostelObject> inner,
                                             std::function<void(const std::string&)> sink);

}  // namespace vostel
