// The bank's parameter segments of transfers, standing orders and scheduled transfers.
#include "KvHBCIMessageParser.h"

#include "KvHBCIKeys.h"
#include "KvHBCIParseCursor.h"

#include <iterator>
#include <limits>

qsizetype KvHBCIMessageParser::parseDirectParameters(const KvHBCIParseCursor& d, qsizetype start,
                                                     ParsedSegmentDict& dict, const char* code,
                                                     qint64 minV, qint64 maxV, qint64 secFrom) {
  qint64 version = 0;
  const qsizetype header = beginSegment(d, start, dict, code, minV, maxV, &version);
  const qsizetype p = start + header + 1;
  return p + stdParams(d, p, dict, version >= secFrom) - start;
}

qsizetype KvHBCIMessageParser::parseTextKeyList(const KvHBCIParseCursor& d, qsizetype sep,
                                                QVariantList& list, const QString& failText) {
  while (d.at(sep) == ':') {
    qsizetype q = sep + 1;
    while (d.at(q) == ':') ++q;
    QString text;
    const qsizetype len = str(d, q, &text);
    if (len == 0) throwParseSegmentException(failText);
    list.append(text);
    sep = q + len;
  }
  return sep;
}

qsizetype KvHBCIMessageParser::parseRemainderSplit(const KvHBCIParseCursor& d, qsizetype start,
                                                   ParsedSegmentDict& dict, const char* code,
                                                   qint64 minV, qint64 maxV, qint64 secFrom,
                                                   int fixedComponents, bool keepRest) {
  const QString prefix = QString::fromLatin1(code);
  const qsizetype sep = start + parseDirectParameters(d, start, dict, code, minV, maxV, secFrom);
  const std::optional<qsizetype> end = d.find('\'', sep + 1);
  if (!end)
    throwParseSegmentException(
        QStringLiteral("parse%1Segment can't find the end of the segment").arg(prefix));
  const QStringList components = d.latin1(sep + 1, *end - sep - 1).split(QLatin1Char(':'));
  // The weekly period and week days of a standing order are optional: they may stand empty or,
  // at the group's end, fall away.
  const int required = fixedComponents == 7 ? 5 : fixedComponents;
  if (components.size() < required)
    throwParseSegmentException(QStringLiteral("parse%1Segment has too few parameters").arg(prefix));
  auto number = [&](int i) {
    const QString& text = components.at(i);
    const std::optional<qint64> n = KvHBCIParseCursor::leadingNumber(text);
    if (text.isEmpty() || !is_num_FormatString(text) || !n)
      throwParseSegmentException(
          QStringLiteral("parse%1Segment can't parse parameter %2").arg(prefix).arg(i + 1));
    return *n;
  };
  auto key = [&](const char* name) {
    return prefix + QLatin1Char('_') + QString::fromLatin1(name);
  };
  dict.insert(key("Verwendungszweckzeilen"), number(0));
  if (fixedComponents == 7) {
    dict.insert(key("MinimaleVorlaufzeit"), number(1));
    dict.insert(key("MaximaleVorlaufzeit"), number(2));
    dict.insert(key("TurnusInMonatenArray"), splitStringOfTwoDigitNumbersToArray(components.at(3)));
    dict.insert(key("AusfuehrungstageInMonatArray"),
                splitStringOfTwoDigitNumbersToArray(components.at(4)));
    dict.insert(key("TurnusInWochenArray"),
                splitStringOfTwoDigitNumbersToArray(components.value(5)));
    dict.insert(key("AusfuehrungstageInWocheArray"),
                splitStringOfOneDigitNumbersToArray(components.value(6)));
  }
  if (keepRest) dict.insert(key("ZulaessigeTextschluesselArray"), components.mid(fixedComponents));
  return *end - start;
}

qsizetype KvHBCIMessageParser::parseHIUEBSSegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  return parseRemainderSplit(d, start, dict, "HIUEBS", 2, 5, 5, 1, true);
}

qsizetype KvHBCIMessageParser::parseHIUMBSSegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  return parseRemainderSplit(d, start, dict, "HIUMBS", 1, 2, 2, 1, true);
}

qsizetype KvHBCIMessageParser::parseHIDAESSegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  return parseRemainderSplit(d, start, dict, "HIDAES", 2, 5, 5, 7, true);
}

qsizetype KvHBCIMessageParser::parseHICDESSegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  return parseRemainderSplit(d, start, dict, "HICDES", 1, 1, kAny, 7, false);
}

qsizetype
KvHBCIMessageParser::parseDEG_ParameterSEPAUEberweisungAufEinEmpfaengerkontoStartPositionDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  // Both the purpose codes and the formats are optional: empty is absent.
  QString text;
  qsizetype len = str(d, start, &text);
  if (len > 0) dict.insert(KV_HBCI_KEY(HICUMS_PurposeCodes), text);
  qsizetype sep = start + len;
  QVariantList formats;
  while (d.has(sep) && d.at(sep) == ':') {
    if (d.isSeparatorAt(sep + 1)) {
      sep += 1;
      continue;
    }
    len = str(d, sep + 1, &text);
    if (len == 0)
      throwParseSegmentException(
          T("parseDEG_ParameterSEPAUEberweisungAufEinEmpfaengerkonto could not parse "
            "sepaFormatString"));
    formats.append(text);
    sep += 1 + len;
  }
  if (!formats.isEmpty())
    dict.insert(KV_HBCI_KEY(HICUMS_UnterstuetzteSEPADatenformateArray), formats);
  return sep - start;
}

qsizetype KvHBCIMessageParser::parseHICUMSSegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  const qsizetype sep = start + parseDirectParameters(d, start, dict, "HICUMS", 1, 1, kAny);
  // The parameter group itself is optional.
  if (d.at(sep) == '\'') return sep - start;
  ParsedSegmentDict parameters;
  const qsizetype len = parseDEG_ParameterSEPAUEberweisungAufEinEmpfaengerkontoStartPositionDict(
      d, sep + 1, parameters);
  dict.insert(QStringLiteral("HICUMS_Parameter_Dict"), parameters);
  return sep + 1 + len - start;
}
