/*
 * Turns a path that a caller supplies into the lines of a file that must lie inside the documents
 * folder. ReadDocumentFile screens the text, maps a drive letter to its folder and turns
 * backslashes into slashes. It then refuses any ".." part and looks each name up ignoring letter
 * case. Containment is checked only after both the folder and the target are canonicalized, so
 * symbolic links are judged by where they lead. ReadFileBelow reads the file, DecodeText and
 * SplitLines turn the bytes into lines, and every refusal returns ok false with a message.
 */
#include "server/logic/doc_file.h"
#include "base/ascii.h"

#include "base/name_case.h"
#include "base/utf.h"
#include "server/logic/doc_file_open.h"
#include "server/logic/text.h"
#include "server/logic/utf8_path.h"

namespace server {

namespace {

FileRead Fail(std::string error) {
  FileRead r;
  r.error = std::move(error);
  return r;
}

// `start` followed by `names`, each name as the folder reached so far holds
// it without regard to letter case (the rule the console follows); a name
// the folder does not hold stays as written. Only names are looked up here:
// where the result leads is checked afterwards.
std::filesystem::path FindNamesIgnoringCase(std::filesystem::path start, const std::filesystem::path& names) {
  for (const std::filesystem::path& name : names) {
    if (name.empty()) continue;
    const std::string text = Utf8Text(name);
    // value_or keeps the name as written when the folder holds no match in any letter case.
    start /= Utf8Path(base::FindNameInFolder(Utf8Text(start), text).value_or(text));
  }
  return start;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF counts as one terminator: "a\r\nb\n" gives "a" and "b", while "a\n\nb" gives "a", ""
      // and "b".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string DecodeText(std::string_view bytes) {
  // The UTF-8 mark is checked before the two-byte marks, and the flag passed to Utf16BytesToUtf8
  // is set only for the big-endian mark.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return SanitizeUtf8(bytes.substr(3));
  if (bytes.substr(0, 2) == "\xFF\xFE") return base::Utf16BytesToUtf8(bytes.substr(2), false);
  if (bytes.substr(0, 2) == "\xFE\xFF") return base::Utf16BytesToUtf8(bytes.substr(2), true);
  return SanitizeUtf8(bytes);
}

FileRead ReadDocumentFile(const DocumentFolders& folders, std::string_view caller_path) {
  namespace fs = std::filesystem;
  std::string path(base::Trim(caller_path));
  if (path.empty()) return Fail("Calea fisierului lipseste");
  if (path.find('\0') != std::string::npos) return Fail("Calea fisierului contine caractere nepermise");
  std::string shown = path;

  fs::path base = folders.documents;
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    char drive = static_cast<char>(base::Upper(path.substr(0, 1))[0]);
    auto mapped = folders.drives.find(drive);
    base = mapped != folders.drives.end() ? mapped->second
                                          : folders.documents / std::string(1, static_cast<char>(drive - 'A' + 'a'));
    path = path.substr(2);
    while (!path.empty() && (path.front() == '\\' || path.front() == '/')) path.erase(0, 1);
  } else if (path.substr(0, 2) == "\\\\" || path.substr(0, 2) == "//") {
    return Fail("Caile de retea nu sunt permise: " + shown);
  }
  for (char& c : path)
    if (c == '\\') c = '/';

  fs::path requested = Utf8Path(path);
  for (const fs::path& part : requested)
    if (part == "..") return Fail("Calea " + shown + " urca in afara dosarului de documente (..)");
  // An absolute path is looked up from "/" and, unless it lands inside the documents folder, is
  // refused by the check below.
  fs::path full = requested.is_absolute() ? FindNamesIgnoringCase("/", requested.relative_path())
                                          : FindNamesIgnoringCase(base, requested);

  std::error_code ec;
  fs::path root = fs::canonical(folders.documents, ec);
  if (ec) return Fail("Dosarul de documente " + Utf8Text(folders.documents) + " nu exista");
  fs::path target = fs::weakly_canonical(full, ec);
  if (ec) return Fail("Calea " + shown + " nu poate fi citita: " + ec.message());
  fs::path inside = target.lexically_relative(root);
  // inside is empty for a target on another root and "." for the documents folder itself. It
  // starts with ".." for anything that resolves outside, including through links.
  if (inside.empty() || inside == "." || *inside.begin() == "..")
    return Fail("Calea " + shown + " este in afara dosarului de documente");

  std::string bytes, error;
  if (!ReadFileBelow(root, inside, shown, &bytes, &error)) return Fail(std::move(error));
  FileRead result;
  result.ok = true;
  result.lines = SplitLines(DecodeText(bytes));
  return result;
}

}  // namespace server
