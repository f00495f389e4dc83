// Saving the message panel.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/file.h"
#include "com/olecheck.h"
#include "console/files/codepage.h"
#include "console/files/text_file.h"
#include "console/form/ClVostel.h"

namespace console {

namespace {

// Lines converted at a time: a piece of text that stays in the processor's
// cache, so that a large panel is encoded without its whole UTF-8 text
// being built beside the encoded one.
constexpr int kLinesPerPiece = 4096;

// The panel's text (every line followed by CR LF) encoded in `codePage`, as
// WriteTextFile encodes a text (EncodeFromUtf8; for 65001 the UTF-8
// byte-order mark first). Line ends are character boundaries, so encoding
// piece by piece gives the bytes of encoding the whole text at once.
std::string EncodePanel(const ui::Memo& panel, int codePage) {
  std::string encoded = codePage == kUtf8CodePage ? "\xEF\xBB\xBF" : "";
  std::string piece;
  const int count = panel.LineCount();
  int first = 0;
  do {  // at least once: an unsupported code page fails also for an empty panel
    const int lines = std::min(kLinesPerPiece, count - first);
    piece.clear();
    panel.AppendTextOfLines(piece, first, lines);
    std::string bytes = EncodeFromUtf8(piece, codePage);
    if (first == 0 && lines < count) {
      // The rest will likely be like the first piece.
      encoded.reserve(encoded.size() + bytes.size() / static_cast<std::size_t>(lines) * static_cast<std::size_t>(count) * 9 / 8);
    }
    encoded += bytes;
    first += lines;
  } while (first < count);
  return encoded;
}

}  // namespace

// "SAVETOFILE": the panel's lines, each followed by CR LF, to the save file in
// the ANSI code page. The panel is not changed and nothing is shown. The text
// is encoded before the file is touched, so an unsupported code page leaves
// an old file as it was; the errors are those of WriteTextFile.
void TForm1::SAVETOFILEClick() {
  const std::string path = Config().MapPath(Config().Get("Paths", "SaveFile"));
  const std::string bytes = EncodePanel(*Erori, Config().AnsiCodePage());
  WriteBytesFile(path, bytes);
}

}  // namespace console
