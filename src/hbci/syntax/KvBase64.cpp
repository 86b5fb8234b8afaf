/*
 * Turns Base64 text into bytes and bytes into Base64 text. Decoding gathers six-bit values into a
 * 24-bit group and writes three bytes for a full one; encoding goes the other way, three bytes in
 * and four characters out. The decode table is computed at compile time from the encoder's own
 * alphabet string, so the two directions cannot drift apart.
 */
#include "KvBase64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> makeDecodeTable() {
  std::array<signed char, 256> table{};
  for (auto& v : table) {
    v = -1;
  }
  for (int i = 0; i < 64; ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  }
  return table;
}

constexpr std::array<signed char, 256> kDecode = makeDecodeTable();

}  // namespace

QByteArray KvBase64::dataWithBase64EncodedString(const std::optional<QString>& text) {
  if (!text) {
    return QByteArray();
  }
  QByteArray out;
  out.reserve(text->size() / 4 * 3 + 3);
  quint32 group = 0;
  int collected = 0;
  for (const QChar ch : *text) {
    const char16_t c = ch.unicode();
    if (c > 0x7F) {
      return QByteArray();  // not ASCII: no data at all
    }
    if (c == u'=') {
      // Two values hold 12 bits, so the shift is 4; three hold 18, so it is 10, and a shift of 2
      // then gives the second byte. "QQ==" yields 16 and 16, group 1040, and 1040 >> 4 is 65, the
      // byte 'A'.
      if (collected >= 2) {
        out.append(static_cast<char>(group >> (6 * collected - 8)));
      }
      if (collected == 3) {
        out.append(static_cast<char>(group >> 2));
      }
      // With one value collected the old rule still wrote a byte; one six-bit value holds
      // no whole byte, so none is made up here.
      return out;
    }
    const signed char value = kDecode[c];
    if (value < 0) {
      continue;
    }
    group = (group << 6) | static_cast<quint32>(value);
    if (++collected == 4) {
      out.append(static_cast<char>(group >> 16));
      out.append(static_cast<char>(group >> 8));
      out.append(static_cast<char>(group));
      group = 0;
      collected = 0;
    }
  }
  return out;
}

QString KvBase64::base64Encoding(const QByteArray& data) {
  return base64EncodingWithLineLength(data, 0);
}

QString KvBase64::base64EncodingWithLineLength(const QByteArray& data, std::uint32_t lineLength) {
  const qsizetype n = data.size();
  const qsizetype groups = (n + 2) / 3;
  // An upper bound: a break comes after lineLength characters at the earliest. The buffer starts
  // uninitialised and is cut to the length written, so the bound may be too large but not too
  // small.
  const qsizetype breaks = lineLength > 0 ? groups * 4 / lineLength + 1 : 0;
  QString out(groups * 4 + breaks, Qt::Uninitialized);
  char16_t* p = reinterpret_cast<char16_t*>(out.data());
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
  std::uint64_t count = 0;
  for (qsizetype i = 0; i < n; i += 3) {
    const qsizetype left = n - i;
    const quint32 v = (quint32{bytes[i]} << 16) | (left > 1 ? quint32{bytes[i + 1]} << 8 : 0) |
                      (left > 2 ? quint32{bytes[i + 2]} : 0);
    *p++ = static_cast<char16_t>(kAlphabet[(v >> 18) & 63]);
    *p++ = static_cast<char16_t>(kAlphabet[(v >> 12) & 63]);
    *p++ = left > 1 ? static_cast<char16_t>(kAlphabet[(v >> 6) & 63]) : u'=';
    *p++ = left > 2 ? static_cast<char16_t>(kAlphabet[v & 63]) : u'=';
    if (lineLength > 0) {
      count += 4;
      if (count >= lineLength) {
        *p++ = u'\n';
        count = 0;
      }
    }
  }
  out.truncate(p - reinterpret_cast<const char16_t*>(out.constData()));
  return out;
}
