/*
 * Decodes bytes of a named character set into a QString and gives none as soon as something does
 * not fit the set. Text with 7-bit bytes only takes a short cut before the switch. UTF-16 is left
 * out of it because its zero bytes and ASCII halves would pass the test too and come out as
 * separate characters. What remains goes to Qt, to the UTF-16 decoder here or to an ICU converter.
 */
#include "KvOFXTextDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cstring>
#include <memory>

namespace {

std::optional<QString> decodeUtf16(QByteArrayView bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  if (bytes.isEmpty()) return QString();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  qsizetype start = 0;
  bool bigEndian;
  // A byte-order mark decides first. Without one, the zero half of the first character tells the
  // order: 3C 00 is little-endian "<", 00 3C is big-endian.
  if (p[0] == 0xFF && p[1] == 0xFE) {
    bigEndian = false;
    start = 2;
  } else if (p[0] == 0xFE && p[1] == 0xFF) {
    bigEndian = true;
    start = 2;
  } else if (p[0] == 0 && p[1] != 0) {
    bigEndian = true;
  } else if (p[1] == 0 && p[0] != 0) {
    bigEndian = false;
  } else {
    return std::nullopt;
  }
  const qsizetype units = (bytes.size() - start) / 2;
  QString text(units, Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  for (qsizetype i = 0; i < units; ++i) {
    const unsigned char a = p[start + 2 * i];
    const unsigned char b = p[start + 2 * i + 1];
    out[i] = bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
  }
  // Surrogates must come in pairs: D83D DE00 passes and the extra step skips its second half,
  // while a high unit without a low one after it, or a low unit alone, fails.
  for (qsizetype i = 0; i < units; ++i) {
    const char16_t c = out[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= units || out[i + 1] < 0xDC00 || out[i + 1] > 0xDFFF) return std::nullopt;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return text;
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Single-byte Windows code pages through ICU, stopping at the first byte the page leaves undefined.
std::optional<QString> decodeCodePage(QByteArrayView bytes, const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(name, &status));
  if (U_FAILURE(status) || !converter) return std::nullopt;
  // ICU's default callback puts a replacement character in place of bad bytes and reports success;
  // the stop callback turns them into an error status.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  if (bytes.isEmpty()) return QString();
  // One byte gives at most one UTF-16 unit in these pages; the extra unit leaves room for the
  // terminator ICU writes when it fits.
  QString text(bytes.size() + 1, Qt::Uninitialized);
  const int32_t length =
      ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                    bytes.data(), int32_t(bytes.size()), &status);
  if (U_FAILURE(status) || length < 0 || length > bytes.size()) return std::nullopt;
  text.truncate(length);
  return text;
}

// Whether every byte is below 128, eight at a time.
bool isAscii(QByteArrayView bytes) {
  const char* p = bytes.data();
  qsizetype n = bytes.size();
  // All bytes are ORed together and bit 7 of each is tested once at the end. The last one to seven
  // bytes land in the lowest byte of the word, which the mask covers too.
  quint64 any = 0;
  for (; n >= 8; p += 8, n -= 8) {
    quint64 word;
    std::memcpy(&word, p, 8);
    any |= word;
  }
  for (; n > 0; ++p, --n) any |= static_cast<unsigned char>(*p);
  return (any & 0x8080808080808080ull) == 0;
}

}  // namespace

std::optional<QString> KvOFXTextDecoder::decode(QByteArrayView bytes, Charset charset) {
  // 7-bit text reads the same in every set but UTF-16, and Latin-1 widening is the fastest way.
  if (charset != Charset::Utf16 && isAscii(bytes)) return QString::fromLatin1(bytes);
  switch (charset) {
    case Charset::Ascii: {
      for (const char c : bytes)
        if (static_cast<unsigned char>(c) > 127) return std::nullopt;
      return QString::fromLatin1(bytes);
    }
    case Charset::Latin1:
      return QString::fromLatin1(bytes);
    case Charset::Utf8: {
      if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
      // The check comes first because fromUtf8 would replace broken sequences instead of failing.
      if (!bytes.isValidUtf8()) return std::nullopt;
      return QString::fromUtf8(bytes);
    }
    case Charset::Utf16:
      return decodeUtf16(bytes);
    case Charset::Windows1250:
      return decodeCodePage(bytes, "windows-1250");
    case Charset::Windows1251:
      return decodeCodePage(bytes, "windows-1251");
    case Charset::Windows1252:
      return decodeCodePage(bytes, "windows-1252");
    case Charset::Windows1253:
      return decodeCodePage(bytes, "windows-1253");
    case Charset::Windows1254:
      return decodeCodePage(bytes, "windows-1254");
  }
  return std::nullopt;
}
