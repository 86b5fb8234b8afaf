/*
 * Builds an account connection of two optional parts, IBAN with BIC and the national account, and
 * decides for each key whether its part is written. The texts are cleaned and the process-wide
 * permission is read once, in the constructor; value() then works from the object's own fields
 * alone. A change to the setting therefore has to come before the group is created.
 */
#include "DEG_KTI_KontoverbindungInternational.h"

#include "KvHBCIAccountText.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCIUPDAccountObject.h"

#include <atomic>

namespace {

std::atomic<bool>& nationalAllowedSetting() {
  // A function-local static is initialised at first use, and thread-safely, so code running during
  // start-up can call this too. The national part is allowed until the setting is changed.
  static std::atomic<bool> allowed{true};
  return allowed;
}

}  // namespace

DEG_KTI_KontoverbindungInternational::DEG_KTI_KontoverbindungInternational(
    const std::optional<QString>& iban, const std::optional<QString>& bic,
    const std::optional<QString>& kontonummer, const std::optional<QString>& unterkontomerkmal,
    std::shared_ptr<const DEG_Kreditinstitutskennung> institutskennung)
    : iban_(KvHBCIAccountText::cleaned(iban)),
      bic_(KvHBCIAccountText::cleaned(bic)),
      kontonummer_(KvHBCIAccountText::cleaned(kontonummer)),
      unterkontomerkmal_(KvHBCIAccountText::cleaned(unterkontomerkmal)),
      kik_(std::move(institutskennung)),
      nationalAllowed_(nationalAllowedSetting().load()) {}

void DEG_KTI_KontoverbindungInternational::setUseNationaleKontoverbindung(bool allowed) {
  nationalAllowedSetting().store(allowed);
}

bool DEG_KTI_KontoverbindungInternational::useNationaleKontoverbindung() {
  return nationalAllowedSetting().load();
}

std::shared_ptr<DEG_KTI_KontoverbindungInternational>
DEG_KTI_KontoverbindungInternational::ktiFromUPDAccount(const KvHBCIUPDAccountObject& account) {
  return std::make_shared<DEG_KTI_KontoverbindungInternational>(
      account.iban, account.bic, account.accountID, account.subaccount_mark,
      KvHBCIAccountText::bankOf(account.country_code, account.bank_id));
}

const KvHBCIGroupDeclaration* DEG_KTI_KontoverbindungInternational::declaration() const {
  return &KvHBCIDeclarations::kontoverbindungKTI();
}

KvHBCIElement DEG_KTI_KontoverbindungInternational::value(const char* key) const {
  namespace Key = KvHBCIKey;
  // An IBAN without BIC, or a BIC without IBAN, counts as no IBAN part and is not written.
  const bool ibanPart = !iban_.isEmpty() && !bic_.isEmpty();
  // The national part needs all three: the permission copied at construction, an account number
  // and a bank identification.
  const bool nationalPart = nationalAllowed_ && !kontonummer_.isEmpty() && kik_;
  if (key == Key::KTI_IBAN || key == Key::KTI_BIC) {
    // Both or neither; before a national part, two empty elements.
    if (ibanPart) return KvHBCIElement::code(key == Key::KTI_IBAN ? iban_ : bic_);
    // The empty elements hold the first two positions so that the account stays third, as in
    // "::1234::280:10050000".
    return nationalPart ? KvHBCIElement::empty() : KvHBCIElement::omitted();
  }
  if (!nationalPart) return KvHBCIElement::omitted();
  if (key == Key::KTI_Kontonummer) return KvHBCIElement::code(kontonummer_);
  if (key == Key::KTI_Unterkontomerkmal) return KvHBCIElement::code(unterkontomerkmal_);
  if (key == Key::KTI_Kreditinstitutskennung_Dict) return KvHBCIElement::group(kik_);
  return KvHBCIElement::omitted();
}
