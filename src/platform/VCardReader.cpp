/*
 * Turns vCard text into address-book people. The bytes are decoded, folded lines are joined, and
 * one pass over the resulting lines tracks whether it is inside a card: BEGIN starts a fresh
 * person, the property lines fill its fields, and END accepts or drops it. Values are split before
 * their escapes are resolved, since an escaped separator must not split. A card that cannot be
 * read is reported and left out, and reading goes on with the next.
 */
#include "VCardReader.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QUrl>

namespace kvp {

namespace {

struct PropertyLine {
  QString name;       // upper case, without group
  QStringList types;  // TYPE values and bare 2.1 parameters, lower case, in order
  QString encoding;   // ENCODING parameter, lower case
  QString valueKind;  // VALUE parameter, lower case
  QString value;      // raw, escapes unresolved
};

// Splits `text` at `separator` outside double quotes.
QStringList splitOutsideQuotes(const QString& text, QChar separator) {
  // The quotes stay in the parts, for unquoted() to remove. Empty text still gives one empty part,
  // so first() on the result is valid.
  QStringList parts;
  QString current;
  bool quoted = false;
  for (const QChar c : text) {
    if (c == u'"') quoted = !quoted;
    if (c == separator && !quoted) {
      parts.append(current);
      current.clear();
    } else {
      current.append(c);
    }
  }
  parts.append(current);
  return parts;
}

QString unquoted(const QString& text) {
  const QString trimmed = text.trimmed();
  // The size check keeps a lone quote, which both starts and ends the text, from counting as a
  // pair.
  if (trimmed.size() >= 2 && trimmed.startsWith(u'"') && trimmed.endsWith(u'"'))
    return trimmed.mid(1, trimmed.size() - 2);
  return trimmed;
}

// False for a line without a colon or without a name.
bool parseLine(const QString& line, PropertyLine* out) {
  // Looks for the first colon outside quotes, because a quoted parameter value may hold colons of
  // its own.
  qsizetype colon = -1;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == u'"') quoted = !quoted;
    if (line[i] == u':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon <= 0) return false;
  // For example, item1.tel;TYPE="work,voice";PREF:123 gives the name TEL, the types work, voice
  // and pref, and the value 123.
  const QStringList head = splitOutsideQuotes(line.left(colon), u';');
  QString name = head.first().trimmed().toUpper();
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot >= 0) name = name.mid(dot + 1);
  if (name.isEmpty()) return false;
  out->name = name;
  // The caller reuses one object for line after line, so what this line's parameters may not set
  // is cleared first.
  out->types.clear();
  out->encoding.clear();
  out->valueKind.clear();
  for (qsizetype i = 1; i < head.size(); ++i) {
    const QString parameter = head[i].trimmed();
    if (parameter.isEmpty()) continue;
    const qsizetype equals = parameter.indexOf(u'=');
    if (equals < 0) {  // 2.1: a bare type
      out->types.append(parameter.toLower());
      continue;
    }
    const QString key = parameter.left(equals).trimmed().toUpper();
    const QString value = parameter.mid(equals + 1);
    if (key == u"TYPE") {
      // The outer quotes go before the split, so the comma in TYPE="work,voice" separates two
      // types.
      for (const QString& type : splitOutsideQuotes(unquoted(value), u','))
        if (!unquoted(type).isEmpty()) out->types.append(unquoted(type).toLower());
    } else if (key == u"ENCODING") {
      out->encoding = unquoted(value).toLower();
    } else if (key == u"VALUE") {
      out->valueKind = unquoted(value).toLower();
    }
  }
  out->value = line.mid(colon + 1);
  return true;
}

// The first type that names the kind of value rather than its handling; null when none.
QString labelOf(const QStringList& types) {
  // The types are already in lower case from parseLine(). The list internet, pref, home gives
  // home; voice alone gives null.
  for (const QString& type : types)
    if (type != u"pref" && type != u"internet" && type != u"voice") return type;
  return QString();
}

// Null for an empty text, so a missing part reads as missing.
QString orNull(const QString& text) { return text.isEmpty() ? QString() : text; }

QString component(const QStringList& parts, qsizetype index) {
  // A card may leave off trailing parts, so an index past the end reads as null, just like an
  // empty part.
  return index < parts.size() ? orNull(parts[index].trimmed()) : QString();
}

// The bytes of an inline picture; empty for a URI or undecodable data.
QByteArray photoBytes(const PropertyLine& line) {
  const QString value = line.value.trimmed();
  // With the abort option a damaged picture comes back empty, instead of as bytes decoded with the
  // bad characters skipped.
  if (line.encoding == u"b" || line.encoding == u"base64")
    return QByteArray::fromBase64(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (value.startsWith(QStringLiteral("data:"), Qt::CaseInsensitive)) {
    // The first comma ends the header: data:image/png;base64,AAEC gives the bytes 00 01 02.
    // Without ";base64" the payload is percent-decoded.
    const qsizetype comma = value.indexOf(u',');
    if (comma < 0) return {};
    const QString header = value.left(comma);
    const QByteArray payload = value.mid(comma + 1).toLatin1();
    if (header.endsWith(QStringLiteral(";base64"), Qt::CaseInsensitive))
      return QByteArray::fromBase64(payload, QByteArray::AbortOnBase64DecodingErrors);
    return QByteArray::fromPercentEncoding(payload);
  }
  return {};  // a URI: never fetched
}

}  // namespace

QString VCardReader::unescape(const QString& text) {
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A backslash at the very end has nothing to escape and is kept.
    if (c != u'\\' || i + 1 >= text.size()) {
      result.append(c);
      continue;
    }
    // Steps over the escaped character, so two backslashes and an n give one backslash and an n,
    // not a line feed. An unknown escape keeps its backslash.
    const QChar next = text[++i];
    if (next == u'n' || next == u'N')
      result.append(u'\n');
    else if (next == u'\\' || next == u',' || next == u';' || next == u':')
      result.append(next);
    else
      result.append(c).append(next);
  }
  return result;
}

QStringList VCardReader::splitStructured(const QString& text, QChar separator) {
  QStringList parts;
  QString current;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // The pair is copied whole, so an escaped separator does not split, and unescape() resolves
    // each part exactly once: a\;b;c gives "a;b" and "c".
    if (c == u'\\' && i + 1 < text.size()) {
      current.append(c).append(text[++i]);
    } else if (c == separator) {
      parts.append(unescape(current));
      current.clear();
    } else {
      current.append(c);
    }
  }
  parts.append(unescape(current));
  return parts;
}

QList<AddressBookPerson> VCardReader::read(const QByteArray& data, const QString& source,
                                           QStringList* problems) {
  // `problems` may be null; the messages are then dropped.
  const auto problem = [&](const QString& text) {
    if (problems) problems->append(source + QStringLiteral(": ") + text);
  };
  // Unfolding: a line that begins with a blank or a tab continues the previous one.
  QStringList lines;
  for (QString line : QString::fromUtf8(data).split(u'\n')) {
    // The carriage return goes before the join, or it would end up in the middle of an unfolded
    // value.
    if (line.endsWith(u'\r')) line.chop(1);
    if ((line.startsWith(u' ') || line.startsWith(u'\t')) && !lines.isEmpty())
      lines.last().append(line.mid(1));
    else
      lines.append(line);
  }

  QList<AddressBookPerson> people;
  // BEGIN moves this on, so the first card is 0; dropped cards are counted too.
  int cardIndex = -1;
  bool inCard = false;
  bool broken = false;
  bool hasVersion = false;
  AddressBookPerson person;
  PropertyLine property;
  for (const QString& line : lines) {
    if (line.trimmed().isEmpty()) continue;
    if (!parseLine(line, &property)) {
      // Reading goes on after a bad line, and the flag makes END drop the whole card.
      if (inCard)
        broken = true;
      else
        problem(QStringLiteral("a line outside any card"));
      continue;
    }
    if (property.name == u"BEGIN" &&
        property.value.trimmed().compare(u"VCARD", Qt::CaseInsensitive) == 0) {
      // Reported before the index moves on, so the number is that of the unfinished card, whose
      // person is then replaced.
      if (inCard) problem(QStringLiteral("card %1 has no END").arg(cardIndex));
      inCard = true;
      broken = false;
      hasVersion = false;
      person = AddressBookPerson();
      ++cardIndex;
      continue;
    }
    // Well-formed properties between cards are passed over without a report.
    if (!inCard) continue;
    if (property.name == u"END") {
      inCard = false;
      if (broken || !hasVersion) {
        problem(QStringLiteral("card %1 cannot be read").arg(cardIndex));
        continue;
      }
      // The substitute identifier is the source and the card's position, such as "source#0", so it
      // changes when cards before it are added or removed.
      if (person.uniqueId.isEmpty())
        person.uniqueId = source + QStringLiteral("#%1").arg(cardIndex);
      people.append(person);
      continue;
    }
    const QString& name = property.name;
    if (name == u"VERSION") {
      hasVersion = true;
    } else if (name == u"N") {
      // Last;First;;Dr. gives the last name Last, the first name First, no middle name, the title
      // "Dr." and no suffix.
      const QStringList parts = splitStructured(property.value, u';');
      person.lastName = component(parts, 0);
      person.firstName = component(parts, 1);
      person.middleName = component(parts, 2);
      person.title = component(parts, 3);
      person.suffix = component(parts, 4);
    } else if (name == u"NICKNAME") {
      person.nickname = orNull(unescape(property.value).trimmed());
    } else if (name == u"ORG") {
      // Only the organization's name is kept; the units after it are dropped.
      person.organization = component(splitStructured(property.value, u';'), 0);
    } else if (name == u"NOTE") {
      person.note = orNull(unescape(property.value));
    } else if (name == u"UID") {
      person.uniqueId = unescape(property.value).trimmed();
    } else if (name == u"KIND") {
      if (property.value.trimmed().compare(u"org", Qt::CaseInsensitive) == 0)
        person.isCompany = true;
    } else if (name == u"X-ABSHOWAS") {
      if (property.value.trimmed().compare(u"COMPANY", Qt::CaseInsensitive) == 0)
        person.isCompany = true;
    } else if (name == u"EMAIL" || name == u"TEL") {
      QString value = unescape(property.value).trimmed();
      // A telephone number may come as a URI: tel:+123 is stored as +123.
      if (name == u"TEL" && value.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive))
        value = value.mid(4);
      if (value.isEmpty()) continue;
      (name == u"EMAIL" ? person.emails : person.phones).append({labelOf(property.types), value});
    } else if (name == u"ADR") {
      const QStringList parts = splitStructured(property.value, u';');
      AddressBookPerson::Address address;
      address.label = labelOf(property.types);
      // Parts 0 and 1, the post office box and the extended address, are not read.
      address.street = component(parts, 2);
      address.city = component(parts, 3);
      address.state = component(parts, 4);
      address.zip = component(parts, 5);
      address.country = component(parts, 6);
      person.addresses.append(address);
    } else if (name == u"PHOTO") {
      const QByteArray bytes = photoBytes(property);
      // Too large a picture costs only the picture, not the card. An empty result leaves an
      // earlier picture in place.
      if (bytes.size() > kMaxPhotoBytes)
        problem(QStringLiteral("the picture of card %1 is larger than %2 bytes")
                    .arg(cardIndex)
                    .arg(kMaxPhotoBytes));
      else if (!bytes.isEmpty())
        person.imageData = bytes;
    }
  }
  // The input ended inside a card, which was never added to the result.
  if (inCard) problem(QStringLiteral("card %1 has no END").arg(cardIndex));
  return people;
}

}  // namespace kvp
