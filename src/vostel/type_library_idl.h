// Writes the IDL of the reference server's type library from the operation
// table: IVostelObject as a dual, automation-compatible interface derived from
// IDispatch with every position in vtable order (the reserved ones as
// parameterless methods, so that each later slot stays where the console
// calls it), each method's dispatch identifier equal to its position, and the
// class VostelObject. widl compiles the text into the .tlb the server embeds.
#pragma once

#include <string>

namespace vostel {

std::string TypeLibraryIdl();

}  // namespace vostel
