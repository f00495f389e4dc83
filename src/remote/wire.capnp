# Messages between a client's proxies and a vostel-server daemon.
#
# A connection carries one activation: the client asks the daemon's
# Activator (the bootstrap capability) for one object and calls it until it
# drops the reference or the connection ends; either releases the object.
#
# Values are carried by their VARIANT type tag so that one routine handles
# every type: fixed-size scalars as their raw little-endian bytes, strings as
# their UTF-16LE code units (exact, embedded NULs and all), arrays with their
# bounds and elements in memory order (dimension 1 varies fastest).
#
# The strings of an array travel as two compact blocks rather than one
# struct or pointer per element: their byte lengths in one list and their
# code units one after the other in a few large blobs, so that a list of a
# million rows costs a handful of pointers to write, check and read.

@0xe9e80a4f3c0aefdb;

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("vostel::remote::wire");

struct Bound {
  lower @0 :Int32;
  count @1 :UInt32;
}

struct Array {
  elementType @0 :UInt16;       # VT_ of the elements
  bounds @1 :List(Bound);       # dimension 1 first
  raw @2 :Data;                 # fixed-size elements, element size * count bytes
  strings @3 :List(Data);       # VT_BSTR elements, one blob each (an unset element is a null
                                # BSTR): what earlier versions write; still read, never written
  variants @4 :List(Variant);   # VT_VARIANT elements
  stringLengths @5 :List(UInt32);
                                # VT_BSTR elements: the byte length of each element's UTF-16LE
                                # code units, or 0xFFFFFFFF for a null BSTR
  stringBytes @6 :List(Data);   # VT_BSTR elements: their code units one after the other, in
                                # element order.  An element lies whole in one blob; a blob is
                                # used up before the next one starts; no blob is empty and no
                                # byte is left over.
}

struct Variant {
  vt @0 :UInt16;                # VT_EMPTY, VT_NULL, a scalar VT_, VT_BSTR, VT_DECIMAL or VT_ARRAY | element type
  bits @1 :UInt64;              # scalars: the value's bytes, low bytes first
  bytes @2 :Data;               # VT_BSTR: UTF-16LE code units (unset: null BSTR); VT_DECIMAL: its 14 value bytes
  array @3 :Array;              # VT_ARRAY
}

interface Object {
  # One operation of IVostelObject, by interface position.  `ins` holds the
  # in parameters in declaration order; `outs` the out parameters, present
  # only when hr succeeds.  A failure carries the object's error information.
  call @0 (position :UInt16, ins :List(Variant))
      -> (hr :Int32, description :Data, source :Data, outs :List(Variant));
}

interface Activator {
  # Creates one object of the class.  `vostel` tells whether it implements
  # IVostelObject (only then can it be called).
  create @0 (clsid :Data) -> (hr :Int32, object :Object, vostel :Bool);
}
