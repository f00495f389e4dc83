// The universal marshaller's value layer: VARIANTs and call frames to and
// from their wire form (remote/wire.capnp), driven by the operation table's
// parameter kinds, with every value that arrives from a peer validated.
#pragma once

#include <capnp/message.h>

#include <cstddef>
#include <cstdint>

#include "com/com.h"
#include "remote/wire.capnp.h"
#include "vostel/array_limits.h"
#include "vostel/call_frame.h"

namespace vostel::remote {

// Limits on what travels in one message (documented in docs/remote.md).
// Messages are read with a traversal limit of kMaxMessageBytes, and what is
// built from one message's values (each element at what it takes in memory)
// may not exceed kMaxMessageBytes either; a sender refuses, before building
// it, a message that would exceed it.
inline constexpr uint64_t kMaxMessageBytes = uint64_t{1} << 30;
// Arrays have one or two dimensions.
inline constexpr unsigned kMaxArrayDims = vostel::kMaxArrayDims;
// Arrays of variants may hold arrays, this many levels deep.
inline constexpr int kMaxArrayNesting = 8;
// Elements of one array (Cap'n Proto's limit for one list).
inline constexpr uint64_t kMaxArrayElements = vostel::kMaxArrayElements;

// A value from a peer that is malformed (RPC_X_BAD_STUB_DATA).
inline constexpr HRESULT kBadStubData = HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA);
// A value too large for one message (ERROR_NOT_ENOUGH_MEMORY).
inline constexpr HRESULT kMessageTooLarge = HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);

// Reader options for every connection of this transport.
capnp::ReaderOptions WireReaderOptions();

// An upper bound of the bytes `v` takes on the wire; UINT64_MAX when it
// cannot travel at all (a type that cannot, an array or a string too large
// for one list or blob).
uint64_t EncodedSize(const VARIANT& v);

// Writes `v` (by-reference values are written as the value they refer to).
// S_OK; DISP_E_BADVARTYPE for what cannot travel (interface references,
// records, unknown types); E_INVALIDARG for arrays of more than
// kMaxArrayDims dimensions or kMaxArrayElements elements, or nested deeper
// than kMaxArrayNesting.
HRESULT WriteVariant(const VARIANT& v, wire::Variant::Builder out);

// Reads a peer's value into *out, which the caller then owns (it must be
// empty on entry).  S_OK; kBadStubData for anything malformed (unknown type,
// payload not matching the type, bounds out of range, element count not
// matching the bounds, more than kMaxArrayDims dimensions, nesting deeper
// than kMaxArrayNesting, a list of variants whose elements take no bytes,
// more than kMaxMessageBytes to build); E_OUTOFMEMORY.  On failure *out
// stays VT_EMPTY.
HRESULT ReadVariant(wire::Variant::Reader in, VARIANT* out);

// Which half of a frame travels: the in parameters (to the object) or the
// out parameters (back to the caller).
enum class Direction { In, Out };

// The number of parameters of `op` in `direction`.
unsigned ParamCount(const OperationInfo& op, Direction direction);
// An upper bound of the bytes the frame's values in `direction` take.
uint64_t EncodedSize(const CallFrame& frame, Direction direction);
// Writes the frame's values in `direction` into `list` (of ParamCount size).
HRESULT WriteParams(const CallFrame& frame, Direction direction, capnp::List<wire::Variant>::Builder list);
// Why the frame's values in `direction` cannot travel when EncodedSize
// finds they cannot (UINT64_MAX): WriteParams's failure (DISP_E_BADVARTYPE
// for an interface reference, E_INVALIDARG for an array of too many
// dimensions, elements or bytes), else kMessageTooLarge.
HRESULT WhyCannotTravel(const CallFrame& frame, Direction direction);
// Reads a peer's values in `direction` into the frame: the count must match
// and each value must have its parameter's type (BSTR, I4, R8; any variant for
// variant parameters).  S_OK, kBadStubData or E_OUTOFMEMORY; on failure the
// frame's values in `direction` are back at their starting values.
HRESULT ReadParams(capnp::List<wire::Variant>::Reader list, Direction direction, CallFrame* frame);

// The UTF-16 code units of a BSTR as wire bytes, and back.
kj::ArrayPtr<const kj::byte> BstrBytes(BSTR s);
// A new BSTR with the given UTF-16LE bytes; nullptr with *ok false when out of memory.
BSTR BstrFromBytes(capnp::Data::Reader bytes, bool* ok);

}  // namespace vostel::remote
