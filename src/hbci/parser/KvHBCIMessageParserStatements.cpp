// The credit-card answers of the bank-specific extension.
#include "KvHBCIMessageParser.h"

#include "KvHBCIKeys.h"
#include "KvHBCIParseCursor.h"
#include "ParseSegmentException.h"

#include <iterator>

// A text element that may be empty; `failText` when it cannot be read at all.
static qsizetype readMaybeEmpty(KvHBCIMessageParser& parser, const KvHBCIParseCursor& d,
                                qsizetype sep, ParsedSegmentDict& dict, const char* key,
                                const QString& failText) {
  // The argument sep is the separator before the element and the result is the one that ends it,
  // so calls can be chained. With sep 20 and a separator at 21, the result is 21 and the key stays
  // unset.
  if (d.isSeparatorAt(sep + 1)) return sep + 1;
  QString text;
  const qsizetype len =
      parser.parseNextSimpleElementAsStringFromDataStartPositionParsedString(d, sep + 1, &text);
  if (len == 0) KvHBCIMessageParser::throwParseSegmentException(failText);
  dict.insert(QString::fromLatin1(key), text);
  return sep + 1 + len;
}

// A balance group that must yield keys; its own failures are reported under `failText`.
static qsizetype readBalance(KvHBCIMessageParser& parser, const KvHBCIParseCursor& d, qsizetype at,
                             ParsedSegmentDict& dict, const char* key, const QString& failText) {
  // Here `at` is the first byte of the group and the result is a length, so the caller adds one
  // for the separator, unlike with readMaybeEmpty. An empty first position already counts as a
  // missing balance.
  if (d.isSeparatorAt(at)) KvHBCIMessageParser::throwParseSegmentException(failText);
  ParsedSegmentDict balance;
  const qsizetype len = parser.parseDEG_sdoStartPositionParsedSegmentDict(d, at, balance);
  // A group that parses but yields no key is refused too, so a stored balance has content.
  if (balance.isEmpty()) KvHBCIMessageParser::throwParseSegmentException(failText);
  dict.insert(QString::fromLatin1(key), balance);
  return len;
}

// Walks the segment with sep, which rests on the separator before the next element. The returned
// length excludes the byte that ended the walk. Keys are inserted as they are read, so an
// exception can leave dict partly filled.
qsizetype KvHBCIMessageParser::parseDIKKUSegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  qint64 version = 0;
  const qsizetype header = beginSegment(d, start, dict, "DIKKU", 1, 2, &version);
  qsizetype sep = start + header;
  QString text;
  const qsizetype len = str(d, sep + 1, &text);
  if (len == 0) throwParseSegmentException(T("parseDIKKUSegment without credit card number"));
  dict.insert(KV_HBCI_KEY(DIKKU_Kreditkartennummer), text);
  sep += 1 + len;
  sep = readMaybeEmpty(*this, d, sep, dict, KvHBCIKey::DIKKU_Kreditkartenkontonummer,
                       T("parseDIKKUSegment without correct defined credit card account number"));
  // Only version 1 has a customer number here. Reading one in version 2 would take the start of
  // the balance for it and shift everything that follows.
  if (version == 1)
    sep = readMaybeEmpty(*this, d, sep, dict, KvHBCIKey::DIKKU_Kundennummer,
                         T("parseDIKKUSegment without correct defined customer number"));
  // The 1 steps over the separator: with sep at 40 and a balance of 20 bytes, the group covers 41
  // to 60 and sep becomes 61.
  sep += 1 + readBalance(*this, d, sep + 1, dict, KvHBCIKey::DIKKU_AktuellerSaldoDict,
                         T("parseDIKKUSegment could not parse credit card balance"));
  // Transactions come after the second date, so they are looked for only once both date positions
  // exist. The position counts, not its content: two empty dates still set this to true.
  bool bothDates = false;
  if (d.at(sep) == '+') {
    sep = readMaybeEmpty(*this, d, sep, dict, KvHBCIKey::DIKKU_DatumDerLetztenAbrechnung,
                         T("parseDIKKUSegment without correct defined last final payment date"));
    if (d.at(sep) == '+') {
      sep = readMaybeEmpty(*this, d, sep, dict, KvHBCIKey::DIKKU_VoraussichlichesAbrechungsdatum,
                           T("parseDIKKUSegment without correct defined next final payment date"));
      bothDates = true;
    }
  }
  if (!bothDates) return sep - start;
  QVariantList transactions;
  // Each '+' opens one more transaction group. The group's length excludes the separator that ends
  // it, so the next pass sees either another '+' or the end of the list. An error in one
  // transaction aborts the whole segment.
  while (d.at(sep) == '+') {
    ParsedSegmentDict transaction;
    sep += 1 + parseUmsatzKreditkartenkontoDEGInDataStartPositionParsedSegmentDictVersion(
                   d, sep + 1, transaction, version);
    if (!transaction.isEmpty()) transactions.append(transaction);
  }
  if (!transactions.isEmpty()) dict.insert(KV_HBCI_KEY(DIKKU_UmsaetzeArray), transactions);
  return sep - start;
}

// Reads one transaction strictly by position: everything up to the booked amount must have its
// place in the group, while the description texts and the elements after them may be cut off.
qsizetype
KvHBCIMessageParser::parseUmsatzKreditkartenkontoDEGInDataStartPositionParsedSegmentDictVersion(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict, qint64 version) {
  QString text;
  const struct {
    const char* key;
    const char* text;
  } required[] = {{KvHBCIKey::DIKKU_Umsatz_GetaetigtVon,
                   "parseUmsatzKreditkartenkontoDEGInData without umsatz getaetigt von"},
                  {KvHBCIKey::DIKKU_Umsatz_Belegdatum,
                   "parseUmsatzKreditkartenkontoDEGInData without Belegdatum"},
                  {KvHBCIKey::DIKKU_Umsatz_Buchungsdatum,
                   "parseUmsatzKreditkartenkontoDEGInData without Buchungsdatum"}};
  // This is the separator before the group, so the first element is read at sep + 1 like the later
  // ones.
  qsizetype sep = start - 1;
  for (const auto& e : required) {
    const qsizetype len = str(d, sep + 1, &text);
    if (len == 0) throwParseSegmentException(T(e.text));
    dict.insert(QString::fromLatin1(e.key), text);
    sep += 1 + len;
  }
  sep = readMaybeEmpty(
      *this, d, sep, dict, KvHBCIKey::DIKKU_Umsatz_Wertstellungsdatum,
      T("parseUmsatzKreditkartenkontoDEGInData without correct defined wertstellungsdatum"));
  // The original amount takes three positions, or one when it is absent.
  if (d.at(sep + 1) == ':') {
    // With sep at 50 and ':' at 51, the absent amount is the empty position between them; sep
    // becomes 51, ready for the exchange rate.
    sep += 1;
  } else {
    ParsedSegmentDict amount;
    qsizetype len = 0;
    // The amount parser's own error is replaced by one that names this field, because the same
    // parser also reads the booked amount below.
    try {
      len = parseDEG_btgvStartPositionDict(d, sep + 1, amount);
    } catch (const ParseSegmentException&) {
      throwParseSegmentException(
          T("parseUmsatzKreditkartenkontoDEGInData without correct defined Originalbetrag"));
    }
    dict.insert(KV_HBCI_KEY(DIKKU_Umsatz_OriginalBetragDict), amount);
    sep += 1 + len;
  }
  sep = readMaybeEmpty(
      *this, d, sep, dict, KvHBCIKey::DIKKU_Umsatz_Umrechnungskurs,
      T("parseUmsatzKreditkartenkontoDEGInData without correct defined umrechnungskurs"));
  {
    ParsedSegmentDict amount;
    qsizetype len = 0;
    // Unlike the original amount, the booked amount is mandatory: a parser error and a result
    // without keys both abort with this text.
    const QString fail =
        T("parseUmsatzKreditkartenkontoDEGInData without correct defined Buchungsbetrag");
    try {
      len = parseDEG_btgvStartPositionDict(d, sep + 1, amount);
    } catch (const ParseSegmentException&) {
      throwParseSegmentException(fail);
    }
    if (amount.isEmpty()) throwParseSegmentException(fail);
    dict.insert(KV_HBCI_KEY(DIKKU_Umsatz_BuchungsbetragDict), amount);
    sep += 1 + len;
  }
  // Four pairs of description texts; a group cut short before them ends cleanly.
  bool cut = false;
  // Even positions hold the Grundtext, odd ones the Zusatz, and position / 2 + 1 numbers the pair:
  // position 5 gives the Zusatz key ending in "_3".
  for (int position = 0; position < 8 && !cut; ++position) {
    const char* base = position % 2 == 0 ? KvHBCIKey::DIKKU_Umsatz_Transaktionbeschreibung_Grundtext
                                         : KvHBCIKey::DIKKU_Umsatz_Transaktionbeschreibung_Zusatz;
    // A cut also skips the table below. A group that ends right after the eighth text is not cut,
    // but the table's loop then stops at its first separator check.
    if (d.at(sep) != ':') {
      cut = true;
      break;
    }
    // A length of 0 is no error here: no key is stored and sep moves on by one.
    const qsizetype len = str(d, sep + 1, &text);
    if (len > 0)
      dict.insert(QStringLiteral("%1_%2").arg(QString::fromLatin1(base)).arg(position / 2 + 1),
                  text);
    sep += 1 + len;
  }
  if (!cut) {
    enum Kind { Text, Flag };
    struct Element {
      const char* key;
      Kind kind;
      bool versionOneOnly;
      const char* text;
    };
    // The rows stand in the order of the positions in the group, so moving or inserting one
    // changes which key the later positions are stored under.
    static const Element elements[] = {
        {KvHBCIKey::DIKKU_Umsatz_Laenderkennzeichen, Text, false,
         "parseUmsatzKreditkartenkontoDEGInData without correct defined country id"},
        {KvHBCIKey::DIKKU_Umsatz_Abgerechnet, Flag, false,
         "parseUmsatzKreditkartenkontoDEGInData without correct defined \"Umsatz abgerechnet\""},
        {KvHBCIKey::DIKKU_Umsatz_Buchungsreferenz, Text, false,
         "parseUmsatzKreditkartenkontoDEGInData without correct defined \"Buchungsreferenz\""},
        {KvHBCIKey::DIKKU_Umsatz_Gebuehrenschluessel, Text, false,
         "parseUmsatzKreditkartenkontoDEGInData without correct defined \"Gebührenschlüssel\""},
        {KvHBCIKey::DIKKU_Umsatz_Heandlerart, Text, true,
         "parseUmsatzKreditkartenkontoDEGInData without correct defined \"Händlerart\""},
        {KvHBCIKey::DIKKU_Umsatz_Abrechnungskennzeichen, Text, false,
         "parseUmsatzKreditkartenkontoDEGInData without correct defined "
         "\"Abrechnungskennzeichen\""},
        {KvHBCIKey::DIKKU_Umsatz_GAA_BAR_Entgeld_Buchungsreferenz, Text, false,
         "parseUmsatzKreditkartenkontoDEGInData without correct defined "
         "\"GAA/-BAR-Entgeld+Buchungsreferenz\""},
        {KvHBCIKey::DIKKU_Umsatz_GAA_BAR_Entgeld_Buchungsreferenz, Text, false,
         "parseUmsatzKreditkartenkontoDEGInData without correct defined "
         "\"GAA/-BAR-Entgeld+Buchungsreferenz\""},
        {KvHBCIKey::DIKKU_Umsatz_AEE_Buchungsreferenz, Text, false,
         "parseUmsatzKreditkartenkontoDEGInData without correct defined \"AEE+Buchungsreferenz\""},
    };
    const int count = int(std::size(elements));
    for (int i = 0; i < count; ++i) {
      const Element& e = elements[i];
      // This comes before the separator check because in version 2 the element has no position at
      // all, not even an empty one.
      if (e.versionOneOnly && version != 1) continue;
      if (d.at(sep) != ':') break;
      const char first = d.at(sep + 1);
      // The last position may be empty only if the group ends there. A ':' would open a further
      // position and aborts; '+' or an apostrophe is handled as an ordinary empty element below.
      if (i == count - 1 && first == ':') throwParseSegmentException(T(e.text));
      if (KvHBCIParseCursor::isSeparator(first)) {
        sep += 1;
        continue;
      }
      qsizetype len = 0;
      if (e.kind == Flag) {
        bool flag = false;
        len = jn(d, sep + 1, &flag);
        // Empty elements were stepped over above, so a length of 0 means content that could not be
        // read as a flag.
        if (len == 0) throwParseSegmentException(T(e.text));
        dict.insert(QString::fromLatin1(e.key), flag);
      } else {
        len = str(d, sep + 1, &text);
        if (len == 0) throwParseSegmentException(T(e.text));
        dict.insert(QString::fromLatin1(e.key), text);
      }
      sep += 1 + len;
    }
  }
  // Keeps the group's raw bytes, escapes included, without the separator that ends it: start 100
  // and sep 180 give the 80 bytes 100 to 179.
  if (sep > start)
    dict.insert(KV_HBCI_KEY(DIKKU_Umsatz_Original_Data), d.bytes(start, sep - start));
  return sep - start;
}
