// The upload's array on the platform: the file read whole and decoded by
// the system's conversions, then split into lines. (The Linux build decodes
// as it reads, through iconv; the platform's conversions take whole texts.)
#include <io.h>

#include <cerrno>
#include <string>

#include "base/file.h"
#include "com/textlist.h"
#include "console/files/document_array.h"
#include "console/files/documents_file.h"

namespace console {

// Unused here: the whole text is decoded at once.
class DocumentArrayBuilder::Lines {};
class DocumentArrayBuilder::Converter {};

DocumentArrayBuilder::DocumentArrayBuilder(int ansiCodePage) : ansiCodePage_(ansiCodePage) {}

DocumentArrayBuilder::~DocumentArrayBuilder() = default;

void DocumentArrayBuilder::Add(std::string_view bytes) { carry_.append(bytes); }

com::Variant DocumentArrayBuilder::Finish() {
  std::string bytes = std::move(carry_);
  return com::MakeStringArray(DocumentLines(bytes, ansiCodePage_));
}

com::Variant ReadDocumentFileAsArray(const std::string& path, int ansiCodePage) {
  const base::UniqueFd file = OpenDocumentFile(path);
  std::string bytes;
  if (const int error = base::ReadAll(file.Get(), &bytes)) ThrowCannotRead(path, error);
  DocumentArrayBuilder builder(ansiCodePage);
  builder.Add(bytes);
  return builder.Finish();
}

}  // namespace console
