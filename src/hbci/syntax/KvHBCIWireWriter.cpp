/*
 * Turns laid-out elements into HBCI wire bytes in ISO 8859-1, and into a log text of similar
 * shape. appendData() and appendLog() both ask writtenCount() how many elements remain after
 * trimming, then write each by its kind with separators between them. A secret first enters the
 * wire as a run of mark characters, which revealSecret() later overwrites in place; both steps
 * therefore measure it with the same escaping walk. Text outside the character set adds no bytes,
 * and the encoding helpers report it.
 */
#include "KvHBCIWireWriter.h"

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCILayout.h"
#include "SecureBuffer.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <bit>

namespace {

// These characters have a meaning in HBCI syntax, so each needs a "?" before it when it is data.
// The vector code in appendEscapedLatin1() repeats the set and must change with it.
bool needsEscaping(QChar c) {
  return c == u'?' || c == u'+' || c == u':' || c == u'\'' || c == u'@';
}

// Builds the digits backwards from the end of the buffer; a 64-bit value needs at most 20
// characters with its sign.
void appendDigits(QByteArray& out, qint64 value) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also works for the smallest qint64, whose magnitude does not
  // fit the signed type.
  auto magnitude = negative ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
  // The body runs at least once, so zero gives "0" and not an empty text.
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) {
    *--p = '-';
  }
  out.append(p, end - p);
}

// Three bytes "a+b" become "@3@a+b": the length tells a reader where the data end, so nothing
// inside is escaped.
void appendBinary(QByteArray& out, const QByteArray& bytes) {
  out.append('@');
  appendDigits(out, bytes.size());
  out.append('@');
  out.append(bytes);
}

// Walks the UTF-8 of a secret as ISO 8859-1 characters, escaped; `put` gets each byte to write.
// False when a character lies outside ISO 8859-1 (or the UTF-8 is broken).
template <typename Put>
bool walkEscapedLatin1(QByteArrayView utf8, Put put) {
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x80) {
      // Only the two-byte forms of U+0080..U+00FF are ISO 8859-1.
      if ((c != 0xC2 && c != 0xC3) || i + 1 >= utf8.size()) return false;
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      if ((next & 0xC0) != 0x80) return false;
      // Joins the two low bits of the lead byte with six of the next: C3 A4 gives C0 | 24 = E4,
      // the letter "ä".
      c = static_cast<unsigned char>(((c & 0x03) << 6) | (next & 0x3F));
      ++i;
    }
    if (needsEscaping(QChar(c))) put('?');
    put(static_cast<char>(c));
  }
  return true;
}

}  // namespace

// Counts with the same walk that later writes, so "a+b" gives 4. An empty secret gives 0, one that
// cannot be encoded -1.
qsizetype KvHBCIWireWriter::escapedSecretLength(const kvp::SecureBuffer& secret) {
  qsizetype length = 0;
  bool ok = false;
  secret.reveal(
      [&](QByteArrayView utf8) { ok = walkEscapedLatin1(utf8, [&](char) { ++length; }); });
  return ok ? length : -1;
}

bool KvHBCIWireWriter::revealSecret(QByteArray& wire, char mark, const kvp::SecureBuffer& secret) {
  const qsizetype length = escapedSecretLength(secret);
  // data() on a shared QByteArray would make a deep copy; insisting on an unshared one lets the
  // secret go straight into the existing buffer. Empty and unencodable secrets are refused as
  // well.
  if (length <= 0 || !wire.isDetached()) return false;
  for (qsizetype at = wire.indexOf(mark); at >= 0; at = wire.indexOf(mark, at + 1)) {
    qsizetype end = at;
    while (end < wire.size() && wire.at(end) == mark) ++end;
    // Only a run of exactly the escaped length is the reserved place. Other runs are skipped
    // whole; the byte at `end` is no mark, so searching on from end + 1 misses nothing.
    if (end - at != length) {
      at = end;
      continue;
    }
    char* p = wire.data() + at;
    bool ok = false;
    // The walk writes exactly `length` bytes, filling the run without changing the size of the
    // wire or moving what follows.
    secret.reveal(
        [&](QByteArrayView utf8) { ok = walkEscapedLatin1(utf8, [&](char c) { *p++ = c; }); });
    return ok;
  }
  return false;
}

void KvHBCIWireWriter::appendNumber(QByteArray& out, qint64 value) { appendDigits(out, value); }

QString KvHBCIWireWriter::escapeString(const QString& text) {
  const auto* in = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  qsizetype specials = 0;
  for (qsizetype i = 0; i < n; ++i) {
    specials += needsEscaping(QChar(in[i])) ? 1 : 0;
  }
  // The common case returns the implicitly shared string without copying its characters.
  if (specials == 0) {
    return text;
  }
  // The count gives the exact size: "A+B:C" has 5 characters and 2 specials, so 7 are filled with
  // "A?+B?:C".
  QString out(n + specials, Qt::Uninitialized);
  char16_t* p = reinterpret_cast<char16_t*>(out.data());
  for (qsizetype i = 0; i < n; ++i) {
    if (needsEscaping(QChar(in[i]))) {
      *p++ = u'?';
    }
    *p++ = in[i];
  }
  return out;
}

bool KvHBCIWireWriter::toLatin1(const QString& text, QByteArray* out) {
  // constData(), not utf16(): utf16() copies a literal text (codes, segment names) to give it a
  // terminating zero, on every call.
  const auto* in = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  // Everything is checked before `out` grows, so a failure leaves it untouched.
  for (qsizetype i = 0; i < n; ++i) {
    if (in[i] > 0xFF) {
      return false;
    }
  }
  const qsizetype start = out->size();
  out->resize(start + n);
  char* p = out->data() + start;
  for (qsizetype i = 0; i < n; ++i) {
    p[i] = static_cast<char>(in[i]);
  }
  return true;
}

// Appends the whole text or nothing: each failure path cuts `out` back to its old size, dropping
// what was written so far.
bool KvHBCIWireWriter::appendEscapedLatin1(const QString& text, QByteArray* out) {
  const auto* in = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  const qsizetype start = out->size();
  // One pass into room for the worst case (every character escaped) and sixteen bytes for the
  // block writes to overrun, cut to size afterwards.
  out->resize(start + 2 * n + 16);
  char* const begin = out->data() + start;
  char* p = begin;
  qsizetype i = 0;
#ifdef __SSE2__
  // Sixteen, then eight characters at a time: texts of a megabyte (SEPA-sized payloads, logs)
  // stay cheap.
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
  const __m128i zero = _mm_setzero_si128();
  const __m128i q = _mm_set1_epi16('?'), plus = _mm_set1_epi16('+'), colon = _mm_set1_epi16(':');
  const __m128i quote = _mm_set1_epi16('\''), at = _mm_set1_epi16('@');
  const auto specialsOf = [&](__m128i v) {
    return _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi16(v, q), _mm_cmpeq_epi16(v, plus)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, colon), _mm_cmpeq_epi16(v, quote)),
                     _mm_cmpeq_epi16(v, at)));
  };
  // Without branches: a "?" is written before every character and kept only before the special
  // ones (`mask` holds two bits per character).
  const auto writeEight = [&p](const char16_t* from, unsigned mask) {
    // For "a+" the mask bits are 00 and then 11: "a" overwrites its "?", while p moves past the
    // second one, giving "a?+".
    for (int k = 0; k < 8; ++k) {
      *p = '?';
      p += (mask >> (2 * k)) & 1u;
      *p++ = static_cast<char>(from[k]);
    }
  };
  // Sixteen at a time; a block without special characters (the common case) is one store.
  alignas(16) char block[32] = {};
  for (; i + 16 <= n; i += 16) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
    const __m128i special0 = specialsOf(v0);
    const __m128i special1 = specialsOf(v1);
    // Joining both halves with OR checks sixteen characters at once, since a high byte in either
    // half shows in the result.
    const __m128i latin1 = _mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(v0, v1), high), zero);
    if (_mm_movemask_epi8(latin1) != 0xFFFF) {
      out->resize(start);
      return false;
    }
    const __m128i special = _mm_or_si128(special0, special1);
    if (_mm_movemask_epi8(special) == 0) {
      // Packing clamps values to 0..255, so it is exact only because the Latin-1 test above has
      // passed.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v0, v1));
      p += 16;
      continue;
    }
    // A few specials among sixteen: the plain runs between them are copied sixteen bytes at a
    // time from the packed block (the slack after the buffer's end takes the overlap).
    _mm_store_si128(reinterpret_cast<__m128i*>(block), _mm_packus_epi16(v0, v1));
    // Packing the comparison results to bytes leaves one mask bit per character, so a bit's number
    // is the index in `block`.
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(special0, special1)));
    int from = 0;
    while (mask != 0) {
      const int k = std::countr_zero(mask);
      mask &= mask - 1;
      // With "+" at index 2, two characters count, then "?" is added and `from` becomes 2, so "+"
      // itself opens the next run. The load may start at index 15, which is why `block` has 32
      // bytes.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + from)));
      p += k - from;
      *p++ = '?';
      from = k;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + from)));
    p += 16 - from;
  }
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i special = specialsOf(v);
    const __m128i latin1 = _mm_cmpeq_epi16(_mm_and_si128(v, high), zero);
    // All bits are set only if each character is Latin-1 and none is special, so one test covers
    // the common case; the next test tells the two other cases apart.
    if (_mm_movemask_epi8(_mm_andnot_si128(special, latin1)) == 0xFFFF) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
      p += 8;
      continue;
    }
    if (_mm_movemask_epi8(latin1) != 0xFFFF) {
      out->resize(start);
      return false;
    }
    writeEight(in + i, static_cast<unsigned>(_mm_movemask_epi8(special)));
  }
#endif
  // Handles the last seven characters at most after the vector loops, or the whole text where SSE2
  // is not available.
  for (; i < n; ++i) {
    if (in[i] > 0xFF) {
      out->resize(start);
      return false;
    }
    if (needsEscaping(QChar(in[i]))) {
      *p++ = '?';
    }
    *p++ = static_cast<char>(in[i]);
  }
  out->resize(start + (p - begin));
  return true;
}

bool KvHBCIWireWriter::isEmpty(const KvHBCIElement& e) {
  switch (e.kind) {
    case KvHBCIElement::Kind::Omitted:
    case KvHBCIElement::Kind::Empty:
      return true;
    case KvHBCIElement::Kind::Text:
    case KvHBCIElement::Kind::Code:
      return e.string.isEmpty();
    case KvHBCIElement::Kind::Secret:
      return !e.secretValue || e.secretValue->isEmpty();
    case KvHBCIElement::Kind::Number:
    case KvHBCIElement::Kind::Binary:
    case KvHBCIElement::Kind::BinaryHex:
      return false;  // a number and "@0@" are values
    case KvHBCIElement::Kind::Group:
      return e.deg->data().isEmpty();
  }
  return true;
}

// Only trailing empty elements are cut, because one in the middle keeps the position of those
// after it. With five elements, the last two empty and keepAtLeast 2, three remain; if all were
// empty, two would.
int KvHBCIWireWriter::writtenCount(const KvHBCILayout& layout) {
  int count = static_cast<int>(layout.elements.size());
  if (layout.keepAtLeast == KvHBCILayout::kNoTrim) {
    return count;
  }
  while (count > layout.keepAtLeast && isEmpty(layout.elements[static_cast<size_t>(count - 1)])) {
    --count;
  }
  return count;
}

// Counts the elements appendData() writes: empty ones that survive trimming count, omitted ones do
// not.
int KvHBCIWireWriter::elementCount(const KvHBCILayout& layout) {
  const int count = writtenCount(layout);
  int elements = 0;
  for (int i = 0; i < count; ++i) {
    elements += layout.elements[static_cast<size_t>(i)].kind != KvHBCIElement::Kind::Omitted;
  }
  return elements;
}

QByteArray KvHBCIWireWriter::data(const KvHBCILayout& layout, char separator, bool* unencodable,
                                  int* written) {
  QByteArray out;
  appendData(layout, separator, out, unencodable, written);
  return out;
}

void KvHBCIWireWriter::appendData(const KvHBCILayout& layout, char separator, QByteArray& out,
                                  bool* unencodable, int* written) {
  const int count = writtenCount(layout);
  bool first = true;
  int writtenElements = 0;
  for (int i = 0; i < count; ++i) {
    const KvHBCIElement& e = layout.elements[static_cast<size_t>(i)];
    if (e.kind == KvHBCIElement::Kind::Omitted) {
      continue;
    }
    // An empty element still gets its separator, an omitted one does not: "a", Empty, 5 gives
    // "a++5" with "+", but "a", Omitted, 5 gives "a+5".
    if (!first) {
      out.append(separator);
    }
    first = false;
    ++writtenElements;
    switch (e.kind) {
      case KvHBCIElement::Kind::Omitted:
      case KvHBCIElement::Kind::Empty:
        break;
      case KvHBCIElement::Kind::Text:
        // The flag is only ever set to true here, never cleared, so the caller must initialise it
        // and can collect the result of several calls in it.
        if (!appendEscapedLatin1(e.string, &out) && unencodable) {
          *unencodable = true;
        }
        break;
      case KvHBCIElement::Kind::Secret: {
        const qsizetype length = e.secretValue ? escapedSecretLength(*e.secretValue) : 0;
        if (length < 0) {
          if (unencodable) *unencodable = true;
        } else {
          // Reserves the place for the secret: a run of marks as long as its escaped form, by
          // which revealSecret() finds it again.
          out.append(length, e.mark);
        }
        break;
      }
      case KvHBCIElement::Kind::Code:
        // Codes go out unescaped, so any separators they contain keep their meaning.
        if (!toLatin1(e.string, &out) && unencodable) {
          *unencodable = true;
        }
        break;
      case KvHBCIElement::Kind::Number:
        appendDigits(out, e.integer);
        break;
      case KvHBCIElement::Kind::Binary:
      case KvHBCIElement::Kind::BinaryHex:
        appendBinary(out, e.bytes);
        break;
      case KvHBCIElement::Kind::Group:
        e.deg->appendData(out, unencodable);
        break;
    }
  }
  if (written) {
    *written = writtenElements;
  }
}

QString KvHBCIWireWriter::log(const KvHBCILayout& layout, QChar separator) {
  QByteArray out;
  appendLog(layout, static_cast<char>(separator.unicode()), out);
  return QString::fromLatin1(out);
}

// Follows the trimming and separator rules of appendData(), so positions in the log match the
// wire; secrets and BinaryHex elements are shown differently.
void KvHBCIWireWriter::appendLog(const KvHBCILayout& layout, char separator, QByteArray& out) {
  const int count = writtenCount(layout);
  bool first = true;
  for (int i = 0; i < count; ++i) {
    const KvHBCIElement& e = layout.elements[static_cast<size_t>(i)];
    if (e.kind == KvHBCIElement::Kind::Omitted) {
      continue;
    }
    if (!first) {
      out.append(separator);
    }
    first = false;
    switch (e.kind) {
      case KvHBCIElement::Kind::Omitted:
      case KvHBCIElement::Kind::Empty:
        break;
      case KvHBCIElement::Kind::Text:
        // The log shows what is sent: nothing for a text the wire cannot carry (the writer
        // appends nothing then).
        appendEscapedLatin1(e.string, &out);
        break;
      case KvHBCIElement::Kind::Code:
        toLatin1(e.string, &out);
        break;
      case KvHBCIElement::Kind::Number:
        appendDigits(out, e.integer);
        break;
      case KvHBCIElement::Kind::Secret:
        // Always the same mask: one as long as the secret would tell its length.
        out.append("*****");
        break;
      case KvHBCIElement::Kind::Binary:
        appendBinary(out, e.bytes);
        break;
      case KvHBCIElement::Kind::BinaryHex:
        // The bytes 01 AB appear as "@2@<01AB>"; the length is that of the data, not of the hex
        // digits.
        out.append('@');
        appendDigits(out, e.bytes.size());
        out.append("@<");
        out.append(e.bytes.toHex().toUpper());
        out.append('>');
        break;
      case KvHBCIElement::Kind::Group:
        e.deg->appendLog(out);
        break;
    }
  }
}

QByteArray& KvHBCIWireWriter::removeTrailingSeparators(QByteArray& data, char separator) {
  while (!data.isEmpty() && data.back() == separator) {
    qsizetype questionMarks = 0;
    for (qsizetype i = data.size() - 2; i >= 0 && data[i] == '?'; --i) {
      ++questionMarks;
    }
    if (questionMarks % 2 == 1) {
      break;  // the separator is escaped data
    }
    data.chop(1);
  }
  return data;
}
