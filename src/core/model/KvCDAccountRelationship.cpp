/*
 * Checks whether an IBAN or BIC fits the other bank details stored in an account relationship, and
 * renders those details as text. The country tables and the parsing come from the installed bank
 * detail services. Each check runs from the general to the specific and stops at the first
 * mismatch, chaining one localised warning if the caller passed an error pointer. Details that are
 * not filled in are not held against the value being checked.
 */
#include "KvCDAccountRelationship.h"

#include "KvCDBankDetailServices.h"
#include "KvCDContact.h"
#include "KvError.h"
#include "Localization.h"

namespace {

// Chains a warning whose title is the localised `key` filled with `arguments`.
void warn(KvErrorPtr* error, const char* key, const QStringList& arguments) {
  // Callers that only want the yes or no pass null, and no text is looked up for them.
  if (!error) return;
  QString text = kvp::Localization::localizedStringOrEmpty(QString::fromLatin1(key),
                                                           QStringLiteral("KvCoreLocalizable"));
  // Each pass fills the lowest-numbered place marker left in the text, so the order of the
  // arguments has to match the numbering in the localised string.
  for (const QString& argument : arguments) text = text.arg(argument);
  KvError::chainError(error, KvError::warningWithTitleDescription(text, QString()));
}

// Falls back to the bare number when the services do not know the code, so a warning still names
// something.
QString countryName(const KvCDBankDetailServices& services, qint64 hbciCode) {
  const auto country = services.countryForHBCICode(hbciCode);
  return country ? country->name : QString::number(hbciCode);
}

// The IBAN as the contact manager keeps it cleaned: without blanks and line breaks, in upper
// case. Its country, bank code and account number are read from this form, so an IBAN typed in
// blocks or in lower case gives the same parts as the stored one.
QString cleanedIBAN(const QString& iban) {
  QString clean;
  clean.reserve(iban.size());
  for (const QChar c : iban)
    if (!c.isSpace()) clean.append(c);
  return clean.toUpper();
}

}  // namespace

void KvCDAccountRelationship::prepareForDeletion() {
  KvCDAccountRelationshipBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

QString KvCDAccountRelationship::account_relationship_type_for_gui() const {
  return KvCDContact::localizedLabelTypeForTypeString(account_relationship_type());
}

// Filled fields only, one per line in this fixed order, with the country last. A country of 0 or
// less counts as not set, and without installed services its number is shown.
QString KvCDAccountRelationship::shortDescription() const {
  QStringList lines;
  for (const QString& part : {bank_id(), account_id(), bic(), iban(), bank_name()})
    if (!part.isEmpty()) lines.append(part);
  if (country() > 0) {
    const auto services = KvCDBankDetailServices::installed();
    lines.append(services ? countryName(*services, country()) : QString::number(country()));
  }
  return lines.join(QLatin1Char('\n'));
}

// None covers several cases: an empty or invalid IBAN, services that do not check bank details, an
// unknown country, and a country without a positive HBCI code.
std::optional<qint64> KvCDAccountRelationship::hbciCountryOfIBAN(const QString& iban) {
  const auto services = KvCDBankDetailServices::installed();
  if (iban.isEmpty() || !services->checksBankDetails() || !services->isValidIBAN(iban))
    return std::nullopt;
  const QString countryText = services->ibanCountryStringFromIBAN(cleanedIBAN(iban));
  const auto country =
      countryText.isNull() ? std::nullopt : services->countryForIsoCode(countryText);
  if (!country || country->hbci_code <= 0) return std::nullopt;
  return country->hbci_code;
}

// Compares in this order: form of the IBAN, country, bank code, account number. The warnings quote
// the IBAN as it was passed in, while its parts are read from the cleaned form.
bool KvCDAccountRelationship::isIBANValidForThisAccountRelationError(
    const QString& iban, KvErrorPtr* error, bool countryFollowsIBAN) const {
  if (iban.isEmpty()) return true;
  const auto services = KvCDBankDetailServices::installed();
  // When the services do not check bank details, a filled IBAN is answered with false and no
  // warning is chained.
  if (!services->checksBankDetails()) return false;
  if (!services->isValidIBAN(iban)) {
    warn(error, "_CONTACT_WARNING_INVALID_IBAN", {iban});
    return false;
  }
  const QString clean = cleanedIBAN(iban);
  const QString countryText = services->ibanCountryStringFromIBAN(clean);
  const auto ibanCountry =
      countryText.isNull() ? std::nullopt : services->countryForIsoCode(countryText);
  // A value of 0 switches off the comparison with the stored country, for a caller whose country
  // is to be taken from the IBAN.
  const qint64 accountCountry = countryFollowsIBAN ? 0 : country();
  if (accountCountry > 0 && ibanCountry && accountCountry != ibanCountry->hbci_code) {
    warn(error, "_CONTACT_WARNING_IBAN_INCOMPATIBE_TO_COUNTRY",
         {iban, ibanCountry->name, countryName(*services, accountCountry)});
    return false;
  }
  // Only an IBAN whose country has the HBCI code 280 goes on to the bank code and account number;
  // any other country, or an unknown one, is accepted at this point.
  if (!ibanCountry || ibanCountry->hbci_code != 280) return true;
  const QString ibanBankID = services->bankIDFromIBAN(clean);
  // An empty stored bank code skips this comparison, but the account number is still checked
  // below.
  if (!bank_id_clean().isEmpty() && bank_id_clean() != ibanBankID) {
    warn(error, "_CONTACT_WARNING_IBAN_INCOMPATIBE_TO_BANKID", {iban, bank_id_clean(), ibanBankID});
    return false;
  }
  if (account_id_clean().isEmpty()) return true;
  const QString ibanAccountID = services->accountIDFromIBAN(clean);
  // The services decide whether two account numbers are the same, so this is not a plain text
  // comparison. An IBAN that yields no account number is accepted.
  if (ibanAccountID.isNull() || services->sameAccountIDID2(account_id_clean(), ibanAccountID))
    return true;
  warn(error, "_CONTACT_WARNING_IBAN_INCOMPATIBE_TO_ACCOUNTID",
       {iban, account_id_clean(), ibanAccountID});
  return false;
}

bool KvCDAccountRelationship::isIBANValid() const {
  return isIBANValidForThisAccountRelationError(iban_clean(), nullptr);
}

// Follows the IBAN check but compares only form and country. With a stored country of 280, a BIC
// passes if its country also has code 280 or is unknown; a known country with another code gives
// the warning.
bool KvCDAccountRelationship::isBICValidForThisAccountRelationError(const QString& bic,
                                                                    KvErrorPtr* error) const {
  if (bic.isEmpty()) return true;
  const auto services = KvCDBankDetailServices::installed();
  if (!services->checksBankDetails()) return false;
  if (!services->isValidBIC(bic)) {
    warn(error, "_CONTACT_WARNING_INVALID_BIC", {bic});
    return false;
  }
  const auto bicCountry = services->countryForIsoCode(services->countryCodeFromBIC(bic));
  const qint64 accountCountry = country();
  if (accountCountry < 1 || !bicCountry || accountCountry == bicCountry->hbci_code) return true;
  warn(error, "_CONTACT_WARNING_BIC_INCOMPATIBE_TO_COUNTRY",
       {bic, bicCountry->name, countryName(*services, accountCountry)});
  return false;
}

// Checks the relationship's own cleaned BIC without collecting warnings; an empty one counts as
// valid.
bool KvCDAccountRelationship::isBICValid() const {
  return isBICValidForThisAccountRelationError(bic_clean(), nullptr);
}
