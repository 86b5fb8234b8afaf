#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

class QImage;

// Writes the payment-URL and GiroCode texts of payment QR codes and renders a text as a QR
// code picture. Stateless class functions; safe from any thread. A null text or image means
// "none": a mandatory value was missing or a rule was broken.
class KvQREncode {
 public:
  enum Type {
    SEPA = 0,
    Transfer = 1,
    Debit = 2,
    Periodic = 3,
    Contact = 4,
    Normal = 5,
  };

  // "bank://singlepaymentsepa?" and the like; null for a type without a header.
  static QString headerStringForType(int type);

  // Query texts from the information dictionary ("name", "account", "blz", "amount", "iban",
  // "bic", "reason", "reasonN" (a list), "postingkey", …). Values are percent-encoded as
  // UTF-8, so any character survives the reading. Null when a mandatory value is empty.
  static QString queryStringForTransferTypeWithInformation(const QVariantMap& information);
  static QString queryStringForPeriodicTypeWithInformation(const QVariantMap& information);
  static QString queryStringForSEPATypeWithInformation(const QVariantMap& information);
  static QString queryStringForContactTypeWithInformation(const QVariantMap& information);

  // Header followed by query; null when either is missing. The normal type is the "text" value.
  static QString buildStringForSEPATypeWithInformation(const QVariantMap& information);
  static QString buildStringForTransferTypeWithInformation(const QVariantMap& information);
  static QString buildStringForDebitTypeWithInformation(const QVariantMap& information);
  static QString buildStringForPeriodicTypeWithInformation(const QVariantMap& information);
  static QString buildStringForContactTypeWithInformation(const QVariantMap& information);
  static QString buildStringForNormalTypeWithInformation(const QVariantMap& information);
  // The text of any type; null for an unknown type.
  static QString buildStringForQRCodeTypeWithInformation(int type, const QVariantMap& information);

  static QImage qrImageForQRCodeTypeWithInformation(int type, const QVariantMap& information);
  // The text rendered as it is (the builders already escape their values).
  static QImage qrImageForString(const QString& text);

  // The GiroCode text, each line ended by a line feed; null when name, BIC or IBAN is empty,
  // the BIC is not 8 to 11 characters, the name longer than 70 or the IBAN longer than 34.
  // An amount longer than 9 characters is left out.
  static QString giroCodeStringWithMandatoryRemitteeNameBICIBANAndOptionalAmountUsagePurpose(
      const QString& name, const QString& bic, const QString& iban, const QString& amount,
      const QString& usagePurpose);
  static QImage giroCodeImageWithMandatoryRemitteeNameBICIBANAndOptionalAmountUsagePurpose(
      const QString& name, const QString& bic, const QString& iban, const QString& amount,
      const QString& usagePurpose);

  // The text's UTF-8 bytes as a QR code of error-correction level M: one pixel per module,
  // black on white, with a quiet zone of 4 modules. Null for an empty text or one too long.
  static QImage encodeWithText(const QString& text);
};
