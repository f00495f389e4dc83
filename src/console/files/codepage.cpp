/*
 * Converts text between UTF-8 and other code pages through iconv. IconvName maps a code page
 * number to an iconv encoding name. EncodeFromUtf8 and DecodeToUtf8 each open a Converter for one
 * direction and run it over the whole input. Converter::Run drives iconv into a fixed buffer,
 * appending each filled part; at a sequence it cannot convert, it appends a replacement and skips
 * as many bytes as the caller's function says. Encoding skips a whole UTF-8 sequence and writes
 * one '?', while decoding skips one byte and writes one U+FFFD.
 */
#include "console/files/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "com/olecheck.h"

namespace console {

namespace {

// One iconv conversion descriptor, closed when dropped.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from, int codePage)
      : cd_(iconv_open(to.c_str(), from.c_str())) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw com::Error("Code page " + std::to_string(codePage) + " is not supported");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in`; at each sequence that cannot be converted, appends
  // `replacement` to `out` and skips `skip(rest)` bytes of the input.
  template <class Skip>
  std::string Run(std::string_view in, std::string_view replacement, Skip skip) {
    std::string out;
    out.reserve(in.size() + in.size() / 8 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[16384];
    while (srcLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer, dst - buffer);
      // E2BIG only means the buffer filled up, so the loop goes round with a fresh buffer. EILSEQ,
      // or EINVAL for a sequence cut off at the end, takes the replacement path.
      if (r == static_cast<size_t>(-1) && errno != E2BIG) {
        out += replacement;
        // The min keeps the skip inside the input. For example, encoding F0 9F 98 80 to 1252 skips
        // all four bytes and emits a single '?'.
        size_t n = std::min(srcLeft, skip(std::string_view(src, srcLeft)));
        src += n;
        srcLeft -= n;
        // Resets the shift state so conversion restarts cleanly at the next byte.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd_, nullptr, nullptr, &dst, &dstLeft);  // any closing shift sequence
    out.append(buffer, dst - buffer);
    return out;
  }

 private:
  iconv_t cd_;
};

// The length of the UTF-8 sequence `rest` starts with (1 for a stray byte).
size_t Utf8SequenceLength(std::string_view rest) {
  const unsigned char lead = static_cast<unsigned char>(rest[0]);
  // For example, a lead byte of 0xE2 gives 3, while a stray continuation byte from 0x80 to 0xBF
  // counts as 1. Run calls this only while input remains, so rest[0] exists.
  size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  size_t i = 1;
  while (i < n && i < rest.size() && (static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80) ++i;
  return i;
}

}  // namespace

std::string IconvName(int codePage) {
  if (codePage == kUtf8CodePage) return "UTF-8";
  if (codePage == 1200) return "UTF-16LE";
  if (codePage == 1201) return "UTF-16BE";
  if (codePage == 20127) return "ASCII";
  // For example, 28592 minus 28590 is 2, which gives ISO-8859-2.
  if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

bool IsCodePageSupported(int codePage) {
  const std::string name = IconvName(codePage);
  // Both directions must open because settings are used to both encode and decode; each descriptor
  // is closed straight after the test.
  for (const auto& [to, from] : {std::pair{name, std::string("UTF-8")}, std::pair{std::string("UTF-8"), name}}) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
  }
  return true;
}

std::string EncodeFromUtf8(std::string_view utf8, int codePage) {
  Converter converter(IconvName(codePage), "UTF-8", codePage);
  return converter.Run(utf8, "?", Utf8SequenceLength);
}

std::string DecodeToUtf8(std::string_view bytes, int codePage) {
  Converter converter("UTF-8", IconvName(codePage), codePage);
  return converter.Run(bytes, "\xEF\xBF\xBD", [](std::string_view) { return size_t{1}; });
}

}  // namespace console
