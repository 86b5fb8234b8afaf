#include "DEG_KTV_Kontoverbindung.h"

#include "KvHBCIAccountText.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIUPDAccountObject.h"

DEG_KTV_Kontoverbindung::DEG_KTV_Kontoverbindung(
    const std::optional<QString>& account, const std::optional<QString>& subAcc,
    std::shared_ptr<const DEG_Kreditinstitutskennung> institutskennung)
    : kontonummer_(KvHBCIAccountText::cleaned(account)),
      unterkontomerkmal_(KvHBCIAccountText::cleaned(subAcc)),
      kik_(std::move(institutskennung)) {}

std::shared_ptr<DEG_KTV_Kontoverbindung> DEG_KTV_Kontoverbindung::ktvFromUPDAccount(
    const KvHBCIUPDAccountObject& account) {
  return std::make_shared<DEG_KTV_Kontoverbindung>(
      account.accountID, std::nullopt,
      KvHBCIAccountText::bankOf(account.country_code, account.bank_id));
}

std::shared_ptr<DEG_KTV_Kontoverbindung> DEG_KTV_Kontoverbindung::ktvFromOnlineAccountSettings(
    const KvHBCIOnlineAccountSettings& settings) {
  return std::make_shared<DEG_KTV_Kontoverbindung>(
      settings.account_id, std::nullopt,
      KvHBCIAccountText::bankOf(settings.country, settings.bank_id));
}

KvHBCILayout DEG_KTV_Kontoverbindung::layout() const {
  KvHBCILayout l;
  l.add(KvHBCIElement::code(kontonummer_)).add(KvHBCIElement::code(unterkontomerkmal_));
  if (kik_) {
    for (KvHBCIElement& e : kik_->layout().elements) {
      l.add(std::move(e));
    }
  } else {
    l.add(KvHBCIElement::empty());
  }
  return l;
}
