// The security envelope, the bank's public key and the user parameter data.
#include "KvHBCIMessageParser.h"

#include "KvHBCIDeclarations.h"
#include "KvHBCIKeys.h"
#include "KvHBCIParseCursor.h"

qsizetype KvHBCIMessageParser::parseDEG_OeffentlicherSchluesselStartPositionDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  static const RequiredElement elements[] = {
      {KvHBCIKey::DEG_OeffentlicherSchluessel_Verwendungszweck, Text, 0,
       "parseDEGOeffentlicherSchluessel without correct \"Verwendungszweck für öffentlichen "
       "Schlüssel\""},
      {KvHBCIKey::DEG_OeffentlicherSchluessel_Operationsmodus, Text, 0,
       "parseDEGOeffentlicherSchluessel without correct \"Operationsmodus\""},
      {KvHBCIKey::DEG_OeffentlicherSchluessel_VerfahrenBenutzer, Text, 0,
       "parseDEGOeffentlicherSchluessel without correct \"Verfahren Benutzer\""},
      {KvHBCIKey::DEG_OeffentlicherSchluessel_WertFuerModulus, Binary, 0,
       "parseDEGOeffentlicherSchluessel without correct \"Wert für Modulus\""},
      {KvHBCIKey::DEG_OeffentlicherSchluessel_BezeichnerFuerModulus, Text, 0,
       "parseDEGOeffentlicherSchluessel without correct \"Bezeichner für Modulus\""},
      {KvHBCIKey::DEG_OeffentlicherSchluessel_WertFuerExponent, Binary, 0,
       "parseDEGOeffentlicherSchluessel without correct \"Wert für Exponent\""},
      {KvHBCIKey::DEG_OeffentlicherSchluessel_BezeichnerFuerExponent, Text, 0,
       "parseDEGOeffentlicherSchluessel without correct \"Bezeichner für Exponent\""},
  };
  return readRequiredElements(d, start, dict, elements, 7);
}

// Reads one declared group into a new sub-dictionary stored under `key`; returns the next
// element's start.
static qsizetype readGroup(KvHBCIMessageParser& parser, const KvHBCIGroupDeclaration& group,
                           const KvHBCIParseCursor& d, qsizetype p, ParsedSegmentDict& dict,
                           const char* key) {
  ParsedSegmentDict values;
  const qsizetype len = parser.readDeclared(d, p, group.elements, 0, true, values);
  dict.insert(QString::fromLatin1(key), values);
  return p + len + 1;
}

static qsizetype readText(KvHBCIMessageParser& parser, const KvHBCIParseCursor& d, qsizetype p,
                          ParsedSegmentDict& dict, const char* key, const char* failText) {
  const KvHBCIMessageParser::RequiredElement element{key, KvHBCIMessageParser::Text, 0, failText};
  return p + parser.readRequiredElements(d, p, dict, &element, 1) + 1;
}

qsizetype KvHBCIMessageParser::parseHIISASegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  const qsizetype header = beginSegment(d, start, dict, "HIISA", 2, 3, nullptr);
  qsizetype p = start + header + 1;
  QString text;
  qsizetype len = str(d, p, &text);
  if (len != 1 || text != QLatin1String("1"))
    throwParseSegmentException(T("HIISA without correct Nachrichtenbeziehung"));
  dict.insert(QStringLiteral("HIISA_Nachrichtenbeziehung"), text);
  p = readText(*this, d, p + len + 1, dict, "HIISA_Austauschkontrollreferenz",
               "HIISA without Austauschkontrollreferenz");
  qint64 n = 0;
  len = num(d, p, &n, 4);
  if (len == 0) throwParseSegmentException(T("HIISA without correct Nachrichtenreferenznummer"));
  dict.insert(QStringLiteral("HIISA_Nachrichtenreferenznummer"), n);
  p += len + 1;
  len = num(d, p, &n, 3);
  if (len == 0 || n != 224)
    throwParseSegmentException(T("HIISA without correct \"Bezeichner fuer Funktionstyp\""));
  dict.insert(QStringLiteral("HIISA_BezeichnerFuerFunktionstyp"), n);
  p += len + 1;
  p = readGroup(*this, KvHBCIDeclarations::schluesselname(), d, p, dict,
                KvHBCIKey::HIISA_SchluesselnameDict);
  {
    ParsedSegmentDict key;
    p += parseDEG_OeffentlicherSchluesselStartPositionDict(d, p, key) + 1;
    dict.insert(KV_HBCI_KEY(HIISA_OeffentlicherSchluesselDict), key);
  }
  qsizetype sep = p - 1;
  if (d.at(sep) != '\'')
    sep = readGroup(*this, KvHBCIDeclarations::zertifikat(), d, sep + 1, dict,
                    KvHBCIKey::HIISA_ZertifikatDict) -
          1;
  return sep - start;
}

qsizetype KvHBCIMessageParser::parseHIUPASegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  qint64 version = 0;
  const qsizetype header = beginSegment(d, start, dict, "HIUPA", 2, 4, &version);
  qsizetype p = readText(*this, d, start + header + 1, dict, KvHBCIKey::UPD_Benutzerkennung,
                         "parseHIUPASegment could not parse user id");
  qint64 n = 0;
  qsizetype len = num(d, p, &n, 3);
  if (len == 0) throwParseSegmentException(T("parseHIUPASegment could not parse upd version"));
  dict.insert(KV_HBCI_KEY(UPD_Version), n);
  p += len + 1;
  len = num(d, p, &n, 1);
  if (len == 0)
    throwParseSegmentException(T("parseHIUPASegment could not parse upd usage defintion"));
  dict.insert(KV_HBCI_KEY(UPD_Verwendung), n);
  qsizetype sep = p + len;
  if (version == 2 || d.at(sep) == '\'') return sep - start;
  QString text;
  if (!d.isSeparatorAt(sep + 1)) {
    len = str(d, sep + 1, &text);
    if (len == 0) throwParseSegmentException(T("parseHIUPASegment could not parse user name"));
    dict.insert(KV_HBCI_KEY(UPD_Benutzername), text);
  } else {
    len = 0;
  }
  sep += 1 + len;
  QVariantList extensions;
  while (d.at(sep) != '\'') {
    len = str(d, sep + 1, &text);
    if (len == 0) throwParseSegmentException(T("parseHIUPASegment could not parse UPD extensions"));
    extensions.append(text);
    sep += 1 + len;
  }
  if (!extensions.isEmpty()) dict.insert(QStringLiteral("UPD_Erweiterungen_Array"), extensions);
  return sep - start;
}

namespace {

// Amount and days of a limit, the components after its kind up to the group's end (at most three,
// from the separator `sep`): value and currency of the amount, then the days, each optional (an
// empty one is absent). The standard leaves an absent amount as two empty components; a single
// empty component before the days is read the same way, as some senders write it. Returns the
// separator after the last component read.
qsizetype readLimitAmountAndDays(KvHBCIMessageParser& parser, const KvHBCIParseCursor& d,
                                 qsizetype sep, ParsedSegmentDict& dict,
                                 const QString& currencyText, const QString& daysText) {
  QStringList parts;
  while (parts.size() < 3 && d.at(sep) == ':') {
    QString text;
    sep += 1 + parser.parseNextSimpleElementAsStringFromDataStartPositionParsedString(d, sep + 1,
                                                                                      &text);
    parts.append(text);
  }
  QString value = parts.value(0);
  QString currency;
  QString days;
  if (!value.isEmpty()) {
    currency = parts.value(1);
    days = parts.value(2);
  } else if (parts.size() == 2 && KvHBCIMessageParser::is_num_FormatString(parts.at(1))) {
    days = parts.at(1);
  } else {
    currency = parts.value(1);
    days = parts.value(2);
  }
  if (!currency.isEmpty() && currency.size() < 2)
    KvHBCIMessageParser::throwParseSegmentException(currencyText);
  if (!value.isEmpty()) dict.insert(KV_HBCI_KEY(Betrag_Wert), value);
  if (!currency.isEmpty()) dict.insert(KV_HBCI_KEY(Betrag_Waehrung), currency);
  if (!days.isEmpty()) {
    const std::optional<qint64> n = KvHBCIParseCursor::leadingNumber(days);
    if (days.size() > 3 || !KvHBCIMessageParser::is_num_FormatString(days) || !n)
      KvHBCIMessageParser::throwParseSegmentException(daysText);
    dict.insert(KV_HBCI_KEY(Limit_LimitTage), *n);
  }
  return sep;
}

}  // namespace

qsizetype KvHBCIMessageParser::parseLimitStartPositionParsedLimitDictHBCI220Def(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict, bool withAmountAndDays) {
  // Every segment version lays the group out alike: kind, amount (value and currency, absent for
  // a limit without amount) and days (for a limit over a number of days, kind Z).
  (void)withAmountAndDays;
  QString kind;
  const qsizetype len = str(d, start, &kind);
  if (len != 1) throwParseSegmentException(T("Kontolimit without kind"));
  dict.insert(KV_HBCI_KEY(Limit_Art), kind);
  return readLimitAmountAndDays(*this, d, start + len, dict,
                                T("Kontolimit without correct currency definition"),
                                T("Kontolimit without correct limit days definition")) -
         start;
}

qsizetype KvHBCIMessageParser::parseErlaubteGeschaeftsvorfaelleStartPositionParsedAllowedJobDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  QString text;
  qsizetype len = str(d, start, &text);
  if (len == 0) throwParseSegmentException(T("ErlaubteGeschaeftsvorfaelle without identifier"));
  dict.insert(QStringLiteral("ErlaubteGeschaeftsvorfaelle_Kennung"), text);
  qsizetype sep = start + len;
  qint64 n = 0;
  len = d.at(sep) == ':' ? num(d, sep + 1, &n, 2) : 0;
  if (len == 0)
    throwParseSegmentException(T("ErlaubteGeschaeftsvorfaelle without num of signatures"));
  dict.insert(QStringLiteral("ErlaubteGeschaeftsvorfaelle_AnzahlBenoetigterSignaturen"), n);
  sep += 1 + len;
  // The job's limit: kind, amount and days, each optional.
  if (d.at(sep) != ':') return sep - start;
  len = str(d, sep + 1, &text);
  if (len > 0) {
    if (len != 1) throwParseSegmentException(T("ErlaubteGeschaeftsvorfaelle without limit kind"));
    dict.insert(KV_HBCI_KEY(Limit_Art), text);
  }
  sep += 1 + len;
  return readLimitAmountAndDays(
             *this, d, sep, dict,
             T("ErlaubteGeschaeftsvorfaelle without correct currency definition"),
             T("ErlaubteGeschaeftsvorfaelle without correct limit days definition")) -
         start;
}

qsizetype KvHBCIMessageParser::parseHIUPDSegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  qint64 version = 0;
  const qsizetype header = beginSegment(d, start, dict, "HIUPD", 3, 6, &version);
  qsizetype sep = start + header;  // separator before the next element
  if (version >= 5 && d.isSeparatorAt(sep + 1)) {
    sep += 1;
  } else {
    ParsedSegmentDict account;
    sep += 1 + parseKontoverbindungStartPositionParsedSegmentDictIsKTV(d, sep + 1, account,
                                                                       version >= 4);
    dict.insert(KV_HBCI_KEY(Kontoverbindung_Dict), account);
  }
  QString text;
  qint64 n = 0;
  // An element that may be empty: read when it holds something.
  auto optionalText = [&](const char* key, const char* failText) {
    if (d.isSeparatorAt(sep + 1)) {
      sep += 1;
      return;
    }
    const qsizetype len = str(d, sep + 1, &text);
    if (len == 0) throwParseSegmentException(T(failText));
    dict.insert(QString::fromLatin1(key), text);
    sep += 1 + len;
  };
  if (version == 6) optionalText(KvHBCIKey::UPD_IBAN, "parseHIUPDSegment could not parse IBAN");
  qsizetype len = str(d, sep + 1, &text);
  if (len == 0) throwParseSegmentException(T("parseHIUPDSegment could not parse customer ID"));
  dict.insert(KV_HBCI_KEY(UPD_KundenID), text);
  sep += 1 + len;
  if (version >= 5) {
    if (d.isSeparatorAt(sep + 1)) {
      sep += 1;
    } else {
      len = num(d, sep + 1, &n, 2);
      if (len == 0) throwParseSegmentException(T("parseHIUPDSegment could not parse account kind"));
      dict.insert(KV_HBCI_KEY(UPD_Kontoart), n);
      sep += 1 + len;
    }
  }
  optionalText(KvHBCIKey::UPD_Kontowaehrung, "parseHIUPDSegment could not parse account currency");
  len = str(d, sep + 1, &text);
  if (len == 0)
    throwParseSegmentException(T("parseHIUPDSegment could not parse account holder name 1"));
  dict.insert(KV_HBCI_KEY(UPD_NameDesKontoinhabers1), text);
  sep += 1 + len;
  const struct {
    const char* key;
    const char* text;
  } names[] = {{KvHBCIKey::UPD_NameDesKontoinhabers2,
                "parseHIUPDSegment could not parse account holder name 2"},
               {KvHBCIKey::UPD_Kontoproduktbezeichnung,
                "parseHIUPDSegment could not parse account product name"}};
  for (const auto& e : names) {
    if (d.at(sep) == '\'') return sep - start;
    optionalText(e.key, e.text);
  }
  if (d.at(sep) == '\'') return sep - start;
  if (d.isSeparatorAt(sep + 1)) {
    sep += 1;
  } else {
    ParsedSegmentDict limit;
    sep += 1 + parseLimitStartPositionParsedLimitDictHBCI220Def(d, sep + 1, limit, version == 6);
    dict.insert(KV_HBCI_KEY(Kontolimit_Dict), limit);
  }
  if (d.at(sep) == '\'') return sep - start;
  QVariantList allowed;
  for (int slot = 0; slot < 999 && d.at(sep) == '+'; ++slot) {
    if (d.isSeparatorAt(sep + 1)) {
      sep += 1;
      continue;
    }
    ParsedSegmentDict job;
    sep += 1 + parseErlaubteGeschaeftsvorfaelleStartPositionParsedAllowedJobDict(d, sep + 1, job);
    allowed.append(job);
  }
  dict.insert(KV_HBCI_KEY(UPD_ErlaubteGeschaeftsvorfaelle_Array), allowed);
  if (version >= 5 && d.at(sep) == '+' && !d.isSeparatorAt(sep + 1)) {
    len = str(d, sep + 1, &text);
    if (len == 0)
      throwParseSegmentException(T("parseHIUPDSegment could not parse account addition"));
    dict.insert(QStringLiteral("UPD_ErweiterungKontobezogen"), text);
    sep += 1 + len;
  }
  return sep - start;
}
