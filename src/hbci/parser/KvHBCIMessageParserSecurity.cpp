// The security envelope, the bank's public key and the user parameter data.
#include "KvHBCIMessageParser.h"

#include "KvHBCIDeclarations.h"
#include "KvHBCIKeys.h"
#include "KvHBCIParseCursor.h"

using Next = KvHBCIParseCursor::Next;

qsizetype KvHBCIMessageParser::parseDEG_SicherheitsidentifikationDetailsStartPositionDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  QString text;
  qsizetype len = str(d, start, &text);
  if (len == 0)
    throwParseSegmentException(
        T("DEG_Sicherheitsidentifikation missing bezeichnerSicherheitspartei"));
  dict.insert(QStringLiteral("DEG_SicherheitsidentifikationBezeichner"), text);
  qsizetype sep = start + len;
  Next next = d.nextInGroup(sep);
  if (next == Next::Present) {
    QByteArray cid;
    len = bin(d, sep + 1, &cid);
    if (len == 0)
      throwParseSegmentException(T("DEG_Sicherheitsidentifikation could not parse CID"));
    dict.insert(QStringLiteral("DEG_SicherheitsidentifikationCID"), cid);
    sep += 1 + len;
  }
  if (next != Next::Ended && d.nextInGroup(sep) == Next::Present) {
    len = str(d, sep + 1, &text);
    if (len == 0)
      throwParseSegmentException(
          T("DEG_Sicherheitsidentifikation missing Identifizierung der Partei"));
    dict.insert(QStringLiteral("DEG_SicherheitsidentifikationIdentifizierungDerPartei"), text);
    sep += 1 + len;
  }
  return sep - start;
}

qsizetype KvHBCIMessageParser::parseDEG_SicherheitsDatumUhrzeitStartPositionDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  QString text;
  qsizetype len = str(d, start, &text);
  if (len == 0)
    throwParseSegmentException(
        T("DEG_SicherheitsDatumUhrzeit missing Datum- und Zeitbezeichner, kodiert"));
  dict.insert(QStringLiteral("DEG_SicherheitsDatumUhrzeitCode"), text);
  qsizetype sep = start + len;
  const Next next = d.nextInGroup(sep);
  if (next == Next::Present) {
    len = str(d, sep + 1, &text);
    if (len == 0) throwParseSegmentException(T("DEG_SicherheitsDatumUhrzeit could not parse date"));
    dict.insert(QStringLiteral("DEG_SicherheitsDatumUhrzeitDatum"), text);
    sep += 1 + len;
  }
  if (next != Next::Ended && d.at(sep) == ':') {
    len = str(d, sep + 1, &text);
    if (len == 0) throwParseSegmentException(T("DEG_SicherheitsDatumUhrzeit could not parse time"));
    dict.insert(QStringLiteral("DEG_SicherheitsDatumUhrzeitUhrzeit"), text);
    sep += 1 + len;
  }
  return sep - start;
}

qsizetype KvHBCIMessageParser::parseDEG_VerschluesselungsalgorithmusStartPositionDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  static const RequiredElement elements[] = {
      {"DEG_VerschluesselungVerwendung", Text, 0,
       "parseDEG_Verschluesselungsalgorithmus missing Verwendung des Verschlüsselungsalgorithmus, "
       "kodiert"},
      {"DEG_VerschluesselungOperationsmodus", Text, 0,
       "parseDEG_Verschluesselungsalgorithmus missing Operationsmodus, kodiert"},
      {"DEG_VerschluesselungAlgorithmusCodiert", Text, 0,
       "parseDEG_Verschluesselungsalgorithmus missing Verschlüsselungsalgorithmus, kodiert"},
      {"DEG_VerschluesselungWertAlgoParameterSchluessel", Binary, 0,
       "parseDEG_Verschluesselungsalgorithmus could not parse Wert des Algorithmusparameters, "
       "Schlüssel"},
      {"DEG_VerschluesselungBezeichnerAlgoParameter", Text, 0,
       "parseDEG_Verschluesselungsalgorithmus missing Bezeichner für Algorithmusparameter, "
       "Schlüssel"},
      {"DEG_VerschluesselungBezeichnerAlgoParameterIV", Text, 0,
       "parseDEG_Verschluesselungsalgorithmus missing Bezeichner für Algorithmusparameter, IV"},
  };
  qsizetype sep = start + readRequiredElements(d, start, dict, elements, 6);
  if (d.nextInGroup(sep) == Next::Present) {
    const qsizetype len = bin(d, sep + 1, nullptr);
    if (len == 0)
      throwParseSegmentException(
          T("parseDEG_Verschluesselungsalgorithmus could not parse Wert des Algorithmusparameters, "
            "IV"));
    sep += 1 + len;
  }
  return sep - start;
}

qsizetype KvHBCIMessageParser::parseDEG_SchluesselnameStartPositionDict(const KvHBCIParseCursor& d,
                                                                        qsizetype start,
                                                                        ParsedSegmentDict& dict) {
  ParsedSegmentDict kik;
  const qsizetype len = parseGDG_kikStartPositionParsedSegmentDict(d, start, kik);
  dict.insert(KV_HBCI_KEY(Kreditinstitutskennung_Dict), kik);
  static const RequiredElement elements[] = {
      {KvHBCIKey::DEG_SchluesselnameBenutzerkennung, Text, 0,
       "DEG_Schluesselname missing Benutzerkennung"},
      {KvHBCIKey::DEG_SchluesselnameSchluesselart, Text, 0,
       "DEG_Schluesselname missing Schluesselart"},
      {KvHBCIKey::DEG_SchluesselnameSchluesselnummer, Number, 3,
       "DEG_Schluesselname missing Schlüsselnummer"},
      {KvHBCIKey::DEG_SchluesselnameSchluesselversion, Number, 3,
       "DEG_Schluesselname missing Schlüsselversion"},
  };
  const qsizetype p = start + len + 1;
  return p + readRequiredElements(d, p, dict, elements, 4) - start;
}

qsizetype KvHBCIMessageParser::parseDEG_ZertifikatStartPositionDict(const KvHBCIParseCursor& d,
                                                                    qsizetype start,
                                                                    ParsedSegmentDict& dict) {
  static const RequiredElement elements[] = {
      {KvHBCIKey::DEG_ZertifikatTyp, Number, 1, "parseDEG_Zertifikat missing Zertifikatstyp"},
      {KvHBCIKey::DEG_ZertifikatInhalt, Binary, 0, "parseDEG_Zertifikat missing Zertifikatsinhalt"},
  };
  return readRequiredElements(d, start, dict, elements, 2);
}

qsizetype KvHBCIMessageParser::parseDEG_SicherheitsprofilStartPositionDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  static const RequiredElement elements[] = {
      {"DEG_SicherheitsprofilCode", Text, 0,
       "parseDEG_Sicherheitsprofil missing Sicherheitsverfahren, Code"},
      {"DEG_SicherheitsprofilVerfahrensversion", Number, 3,
       "parseDEG_Sicherheitsprofil missing Version des Sicherheitsverfahrens"},
  };
  return readRequiredElements(d, start, dict, elements, 2);
}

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

qsizetype KvHBCIMessageParser::parseDEG_HashalgorithmusStartPositionDict(const KvHBCIParseCursor& d,
                                                                         qsizetype start,
                                                                         ParsedSegmentDict& dict) {
  static const RequiredElement elements[] = {
      {"DEG_HashalgorithmusVerwendung", Text, 0,
       "parseDEG_Hashalgorithmus missing \"Verwendung des Hashalgorithmus, kodiert\""},
      {"DEG_HashalgorithmusKodiert", Text, 0,
       "parseDEG_Hashalgorithmus missing \"Hashalgorithmus, kodiert\""},
      {"DEG_HashalgorithmusParameterBezeichner", Text, 0,
       "parseDEG_Hashalgorithmus missing \"Bezeichner für Hashalgorithmusparameter\""},
  };
  qsizetype sep = start + readRequiredElements(d, start, dict, elements, 3);
  if (d.nextInGroup(sep) == Next::Present) {
    QByteArray bytes;
    const qsizetype len = bin(d, sep + 1, &bytes);
    if (len == 0)
      throwParseSegmentException(
          T("parseDEG_Hashalgorithmus incorrect defiend \"Wert des Hashalgorithmusparameters\""));
    dict.insert(QStringLiteral("DEG_HashalgorithmusParameterWert"), bytes);
    sep += 1 + len;
  }
  return sep - start;
}

qsizetype KvHBCIMessageParser::parseDEG_SignaturalgorithmusStartPositionDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  static const RequiredElement elements[] = {
      {"DEG_SignaturalgorithmusVerwendung", Text, 0,
       "parseDEG_Signaturalgorithmus missing \"Verwendung des Signaturalgorithmus, kodiert\""},
      {"DEG_SignaturalgorithmusKodiert", Text, 0,
       "parseDEG_Signaturalgorithmus missing \"Signaturalgorithmus, kodiert\""},
      {"DEG_SignaturalgorithmusOperationsmodusKodiert", Text, 0,
       "parseDEG_Signaturalgorithmus missing \"Operationsmodus, kodiert\""},
  };
  return readRequiredElements(d, start, dict, elements, 3);
}

// Reads one group into a new sub-dictionary stored under `key`; returns the next element's start.
template <typename Reader>
static qsizetype readGroup(KvHBCIMessageParser& parser, Reader reader, const KvHBCIParseCursor& d,
                           qsizetype p, ParsedSegmentDict& dict, const char* key) {
  ParsedSegmentDict group;
  const qsizetype len = (parser.*reader)(d, p, group);
  dict.insert(QString::fromLatin1(key), group);
  return p + len + 1;
}

static qsizetype readText(KvHBCIMessageParser& parser, const KvHBCIParseCursor& d, qsizetype p,
                          ParsedSegmentDict& dict, const char* key, const char* failText) {
  const KvHBCIMessageParser::RequiredElement element{key, KvHBCIMessageParser::Text, 0, failText};
  return p + parser.readRequiredElements(d, p, dict, &element, 1) + 1;
}

qsizetype KvHBCIMessageParser::parseHNVSKSegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  qint64 version = 0;
  const qsizetype header = beginSegment(d, start, dict, "HNVSK", 2, 3, &version);
  qsizetype p = start + header + 1;
  using K = KvHBCIMessageParser;
  if (version == 3)
    p = readGroup(*this, &K::parseDEG_SicherheitsprofilStartPositionDict, d, p, dict,
                  "HNVSK_SicherheitsprofilDict");
  p = readText(*this, d, p, dict, "HNVSK_Sicherheitsfunktion",
               "parseHNVSKSegment no parameter for security function");
  p = readText(*this, d, p, dict, "HNVSK_RolleSicherheitslieferanten",
               "parseHNVSKSegment no parameter for security function");
  p = readGroup(*this, &K::parseDEG_SicherheitsidentifikationDetailsStartPositionDict, d, p, dict,
                "HNVSK_SicherheitsidentifikationDict");
  p = readGroup(*this, &K::parseDEG_SicherheitsDatumUhrzeitStartPositionDict, d, p, dict,
                "HNVSK_SicherheitsDatumUhrzeitDict");
  p = readGroup(*this, &K::parseDEG_VerschluesselungsalgorithmusStartPositionDict, d, p, dict,
                "HNVSK_VerschluesselungsAlgoDict");
  p = readGroup(*this, &K::parseDEG_SchluesselnameStartPositionDict, d, p, dict,
                "HNVSK_SchluesselnameDict");
  p = readText(*this, d, p, dict, "HNVSK_Komprimierungsfunktion",
               "parseHNVSKSegment no parameter for compress function");
  qsizetype sep = p - 1;
  if (d.at(sep) == '+' && d.at(sep + 1) != '\'') {
    ParsedSegmentDict certificate;
    sep += 1 + parseDEG_ZertifikatStartPositionDict(d, sep + 1, certificate);
  }
  return sep - start;
}

qsizetype KvHBCIMessageParser::parseHNSHKSegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  qint64 version = 0;
  const qsizetype header = beginSegment(d, start, dict, "HNSHK", 3, 4, &version);
  qsizetype p = start + header + 1;
  using K = KvHBCIMessageParser;
  if (version == 4)
    p = readGroup(*this, &K::parseDEG_SicherheitsprofilStartPositionDict, d, p, dict,
                  "HNSHK_SicherheitsprofilDict");
  p = readText(*this, d, p, dict, "HNSHK_Sicherheitsfunktion",
               "parseHNSHKSegment without correct defiend \"Sicherheitsfunktion, kodiert\"");
  p = readText(*this, d, p, dict, "HNSHK_Sicherheitskontrollreferenz",
               "parseHNSHKSegment without correct \"Sicherheitskontrollreferenz\"");
  p = readText(*this, d, p, dict, "HNSHK_BereichDerSicherheitsapplikation",
               "parseHNSHKSegment without correct \"Bereich der Sicherheitsapplikation, kodiert\"");
  p = readText(*this, d, p, dict, "HNSHK_RolleSicherheitslieferanten",
               "parseHNSHKSegment without correct \"Rolle des Sicherheitslieferanten, kodiert\"");
  p = readGroup(*this, &K::parseDEG_SicherheitsidentifikationDetailsStartPositionDict, d, p, dict,
                "HNSHK_SicherheitsidentifikationDict");
  p = readText(*this, d, p, dict, "HNSHK_Sicherheitsreferenznummer",
               "parseHNSHKSegment without correct \"Sicherheitsreferenznummer\"");
  p = readGroup(*this, &K::parseDEG_SicherheitsDatumUhrzeitStartPositionDict, d, p, dict,
                "HNSHK_SicherheitsDatumUhrzeitDict");
  p = readGroup(*this, &K::parseDEG_HashalgorithmusStartPositionDict, d, p, dict,
                "HNSHK_HashalgorithmusDict");
  p = readGroup(*this, &K::parseDEG_SignaturalgorithmusStartPositionDict, d, p, dict,
                "HNSHK_SignaturalgorithmusDict");
  p = readGroup(*this, &K::parseDEG_SchluesselnameStartPositionDict, d, p, dict,
                "HNSHK_SchluesselnameDict");
  qsizetype sep = p - 1;
  if (d.at(sep) != '\'')
    sep = readGroup(*this, &K::parseDEG_ZertifikatStartPositionDict, d, sep + 1, dict,
                    "HNSHK_ZertifikatDict") -
          1;
  return sep - start;
}

qsizetype KvHBCIMessageParser::parseHNSHASegmentInDataStartPositionParsedSegmentDict(
    const KvHBCIParseCursor& d, qsizetype start, ParsedSegmentDict& dict) {
  return readDeclaredSegment(d, start, dict, KvHBCIDeclarations::hnsha());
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
  using K = KvHBCIMessageParser;
  p = readGroup(*this, &K::parseDEG_SchluesselnameStartPositionDict, d, p, dict,
                KvHBCIKey::HIISA_SchluesselnameDict);
  p = readGroup(*this, &K::parseDEG_OeffentlicherSchluesselStartPositionDict, d, p, dict,
                KvHBCIKey::HIISA_OeffentlicherSchluesselDict);
  qsizetype sep = p - 1;
  if (d.at(sep) != '\'')
    sep = readGroup(*this, &K::parseDEG_ZertifikatStartPositionDict, d, sep + 1, dict,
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
