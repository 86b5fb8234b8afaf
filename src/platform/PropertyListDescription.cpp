/*
 * Renders a value as indented text by walking it recursively and appending to one output string.
 * Each container writes its brackets and calls the same function for its elements one level
 * deeper, while simple values are written in place. Keys and texts share one quoting rule, and
 * types without a form of their own fall back to their string conversion or type name.
 */
#include "PropertyListDescription.h"

#include "PropertyListUID.h"
#include "SystemError.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

namespace kvp {
namespace {

// Nested values deeper than this are elided; the text is for logs only.
constexpr int kMaxDescriptionDepth = 64;

// An empty text is quoted so that it stays visible. Letters outside ASCII force quotes too, but
// are then written unescaped.
QString quoted(const QString& text) {
  bool plain = !text.isEmpty();
  for (const QChar c : text) {
    if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('_') &&
        c != QLatin1Char('.') && c != QLatin1Char('$')) {
      plain = false;
      break;
    }
  }
  if (plain) return text;
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '"':
        out += QStringLiteral("\\\"");
        break;
      case '\\':
        out += QStringLiteral("\\\\");
        break;
      case '\n':
        out += QStringLiteral("\\n");
        break;
      case '\t':
        out += QStringLiteral("\\t");
        break;
      default:
        out += c;
        break;
    }
  }
  return out + QLatin1Char('"');
}

void describeInto(const QVariant& value, int level, QString& out) {
  // The opening bracket goes where the caller's line stands, so only inner lines and the closing
  // bracket are indented: 4 and 0 spaces at level 0, 8 and 4 at level 1.
  const QString indent(4 * (level + 1), QLatin1Char(' '));
  const QString closing(4 * level, QLatin1Char(' '));
  // Level 64 is still written and level 65 becomes "...", which also bounds the recursion.
  if (level > kMaxDescriptionDepth) {
    out += QStringLiteral("...");
    return;
  }
  const int type = value.metaType().id();
  if (!value.isValid()) {
    out += QStringLiteral("<null>");
  } else if (type == QMetaType::QVariantMap) {
    const QVariantMap map = value.toMap();
    out += QStringLiteral("{\n");
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
      out += indent + quoted(it.key()) + QStringLiteral(" = ");
      describeInto(it.value(), level + 1, out);
      out += QStringLiteral(";\n");
    }
    out += closing + QLatin1Char('}');
  } else if (type == QMetaType::QVariantHash) {
    // Copying into a map sorts the keys, as a hash has no stable order. The level stays, since
    // this is the same value.
    QVariantMap map;
    const QVariantHash hash = value.toHash();
    for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) map.insert(it.key(), it.value());
    describeInto(map, level, out);
  } else if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
    const QVariantList list = value.toList();
    out += QStringLiteral("(\n");
    for (qsizetype i = 0; i < list.size(); ++i) {
      out += indent;
      describeInto(list[i], level + 1, out);
      out += i + 1 < list.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    out += closing + QLatin1Char(')');
  } else if (type == QMetaType::QByteArray) {
    // Eight hex digits are four bytes, so the six bytes 01 to 06 give <01020304 0506>.
    const QByteArray hex = value.toByteArray().toHex();
    out += QLatin1Char('<');
    for (qsizetype i = 0; i < hex.size(); i += 8) {
      if (i > 0) out += QLatin1Char(' ');
      out += QString::fromLatin1(hex.mid(i, 8));
    }
    out += QLatin1Char('>');
  } else if (type == QMetaType::QDateTime) {
    // Converted to UTC first, or the fixed +0000 would be untrue.
    out += value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QStringLiteral(" +0000");
  } else if (type == QMetaType::Bool) {
    out += value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
  } else if (type == QMetaType::Double || type == QMetaType::Float) {
    // 17 significant digits tell any two doubles apart, at the price of 0.1 showing as
    // 0.10000000000000001.
    out += QString::number(value.toDouble(), 'g', 17);
  } else if (value.canConvert<SystemError>() && type == qMetaTypeId<SystemError>()) {
    out += quoted(value.value<SystemError>().description());
  } else if (type == qMetaTypeId<QList<SystemError>>()) {
    // Rewrapped as a plain list so that the list branch lays it out and each error comes back
    // through the branch above.
    QVariantList list;
    for (const SystemError& e : value.value<QList<SystemError>>())
      list.append(QVariant::fromValue(e));
    describeInto(list, level, out);
  } else if (type == qMetaTypeId<PropertyListUID>()) {
    out += QStringLiteral("<CFKeyedArchiverUID>{value = %1}")
               .arg(value.value<PropertyListUID>().value);
  } else if (value.canConvert<QString>()) {
    // Integers pass here as well: 42 stays bare, but -5 is quoted because of its minus sign.
    out += quoted(value.toString());
  } else {
    out += QStringLiteral("<%1>").arg(QString::fromLatin1(value.metaType().name()));
  }
}

}  // namespace

QString PropertyListDescription::describe(const QVariant& value) {
  QString out;
  describeInto(value, 0, out);
  return out;
}

}  // namespace kvp
