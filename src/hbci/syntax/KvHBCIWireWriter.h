#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace kvp {
class SecureBuffer;
}

struct KvHBCILayout;
struct KvHBCIElement;

// The one writer of the FinTS request syntax: escapes texts, converts them to ISO 8859-1 and
// writes the elements of a layout with their separators, for the wire or for the log (PIN and
// TAN masked). A secret (PIN, TAN, new PIN) is never written by the layout walk: it leaves a
// placeholder of its escaped length, made of its mark byte, which `revealSecret` overwrites in
// the one buffer that goes to the bank, so that no other buffer (segment data, the encrypted-data
// wrapper, hashes, copies while the message grows) ever holds it. Stateless; safe from any
// thread.
class KvHBCIWireWriter {
 public:
  KvHBCIWireWriter() = delete;

  // Doubles "?" and puts "?" before "+", ":", "'" and "@"; a text without them is returned as is.
  static QString escapeString(const QString& text);
  // Appends the text in ISO 8859-1 to `out`; false (and nothing appended) when it holds a
  // character outside it.
  static bool toLatin1(const QString& text, QByteArray* out);
  // Appends the escaped text in ISO 8859-1 in one pass; false (nothing appended) as above.
  static bool appendEscapedLatin1(const QString& text, QByteArray* out);

  // Appends the decimal digits of `value` ("-" first when negative).
  static void appendNumber(QByteArray& out, qint64 value);

  // The wire bytes of the layout's elements joined by `separator` (after trimming). Sets
  // `*unencodable` (when given) if a text could not be converted; its element stays empty.
  // `*written` (when given) receives the number of elements written, empty ones included.
  static QByteArray data(const KvHBCILayout& layout, char separator, bool* unencodable = nullptr,
                         int* written = nullptr);
  // The same, appended to `out`.
  static void appendData(const KvHBCILayout& layout, char separator, QByteArray& out,
                         bool* unencodable = nullptr, int* written = nullptr);
  // How many elements `appendData` writes, empty ones included, without writing them.
  static int elementCount(const KvHBCILayout& layout);
  // The readable text of the same walk.
  static QString log(const KvHBCILayout& layout, QChar separator);
  // The same text appended to `out` in ISO 8859-1 (every character of it is one): a message's
  // log is written in one buffer and widened once.
  static void appendLog(const KvHBCILayout& layout, char separator, QByteArray& out);

  // The marks of the secrets: bytes no text of a request carries.
  static constexpr char kPinMark = '\x01';
  static constexpr char kTanMark = '\x02';
  static constexpr char kNewPinMark = '\x03';
  // The escaped ISO 8859-1 length of the secret, or -1 when a character of it lies outside.
  static qsizetype escapedSecretLength(const kvp::SecureBuffer& secret);
  // Overwrites the first run of `mark` bytes as long as the escaped secret in `wire` with the
  // escaped secret, in place (`wire` must not be shared). False when there is no such run or the
  // secret cannot be written.
  static bool revealSecret(QByteArray& wire, char mark, const kvp::SecureBuffer& secret);

  // Removes trailing unescaped `separator` bytes in place (an odd run of "?" before it escapes
  // it) and returns the buffer.
  static QByteArray& removeTrailingSeparators(QByteArray& data, char separator);

 private:
  static int writtenCount(const KvHBCILayout& layout);
  static bool isEmpty(const KvHBCIElement& element);
};
