// The bank's parameter segments of transfers, standing orders and scheduled transfers.
#include "KvHBCIMessageParser.h"

#include "KvHBCIKeys.h"
#include "KvHBCIParseCursor.h"

#include <iterator>
#include <limits>

// `secFrom` is the lowest version for which the standard parameters are read with their last
// argument true. The result counts from `start`, header included.
qsizetype KvHBCIMessageParser::parseDirectParameters(const KvHBCIParseCursor& d, qsizetype start,
                                                     ParsedSegmentDict& dict, const char* code,
                                                     qint64 minV, qint64 maxV, qint64 secFrom) {
  qint64 version = 0;
  const qsizetype header = beginSegment(d, start, dict, code, minV, maxV, &version);
  const qsizetype p = start + header + 1;
  return p + stdParams(d, p, dict, version >= secFrom) - start;
}

// `start` is the first character of the group, not the separator before it. For A:B::C' the
// purpose codes are A and the formats B and C.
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
    // An empty format is skipped here, so a zero length further down means unreadable text and
    // raises.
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
  // Without formats the key is missing; no empty list is stored.
  if (!formats.isEmpty())
    dict.insert(KV_HBCI_KEY(HICUMS_UnterstuetzteSEPADatenformateArray), formats);
  return sep - start;
}

qsizetype KvHBCIMessageParser::parseHICUMSSegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  // The helper returns a length, so adding `start` gives the separator behind the standard
  // parameters.
  const qsizetype sep = start + parseDirectParameters(d, start, dict, "HICUMS", 1, 1, kAny);
  // The parameter group itself is optional.
  if (d.at(sep) == '\'') return sep - start;
  ParsedSegmentDict parameters;
  const qsizetype len = parseDEG_ParameterSEPAUEberweisungAufEinEmpfaengerkontoStartPositionDict(
      d, sep + 1, parameters);
  // Once the group's separator is there the dictionary is stored, even if both of its elements
  // were empty.
  dict.insert(KV_HBCI_KEY(HICUMS_Parameter_Dict), parameters);
  return sep + 1 + len - start;
}
