// The TAN parameters of the bank parameter data.
#include "KvHBCIMessageParser.h"

#include "KvHBCIKeys.h"
#include "KvHBCIParseCursor.h"

// Reads a HITANS segment by handing one position from reader to reader: the header, the standard
// job parameters, the values that stand once for the segment, then one dictionary per two-step
// procedure up to the apostrophe. A reader starts on the first byte of its item and returns a
// length that ends at the separator after it, so the caller adds one to step over that separator.
// The version found in the header decides which elements exist and must be passed down unchanged,
// because the elements carry no marks of their own. A required element that cannot be read aborts
// the parse.
qsizetype KvHBCIMessageParser::parseHITANSSegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  qint64 version = 0;
  const qsizetype header = beginSegment(d, start, dict, "HITANS", kAny, 5, &version);
  qsizetype p = start + header + 1;
  p += stdParams(d, p, dict, true);
  p += 1 + parseParameterZweiSchrittTANEinreichungStartPositionParsedSegmentDictElementVersion(
               d, p + 1, dict, version);
  return p - start;
}

// Reads the values in front of the procedures, then the procedures. After the two flags `p` is
// moved past the separator; from the third element on it stays on the separator, which the version
// 1 branch and the loop rely on. With `start` 50 and "J:N:0:942", the flags stand at 50 and 52,
// the text at 54, and `p` is left at 55.
qsizetype KvHBCIMessageParser::
    parseParameterZweiSchrittTANEinreichungStartPositionParsedSegmentDictElementVersion(
        const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict, qint64 version) {
  bool flag = false;
  qsizetype p = start;
  qsizetype len = jn(d, p, &flag);
  if (len == 0)
    throwParseSegmentException(
        T("parseHITANSSegment could not find \"one step operation allowed\" definition"));
  dict.insert(KV_HBCI_KEY(TAN_EinschrittverfahrenErlaubt), flag);
  p += len + 1;
  len = jn(d, p, &flag);
  if (len == 0)
    throwParseSegmentException(
        T("parseHITANSSegment could not find \"more than one TAN job per message allowed\" "
          "definition"));
  dict.insert(KV_HBCI_KEY(TAN_MehrAlsEinTANPflichtigerAuftragProNachrichtErlaubt), flag);
  p += len + 1;
  QString text;
  len = str(d, p, &text);
  if (len == 0)
    throwParseSegmentException(
        T("parseHITANSSegment could not find \"job hash operation\" definition"));
  dict.insert(KV_HBCI_KEY(TAN_AuftragsHashwertverfahren), text);
  p += len;
  // In versions 2 to 5 the byte after `p` already belongs to the first procedure, so reading this
  // element there would swallow that procedure's security function code.
  if (version == 1) {
    len = str(d, p + 1, &text);
    if (len == 0)
      throwParseSegmentException(
          T("parseHITANSSegment could not find \"security profil bank signature for HITAN\" "
            "definition"));
    dict.insert(KV_HBCI_KEY(TAN_SicherheitsprofilBankenSignaturBeiHITAN), text);
    p += 1 + len;
  }
  QVariantList procedures;
  // No count is sent, so the list runs to the apostrophe or the end of the data. A pass moves `p`
  // by at least the one separator, even when the procedure has length 0, so the loop ends.
  while (d.has(p) && d.at(p) != '\'') {
    ParsedSegmentDict procedure;
    len = parseVerfahrensparameterZweiSchrittVerfahrenStartPositionParsedSegmentDictElementVersion(
        d, p + 1, procedure, version);
    procedures.append(procedure);
    p += 1 + len;
  }
  // Stored even when no procedure was sent: the key then holds an empty list.
  dict.insert(KV_HBCI_KEY(TAN_VerfahrensParameter_Array), procedures);
  return p - start;
}

// Walks the table and reads the elements `version` has: 11 in version 1, 15 in version 2, 18 in
// version 3, 22 in versions 4 and 5. Nothing marks where one procedure stops and the next begins,
// so a wrong count here shifts the later values of this procedure and of those after it.
qsizetype KvHBCIMessageParser::
    parseVerfahrensparameterZweiSchrittVerfahrenStartPositionParsedSegmentDictElementVersion(
        const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict, qint64 version) {
  // Text, Number and YesNo must be readable. OptionalText and OptionalNumber may be empty but
  // still take their place. LastOptionalNumber may also be absent together with its separator.
  enum Kind { Text, OptionalText, Number, OptionalNumber, YesNo, LastOptionalNumber };
  struct Element {
    const char* key;
    Kind kind;
    int maxDigits;
    int fromVersion;
    int toVersion;
    const char* text;
  };
  // The rows stand in the order of the elements in the data, and both ends of a version range are
  // included. An element that changed its type has two rows with separate keys: the SMS account is
  // a yes/no flag in version 4 and a text in version 5.
  static const Element elements[] = {
      {KvHBCIKey::TAN_SicherheitsfunktionKodiert, Text, 0, 1, 5,
       "parseHITANSSegment could not find \"security function code\" definition"},
      {KvHBCIKey::TAN_Prozess, Text, 0, 1, 5,
       "parseHITANSSegment could not find \"TAN process\" definition"},
      {KvHBCIKey::TAN_TechnischeIdentifikationTANVerfahren, Text, 0, 1, 5,
       "parseHITANSSegment could not find \"tech ID TAN process\" definition"},
      {KvHBCIKey::TAN_ZKATANVerfahren, OptionalText, 0, 4, 5, ""},
      {KvHBCIKey::TAN_VersionZKATANVerfahren, OptionalText, 0, 4, 5, ""},
      {KvHBCIKey::TAN_NameDesZweiSchrittVerfahren, Text, 0, 1, 5,
       "parseHITANSSegment could not find \"name of two step process\" definition"},
      {KvHBCIKey::TAN_MaxLaengeDerTANEingabeInZweiSchritt, Number, 2, 1, 5,
       "parseHITANSSegment could not find \"max length for TAN input value in two step process\" "
       "definition"},
      {KvHBCIKey::TAN_ErlaubtesFormatImZweiSchrittVerfahren, Text, 0, 1, 5,
       "parseHITANSSegment could not find \"allowed format in two step process\" definition"},
      {KvHBCIKey::TAN_TextZurBelegungDesRueckgabewertesImZweiSchrittVerfahren, Text, 0, 1, 5,
       "parseHITANSSegment could not find \"text for return value in two step process\" "
       "definition"},
      {KvHBCIKey::TAN_MaxLaengeDesRueckgabewertZweiSchritt, Number, 3, 1, 5,
       "parseHITANSSegment could not find \"max length for return value in two step process\" "
       "definition"},
      {KvHBCIKey::TAN_AnzahlUnterstuetzterAktiverTANListen, OptionalNumber, 1, 1, 5,
       "parseHITANSSegment error parsing \"num of supported, active TAN lists\" definition"},
      {KvHBCIKey::TAN_MehrfachTANErlaubt, YesNo, 0, 1, 5,
       "parseHITANSSegment error parsing \"multible TAN allowed\" definition"},
      {KvHBCIKey::TAN_ZeitversetztUndDialoguebergreifensErlaubt, YesNo, 0, 1, 1,
       "parseHITANSSegment error parsing \"TAN time delay / dialog crossing allowed\" definition"},
      {KvHBCIKey::TAN_ZeitUndDialogbezug, Text, 0, 2, 5,
       "parseHITANSSegment could not find \"TAN time and dialog mapping\" definition"},
      {KvHBCIKey::TAN_TANListennummerErforderlich, Text, 0, 2, 5,
       "parseHITANSSegment could not find \"TAN list number required\" definition"},
      {KvHBCIKey::TAN_AuftragsstornoErlaubt, YesNo, 0, 2, 5,
       "parseHITANSSegment error parsing \"storno allowed\" definition"},
      {KvHBCIKey::TAN_SMSAbbuchungskontoErforderlich, YesNo, 0, 4, 4,
       "parseHITANSSegment error parsing \"sms account needed\" definition"},
      {KvHBCIKey::TAN_SMSAbbuchungskontoErforderlichV5, Text, 0, 5, 5,
       "parseHITANSSegment could not find \"sms account needed version 5\" definition"},
      {KvHBCIKey::TAN_AuftraggeberkontoErforderlich, Text, 0, 5, 5,
       "parseHITANSSegment could not find \"payee account needed\" definition"},
      {KvHBCIKey::TAN_ChallengeKlasseErforderlich, YesNo, 0, 2, 5,
       "parseHITANSSegment error parsing \"challange class needed\" definition"},
      {KvHBCIKey::TAN_ChallengeBetragErforderlich, YesNo, 0, 2, 4,
       "parseHITANSSegment error parsing \"challange amount needed\" definition"},
      {KvHBCIKey::TAN_ChallengeStrukturiert, YesNo, 0, 4, 5,
       "parseHITANSSegment error parsing \"challange structured\" definition"},
      {KvHBCIKey::TAN_Initialisierungsmodus, Text, 0, 3, 5,
       "parseHITANSSegment could not find \"init modus\" definition"},
      {KvHBCIKey::TAN_BezeichnungDesTANMediumsErforderlich, Text, 0, 3, 5,
       "parseHITANSSegment could not find \"name for TAN medium required\" definition"},
      {KvHBCIKey::TAN_AnzahlUnterstuetzterAktiverTANMedien, LastOptionalNumber, 1, 3, 5,
       "parseHITANSSegment error parsing \"num of supported active tan medias\" definition"},
  };
  qsizetype q = start;        // first byte of the element to read
  // Starts on the separator in front of the procedure. A first element of 3 bytes at `start` 100
  // sets `sep` to 103 and `q` to 104.
  qsizetype sep = start - 1;  // separator after the last element read
  for (const Element& e : elements) {
    if (version < e.fromVersion || version > e.toVersion) continue;
    const QString key = QString::fromLatin1(e.key);
    // The number of active TAN media stands at a fixed place: empty ("::") when another procedure
    // follows, so an empty element is consumed too, or the next procedure would start at it.
    if (e.kind == LastOptionalNumber && d.at(sep) != ':') break;
    qsizetype len = 0;
    QString text;
    qint64 n = 0;
    bool flag = false;
    switch (e.kind) {
      case Text:
      case OptionalText:
        len = str(d, q, &text);
        if (len > 0)
          dict.insert(key, text);
        else if (e.kind == Text)
          throwParseSegmentException(T(e.text));
        break;
      case Number: {
        // Just one row has the limit 3, the length of the return value; version 5 raises it to 4
        // digits, enough for a value such as 2048.
        const int digits = (e.maxDigits == 3 && version == 5) ? 4 : e.maxDigits;
        len = num(d, q, &n, digits);
        if (len == 0) throwParseSegmentException(T(e.text));
        dict.insert(key, n);
        break;
      }
      case OptionalNumber:
      case LastOptionalNumber:
        // Measured as text first, because a 0 from `num` does not tell an empty element from an
        // unreadable one. Empty leaves the key out; anything else that is not a number aborts.
        len = str(d, q, nullptr);
        if (len > 0) {
          if (num(d, q, &n, e.maxDigits) == 0) throwParseSegmentException(T(e.text));
          dict.insert(key, n);
        }
        break;
      case YesNo:
        len = jn(d, q, &flag);
        if (len == 0) throwParseSegmentException(T(e.text));
        dict.insert(key, flag);
        break;
    }
    // An empty element still moves `sep` by one. If the last text ends at 200 and "::" follows,
    // the empty media count sets `sep` to 201, and the caller starts the next procedure at 202.
    sep = q + len;
    q = sep + 1;
  }
  // A version without elements (0) reads nothing; the caller still moves on by its separator.
  return qMax(sep - start, qsizetype(0));
}
