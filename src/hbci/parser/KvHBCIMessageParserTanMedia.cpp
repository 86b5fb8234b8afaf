// The TAN-media answer.
#include "KvHBCIMessageParser.h"

#include "KvHBCIKeys.h"
#include "KvHBCIParseCursor.h"

// Reads the usage option and then one medium per '+' up to the apostrophe. The media are collected
// in a local list and stored only after the end has been checked, so a malformed end stores no
// list.
qsizetype KvHBCIMessageParser::parseHITABSegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  qint64 version = 0;
  const qsizetype header = beginSegment(d, start, dict, "HITAB", 1, 4, &version,
                                        "parseHITABSegment could not parase segment %1");
  qsizetype sep = start + header;
  qint64 option = 0;
  // The last argument limits the option to one digit.
  const qsizetype len = num(d, sep + 1, &option, 1);
  if (len == 0) throwParseSegmentException(T("parseHITABSegment could not parse tan usage option"));
  dict.insert(KV_HBCI_KEY(HITAB_TanEinsatzoption), option);
  sep += 1 + len;
  QVariantList media;
  while (d.at(sep) == '+') {
    sep += 1 + parseDEG_TanMediumListeElementInDataStartPositionSegmentVersionParsedElementArray(
                   d, sep + 1, quint32(version), media);
  }
  // A group with more elements than its version has in the table below leaves sep on a ':', which
  // ends the loop and is rejected here.
  if (d.at(sep) != '\'')
    throwParseSegmentException(T("parseHITABSegment could not find segmend end"));
  if (!media.isEmpty()) dict.insert(KV_HBCI_KEY(HITAB_TanMediumListe_Array), media);
  return sep - start;
}

// Reads one medium by walking a table of elements, and appends it to the array only when the whole
// group was read. The result is the group's length without its closing separator.
qsizetype KvHBCIMessageParser::
    parseDEG_TanMediumListeElementInDataStartPositionSegmentVersionParsedElementArray(
        const KvHBCIParseCursor& d, qsizetype start, quint32 version, QVariantList& array) {
  enum Kind { Text, Number, Account, SmsAccount };
  struct Element {
    int number;
    const char* key;
    Kind kind;
    int maxDigits;
    quint32 fromVersion;
    quint32 toVersion;
    const char* text;
  };
  // The rows must stay in the order of the group, since each element starts where the previous one
  // ended. The two numbers before the text are the first and last segment version that has the
  // element; the digit limit matters for Number rows only.
  static const Element elements[] = {
      {1, KvHBCIKey::HITABDEG_TanMediumKlasse, Text, 0, 1, 4,
       "parseDEG_TanMediumList could not parse TAN-Medium-Klasse"},
      {2, KvHBCIKey::HITABDEG_Status, Text, 0, 1, 4,
       "parseDEG_TanMediumList could not parse Status"},
      {3, KvHBCIKey::HITABDEG_Kartennummer, Text, 0, 1, 4,
       "parseDEG_TanMediumList could not parse Kartennummer"},
      {4, KvHBCIKey::HITABDEG_Kartenfolgenummer, Text, 0, 1, 4,
       "parseDEG_TanMediumList could not parse Kartenfolgenummer"},
      {5, KvHBCIKey::HITABDEG_Kartenart, Number, 2, 2, 4,
       "parseDEG_TanMediumList could not parse Kartenart"},
      {6, KvHBCIKey::HITABDEG_Kontoverbindung_Dict, Account, 0, 2, 4, ""},
      {7, KvHBCIKey::HITABDEG_GueltigAb, Text, 0, 1, 4,
       "parseDEG_TanMediumList could not parse Gueltig ab"},
      {8, KvHBCIKey::HITABDEG_GueltigBis, Text, 0, 1, 4,
       "parseDEG_TanMediumList could not parse Gueltig bis"},
      {9, KvHBCIKey::HITABDEG_TanListennummer, Text, 0, 1, 4,
       "parseDEG_TanMediumList could not parse TAN-Listennummer"},
      {10, KvHBCIKey::HITABDEG_BezeichnungDesTanMediums, Text, 0, 2, 4,
       "parseDEG_TanMediumList could not parse Bezeichnung des TAN-Mediums"},
      {11, KvHBCIKey::HITABDEG_MobiltelefonnummerVerschleiert, Text, 0, 3, 4,
       "parseDEG_TanMediumList could not parse Mobiltelefonnummer verschleiert"},
      {12, KvHBCIKey::HITABDEG_Mobiltelefonnummer, Text, 0, 4, 4,
       "parseDEG_TanMediumList could not parse Mobiltelefonnummer"},
      {13, KvHBCIKey::HITABDEG_SMSAbbuchungskonto_Dict, SmsAccount, 0, 2, 4, ""},
      {14, KvHBCIKey::HITABDEG_AnzahlFreieTans, Number, 3, 1, 4,
       "parseDEG_TanMediumList could not parse Anzahl freie TANs"},
      {15, KvHBCIKey::HITABDEG_LetzteBenutzung, Text, 0, 1, 4,
       "parseDEG_TanMediumList could not parse Letzte Benutzung"},
      {16, KvHBCIKey::HITABDEG_FreigeschaltetAm, Text, 0, 1, 4,
       "parseDEG_TanMediumList could not parse Freigeschaltet am"},
  };
  ParsedSegmentDict medium;
  qsizetype sep = start - 1;
  for (const Element& e : elements) {
    // An element outside the version's range takes no position: in version 1, number 7 directly
    // follows number 4.
    if (version < e.fromVersion || version > e.toVersion) continue;
    const QString key = QString::fromLatin1(e.key);
    const qsizetype q = sep + 1;
    // Numbers 1 and 2 are required and skip these checks, so an unreadable one aborts below. From
    // number 3 on, the group may end early or leave a position empty.
    if (e.number > 2) {
      if (d.at(sep) != ':') break;
      // With sep at 30, the four empty positions end at 31, 32, 33 and 34, so sep becomes 34, the
      // separator before the next element.
      if (e.kind == Account && d.isSeparatorAt(q)) {
        // All four positions of an absent account are empty: step over them at once.
        sep += 4;
        continue;
      }
      // An SMS account is not stepped over here; its parser is called even when the first position
      // is empty and decides how far to move.
      if (e.kind != SmsAccount && e.kind != Account && d.isSeparatorAt(q)) {
        sep = q;
        continue;
      }
    }
    qsizetype len = 0;
    if (e.kind == Text) {
      QString text;
      len = str(d, q, &text);
      if (len == 0) throwParseSegmentException(T(e.text));
      medium.insert(key, text);
    } else if (e.kind == Number) {
      qint64 n = 0;
      len = num(d, q, &n, e.maxDigits);
      // The length is tested, not the value, so a count of 0 is not mistaken for a missing number.
      if (len == 0) throwParseSegmentException(T(e.text));
      medium.insert(key, n);
    } else if (e.kind == Account) {
      ParsedSegmentDict account;
      len = parseKontoverbindungStartPositionParsedSegmentDictIsKTV(d, q, account, true);
      // An account without keys is left out, whereas the SMS account below is stored even when its
      // dictionary is empty.
      if (!account.isEmpty()) medium.insert(key, account);
    } else {
      ParsedSegmentDict account;
      len = parseDEG_ktiStartPositionParsedSegmentDict(d, q, account);
      medium.insert(key, account);
    }
    // Moves to the separator that ends this element, which the next row checks for ':'.
    sep = q + len;
  }
  if (!medium.isEmpty()) array.append(medium);
  return sep - start;
}
