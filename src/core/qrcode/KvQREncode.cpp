#include "KvQREncode.h"

#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <qrencode.h>

#include <memory>

namespace {

QString value(const QVariantMap& information, const char* key) {
  return information.value(QLatin1String(key)).toString();
}

// Percent encoding leaves only ASCII, so Latin-1 loses nothing: "A&B" becomes "A%26B" and "ü"
// becomes "%C3%BC".
QString escaped(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// "&key=value" when the value is not empty.
QString optionalPart(const QVariantMap& information, const char* key) {
  const QString text = value(information, key);
  if (text.isEmpty()) return QString();
  return QLatin1Char('&') + QLatin1String(key) + QLatin1Char('=') + escaped(text);
}

// Takes pairs of URL key and dictionary key, so {"bnc", "blz"} puts the "blz" value under "bnc".
// It only clears complete and goes on after a gap: the caller sets the flag first and must drop
// the text when it is false.
QString mandatoryPart(const QVariantMap& information,
                      std::initializer_list<std::pair<const char*, const char*>> keys,
                      bool* complete) {
  QString part;
  for (const auto& [urlKey, informationKey] : keys) {
    const QString text = value(information, informationKey);
    if (text.isEmpty()) *complete = false;
    if (!part.isEmpty()) part += QLatin1Char('&');
    part += QLatin1String(urlKey) + QLatin1Char('=') + escaped(text);
  }
  return part;
}

QString reasonParts(const QVariantMap& information) {
  QString parts = optionalPart(information, "reason");
  const QVariantList lines = information.value(QStringLiteral("reasonN")).toList();
  // Numbers start at 1: "Rent" and "May" give "&reason1=Rent&reason2=May". An empty entry keeps
  // its number. arg() runs on the key alone, so percent signs in the escaped value are not taken
  // for place markers.
  for (int i = 0; i < lines.size(); ++i)
    parts += QStringLiteral("&reason%1=").arg(i + 1) + escaped(lines.at(i).toString());
  return parts;
}

QString withHeader(int type, const QString& query) {
  // No query means an incomplete payment; a header on its own would look like a usable URL.
  if (query.isEmpty()) return QString();
  return KvQREncode::headerStringForType(type) + query;
}

struct QRcodeDeleter {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

QString KvQREncode::headerStringForType(int type) {
  switch (type) {
    case SEPA:
      return QStringLiteral("bank://singlepaymentsepa?");
    case Transfer:
      return QStringLiteral("bank://singlepayment?");
    case Debit:
      return QStringLiteral("bank://singledirectdebit?");
    case Periodic:
      return QStringLiteral("bank://periodicsinglepayment?");
    case Contact:
      return QStringLiteral("bank://contact_v2?");
    default:
      return QString();
  }
}

QString KvQREncode::queryStringForTransferTypeWithInformation(const QVariantMap& information) {
  bool complete = !information.isEmpty();
  QString query = mandatoryPart(
      information, {{"name", "name"}, {"account", "account"}, {"bnc", "blz"}, {"amount", "amount"}},
      &complete);
  if (!complete) return QString();
  query += reasonParts(information);
  for (const char* key : {"postingkey", "postingkeyextension", "currency", "executiondate"})
    query += optionalPart(information, key);
  return query;
}

// Works like the transfer query, but also demands the time unit and its rotation; the first and
// last execution dates may be missing.
QString KvQREncode::queryStringForPeriodicTypeWithInformation(const QVariantMap& information) {
  bool complete = !information.isEmpty();
  QString query = mandatoryPart(information,
                                {{"name", "name"},
                                 {"account", "account"},
                                 {"bnc", "blz"},
                                 {"amount", "amount"},
                                 {"periodictimeunit", "periodictimeunit"},
                                 {"periodictimeunitrotation", "periodictimeunitrotation"}},
                                &complete);
  if (!complete) return QString();
  query += reasonParts(information);
  for (const char* key : {"postingkey", "postingkeyextension", "currency", "executiondate",
                          "periodicfirstexecutiondate", "periodiclastexecutiondate"})
    query += optionalPart(information, key);
  return query;
}

QString KvQREncode::queryStringForSEPATypeWithInformation(const QVariantMap& information) {
  bool complete = !information.isEmpty();
  QString query = mandatoryPart(
      information, {{"name", "name"}, {"iban", "iban"}, {"bic", "bic"}, {"amount", "amount"}},
      &complete);
  if (!complete) return QString();
  query += reasonParts(information);
  for (const char* key : {"currency", "executiondate", "separeference"})
    query += optionalPart(information, key);
  return query;
}

QString KvQREncode::queryStringForContactTypeWithInformation(const QVariantMap& information) {
  if (information.isEmpty()) return QString();
  // A pair counts only when both halves are there. With IBAN, BIC and a "blz" but no "account",
  // the SEPA branch runs and the "blz" is left out.
  const bool hasNational =
      !value(information, "account").isEmpty() && !value(information, "blz").isEmpty();
  const bool hasSEPA =
      !value(information, "iban").isEmpty() && !value(information, "bic").isEmpty();
  // Without a full pair this starts false, so the last branch still builds a text but null is
  // returned. Name and amount are needed in every branch.
  bool complete = hasNational || hasSEPA;
  QString query;
  if (hasNational && hasSEPA)
    query = mandatoryPart(information,
                          {{"name", "name"},
                           {"account", "account"},
                           {"bnc", "blz"},
                           {"amount", "amount"},
                           {"iban", "iban"},
                           {"bic", "bic"}},
                          &complete);
  else if (hasSEPA)
    query = mandatoryPart(
        information, {{"name", "name"}, {"amount", "amount"}, {"iban", "iban"}, {"bic", "bic"}},
        &complete);
  else
    query = mandatoryPart(
        information,
        {{"name", "name"}, {"account", "account"}, {"bnc", "blz"}, {"amount", "amount"}},
        &complete);
  if (!complete) return QString();
  return query + reasonParts(information);
}

QString KvQREncode::buildStringForSEPATypeWithInformation(const QVariantMap& information) {
  return withHeader(SEPA, queryStringForSEPATypeWithInformation(information));
}

QString KvQREncode::buildStringForTransferTypeWithInformation(const QVariantMap& information) {
  return withHeader(Transfer, queryStringForTransferTypeWithInformation(information));
}

// A debit has the transfer's query; only the header tells them apart.
QString KvQREncode::buildStringForDebitTypeWithInformation(const QVariantMap& information) {
  return withHeader(Debit, queryStringForTransferTypeWithInformation(information));
}

QString KvQREncode::buildStringForPeriodicTypeWithInformation(const QVariantMap& information) {
  return withHeader(Periodic, queryStringForPeriodicTypeWithInformation(information));
}

QString KvQREncode::buildStringForContactTypeWithInformation(const QVariantMap& information) {
  return withHeader(Contact, queryStringForContactTypeWithInformation(information));
}

// Free text goes out as it is, without header or escaping.
QString KvQREncode::buildStringForNormalTypeWithInformation(const QVariantMap& information) {
  return value(information, "text");
}

QString KvQREncode::buildStringForQRCodeTypeWithInformation(int type,
                                                            const QVariantMap& information) {
  switch (type) {
    case SEPA:
      return buildStringForSEPATypeWithInformation(information);
    case Transfer:
      return buildStringForTransferTypeWithInformation(information);
    case Debit:
      return buildStringForDebitTypeWithInformation(information);
    case Periodic:
      return buildStringForPeriodicTypeWithInformation(information);
    case Contact:
      return buildStringForContactTypeWithInformation(information);
    case Normal:
      return buildStringForNormalTypeWithInformation(information);
    default:
      return QString();
  }
}

QImage KvQREncode::qrImageForQRCodeTypeWithInformation(int type, const QVariantMap& information) {
  const QString text = buildStringForQRCodeTypeWithInformation(type, information);
  if (text.isEmpty()) return QImage();
  return qrImageForString(text);
}

QImage KvQREncode::qrImageForString(const QString& text) {
  if (text.isEmpty()) return QImage();
  return encodeWithText(text);
}

QString KvQREncode::giroCodeStringWithMandatoryRemitteeNameBICIBANAndOptionalAmountUsagePurpose(
    const QString& name, const QString& bic, const QString& iban, const QString& amount,
    const QString& usagePurpose) {
  if (name.isEmpty() || bic.isEmpty() || iban.isEmpty()) return QString();
  if (bic.size() < 8 || bic.size() > 11 || name.size() > 70 || iban.size() > 34) return QString();
  const QChar lf(QLatin1Char('\n'));
  // Version 001 needs the BIC, hence the check above, and "1" names UTF-8, the bytes
  // encodeWithText writes.
  QString text = QStringLiteral("BCD\n001\n1\nSCT\n");
  text += bic + lf + name + lf + iban + lf;
  // With nine characters "123456.78" still fits, "1234567.89" does not. The line feed after it
  // comes in both cases, since KvPaymentCodes finds a value by its line number.
  if (!amount.isEmpty() && amount.size() <= 9) text += QStringLiteral("EUR") + amount;
  text += lf;
  text += QStringLiteral("\n\n");
  if (!usagePurpose.isEmpty()) text += usagePurpose + lf;
  return text;
}

QImage KvQREncode::giroCodeImageWithMandatoryRemitteeNameBICIBANAndOptionalAmountUsagePurpose(
    const QString& name, const QString& bic, const QString& iban, const QString& amount,
    const QString& usagePurpose) {
  const QString text = giroCodeStringWithMandatoryRemitteeNameBICIBANAndOptionalAmountUsagePurpose(
      name, bic, iban, amount, usagePurpose);
  if (text.isEmpty()) return QImage();
  return encodeWithText(text);
}

QImage KvQREncode::encodeWithText(const QString& text) {
  if (text.isEmpty()) return QImage();
  const QByteArray bytes = text.toUtf8();
  // Version 0 lets the library choose the smallest symbol that holds the bytes; null comes back
  // when none does. The unique_ptr frees the code on every return.
  const std::unique_ptr<QRcode, QRcodeDeleter> code(QRcode_encodeData(
      int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
      QR_ECLEVEL_M));
  if (!code) return QImage();
  constexpr int kQuietZone = 4;
  const int modules = code->width;
  // The smallest symbol has 21 modules, so its picture is 21 + 8 = 29 pixels wide.
  const int side = modules + 2 * kQuietZone;
  QImage image(side, side, QImage::Format_Grayscale8);
  if (image.isNull()) return QImage();
  // Makes the quiet zone white; the loop below writes only the symbol's own pixels.
  image.fill(255);
  for (int y = 0; y < modules; ++y) {
    // Qt pads rows to 4 bytes, so scanLine finds the row; the library's modules lie packed, row
    // after row, one byte per module.
    uchar* row = image.scanLine(y + kQuietZone) + kQuietZone;
    const unsigned char* source = code->data + size_t(y) * size_t(modules);
    // The lowest bit of each module byte is its colour: 1 is dark.
    for (int x = 0; x < modules; ++x) row[x] = (source[x] & 1) ? 0 : 255;
  }
  return image;
}
