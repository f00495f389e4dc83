// A document file read straight into the argument of an upload: the bytes
// are decoded and cut into lines piece by piece, and each line becomes its
// array element (a BSTR) as soon as it is complete. A large file is thus
// never held whole, neither as bytes nor as decoded text, besides its lines;
// the lines are exactly those of DocumentLines (documents_file.h) for the
// same bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "com/com.h"

namespace console {

// Builds the lines of a document file fed in pieces of any size.
class DocumentArrayBuilder {
 public:
  // Throws com::Error "Code page N is not supported" when the file turns
  // out to have no mark and iconv does not know `ansiCodePage` (on the
  // first Add that decides, or on Finish).
  explicit DocumentArrayBuilder(int ansiCodePage);
  ~DocumentArrayBuilder();
  DocumentArrayBuilder(const DocumentArrayBuilder&) = delete;
  DocumentArrayBuilder& operator=(const DocumentArrayBuilder&) = delete;

  // The next bytes of the file.
  void Add(std::string_view bytes);
  // The lines as a one-dimensional string array, element k holding line
  // k + 1 (bounds 0 and -1 when there are none). The builder is spent.
  com::Variant Finish();

 private:
  class Lines;
  class Converter;
  enum class Source { Undecided, Iconv, Utf16Le, Utf16Be };

  void Decide(std::string_view head);
  void Decode(std::string_view bytes, bool last);
  void DecodeIconv(std::string_view bytes, bool last);
  void DecodeUtf16(std::string_view bytes, bool last);

  int ansiCodePage_;
  Source source_ = Source::Undecided;
  std::string carry_;  // bytes held back: a possible mark, or a split character
  std::unique_ptr<Converter> converter_;  // iconv, for a file without a UTF-16 mark
  char16_t highSurrogate_ = 0;  // UTF-16: a high surrogate waiting for its pair
  std::unique_ptr<Lines> lines_;
};

// The lines of the file at `path` as the upload argument, read under the
// rules and with the errors of ReadDocumentFile (documents_file.h).
com::Variant ReadDocumentFileAsArray(const std::string& path, int ansiCodePage);

}  // namespace console
