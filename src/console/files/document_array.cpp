#include "console/files/document_array.h"

#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/file.h"
#include "com/olecheck.h"
#include "console/files/codepage.h"
#include "console/files/documents_file.h"

namespace console {

namespace {

constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';
constexpr char16_t kReplacement = 0xFFFD;
// Bytes read from the file at a time.
constexpr size_t kReadBytes = 1 << 20;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Cuts decoded text into lines (at CR LF, a lone LF and a lone CR; the piece
// after the last break is a line only when it is not empty) and makes each
// a BSTR as soon as it is complete.
class DocumentArrayBuilder::Lines {
 public:
  Lines() = default;
  ~Lines() {
    for (BSTR line : lines_) SysFreeString(line);
  }
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;

  void Feed(const char16_t* text, size_t size) {
    size_t i = 0;
    if (size && skipLf_) {
      if (text[0] == kLf) i = 1;
      skipLf_ = false;
    }
    size_t start = i;
    for (; i < size; ++i) {
      const char16_t c = text[i];
      if (c > kCr || (c != kCr && c != kLf)) continue;
      Emit(text + start, i - start);
      if (c == kCr) {
        if (i + 1 < size) {
          if (text[i + 1] == kLf) ++i;
        } else {
          skipLf_ = true;
        }
      }
      start = i + 1;
    }
    partial_.append(text + start, size - start);
  }

  com::Variant Finish() {
    if (!partial_.empty()) Emit(nullptr, 0);
    com::SafeArray array = com::SafeArray::CreateVector(VT_BSTR, 0, static_cast<ULONG>(lines_.size()));
    if (!lines_.empty()) {
      void* data = nullptr;
      com::OleCheck(SafeArrayAccessData(array.Get(), &data));
      // The array takes the strings over.
      std::memcpy(data, lines_.data(), lines_.size() * sizeof(BSTR));
      SafeArrayUnaccessData(array.Get());
      lines_.clear();
    }
    return com::Variant(std::move(array));
  }

 private:
  // Completes the line held so far with `size` more characters.
  void Emit(const char16_t* text, size_t size) {
    // Room first, so that adding the line cannot throw with the line in hand.
    if (lines_.size() == lines_.capacity()) lines_.reserve(std::max<size_t>(1024, 2 * lines_.size()));
    BSTR line;
    if (partial_.empty()) {
      line = SysAllocStringLen(text ? text : u"", static_cast<UINT>(size));
    } else {
      partial_.append(text ? text : u"", size);
      line = SysAllocStringLen(partial_.data(), static_cast<UINT>(partial_.size()));
      partial_.clear();
    }
    if (!line) throw std::bad_alloc();
    lines_.push_back(line);
  }

  std::vector<BSTR> lines_;  // owned until Finish
  std::u16string partial_;   // a line not yet ended
  bool skipLf_ = false;      // the last piece ended with CR
};

// One iconv conversion to UTF-16LE, closed when dropped.
class DocumentArrayBuilder::Converter {
 public:
  Converter(const std::string& from, int codePage) : cd_(iconv_open("UTF-16LE", from.c_str())) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw com::Error("Code page " + std::to_string(codePage) + " is not supported");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t Get() const { return cd_; }

 private:
  iconv_t cd_;
};

DocumentArrayBuilder::DocumentArrayBuilder(int ansiCodePage)
    : ansiCodePage_(ansiCodePage), lines_(std::make_unique<Lines>()) {}

DocumentArrayBuilder::~DocumentArrayBuilder() = default;

void DocumentArrayBuilder::Decide(std::string_view head) {
  const ByteOrderMark mark = DetectByteOrderMark(head);
  switch (mark.encoding) {
    case DocumentEncoding::Utf16Le:
      source_ = Source::Utf16Le;
      break;
    case DocumentEncoding::Utf16Be:
      source_ = Source::Utf16Be;
      break;
    case DocumentEncoding::Utf8:
      converter_ = std::make_unique<Converter>(IconvName(kUtf8CodePage), kUtf8CodePage);
      source_ = Source::Iconv;
      break;
    case DocumentEncoding::Ansi:
      converter_ = std::make_unique<Converter>(IconvName(ansiCodePage_), ansiCodePage_);
      source_ = Source::Iconv;
      break;
  }
  carry_.erase(0, mark.length);
}

void DocumentArrayBuilder::Add(std::string_view bytes) {
  if (source_ == Source::Undecided) {
    // The longest mark has three bytes: hold the start back until it is there.
    carry_.append(bytes.substr(0, 3));
    bytes.remove_prefix(std::min<size_t>(3, bytes.size()));
    if (carry_.size() < 3) return;
    Decide(carry_);
  }
  if (!carry_.empty()) {
    // A few bytes held back, then the rest straight from the caller's piece:
    // enough of it joins them for the held-back character to complete.
    const size_t join = std::min<size_t>(bytes.size(), 8);
    carry_.append(bytes.substr(0, join));
    bytes.remove_prefix(join);
    std::string held;
    held.swap(carry_);
    Decode(held, false);
    if (!carry_.empty()) {
      // Still incomplete: it holds every byte so far.
      carry_.append(bytes);
      return;
    }
  }
  Decode(bytes, false);
}

com::Variant DocumentArrayBuilder::Finish() {
  if (source_ == Source::Undecided) Decide(carry_);
  std::string held;
  held.swap(carry_);
  Decode(held, true);
  return lines_->Finish();
}

void DocumentArrayBuilder::Decode(std::string_view bytes, bool last) {
  if (source_ == Source::Iconv)
    DecodeIconv(bytes, last);
  else
    DecodeUtf16(bytes, last);
}

void DocumentArrayBuilder::DecodeIconv(std::string_view bytes, bool last) {
  // The rules of DecodeToUtf8: a sequence that does not convert (or is cut
  // off by the end of the file) becomes one U+FFFD for its first byte, and
  // the conversion starts afresh at the next byte.
  iconv_t cd = converter_->Get();
  char16_t buffer[8192];
  char* src = const_cast<char*>(bytes.data());
  size_t srcLeft = bytes.size();
  while (srcLeft > 0) {
    char* dst = reinterpret_cast<char*>(buffer);
    size_t dstLeft = sizeof buffer;
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    const int error = r == static_cast<size_t>(-1) ? errno : 0;
    lines_->Feed(buffer, (sizeof buffer - dstLeft) / sizeof(char16_t));
    if (!error || error == E2BIG) continue;
    if (error == EINVAL && !last) {
      // A character split between two pieces: kept for the next one.
      carry_.assign(src, srcLeft);
      return;
    }
    lines_->Feed(&kReplacement, 1);
    ++src;
    --srcLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  if (last) {
    char* dst = reinterpret_cast<char*>(buffer);
    size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);  // any closing shift sequence
    lines_->Feed(buffer, (sizeof buffer - dstLeft) / sizeof(char16_t));
  }
}

void DocumentArrayBuilder::DecodeUtf16(std::string_view bytes, bool last) {
  // The rules of DecodeDocumentText: an unpaired surrogate and a lone last
  // byte each become U+FFFD.
  const bool big = source_ == Source::Utf16Be;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t units = bytes.size() / 2;
  char16_t buffer[8192];
  size_t n = 0;
  auto put = [&](char16_t c) {
    buffer[n++] = c;
    if (n == std::size(buffer)) {
      lines_->Feed(buffer, n);
      n = 0;
    }
  };
  for (size_t i = 0; i < units; ++i, p += 2) {
    const char16_t c = static_cast<char16_t>(big ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8));
    if (highSurrogate_) {
      if (IsLowSurrogate(c)) {
        put(highSurrogate_);
        put(c);
        highSurrogate_ = 0;
        continue;
      }
      put(kReplacement);
      highSurrogate_ = 0;
    }
    if (IsHighSurrogate(c))
      highSurrogate_ = c;
    else
      put(IsLowSurrogate(c) ? kReplacement : c);
  }
  const bool odd = bytes.size() % 2 != 0;
  if (last) {
    if (highSurrogate_) put(kReplacement);
    highSurrogate_ = 0;
    if (odd) put(kReplacement);
  } else if (odd) {
    carry_.assign(bytes.substr(bytes.size() - 1));
  }
  lines_->Feed(buffer, n);
}

com::Variant ReadDocumentFileAsArray(const std::string& path, int ansiCodePage) {
  const base::UniqueFd file = OpenDocumentFile(path);
  DocumentArrayBuilder builder(ansiCodePage);
  std::unique_ptr<char[]> chunk(new char[kReadBytes]);
  for (;;) {
    const ssize_t n = ::read(file.Get(), chunk.get(), kReadBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowCannotRead(path, errno);
    if (n == 0) break;
    builder.Add(std::string_view(chunk.get(), static_cast<size_t>(n)));
  }
  return builder.Finish();
}

}  // namespace console
