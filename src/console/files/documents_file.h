// Reading a document file into the lines the upload buttons send: the
// platform's rules for loading a text file into a string list, so that a file
// reaches the server the same way whichever machine the console runs on.
//
//  - The file is opened for reading only and read whole; while it is read,
//    writers that lock it are shut out. A file that another process holds
//    open for writing is not read, whether that process locks it or not (for
//    a writer that does not lock, this is known only for the user's own files
//    on local file systems: see docs/console.md).
//  - A byte-order mark selects the encoding, tested in this order: UTF-8
//    (EF BB BF), UTF-16 little-endian (FF FE), UTF-16 big-endian (FE FF); the
//    mark is dropped. Without one the bytes are in the ANSI code page.
//  - The text is cut at CR LF, a lone LF and a lone CR; a terminator at the
//    very end adds no empty line, each further one does; an empty file has
//    no lines.
//  - Bytes that are invalid in the encoding become U+FFFD; decoding never
//    fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/file.h"

namespace console {

// The encoding a document file's first bytes select.
enum class DocumentEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

// The mark at the start of `bytes` (Ansi when there is none) and its length.
struct ByteOrderMark {
  DocumentEncoding encoding = DocumentEncoding::Ansi;
  size_t length = 0;
};
ByteOrderMark DetectByteOrderMark(std::string_view bytes);

// `bytes` without their mark, decoded as the mark says or, without one, in
// `ansiCodePage` (1250, 1252, ..., 65001); the result is UTF-8. In UTF-16 an
// unpaired surrogate and a lone last byte each become U+FFFD. Throws
// com::Error "Code page N is not supported" when the file has no mark and
// the code page is unknown.
std::string DecodeDocumentText(std::string_view bytes, int ansiCodePage);

// The lines of a document file whose content is `bytes`.
std::vector<std::string> DocumentLines(std::string_view bytes, int ansiCodePage);

// The lines of the file at `path` (a path of this machine). Throws
// com::Error 'Cannot open file "PATH". REASON' when the file cannot be opened
// (missing, no access, a folder or pipe rather than a file, held by a
// writer) and 'Cannot read file "PATH". REASON' when reading fails; REASON is
// the system's text.
std::vector<std::string> ReadDocumentFile(const std::string& path, int ansiCodePage);

// The file at `path` opened for reading as ReadDocumentFile opens it: a
// regular file, under a shared lock, held by no writer. Throws com::Error
// 'Cannot open file "PATH". REASON' as ReadDocumentFile does.
base::UniqueFd OpenDocumentFile(const std::string& path);

// Throws com::Error 'Cannot read file "PATH". REASON' for the system's `error`.
[[noreturn]] void ThrowCannotRead(const std::string& path, int error);

}  // namespace console
