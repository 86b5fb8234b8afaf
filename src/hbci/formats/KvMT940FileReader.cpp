#include "KvMT940FileReader.h"

#include "KvCMT940DataObject.h"
#include "KvHBCICharacters.h"
#include "KvMT940Parser.h"
#include "KvMT940Transaction.h"
#include "Localization.h"
#include "ParseMT940Exception.h"

#include <QtCore/QDate>

namespace {

// "yyMMdd": years 00–69 are 2000–2069, 70–99 are 1970–1999, as the statement dates of the
// banking jobs are read.
std::optional<QDateTime> valueDay(const QString& text) {
  if (text.size() != 6) return std::nullopt;
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return std::nullopt;
  const int yy = text.left(2).toInt();
  const QDate day(yy < 70 ? 2000 + yy : 1900 + yy, text.mid(2, 2).toInt(), text.mid(4, 2).toInt());
  if (!day.isValid()) return std::nullopt;
  return QDateTime(day, QTime(0, 0), Qt::UTC);
}

// Control characters (C0, DEL and, read as Latin-1, C1) are no text: a NUL or escape byte of a
// damaged file must not end up in an entry's title. Line ends are dealt with by the callers.
bool isControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// The purpose sub-fields: "20" to "29", then "60" to "63".
bool isPurposeCode(int key) { return (key >= 20 && key <= 29) || (key >= 60 && key <= 63); }

// The non-empty pieces of a purpose split at its SEPA keywords, as one text.
QString joinedPieces(const QStringList& pieces) {
  QStringList kept;
  for (const QString& piece : pieces)
    if (!piece.isEmpty()) kept.append(piece);
  return kept.join(u' ');
}

}  // namespace

QString KvMT940FileReader::latin1Text(QByteArrayView bytes) {
  QString text;
  text.reserve(bytes.size());
  for (const char c : bytes)
    if (!isControl(c)) text.append(QChar(static_cast<unsigned char>(c)));
  return text;
}

QByteArray KvMT940FileReader::normalizedLineEnds(const QByteArray& data) {
  qsizetype lone = 0;
  const qsizetype n = data.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = data[i];
    if (c == '\r') {
      if (i + 1 < n && data[i + 1] == '\n')
        ++i;
      else
        ++lone;
    } else if (c == '\n') {
      ++lone;
    }
  }
  if (lone == 0) return data;
  QByteArray out;
  out.reserve(n + lone);
  for (qsizetype i = 0; i < n; ++i) {
    const char c = data[i];
    if (c == '\r' || c == '\n') {
      out.append("\r\n", 2);
      if (c == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
    } else {
      out.append(c);
    }
  }
  return out;
}

QString KvMT940FileReader::oneFieldText(QByteArrayView field) {
  // An unstructured field still begins with its business code ("999Freitext"): the code is no
  // part of the text.
  const auto isDigit = &KvHBCICharacters::isDigit;
  if (field.size() > 3 && isDigit(field[0]) && isDigit(field[1]) && isDigit(field[2]) &&
      (field.first(3) == "999" || QChar::isLetter(static_cast<unsigned char>(field[3]))))
    field = field.sliced(3).trimmed();
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c == '\r' && i + 1 < field.size() && field[i + 1] == '\n') {
      out.append(' ');
      ++i;
    } else if (c != '\r' && c != '\n') {
      out.append(c);
    }
  }
  return latin1Text(out);
}

std::optional<QString> KvMT940FileReader::structuredOneFieldText(QByteArrayView field) {
  // A line break inside a sub-field only wraps the field at its width.
  QByteArray f;
  f.reserve(field.size());
  for (const char c : field)
    if (c != '\r' && c != '\n') f.append(c);
  const auto isDigit = &KvHBCICharacters::isDigit;
  if (f.size() < 6 || !isDigit(f[0]) || !isDigit(f[1]) || !isDigit(f[2]) || !isDigit(f[4]) ||
      !isDigit(f[5]))
    return std::nullopt;
  const char separator = f[3];
  if (QChar::isLetterOrNumber(static_cast<unsigned char>(separator)) || separator == ' ')
    return std::nullopt;
  // Purpose lines (20–29, 60–63) and the partner's name (32, 33) are cut at 27 characters,
  // often inside a word: a full line runs on into the next line of the same text without a
  // space.
  constexpr qsizetype kLineWidth = 27;
  auto textOf = [](int key) {
    if (isPurposeCode(key)) return 1;      // purpose
    if (key == 32 || key == 33) return 2;  // partner's name
    return 0;
  };
  const bool controlSeparator = static_cast<unsigned char>(separator) < 0x20 ||
                                (static_cast<unsigned char>(separator) >= 0x7F &&
                                 static_cast<unsigned char>(separator) <= 0x9F);
  QString text;
  int runsOnInto = 0;  // the text a full line of the previous sub-field runs on into
  const QList<QByteArray> parts = f.sliced(4).split(separator);
  // A purpose with SEPA keywords is read as a statement fetched online reads it: split at the
  // keywords, which are no part of the text; it stands where its first sub-field stands.
  QStringList purposes;
  for (const QByteArray& part : parts)
    if (part.size() > 2 && isDigit(part[0]) && isDigit(part[1]) &&
        isPurposeCode((part[0] - '0') * 10 + (part[1] - '0')))
      purposes.append(latin1Text(QByteArrayView(part).sliced(2)));
  const std::optional<QStringList> pieces = KvMT940Parser::sepaPurposePieces(purposes);
  bool piecesWritten = false;
  for (const QByteArray& part : parts) {
    if (part.size() < 2 || !isDigit(part[0]) || !isDigit(part[1])) {
      // A separator character inside a text; a control character there parts two words.
      if (!part.isEmpty()) {
        text += controlSeparator ? QChar(u' ') : QChar::fromLatin1(separator);
        text += latin1Text(part);
      }
      runsOnInto = 0;
      continue;
    }
    const int key = (part[0] - '0') * 10 + (part[1] - '0');
    const QByteArrayView value = QByteArrayView(part).sliced(2);
    if (pieces && isPurposeCode(key)) {
      if (!piecesWritten) text += u' ' + joinedPieces(*pieces);
      piecesWritten = true;
      runsOnInto = 0;
      continue;
    }
    if (value.trimmed().isEmpty()) continue;
    if (runsOnInto == 0 || runsOnInto != textOf(key)) text += u' ';
    text += latin1Text(value);
    runsOnInto = value.size() == kLineWidth ? textOf(key) : 0;
  }
  return text.simplified();
}

std::optional<QMap<QString, QString>> KvMT940FileReader::structuredTexts(QByteArrayView f) {
  const qsizetype e = f.size();
  if (6 >= e) return std::nullopt;
  qsizetype k = 0;
  while (k < 6 && KvHBCICharacters::isDigit(f[k])) ++k;
  if (k == 6) k = 0;
  const char separator = f[k];
  QMap<QString, QString> texts;
  auto crlfAt = [&](qsizetype i) { return i + 1 < e && f[i] == '\r' && f[i + 1] == '\n'; };
  qsizetype p = k;
  while (p + 4 <= e) {
    QByteArray key;
    if (f[p] == separator) {
      key.append(separator);
      qsizetype q = p + 1;
      while (key.size() < 3 && q < e) {
        if (crlfAt(q)) {
          q += 2;
          continue;
        }
        key.append(f[q++]);
      }
      if (key.size() < 3) break;
      p = q;
    } else if (crlfAt(p)) {
      p += 2;
      continue;
    }
    QByteArray value;
    while (p < e && f[p] != separator) {
      if (f[p] != '\r' && f[p] != '\n') value.append(f[p]);
      ++p;
    }
    if (!key.isEmpty() && !value.isEmpty())
      texts.insert(QString::fromLatin1(key), latin1Text(value));
    if (p >= e) break;
  }
  // A purpose with SEPA keywords is read as a statement fetched online reads it: split at the
  // keywords, which are no part of the text. Its first sub-field holds the pieces; the later
  // ones are in it. The keys sort in the order of the purpose ("?20" … "?29", "?60" … "?63").
  QStringList purposeKeys, purposes;
  for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
    const QString& key = it.key();
    if (key.size() == 3 && key[1].isDigit() && key[2].isDigit() &&
        isPurposeCode(key.mid(1).toInt())) {
      purposeKeys.append(key);
      purposes.append(it.value());
    }
  }
  if (const std::optional<QStringList> pieces = KvMT940Parser::sepaPurposePieces(purposes)) {
    const QString text = joinedPieces(*pieces);
    for (qsizetype i = text.isEmpty() ? 0 : 1; i < purposeKeys.size(); ++i)
      texts.remove(purposeKeys[i]);
    if (!text.isEmpty()) texts.insert(purposeKeys.first(), text);
  }
  return texts;
}

QString KvMT940FileReader::nsText(QByteArrayView field) {
  QString text;
  qsizetype lineStart = 0;
  bool first = true;
  while (lineStart <= field.size()) {
    qsizetype lineEnd = lineStart;
    while (lineEnd < field.size() &&
           !(field[lineEnd] == '\r' && lineEnd + 1 < field.size() && field[lineEnd + 1] == '\n'))
      ++lineEnd;
    const QByteArrayView line = field.sliced(lineStart, lineEnd - lineStart);
    if (first || line.size() > 2) {
      if (!first) text += u' ';
      if (line.size() > 2) {
        text += latin1Text(line.sliced(2));
      }
    }
    first = false;
    if (lineEnd >= field.size()) break;
    lineStart = lineEnd + 2;
  }
  return text;
}

std::optional<KvCMT940FileReader::Records> KvMT940FileReader::recordsFromMT940Data(
    const QByteArray& data, bool read86FieldAsOneField, KvErrorPtr* error,
    UnreadLines* unread) const {
  Records records;
  QByteArray bytes = normalizedLineEnds(data);
  if (bytes.isEmpty()) return records;
  // The parser wants a line break or a tag first; whatever stands before the first line break
  // is no field either way.
  const bool prepended =
      !bytes.startsWith("\r\n") && !bytes.startsWith(':') && !bytes.startsWith("@@");
  if (prepended) bytes.prepend("\r\n");
  KvMT940Parser parser;
  parser.setKeepsFieldList(true);
  std::optional<KvMT940Parser::TransactionList> lines;
  try {
    lines = parser.parseMT940DataParse86FieldStructuredBalancesArray(bytes, true);
  } catch (const ParseMT940Exception& exception) {
    KvError::chainError(
        error, KvError::errorWithTitleDescription(
                   QStringLiteral("The MT940 file could not be read."), exception.reason()));
    return std::nullopt;
  }
  if (!lines) return records;
  const QByteArray& parsed = parser.parsedData();
  qsizetype next = 0;
  std::shared_ptr<KvCMT940DataObject> current;
  // A statement is open from its first fields until its closing balance (:62F: or :62M:) or its
  // end line; a booking is unfinished until one of them follows it: data that ends before
  // may have cut its texts or amounts short.
  bool statementOpen = false;
  bool bookingUnfinished = false;
  qsizetype bookings = 0;
  // Lines are counted on from the last field's start, so the whole data is walked once.
  qsizetype lineStart = 0, lineNumber = prepended ? 0 : 1;
  auto lineOf = [&](qsizetype offset) {
    for (; lineStart < offset && lineStart < parsed.size(); ++lineStart)
      if (parsed[lineStart] == '\n') ++lineNumber;
    return lineNumber;
  };
  for (const KvMT940Parser::FieldRange& field : parser.fieldList()) {
    const QByteArrayView bytesOf(parsed.constData() + field.start, field.length);
    if (field.tag == "-" || field.tag == "62F" || field.tag == "62M") {
      statementOpen = false;
      bookingUnfinished = false;
    } else if (field.tag == "20" || field.tag == "25" || field.tag == "28C" || field.tag == "60F" ||
               field.tag == "60M") {
      statementOpen = true;
    }
    if (field.tag == "-") {
      current.reset();
    } else if (field.tag == "61") {
      if (next >= lines->size()) break;
      const KvMT940Transaction& line = *lines->at(next++);
      current = std::make_shared<KvCMT940DataObject>();
      current->setDate(valueDay(line.valuta_date()));
      current->setAmount(line.amount());
      statementOpen = true;
      bookingUnfinished = current->isComplete();
      ++bookings;
      if (current->isComplete())
        records.append(current);
      else if (unread)
        unread->append({bookings, lineOf(field.start)});
    } else if (field.tag == "86") {
      if (!current) continue;
      if (read86FieldAsOneField)
        current->setStrings_dict(KvCMT940DataObject::Strings{
            {QStringLiteral("all"),
             structuredOneFieldText(bytesOf).value_or(oneFieldText(bytesOf))}});
      else if (auto texts = structuredTexts(bytesOf))
        current->setStrings_dict(std::move(texts));
    } else if (field.tag == "NS") {
      if (current && read86FieldAsOneField)
        current->setStrings_dict(
            KvCMT940DataObject::Strings{{QStringLiteral("all"), nsText(bytesOf)}});
    }
  }
  if (statementOpen) {
    if (bookingUnfinished) records.removeLast();
    KvError::chainError(
        error, KvError::errorWithTitleDescription(
                   kvp::tr("_IMPORT_MT940_INCOMPLETE_STATEMENT_TITLE"),
                   bookingUnfinished ? kvp::tr("_IMPORT_MT940_INCOMPLETE_STATEMENT_BOOKING_DESC")
                                     : kvp::tr("_IMPORT_MT940_INCOMPLETE_STATEMENT_DESC")));
  }
  return records;
}
