#include "KvHBCIMessageParser.h"

#include "KvHBCIDeclarations.h"
#include "KvHBCIError.h"
#include "KvHBCIHelper.h"
#include "KvHBCIKeys.h"
#include "KvHBCIParseCursor.h"
#include "ParseSegmentException.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>

#include <limits>

namespace {

// Every code is read by its declaration.
struct DispatchEntry {
  qint64 minVersion;
  qint64 maxVersion;
  // A segment of the bank parameter data: a version this parser does not read is kept as an
  // unknown segment, because banks list several versions and newer ones than this client reads.
  bool parameterSegment;
  const KvHBCISegmentDeclaration* declaration;
};

using P = KvHBCIMessageParser;

const QHash<QString, DispatchEntry>& dispatchTable() {
  static const QHash<QString, DispatchEntry> table = [] {
    QHash<QString, DispatchEntry> t;
    // Every declared answer segment, with the versions it declares.
    for (const KvHBCISegmentDeclaration& declaration : KvHBCIDeclarations::segments()) {
      if (!declaration.read || t.contains(QLatin1String(declaration.code))) continue;
      t.insert(QString::fromLatin1(declaration.code),
               DispatchEntry{declaration.anyVersion ? P::kAny : declaration.firstVersion,
                             declaration.anyVersion ? P::kMax : declaration.lastVersion,
                             declaration.parameterData, &declaration});
    }
    return t;
  }();
  return table;
}

const QString kKnown = KV_HBCI_SPELLED_KEY(MessageParserKnownSegment);

}  // namespace

KvHBCIMessageParser::KvHBCIMessageParser() = default;

QList<KvHBCIMessageParser::ReadRange> KvHBCIMessageParser::readRanges() {
  QList<ReadRange> ranges;
  const auto& table = dispatchTable();
  for (auto it = table.cbegin(); it != table.cend(); ++it) {
    ranges.append({it.key(), it->minVersion, it->maxVersion});
  }
  return ranges;
}

KvHBCIMessageParser::KvHBCIMessageParser(int depth) : depth_(depth) {}

std::optional<QList<ParsedSegmentDict>> KvHBCIMessageParser::parseMessagesError(
    const std::optional<QByteArray>& data, std::shared_ptr<KvHBCIError>* error) {
  if (!data) return std::nullopt;
  QString name;
  QString reason;
  try {
    return walk(*data);
  } catch (const ParseSegmentException& e) {
    name = ParseSegmentException::name();
    reason = e.reason();
  } catch (const std::exception& e) {
    // Anything else thrown while reading (allocation failure of a huge answer, for example)
    // ends the parse the same way.
    name = QString::fromLatin1(e.what());
    reason = QString::fromLatin1(e.what());
  }
  if (error) {
    QVariantMap info;
    info.insert(kvp::SystemError::LocalizedDescriptionKey, name);
    info.insert(kvp::SystemError::LocalizedFailureReasonErrorKey, reason);
    KvHBCIError::report(error, KvHBCIError::errorWithNSError(
                                   kvp::SystemError(QStringLiteral("ParseError"), 1, info)));
  }
  return std::nullopt;
}

QList<ParsedSegmentDict> KvHBCIMessageParser::walk(const QByteArray& bytes) {
  const KvHBCIParseCursor data(bytes);
  QList<ParsedSegmentDict> result;
  const QHash<QString, DispatchEntry>& table = dispatchTable();
  qsizetype pos = 0;
  while (pos < data.size()) {
    const std::optional<qsizetype> colon = data.find(':', pos);
    if (!colon || *colon - pos < 2) throwNoSegmentHeader(data, pos);
    // Resynchronisation after a segment parser stopped short: the code in front of this ':' is
    // shortened from the front until it is known or has the five or six characters of a
    // segment code. All codes are five or six long, so longer runs are cut to six at once and
    // shorter ones can never be found.
    qsizetype s = pos;
    if (*colon - s > 6) s = *colon - 6;
    QString code = data.latin1(s, *colon - s);
    if (code.size() < 5 && !table.contains(code)) throwNoSegmentHeader(data, *colon - 1);
    ParsedSegmentDict dict;
    const qsizetype length = parseSegmentInDataStartPositionParsedSegmentDict(code, data, s, dict);
    result.append(dict);
    pos = s + length + 1;
  }
  return result;
}

void KvHBCIMessageParser::throwNoSegmentHeader(const KvHBCIParseCursor& data, qsizetype pos) const {
  // The reason becomes a shown and logged title: quote only the start of the rest.
  constexpr qsizetype kQuote = 64;
  const qsizetype rest = data.size() - pos;
  QString text = data.latin1(pos, qMin(rest, kQuote));
  if (rest > kQuote) text += QChar(0x2026);
  throwParseSegmentException(QStringLiteral("Can't find next segment header: \"%1\"").arg(text));
}

qsizetype KvHBCIMessageParser::parseSegmentInDataStartPositionParsedSegmentDict(
    const QString& code, const KvHBCIParseCursor& data, qsizetype start, ParsedSegmentDict& dict) {
  dict.insert(kKnown, true);
  qsizetype length = 0;
  const QHash<QString, DispatchEntry>& table = dispatchTable();
  const auto it = table.constFind(code);
  bool known = it != table.constEnd();
  if (known && it->parameterSegment) {
    qint64 version = 0;
    readHeader(data, start, nullptr, nullptr, &version);
    if (version < it->minVersion || version > it->maxVersion) {
      qInfo().noquote() << QStringLiteral(
                               "FinTS answer: %1 version %2 is not read; kept as unknown segment")
                               .arg(code)
                               .arg(version);
      known = false;
    }
  }
  if (known) {
    length = readDeclaredSegment(data, start, dict, *it->declaration);
    // A bank may add trailing elements this parser does not read: go on at the segment's end,
    // never in the middle of it (the rest would be taken for the next segment). A reader that
    // stopped inside a group left part of the segment unread: the segment is refused rather
    // than kept with what came before.
    const qsizetype stop = start + length;
    if (data.has(stop) && data.at(stop) == ':')
      throwParseSegmentException(
          QStringLiteral("%1: the segment could not be read to its end").arg(code));
    if (data.has(stop) && data.at(stop) != '\'') {
      const std::optional<qsizetype> end = data.segmentEnd(stop);
      length = end ? *end - start : data.size() - start;
    }
  } else if (code.size() == 5 || code.size() == 6) {
    length = parseUnknownSegment(data, start, dict);
  }
  const std::optional<QString> name = KvHBCIHelper::helper().nameForSegment(code);
  if (name && !name->isEmpty())
    dict.insert(KV_HBCI_SPELLED_KEY(MessageParserGermanSegmentName), *name);
  return length;
}

qsizetype KvHBCIMessageParser::parseUnknownSegment(const KvHBCIParseCursor& data, qsizetype start,
                                                   ParsedSegmentDict& dict) {
  dict.insert(kKnown, false);
  const qsizetype header = parseSegmentHeaderStartPositionParsedSegmentDict(data, start, &dict);
  const std::optional<qsizetype> end = data.segmentEnd(start + header);
  if (!end) {
    dict.remove(KV_HBCI_KEY(Segmentkopf));
    return data.size() - start;
  }
  dict.insert(KV_HBCI_SPELLED_KEY(MessageParserSegmentAsStringKey),
              data.latin1(start, *end - start + 1));
  return *end - start;
}

qsizetype KvHBCIMessageParser::parseSegmentHeaderStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& data, qsizetype start, ParsedSegmentDict* dict) {
  return readHeader(data, start, dict, nullptr, nullptr);
}

qsizetype KvHBCIMessageParser::readHeader(const KvHBCIParseCursor& data, qsizetype start,
                                          ParsedSegmentDict* dict, QString* codeOut,
                                          qint64* versionOut) {
  QVariantMap head;
  QString code;
  qint64 version = 0;
  qsizetype element = 1;
  qsizetype elementStart = start;
  bool escaped = false;
  // The numbers are taken from the bytes; only the code becomes text.
  auto convert = [&](qsizetype from, qsizetype to) {
    qint64 value = 0;
    for (qsizetype i = from; i < to; ++i) {
      char c = data.at(i);
      if (c == '?') {
        if (++i >= to) break;
        c = data.at(i);
      }
      if (!KvHBCIParseCursor::isDigit(c)) break;
      const int digit = c - '0';
      if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
        throwParseSegmentException(
            QStringLiteral("Number too large in segment header %1").arg(code));
      value = value * 10 + digit;
    }
    return value;
  };
  auto finish = [&](qsizetype length) {
    if (dict) dict->insert(KV_HBCI_KEY(Segmentkopf), head);
    if (codeOut) *codeOut = code;
    if (versionOut) *versionOut = version;
    return length;
  };
  for (qsizetype p = start; p < data.size(); ++p) {
    const char c = data.at(p);
    if (c == '?') {
      data.at(++p);
      escaped = true;
      continue;
    }
    if (!KvHBCIParseCursor::isSeparator(c)) continue;
    if (c == ':') {
      if (element == 1) {
        code = data.latin1(elementStart, p - elementStart);
        if (escaped) code = clearQuestionMarksFromString(code);
        head.insert(KV_HBCI_KEY(Segmentkennung), code);
      } else if (element == 2) {
        const qint64 n = convert(elementStart, p);
        if (n < 1)
          throwParseSegmentException(
              QStringLiteral("Segment number is smaller then 1 in segment header %1").arg(code));
        head.insert(KV_HBCI_KEY(Segmentnummer), n);
      } else if (element == 3) {
        version = convert(elementStart, p);
        head.insert(KV_HBCI_KEY(Segmentversion), version);
      } else {
        throwParseSegmentException(
            QStringLiteral("Unknown element in segment header %1").arg(code));
      }
      ++element;
      elementStart = p + 1;
      continue;
    }
    // '+' or apostrophe ends the header.
    if (element <= 2) {
      throwParseSegmentException(
          QStringLiteral("Missing element %1 in segment header %2").arg(element).arg(code));
    }
    if (element == 3) {
      version = convert(elementStart, p);
      head.insert(KV_HBCI_KEY(Segmentversion), version);
    } else if (p > elementStart) {
      const qint64 n = convert(elementStart, p);
      if (n < 1) {
        throwParseSegmentException(
            QStringLiteral("referenz segment number is smaller then 1 in segment header %1")
                .arg(code));
      }
      head.insert(KV_HBCI_KEY(Bezugssegment), n);
    }
    return finish(p - start);
  }
  return finish(data.size() - start);
}

qsizetype KvHBCIMessageParser::parseNextSimpleElementAsStringFromDataStartPositionParsedString(
    const KvHBCIParseCursor& data, qsizetype start, QString* out) {
  const std::optional<qsizetype> length = data.elementLength(start);
  if (!length) return 0;
  if (out) *out = clearQuestionMarksFromString(data.latin1(start, *length));
  return *length;
}

qsizetype
KvHBCIMessageParser::parseNextSimpleElementAsNumFromDataStartPositionParsedNumMaxLengthAsString(
    const KvHBCIParseCursor& data, qsizetype start, qint64* out, qsizetype maxLength) {
  // The common case, digits without escapes, is read from the bytes without making a text.
  const std::optional<qsizetype> wire = data.elementLength(start);
  if (!wire || *wire == 0 || *wire > maxLength) return 0;
  if (const std::optional<qint64> value = data.digitsValue(start, *wire)) {
    if (out) *out = *value;
    return *wire;
  }
  QString text;
  const qsizetype length = str(data, start, &text);
  if (length == 0 || length > maxLength || text.isEmpty() || !is_num_FormatString(text)) return 0;
  const std::optional<qint64> n = KvHBCIParseCursor::leadingNumber(text);
  if (!n) return 0;
  if (out) *out = *n;
  return length;
}

qsizetype KvHBCIMessageParser::parseNextSimpleElementAs_JN_FromDataStartPositionParsedNum(
    const KvHBCIParseCursor& data, qsizetype start, bool* out) {
  QString text;
  const qsizetype length = str(data, start, &text);
  if (length != 1) return 0;
  const QChar c = text.at(0);
  if (c == QLatin1Char('J') || c == QLatin1Char('j')) {
    if (out) *out = true;
  } else if (c == QLatin1Char('N') || c == QLatin1Char('n')) {
    if (out) *out = false;
  } else {
    return 0;
  }
  return 1;
}

qsizetype
KvHBCIMessageParser::parseNextSimpleElementAs_DataDefinition_FromDataStartPositionParsedData(
    const KvHBCIParseCursor& data, qsizetype start, QByteArray* out) {
  QByteArray bytes;
  // "@0@" is a binary of no bytes: read as an empty value.
  const std::optional<qsizetype> length = data.binaryLength(start, &bytes, true);
  if (!length) return 0;
  if (out) *out = bytes;
  return *length;
}

qsizetype KvHBCIMessageParser::
    parseStdParameterMaxJobMinSigAndSecurityLevelStartPositionSegmentDictWithSecurtiyLevel(
        const KvHBCIParseCursor& data, qsizetype start, ParsedSegmentDict& dict,
        bool withSecurityLevel) {
  qint64 n = 0;
  qsizetype len = num(data, start, &n, 3);
  if (len == 0)
    throwParseSegmentException(
        QStringLiteral("parseStdParameterMaxJobMinSigAndSecurityLevel can't parse max jobs"));
  dict.insert(KV_HBCI_KEY(StdParameterMaxAnzahlAuftraege), n);
  qsizetype p = start + len + 1;
  len = num(data, p, &n, 1);
  if (len == 0) {
    throwParseSegmentException(QStringLiteral(
        "parseStdParameterMaxJobMinSigAndSecurityLevel can't parse min num of signatures"));
  }
  dict.insert(KV_HBCI_KEY(StdParameterMinAnzahlSignaturen), n);
  if (!withSecurityLevel) return p + len - start;
  p += len + 1;
  len = num(data, p, &n, 1);
  if (len == 0)
    throwParseSegmentException(
        QStringLiteral("parseStdParameterMaxJobMinSigAndSecurityLevel can't parse security level"));
  dict.insert(KV_HBCI_KEY(StdParameterSicherheitsklasse), n);
  return p + len - start;
}

void KvHBCIMessageParser::throwParseSegmentException(const QString& reason) {
  throw ParseSegmentException(reason);
}

QString KvHBCIMessageParser::stringOfDataRange(const KvHBCIParseCursor& data, qsizetype start,
                                               qsizetype length) {
  return data.latin1(start, length);
}

QString KvHBCIMessageParser::clearQuestionMarksFromString(const QString& text) {
  return KvHBCIParseCursor::clearQuestionMarks(text);
}

bool KvHBCIMessageParser::is_dig_FormatString(const std::optional<QString>& text) {
  if (!text) return false;
  for (const QChar c : *text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

bool KvHBCIMessageParser::is_num_FormatString(const std::optional<QString>& text) {
  return is_dig_FormatString(text);
}

QStringList KvHBCIMessageParser::splitStringOfTwoDigitNumbersToArray(const QString& text) {
  QStringList list;
  if (text.isEmpty() || text.size() % 2 != 0) return list;
  for (qsizetype i = 0; i < text.size(); i += 2) list.append(text.mid(i, 2));
  return list;
}

QStringList KvHBCIMessageParser::splitStringOfOneDigitNumbersToArray(const QString& text) {
  QStringList list;
  for (const QChar c : text) list.append(QString(c));
  return list;
}

qsizetype KvHBCIMessageParser::beginSegment(const KvHBCIParseCursor& d, qsizetype start,
                                            ParsedSegmentDict& dict, const char* code,
                                            qint64 minVersion, qint64 maxVersion, qint64* version,
                                            const char* wrongCodeText) {
  segmentCode_ = code;
  QString found;
  qint64 v = 0;
  const qsizetype header = readHeader(d, start, &dict, &found, &v);
  if (found != QLatin1String(code)) {
    throwParseSegmentException(wrongCodeText
                                   ? QString::fromUtf8(wrongCodeText).arg(found)
                                   : QStringLiteral("parse%1Segment could not parase segment %2")
                                         .arg(QString::fromLatin1(code), found));
  }
  if (v < minVersion || v > maxVersion) {
    if (qstrcmp(code, "HIUPA") == 0)
      throwParseSegmentException(
          QStringLiteral("parseHIUPASegment segmentversion %1 not supported").arg(v));
    throwParseSegmentException(QStringLiteral("parse%1Segment does not support segment version %2")
                                   .arg(QString::fromLatin1(code))
                                   .arg(v));
  }
  if (version) *version = v;
  return header;
}

// --- encrypted data ---

qsizetype KvHBCIMessageParser::readNestedSegments(const KvHBCIParseCursor& d, qsizetype b,
                                                  const KvHBCIElementDeclaration& element,
                                                  ParsedSegmentDict& dict) {
  // FinTS has one segment of nested segments; its code names it in the reasons of nested aborts.
  const QString code = QStringLiteral("HNVSD");
  if (!d.has(b) || d.at(b) != '@') throwParseSegmentException(T(element.failText));
  const std::optional<qsizetype> second = d.find('@', b + 1);
  if (!second || *second == b + 1) throwParseSegmentException(T(element.notNumberText));
  const std::optional<qint64> n =
      KvHBCIParseCursor::leadingNumber(d.latin1(b + 1, *second - b - 1));
  if (!n) throwParseSegmentException(T(element.notNumberText));
  dict.insert(KV_HBCI_KEY(BinaryDataLength), *n);
  const qsizetype dataStart = *second + 1;
  // n is compared with the bytes left; dataStart + n is formed only once it is known to fit.
  if (*n < 1 || *n >= d.size() - dataStart || d.at(dataStart + *n) != '\'')
    throwParseSegmentException(T(element.tooLongText));
  if (hnvsdDecryptedData_) {
    dict.insert(KV_HBCI_KEY(CryptedSegments_Array), parseNested(*hnvsdDecryptedData_, code));
  } else if (!parseInternalHNVSDSegments_) {
    dict.insert(KV_HBCI_KEY(BinaryData), d.bytes(dataStart, *n));
    dict.insert(KV_HBCI_KEY(BinaryDataStartPos), quint64(dataStart));
  } else {
    // A view of the outer answer, which outlives the nested parse; every value the nested parse
    // keeps is a copy (see KvHBCIParseCursor), so none refers to this buffer afterwards.
    const QByteArray content = QByteArray::fromRawData(d.rawData() + dataStart, *n);
    dict.insert(KV_HBCI_KEY(CryptedSegments_Array), parseNested(content, code));
  }
  return dataStart + *n - b;
}

QVariantList KvHBCIMessageParser::parseNested(const QByteArray& bytes, const QString& code) {
  // Each level costs stack; a crafted answer could nest thousands of envelopes in a few kB.
  if (depth_ >= kMaxHNVSDDepth)
    throwParseSegmentException(QStringLiteral("%1 segments nested too deep").arg(code));
  KvHBCIMessageParser nested(depth_ + 1);
  std::shared_ptr<KvHBCIError> error;
  std::optional<QList<ParsedSegmentDict>> result = nested.parseMessagesError(bytes, &error);
  if (!result) {
    // The nested abort's reason (its title), not the exception's name: the caller learns what in
    // the content could not be read.
    const QString text = error ? error->title() : QString();
    throwParseSegmentException(text.isEmpty() ? QStringLiteral("unknown") : text);
  }
  QVariantList list;
  list.reserve(result->size());
  for (const ParsedSegmentDict& segment : *result) list.append(segment);
  return list;
}
