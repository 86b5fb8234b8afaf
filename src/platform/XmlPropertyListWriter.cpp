/*
 * Serializes a QVariant tree as plist XML by appending to one byte buffer while walking the tree
 * depth first. XmlPropertyListWriter::write() puts down the header, lets Writer::write() recurse
 * from depth 0 and adds the closing tag. PropertyList::kindOf() picks the form of each value, and
 * strings and keys pass through escaped(). The first failure stays in `failure`, makes later
 * Writer::write() calls return at once and causes the whole buffer to be dropped, so callers get a
 * full document or an empty array.
 */
#include "XmlPropertyListWriter.h"

#include "PropertyList.h"
#include "PropertyListUID.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <charconv>
#include <cmath>

namespace kvp {
namespace {

// Bounds the recursion of Writer::write(): a value at depth 512 is still written, one at 513
// fails.
constexpr int kMaxXmlDepth = 512;

// Whether XML 1.0 can carry the character at all (control characters and the two non-characters
// cannot, not even as references).
bool isXmlCharacter(char16_t c) {
  if (c < 0x20) return c == u'\t' || c == u'\n' || c == u'\r';
  return c != 0xFFFE && c != 0xFFFF;
}

// The text with XML's special characters escaped; false in `ok` when the text holds a character
// that no XML reader would give back (the file would not read again).
QByteArray escaped(const QString& text, bool& ok) {
  // Checked in UTF-16 units before anything is built; surrogate halves pass, so characters beyond
  // the basic plane are accepted.
  for (const QChar c : text) {
    if (!isXmlCharacter(c.unicode())) {
      ok = false;
      return QByteArray();
    }
  }
  QByteArray out;
  // Bytes can be compared one at a time because every byte of a multi-byte UTF-8 sequence is 0x80
  // or above and never equals one of these ASCII characters.
  for (const char c : text.toUtf8()) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Readers turn a raw carriage return into a line feed; a reference keeps it.
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

QByteArray realText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "+infinity" : "-infinity";
  char buffer[64];
  // Without a precision, to_chars gives the shortest text that parses back to the same double,
  // such as "0.1" for 0.1, whatever the locale. It writes no terminating zero, so the length comes
  // from result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return QByteArray(buffer, result.ptr - buffer);
}

class Writer {
 public:
  QByteArray out;
  QString failure;

  // On a bad character this returns empty bytes and the caller goes on appending; the incomplete
  // buffer is discarded at the end because `failure` is set.
  QByteArray escapedOrFail(const QString& text) {
    bool ok = true;
    const QByteArray out = escaped(text, ok);
    if (!ok && failure.isEmpty())
      failure = QStringLiteral("a text holds a character XML cannot carry");
    return out;
  }

  void write(const QVariant& value, int depth) {
    if (!failure.isEmpty()) return;
    if (depth > kMaxXmlDepth) {
      failure = QStringLiteral("nested too deep");
      return;
    }
    const QByteArray indent(depth, '\t');
    switch (PropertyList::kindOf(value)) {
      case PropertyList::Kind::Dictionary: {
        QVariantMap map;
        // QHash has no fixed order; copying into a QVariantMap sorts the keys, so equal
        // dictionaries give equal bytes.
        if (value.metaType().id() == QMetaType::QVariantHash) {
          const QVariantHash hash = value.toHash();
          for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            map.insert(it.key(), it.value());
        } else {
          map = value.toMap();
        }
        if (map.isEmpty()) {
          out += indent + "<dict/>\n";
          return;
        }
        out += indent + "<dict>\n";
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
          out += indent + "\t<key>" + escapedOrFail(it.key()) + "</key>\n";
          write(it.value(), depth + 1);
        }
        out += indent + "</dict>\n";
        return;
      }
      case PropertyList::Kind::Array: {
        const QVariantList list = value.toList();
        if (list.isEmpty()) {
          out += indent + "<array/>\n";
          return;
        }
        out += indent + "<array>\n";
        for (const QVariant& member : list) write(member, depth + 1);
        out += indent + "</array>\n";
        return;
      }
      case PropertyList::Kind::String:
        out += indent + "<string>" + escapedOrFail(value.toString()) + "</string>\n";
        return;
      case PropertyList::Kind::Data: {
        const QByteArray base64 = value.toByteArray().toBase64();
        out += indent + "<data>\n";
        // 60 bytes become 80 base64 characters, written as lines of 68 and 12. Empty data leaves
        // only the two tags.
        for (qsizetype i = 0; i < base64.size(); i += 68) out += indent + base64.mid(i, 68) + "\n";
        out += indent + "</data>\n";
        return;
      }
      case PropertyList::Kind::Date:
        // The Z is literal text in the format, so the conversion to UTC must come first. Fractions
        // of a second are dropped.
        out +=
            indent + "<date>" +
            value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toLatin1() +
            "</date>\n";
        return;
      case PropertyList::Kind::Integer: {
        const int id = value.metaType().id();
        // Unsigned 64-bit values above the qint64 maximum would come out negative through
        // toLongLong().
        const bool isUnsigned = id == QMetaType::ULongLong || id == QMetaType::ULong;
        out += indent + "<integer>" +
               (isUnsigned ? QByteArray::number(value.toULongLong())
                           : QByteArray::number(value.toLongLong())) +
               "</integer>\n";
        return;
      }
      case PropertyList::Kind::Real:
        out += indent + "<real>" + realText(value.toDouble()) + "</real>\n";
        return;
      case PropertyList::Kind::Boolean:
        out += indent + (value.toBool() ? "<true/>\n" : "<false/>\n");
        return;
      case PropertyList::Kind::UID:
        out += indent + "<dict>\n" + indent + "\t<key>CF$UID</key>\n" + indent + "\t<integer>" +
               QByteArray::number(value.value<PropertyListUID>().value) + "</integer>\n" + indent +
               "</dict>\n";
        return;
      case PropertyList::Kind::Invalid:
        // An invalid QVariant has no type name, hence the fallback text.
        failure = QStringLiteral("a value of type %1 is no property list")
                      .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name()
                                                                       : "null"));
        return;
    }
  }
};

}  // namespace

QByteArray XmlPropertyListWriter::write(const QVariant& plist, SystemError* error) {
  Writer writer;
  writer.out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  writer.write(plist, 0);
  if (!writer.failure.isEmpty()) {
    if (error) *error = PropertyList::writeError(writer.failure);
    return QByteArray();
  }
  writer.out += "</plist>\n";
  return writer.out;
}

}  // namespace kvp
