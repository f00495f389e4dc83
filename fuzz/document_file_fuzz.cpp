// The console's document file reader: any bytes a user's file may hold,
// decoded with or without a byte-order mark and cut into upload lines.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "com/olecheck.h"
#include "console/files/documents_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the ANSI code page the settings would give.
  constexpr int kCodePages[] = {1252, 1250, 1251, 65001, 932, 936, 949, 950, 874, 1253, 1254, 1257, 437, 0};
  int code_page = kCodePages[data[0] % (sizeof kCodePages / sizeof kCodePages[0])];
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    console::DocumentLines(bytes, code_page);
  } catch (const com::Error&) {
    // An unknown code page is a clear error, not a finding.
  }
  return 0;
}
