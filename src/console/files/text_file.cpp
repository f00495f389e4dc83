/*
 * Encodes UTF-8 text into a code page and writes bytes to a file, replacing any file of that name,
 * reporting failures as com::Error with the system's reason.
 */
#include "console/files/text_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "base/file.h"
#include "com/olecheck.h"
#include "console/files/codepage.h"

namespace console {

void WriteTextFile(const std::string& path, std::string_view utf8, int codePage) {
  std::string bytes = EncodeFromUtf8(utf8, codePage);
  // The mark is put in front after encoding, so it is never passed through the encoder.
  if (codePage == kUtf8CodePage) bytes.insert(0, "\xEF\xBB\xBF");
  WriteBytesFile(path, bytes);
}

void WriteBytesFile(const std::string& path, std::string_view bytes) {
  base::UniqueFd fd(base::OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC));
  if (!fd.Valid()) throw com::Error("Cannot create file \"" + path + "\". " + std::strerror(errno));
  int error = base::WriteAll(fd.Get(), bytes);
  // Close is checked only after a successful write, so the first failure is the one reported.
  if (error == 0) error = fd.Close();
  if (error != 0) throw com::Error("Cannot write file \"" + path + "\". " + std::strerror(error));
}

}  // namespace console
