// Classes of the test server library (libvostel_test_server.so), used by the
// activation, marshaller and daemon tests and the benchmarks.
//
//  - The mirror object (kMirrorClsid, and CLSID_VostelObject so that
//    CoVostelObject finds it) implements IVostelObject generically:
//      SendDocFile(v)           keeps a copy of v;
//      GetErori(out v)          gives back that copy;
//      GetLuni(text, out list)  "rows:N" gives N strings of kMirrorRowLength
//                               characters ("row 0000001 ..."); any other
//                               text gives a one-element array holding it;
//      SetNumeFirma(text, out status)
//                               "fail" fails with E_FAIL and the error
//                               information ("Mirror refuses", "MirrorObject");
//                               "sleep:MS" answers after MS milliseconds;
//                               otherwise status = the text's length;
//      any other operation      out LONGs = the sum of the in LONGs plus the
//                               number of in values, out doubles = position +
//                               0.5, out BSTRs = the in texts joined by "|"
//                               (the operation's name when there are none),
//                               out variants = the kept copy.
//  - The plain object (kPlainClsid) implements IUnknown only.
#pragma once

#include "com/com.h"

namespace vostel::testing {

inline constexpr CLSID kMirrorClsid = com::MakeGuid("{6B1D2C7E-3A0F-4F59-9C1E-5D7A2B8E4F01}");
inline constexpr CLSID kPlainClsid = com::MakeGuid("{6B1D2C7E-3A0F-4F59-9C1E-5D7A2B8E4F02}");
inline constexpr int kMirrorRowLength = 64;

}  // namespace vostel::testing
