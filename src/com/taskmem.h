// The task allocator: memory handed across interface calls, freed by the
// receiver with CoTaskMemFree.
#pragma once

#include "com/types.h"

#ifndef _WIN32  // the platform's own headers declare these

extern "C" {

// Null on failure; a zero size gives a valid, unique block.
LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
// Null `pv` allocates; on failure null is returned and `pv` stays valid.
LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
// Null is ignored.
void WINAPI CoTaskMemFree(LPVOID pv);

}  // extern "C"

#endif  // _WIN32
