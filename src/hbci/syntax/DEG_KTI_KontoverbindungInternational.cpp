#include "DEG_KTI_KontoverbindungInternational.h"

#include "KvHBCIAccountText.h"
#include "KvHBCIUPDAccountObject.h"

#include <atomic>

namespace {

std::atomic<bool>& nationalAllowedSetting() {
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

KvHBCILayout DEG_KTI_KontoverbindungInternational::layout() const {
  KvHBCILayout l;
  const bool ibanPart = !iban_.isEmpty() && !bic_.isEmpty();
  const bool nationalPart = nationalAllowed_ && !kontonummer_.isEmpty() && kik_;
  if (ibanPart) {
    l.add(KvHBCIElement::code(iban_)).add(KvHBCIElement::code(bic_));
  } else if (nationalPart) {
    l.add(KvHBCIElement::empty()).add(KvHBCIElement::empty());
  }
  if (nationalPart) {
    l.add(KvHBCIElement::code(kontonummer_)).add(KvHBCIElement::code(unterkontomerkmal_));
    for (KvHBCIElement& e : kik_->layout().elements) {
      l.add(std::move(e));
    }
  }
  return l;
}
