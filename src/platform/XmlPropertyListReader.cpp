/*
 * Turns plist XML into a QVariant tree in one forward pass over a QXmlStreamReader. run() steps
 * over an optional plist wrapper and hands the first element to value(), which converts leaves
 * itself and recurses through arrays and dictionary(). These functions share the stream position:
 * value() is entered on a start element and, on success, leaves the stream on that element's end.
 * Errors travel through `failure`; the first one ends the parse, and read() turns it into a
 * SystemError.
 */
#include "XmlPropertyListReader.h"

#include "PropertyListUID.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtCore/QXmlStreamReader>

#include <cmath>
#include <limits>

namespace kvp {
namespace {

class XmlPlistReader {
 public:
  // The limits are kept by reference, so the caller's object must outlive this one.
  XmlPlistReader(const QByteArray& data, const PropertyList::Limits& limits)
      : xml_(data), limits_(limits) {}

  QString failure;

  QVariant run() {
    if (!nextElement()) return fail(QStringLiteral("no content"));
    QVariant result;
    if (xml_.name() == QLatin1String("plist")) {
      if (!nextElement()) return fail(QStringLiteral("empty plist"));
      result = value(0);
    } else {
      result = value(0);
    }
    // value() can return a partly read text after a parser error, so the result counts only while
    // `failure` is empty.
    return failure.isEmpty() ? result : QVariant();
  }

 private:
  QXmlStreamReader xml_;
  const PropertyList::Limits& limits_;
  qint64 objects_ = 0;

  // Keeps the first reason: when nextElement() has recorded a parser error, the caller's later "no
  // content" does not hide it. The invalid QVariant lets callers fail and return in one statement.
  QVariant fail(const QString& reason) {
    if (failure.isEmpty()) failure = reason;
    return QVariant();
  }

  // Advances to the next start element; false at an end element of the parent or on error.
  bool nextElement() {
    while (!xml_.atEnd()) {
      const auto token = xml_.readNext();
      if (token == QXmlStreamReader::StartElement) return true;
      if (token == QXmlStreamReader::EndElement) return false;
      if (token == QXmlStreamReader::Characters && !xml_.isWhitespace()) {
        fail(QStringLiteral("unexpected text"));
        return false;
      }
    }
    if (xml_.hasError()) fail(xml_.errorString());
    return false;
  }

  // Reads through the element's own end tag; a child element inside is an error.
  QString text() {
    const QString t = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml_.hasError()) fail(xml_.errorString());
    return t;
  }

  QVariant value(int depth) {
    if (!failure.isEmpty()) return QVariant();
    // The root has depth 0, so a maxDepth of 2 admits a value inside a collection inside the root
    // and refuses the next level.
    if (depth > limits_.maxDepth) return fail(QStringLiteral("nested too deep"));
    // Collections count as well as leaves; dictionary keys do not.
    if (++objects_ > limits_.maxObjects) return fail(QStringLiteral("too many objects"));
    const QStringView name = xml_.name();
    if (name == QLatin1String("dict")) return dictionary(depth);
    if (name == QLatin1String("array")) {
      QVariantList list;
      while (nextElement()) {
        list.append(value(depth + 1));
        if (!failure.isEmpty()) return QVariant();
      }
      // nextElement() returns false both at the end of the array and on an error; only `failure`
      // tells them apart.
      return failure.isEmpty() ? QVariant(list) : QVariant();
    }
    if (name == QLatin1String("string")) return QVariant(text());
    if (name == QLatin1String("data")) {
      const QByteArray base64 = text().toLatin1();
      auto decoded =
          QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) {
        // Line breaks and indentation inside <data> are normal; drop them and try again.
        QByteArray compact;
        for (char c : base64)
          if (c != '\n' && c != '\r' && c != '\t' && c != ' ') compact += c;
        decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return fail(QStringLiteral("bad data"));
      }
      return QVariant(decoded.decoded);
    }
    if (name == QLatin1String("date")) {
      QDateTime date = QDateTime::fromString(text().trimmed(), Qt::ISODate);
      if (!date.isValid()) return fail(QStringLiteral("bad date"));
      return QVariant(date.toUTC());
    }
    if (name == QLatin1String("integer")) return integer(text().trimmed());
    if (name == QLatin1String("real")) {
      const QString t = text().trimmed().toLower();
      if (t == QLatin1String("nan")) return QVariant(std::numeric_limits<double>::quiet_NaN());
      if (t == QLatin1String("+infinity") || t == QLatin1String("infinity") ||
          t == QLatin1String("inf"))
        return QVariant(std::numeric_limits<double>::infinity());
      if (t == QLatin1String("-infinity") || t == QLatin1String("-inf"))
        return QVariant(-std::numeric_limits<double>::infinity());
      bool ok = false;
      const double d = t.toDouble(&ok);
      if (!ok) return fail(QStringLiteral("bad real"));
      return QVariant(d);
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
      const bool b = name == QLatin1String("true");
      // Called to consume the end tag; otherwise the parent's nextElement() would take it for its
      // own end and stop early.
      text();
      return QVariant(b);
    }
    return fail(QStringLiteral("unknown element <%1>").arg(name.toString()));
  }

  // In hexadecimal the sign is split off first: "-0x10" drops three characters, parses "10" as 16
  // and gives -16.
  QVariant integer(const QString& t) {
    bool ok = false;
    if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("-0x"))) {
      const bool negative = t.startsWith(QLatin1Char('-'));
      const quint64 v = t.mid(negative ? 3 : 2).toULongLong(&ok, 16);
      if (!ok) return fail(QStringLiteral("bad integer"));
      return negative ? QVariant(-qint64(v)) : QVariant(qint64(v));
    }
    // Signed comes first, so a decimal becomes quint64 only above the qint64 range:
    // 9223372036854775808 fails here and passes the second parse.
    const qint64 v = t.toLongLong(&ok);
    if (ok) return QVariant(v);
    const quint64 u = t.toULongLong(&ok);
    if (ok) return QVariant(u);
    return fail(QStringLiteral("bad integer"));
  }

  QVariant dictionary(int depth) {
    QVariantMap map;
    while (nextElement()) {
      if (xml_.name() != QLatin1String("key"))
        return fail(QStringLiteral("dictionary entry without key"));
      const QString key = text();
      if (!failure.isEmpty()) return QVariant();
      if (!nextElement()) return fail(QStringLiteral("key without value"));
      // A repeated key replaces the earlier value.
      map.insert(key, value(depth + 1));
      if (!failure.isEmpty()) return QVariant();
    }
    if (!failure.isEmpty()) return QVariant();
    // A lone CF$UID entry of 5 becomes PropertyListUID{5}; a negative number or a second key
    // leaves an ordinary map.
    const auto uid = map.constFind(QStringLiteral("CF$UID"));
    if (map.size() == 1 && uid != map.constEnd() &&
        PropertyList::kindOf(*uid) == PropertyList::Kind::Integer && uid->toLongLong() >= 0)
      return QVariant::fromValue(PropertyListUID{quint64(uid->toLongLong())});
    return QVariant(map);
  }
};

}  // namespace

QVariant XmlPropertyListReader::read(const QByteArray& data, const PropertyList::Limits& limits,
                                     SystemError* error) {
  XmlPlistReader reader(data, limits);
  QVariant result = reader.run();
  if (!reader.failure.isEmpty()) {
    if (error) *error = PropertyList::readError(reader.failure);
    return QVariant();
  }
  return result;
}

}  // namespace kvp
