// The user parameter data of an account.
#include "KvHBCIMessageParser.h"

#include "KvHBCIKeys.h"
#include "KvHBCIParseCursor.h"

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
  dict.insert(KV_HBCI_KEY(ErlaubteGeschaeftsvorfaelle_Kennung), text);
  qsizetype sep = start + len;
  qint64 n = 0;
  len = d.at(sep) == ':' ? num(d, sep + 1, &n, 2) : 0;
  if (len == 0)
    throwParseSegmentException(T("ErlaubteGeschaeftsvorfaelle without num of signatures"));
  dict.insert(KV_HBCI_KEY(ErlaubteGeschaeftsvorfaelle_AnzahlBenoetigterSignaturen), n);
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
    dict.insert(KV_HBCI_KEY(UPD_ErweiterungKontobezogen), text);
    sep += 1 + len;
  }
  return sep - start;
}
