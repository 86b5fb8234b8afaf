#include "KvCImportTextDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <initializer_list>
#include <iterator>
#include <map>
#include <mutex>
#include <limits>
#include <memory>

namespace {

constexpr char16_t kUnmapped = 0xFFFF;

// The two 8-bit encodings the conversion library lacks, from the vendor mapping tables the
// Unicode Consortium publishes (NEXTSTEP.TXT, Adobe's symbol.txt); kUnmapped marks a byte the
// table leaves undefined, which is no text in that encoding.
constexpr char16_t kNextstep[256] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009, 0x000A, 0x000B,
    0x000C, 0x000D, 0x000E, 0x000F, 0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F, 0x00A0, 0x00C0, 0x00C1, 0x00C2,
    0x00C3, 0x00C4, 0x00C5, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD,
    0x00DE, 0x00B5, 0x00D7, 0x00F7, 0x00A9, 0x00A1, 0x00A2, 0x00A3, 0x2044, 0x00A5, 0x0192, 0x00A7,
    0x00A4, 0x2019, 0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x00AE, 0x2013, 0x2020, 0x2021,
    0x00B7, 0x00A6, 0x00B6, 0x2022, 0x201A, 0x201E, 0x201D, 0x00BB, 0x2026, 0x2030, 0x00AC, 0x00BF,
    0x00B9, 0x02CB, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x00A8, 0x00B2, 0x02DA, 0x00B8,
    0x00B3, 0x02DD, 0x02DB, 0x02C7, 0x2014, 0x00B1, 0x00BC, 0x00BD, 0x00BE, 0x00E0, 0x00E1, 0x00E2,
    0x00E3, 0x00E4, 0x00E5, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00C6, 0x00ED, 0x00AA,
    0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x0141, 0x00D8, 0x0152, 0x00BA, 0x00F2, 0x00F3, 0x00F4, 0x00F5,
    0x00F6, 0x00E6, 0x00F9, 0x00FA, 0x00FB, 0x0131, 0x00FC, 0x00FD, 0x0142, 0x00F8, 0x0153, 0x00DF,
    0x00FE, 0x00FF, 0xFFFF, 0xFFFF,
};

constexpr char16_t kAdobeSymbol[256] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009, 0x000A, 0x000B,
    0x000C, 0x000D, 0x000E, 0x000F, 0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F, 0x0020, 0x0021, 0x2200, 0x0023,
    0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393,
    0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3,
    0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F,
    0xF8E5, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA,
    0x03BB, 0x00B5, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9,
    0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663,
    0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265,
    0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0xF8E6, 0xF8E7, 0x21B5,
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284,
    0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0xF6DA, 0xF6D9, 0xF6DB, 0x220F, 0x221A, 0x22C5,
    0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0xF8E8, 0xF8E9,
    0xF8EA, 0x2211, 0xF8EB, 0xF8EC, 0xF8ED, 0xF8EE, 0xF8EF, 0xF8F0, 0xF8F1, 0xF8F2, 0xF8F3, 0xF8F4,
    0xFFFF, 0x232A, 0x222B, 0x2320, 0xF8F5, 0x2321, 0xF8F6, 0xF8F7, 0xF8F8, 0xF8F9, 0xF8FA, 0xF8FB,
    0xF8FC, 0xF8FD, 0xF8FE, 0xFFFF,
};

bool decodeTable(const char16_t (&table)[256], const QByteArray& bytes, QString* text) {
  QString out(bytes.size(), Qt::Uninitialized);
  QChar* dest = out.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char16_t c = table[static_cast<unsigned char>(bytes[i])];
    if (c == kUnmapped) return false;
    dest[i] = QChar(c);
  }
  *text = out;
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// 7-bit text in which every other character is written as \uXXXX (UTF-16 code units) or as a
// three-digit octal escape, and a backslash as two backslashes. Anything else after a
// backslash, and any byte above 0x7F, is not this encoding.
bool decodeNonLossyAscii(const QByteArray& bytes, QString* text) {
  QString out;
  out.reserve(bytes.size());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (static_cast<unsigned char>(c) > 0x7F) return false;
    if (c != '\\') {
      out.append(QChar(static_cast<char16_t>(c)));
      continue;
    }
    if (i + 1 >= n) return false;
    const char next = bytes[i + 1];
    if (next == '\\') {
      out.append(QChar(u'\\'));
      i += 1;
    } else if (next == 'u') {
      if (i + 5 >= n) return false;
      int value = 0;
      for (int k = 2; k < 6; ++k) {
        const int digit = hexValue(bytes[i + k]);
        if (digit < 0) return false;
        value = value * 16 + digit;
      }
      out.append(QChar(static_cast<char16_t>(value)));
      i += 5;
    } else if (isOctal(next)) {
      if (i + 3 >= n || !isOctal(bytes[i + 2]) || !isOctal(bytes[i + 3])) return false;
      const int value = (next - '0') * 64 + (bytes[i + 2] - '0') * 8 + (bytes[i + 3] - '0');
      if (value > 0xFF) return false;
      out.append(QChar(static_cast<char16_t>(value)));
      i += 3;
    } else {
      return false;
    }
  }
  *text = out;
  return true;
}

// Bytes that the vendor tables of the Windows code pages leave undefined. The conversion
// library maps most of them to C1 controls (or Latin-1) for round trips; they are no text.
struct UndefinedBytes {
  quint64 code;
  std::initializer_list<unsigned char> bytes;
};
const UndefinedBytes kUndefinedBytes[] = {
    {KvCImportTextDecoder::Windows1251, {0x98}},
    {KvCImportTextDecoder::Windows1252, {0x81, 0x8D, 0x8F, 0x90, 0x9D}},
    {KvCImportTextDecoder::Windows1253,
     {0x81, 0x88, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x98, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F, 0xAA,
      0xD2, 0xFF}},
    {KvCImportTextDecoder::Windows1254, {0x81, 0x8D, 0x8E, 0x8F, 0x90, 0x9D, 0x9E}},
    {KvCImportTextDecoder::Windows1255,
     {0x81, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F,
      0xCA, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFB, 0xFC, 0xFF}},
};

bool hasUndefinedByte(quint64 code, const QByteArray& bytes) {
  for (const UndefinedBytes& entry : kUndefinedBytes) {
    if (entry.code != code) continue;
    bool undefined[256] = {};
    for (unsigned char b : entry.bytes) undefined[b] = true;
    for (char c : bytes) {
      if (undefined[static_cast<unsigned char>(c)]) return true;
    }
  }
  return false;
}

// The library's Shift_JIS table is an IBM one that permutes three controls (SUB, FS, DEL) the
// way IBM hosts do; a file's 0x1A, 0x1C and 0x7F are those ASCII controls. The three code
// points come from no other byte, so the permutation is undone on the text.
void restoreShiftJisControls(QString& text) {
  for (QChar& c : text) {
    switch (c.unicode()) {
      case 0x1C:
        c = QChar(0x1A);
        break;
      case 0x7F:
        c = QChar(0x1C);
        break;
      case 0x1A:
        c = QChar(0x7F);
        break;
      default:
        break;
    }
  }
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Decodes by the conversion library, stopping at the first invalid, unmapped or truncated
// sequence instead of substituting a replacement character.
bool decodeIcu(const char* converterName, const QByteArray& bytes, QString* text) {
  if (bytes.size() > std::numeric_limits<int32_t>::max() / 2 - 16) return false;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(converterName, &status));
  if (U_FAILURE(status) || !converter) return false;
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return false;
  const auto length = static_cast<int32_t>(bytes.size());
  // No encoding here makes more than two UTF-16 units of one byte.
  QString out(2 * bytes.size() + 2, Qt::Uninitialized);
  const int32_t written =
      ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(out.data()),
                    static_cast<int32_t>(out.size()), bytes.constData(), length, &status);
  if (U_FAILURE(status) || written > out.size()) return false;
  out.truncate(written);
  *text = out;
  return true;
}

const char* converterName(quint64 code) {
  switch (code) {
    case KvCImportTextDecoder::ASCII:
      return "US-ASCII";
    case KvCImportTextDecoder::UTF8:
      return "UTF-8";
    case KvCImportTextDecoder::UTF16BigEndian:
      return "UTF-16BE";
    case KvCImportTextDecoder::UTF16LittleEndian:
      return "UTF-16LE";
    case KvCImportTextDecoder::UTF32:
      return "UTF-32";
    case KvCImportTextDecoder::UTF32BigEndian:
      return "UTF-32BE";
    case KvCImportTextDecoder::UTF32LittleEndian:
      return "UTF-32LE";
    case KvCImportTextDecoder::Unicode:
      return "UTF-16";
    case KvCImportTextDecoder::MacOSRoman:
      return "macintosh";
    case KvCImportTextDecoder::ISOLatin1:
      return "ISO-8859-1";
    case KvCImportTextDecoder::ISOLatin2:
      return "ISO-8859-2";
    case KvCImportTextDecoder::Windows1251:
      return "windows-1251";
    case KvCImportTextDecoder::Windows1252:
      return "windows-1252";
    case KvCImportTextDecoder::Windows1253:
      return "windows-1253";
    case KvCImportTextDecoder::Windows1254:
      return "windows-1254";
    case KvCImportTextDecoder::Windows1255:
      return "windows-1255";
    case KvCImportTextDecoder::ShiftJIS:
      return "Shift_JIS";
    case KvCImportTextDecoder::ISO2022Japanese:
      return "ISO-2022-JP";
    case KvCImportTextDecoder::EUCJapanese:
      return "EUC-JP";
    default:
      return nullptr;
  }
}

bool isSingleByteIcu(quint64 code) {
  switch (code) {
    case KvCImportTextDecoder::ASCII:
    case KvCImportTextDecoder::ISOLatin1:
    case KvCImportTextDecoder::ISOLatin2:
    case KvCImportTextDecoder::MacOSRoman:
    case KvCImportTextDecoder::Windows1251:
    case KvCImportTextDecoder::Windows1252:
    case KvCImportTextDecoder::Windows1253:
    case KvCImportTextDecoder::Windows1254:
    case KvCImportTextDecoder::Windows1255:
      return true;
    default:
      return false;
  }
}

// Which single bytes decode in a single-byte encoding, found once per process.
const std::array<bool, 256>& singleBytesThatDecode(quint64 code) {
  static std::mutex mutex;
  static std::map<quint64, std::array<bool, 256>> tables;
  std::lock_guard lock(mutex);
  const auto found = tables.find(code);
  if (found != tables.end()) return found->second;
  std::array<bool, 256> table{};
  for (int b = 0; b < 256; ++b) {
    QString scratch;
    table[size_t(b)] =
        KvCImportTextDecoder::decode(code, QByteArray(1, static_cast<char>(b)), &scratch);
  }
  return tables.emplace(code, table).first->second;
}

// Converts in pieces into a small buffer, stopping at the first invalid sequence.
bool validIcu(const char* converterName, const QByteArray& bytes) {
  if (bytes.size() > std::numeric_limits<int32_t>::max() / 2 - 16) return false;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(converterName, &status));
  if (U_FAILURE(status) || !converter) return false;
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return false;
  UChar buffer[8192];
  const char* source = bytes.constData();
  const char* const end = source + bytes.size();
  for (;;) {
    UChar* target = buffer;
    status = U_ZERO_ERROR;
    ucnv_toUnicode(converter.get(), &target, buffer + std::size(buffer), &source, end, nullptr,
                   true, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    return U_SUCCESS(status);
  }
}

}  // namespace

KvCImportTextDecoder::Probe::Probe(const QByteArray& bytes) : bytes_(bytes) {
  for (const char c : bytes) present_[static_cast<unsigned char>(c)] = true;
}

bool KvCImportTextDecoder::Probe::decodes(quint64 code) const {
  if (!isKnown(code)) return false;
  if (bytes_.isEmpty()) return true;
  auto everyPresentByte = [this](const auto& decodesAlone) {
    for (int b = 0; b < 256; ++b)
      if (present_[b] && !decodesAlone(b)) return false;
    return true;
  };
  switch (code) {
    case NEXTSTEP:
      return everyPresentByte([](int b) { return kNextstep[b] != kUnmapped; });
    case AdobeSymbol:
      return everyPresentByte([](int b) { return kAdobeSymbol[b] != kUnmapped; });
    case NonLossyASCII: {
      QString scratch;
      return decodeNonLossyAscii(bytes_, &scratch);
    }
    default:
      break;
  }
  if (isSingleByteIcu(code)) {
    // A single-byte text decodes exactly when each of its bytes decodes alone.
    const std::array<bool, 256>& alone = singleBytesThatDecode(code);
    return everyPresentByte([&alone](int b) { return alone[size_t(b)]; });
  }
  if (hasUndefinedByte(code, bytes_)) return false;
  if (code == ShiftJIS || code == ISO2022Japanese || code == EUCJapanese || converterName(code)) {
    return validIcu(converterName(code), bytes_);
  }
  return false;
}

bool KvCImportTextDecoder::isKnown(quint64 code) {
  return converterName(code) || code == NEXTSTEP || code == AdobeSymbol || code == NonLossyASCII;
}

bool KvCImportTextDecoder::decode(quint64 code, const QByteArray& bytes, QString* text) {
  if (!isKnown(code)) return false;
  if (bytes.isEmpty()) {
    *text = QStringLiteral("");
    return true;
  }
  switch (code) {
    case NEXTSTEP:
      return decodeTable(kNextstep, bytes, text);
    case AdobeSymbol:
      return decodeTable(kAdobeSymbol, bytes, text);
    case NonLossyASCII:
      return decodeNonLossyAscii(bytes, text);
    default:
      break;
  }
  if (hasUndefinedByte(code, bytes)) return false;
  QString decoded;
  if (!decodeIcu(converterName(code), bytes, &decoded)) return false;
  if (code == ShiftJIS) restoreShiftJisControls(decoded);
  *text = decoded;
  return true;
}
