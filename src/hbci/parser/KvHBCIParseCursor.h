#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

// Checked read access to one answer buffer, and the scans every reader of the answer parser is
// built on. Positions are indices into the buffer. Every byte access is checked: reading before
// the start or past the end raises ParseSegmentException ("unexpected end of answer"), so bytes
// from the network can never make the parser read outside the buffer.
//
// Holds a reference to the buffer, which must outlive the cursor. Used on one thread.
class KvHBCIParseCursor {
 public:
  explicit KvHBCIParseCursor(const QByteArray& bytes) : bytes_(bytes) {}

  qsizetype size() const { return bytes_.size(); }
  // The buffer's bytes, for a view of a checked range (see KvHBCIMessageParser's nested parse).
  const char* rawData() const { return bytes_.constData(); }
  bool has(qsizetype pos) const { return pos >= 0 && pos < bytes_.size(); }
  // The byte at `pos`; aborts the parse when there is none.
  char at(qsizetype pos) const;
  // True when the byte at `pos` is ':', '+' or an apostrophe; aborts when there is no byte.
  bool isSeparatorAt(qsizetype pos) const { return isSeparator(at(pos)); }
  static bool isSeparator(char c) { return c == ':' || c == '+' || c == '\''; }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  // The length of the element starting at `start` up to, not including, the first separator
  // that is not escaped by '?'; none when the buffer ends first. A '?' as the last byte aborts.
  std::optional<qsizetype> elementLength(qsizetype start) const;
  // The binary element "@n@<n bytes>" at `start`: its length from `start` through the data, when
  // the length field holds a number n ≥ 1 (n ≥ 0 with `emptyAllowed`), n is smaller than the
  // bytes left after the second '@' and the byte after the data is a separator; else none. `data`
  // receives the n bytes. The scan for a segment's end skips only binaries with content.
  std::optional<qsizetype> binaryLength(qsizetype start, QByteArray* data = nullptr,
                                        bool emptyAllowed = false) const;
  // The position of the apostrophe that ends the segment, searched from `from`: the first one
  // that is neither escaped nor inside a binary element the binary reader accepts; none when
  // the buffer ends first.
  std::optional<qsizetype> segmentEnd(qsizetype from) const;
  // The first position of `c` at or after `from`; none when there is none.
  std::optional<qsizetype> find(char c, qsizetype from) const;

  // What follows the separator `sep` after an element. Inside a group (`nextInGroup`): Ended when
  // `sep` is no ':'; Empty when the element after it is empty (then `sep` moves to the separator
  // that ends that empty element); else Present (the element starts at sep + 1). Inside a segment
  // (`nextInSegment`): Ended at the segment's apostrophe, otherwise the same.
  enum class Next { Ended, Empty, Present };
  Next nextInGroup(qsizetype& sep) const;
  Next nextInSegment(qsizetype& sep) const;

  // The value of the range when it holds decimal digits only (no escape) and fits 64 bits; else
  // none.
  std::optional<qint64> digitsValue(qsizetype start, qsizetype length) const;
  // The bytes of the range as ISO 8859-1 text; the range must lie inside the buffer.
  QString latin1(qsizetype start, qsizetype length) const;
  QByteArray bytes(qsizetype start, qsizetype length) const;
  // The element text with every escape character removed ("??" → "?", "?+" → "+").
  static QString clearQuestionMarks(const QString& text);
  // The value of the leading decimal digits of `text` (0 without any); none when it overflows
  // 64 bits.
  static std::optional<qint64> leadingNumber(QStringView text);

 private:
  const QByteArray& bytes_;
};
