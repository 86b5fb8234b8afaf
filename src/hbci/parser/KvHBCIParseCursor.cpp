/*
 * Reads and scans an HBCI answer in which '?' escapes the next byte and "@n@" announces n raw
 * bytes. The cursor keeps no position: callers pass one in, and the two functions that look past a
 * separator move the caller's own variable. Single bytes and both ends of a range go through at(),
 * which throws outside the buffer, while a scan that finds nothing returns an empty optional. The
 * search for a segment's end uses the binary reader, so an apostrophe inside binary data does not
 * end the segment.
 */
#include "KvHBCIParseCursor.h"

#include "ParseSegmentException.h"

#include <limits>

char KvHBCIParseCursor::at(qsizetype pos) const {
  if (!has(pos)) throw ParseSegmentException(QStringLiteral("unexpected end of answer"));
  return bytes_.at(pos);
}

std::optional<qsizetype> KvHBCIParseCursor::elementLength(qsizetype start) const {
  const qsizetype n = bytes_.size();
  // The length counts escape characters: "ab?+c+" gives 5, because the '+' at 3 is escaped and the
  // one at 5 ends the element.
  for (qsizetype p = start; p < n; ++p) {
    const char c = bytes_.at(p);
    if (c == '?') {
      at(p + 1);  // an escape needs the byte it escapes
      ++p;
    } else if (isSeparator(c)) {
      return p - start;
    }
  }
  return std::nullopt;
}

std::optional<qsizetype> KvHBCIParseCursor::binaryLength(qsizetype start, QByteArray* data,
                                                         bool emptyAllowed) const {
  if (at(start) != '@') return std::nullopt;
  const std::optional<qsizetype> second = find('@', start + 1);
  if (!second || *second == start + 1) return std::nullopt;
  const QString lengthText = latin1(start + 1, *second - start - 1);
  const std::optional<qint64> n = leadingNumber(lengthText);
  // Text without leading digits reads as 0, so "@x@" is refused here when empty binaries are not
  // allowed.
  if (!n || *n < (emptyAllowed ? 0 : 1)) return std::nullopt;
  const qsizetype d = *second + 1;
  // Compared with what is left, so no position past the buffer is ever formed.
  const qsizetype left = bytes_.size() - d;
  // Equality fails too, because the separator after the data needs one more byte. For "@3@abc'" d
  // is 3 and 4 bytes are left, so 3 fits and the result is 6.
  if (*n >= left) return std::nullopt;
  if (!isSeparator(bytes_.at(d + *n))) return std::nullopt;
  // An empty binary is an empty value, not a missing one.
  if (data) *data = *n == 0 ? QByteArray("") : QByteArray(bytes_.constData() + d, *n);
  return d + *n - start;
}

std::optional<qsizetype> KvHBCIParseCursor::segmentEnd(qsizetype from) const {
  const qsizetype n = bytes_.size();
  for (qsizetype p = from; p < n; ++p) {
    const char c = bytes_.at(p);
    if (c == '?') {
      ++p;  // the escaped byte, if any, is not an end
    } else if (c == '\'') {
      return p;
    } else if (c == '@') {
      // Stops on the last data byte, since the loop's own step then reaches the separator, which
      // may be the apostrophe sought. A '@' that starts no valid binary is an ordinary byte.
      if (const std::optional<qsizetype> len = binaryLength(p)) p += *len - 1;
    }
  }
  return std::nullopt;
}

std::optional<qsizetype> KvHBCIParseCursor::find(char c, qsizetype from) const {
  if (from >= bytes_.size()) return std::nullopt;
  const qsizetype i = bytes_.indexOf(c, from);
  if (i < 0) return std::nullopt;
  return i;
}

std::optional<qint64> KvHBCIParseCursor::digitsValue(qsizetype start, qsizetype length) const {
  if (length <= 0) return std::nullopt;
  at(start);
  at(start + length - 1);
  qint64 value = 0;
  for (const char c : QByteArrayView(bytes_.constData() + start, length)) {
    if (!isDigit(c)) return std::nullopt;
    const int digit = c - '0';
    // Tests before multiplying, so the value cannot overflow: after 922337203685477580 a 7 still
    // fits, while an 8 lowers the limit to 922337203685477579 and gives none.
    if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

QString KvHBCIParseCursor::latin1(qsizetype start, qsizetype length) const {
  if (length <= 0) return QString(QLatin1String(""));
  at(start);
  at(start + length - 1);
  return QString::fromLatin1(bytes_.constData() + start, length);
}

QByteArray KvHBCIParseCursor::bytes(qsizetype start, qsizetype length) const {
  if (length <= 0) return QByteArray();
  at(start);
  at(start + length - 1);
  return QByteArray(bytes_.constData() + start, length);
}

QString KvHBCIParseCursor::clearQuestionMarks(const QString& text) {
  if (!text.contains(QLatin1Char('?'))) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) == QLatin1Char('?')) {
      ++i;
      if (i >= text.size()) break;
    }
    out.append(text.at(i));
  }
  return out;
}

std::optional<qint64> KvHBCIParseCursor::leadingNumber(QStringView text) {
  qint64 value = 0;
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    if (c < u'0' || c > u'9') break;
    const int digit = c - u'0';
    if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

KvHBCIParseCursor::Next KvHBCIParseCursor::nextInGroup(qsizetype& sep) const {
  if (at(sep) != ':') return Next::Ended;
  if (isSeparatorAt(sep + 1)) {
    ++sep;
    return Next::Empty;
  }
  return Next::Present;
}

KvHBCIParseCursor::Next KvHBCIParseCursor::nextInSegment(qsizetype& sep) const {
  // Tested first so that nothing after the apostrophe is read; when it is the buffer's last byte,
  // looking at sep + 1 would throw.
  if (at(sep) == '\'') return Next::Ended;
  if (isSeparatorAt(sep + 1)) {
    ++sep;
    return Next::Empty;
  }
  return Next::Present;
}
