// The bank identification and the international account as an object.
#include "KvHBCIMessageParser.h"

#include "DEG_KTI_KontoverbindungInternational.h"
#include "DEG_Kreditinstitutskennung.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIKeys.h"
#include "KvHBCIParseCursor.h"
#include "ParseSegmentException.h"

namespace {

std::shared_ptr<const DEG_Kreditinstitutskennung> kikObject(const ParsedSegmentDict& kik) {
  return std::make_shared<DEG_Kreditinstitutskennung>(
      kik.value(KV_HBCI_KEY(Land)).toString().toLongLong(),
      kik.value(KV_HBCI_KEY(Code)).toString());
}
}  // namespace

qsizetype KvHBCIMessageParser::parseGDG_kikStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  return readDeclared(d, start, KvHBCIDeclarations::readKreditinstitutskennung().elements, 0, true,
                      dict);
}

// Reads the optional string elements of an object-variant group, each after a ':', without
// raising: a missing element is none, an empty one the empty text.
static qsizetype readOptionalStrings(KvHBCIMessageParser& parser, const KvHBCIParseCursor& d,
                                     qsizetype sep, std::optional<QString>* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (d.at(sep) != ':') return sep;
    QString text;
    const qsizetype len =
        parser.parseNextSimpleElementAsStringFromDataStartPositionParsedString(d, sep + 1, &text);
    values[i] = len > 0 ? text : QString(QLatin1String(""));
    sep += 1 + len;
  }
  return sep;
}

// The bank identification of an object-variant group after the ':' at `sep`: an object only
// when the reader consumed something and found a key.
static qsizetype readOptionalKik(KvHBCIMessageParser& parser, const KvHBCIParseCursor& d,
                                 qsizetype sep,
                                 std::shared_ptr<const DEG_Kreditinstitutskennung>* kik) {
  if (d.at(sep) != ':') return sep;
  ParsedSegmentDict dict;
  const qsizetype len = parser.parseGDG_kikStartPositionParsedSegmentDict(d, sep + 1, dict);
  if (len > 0 && !dict.isEmpty()) *kik = kikObject(dict);
  return sep + 1 + len;
}

qsizetype KvHBCIMessageParser::parseDEG_ktiStartPositionResult(
    const KvHBCIParseCursor& d, qsizetype start,
    std::shared_ptr<DEG_KTI_KontoverbindungInternational>* result) {
  std::optional<QString> values[4];
  qsizetype sep = start;
  if (d.at(start) != ':') {
    QString text;
    const qsizetype len = str(d, start, &text);
    if (len > 0) values[0] = text;
    sep = start + len;
  }
  sep = readOptionalStrings(*this, d, sep, values + 1, 3);
  std::shared_ptr<const DEG_Kreditinstitutskennung> kik;
  sep = readOptionalKik(*this, d, sep, &kik);
  *result = std::make_shared<DEG_KTI_KontoverbindungInternational>(values[0], values[1], values[2],
                                                                   values[3], kik);
  return sep - start;
}
