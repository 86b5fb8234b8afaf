#include "DEG_KTO_Kontoverbindung.h"

#include "KvHBCIAccountText.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIUPDAccountObject.h"

DEG_KTO_Kontoverbindung::DEG_KTO_Kontoverbindung(
    const std::optional<QString>& kontoNummer,
    std::shared_ptr<const DEG_Kreditinstitutskennung> institutskennung)
    : kontonummer_(KvHBCIAccountText::cleaned(kontoNummer)), kik_(std::move(institutskennung)) {}

std::shared_ptr<DEG_KTO_Kontoverbindung> DEG_KTO_Kontoverbindung::ktoFromUPDAccount(
    const KvHBCIUPDAccountObject& account) {
  return std::make_shared<DEG_KTO_Kontoverbindung>(
      account.accountID, KvHBCIAccountText::bankOf(account.country_code, account.bank_id));
}

std::shared_ptr<DEG_KTO_Kontoverbindung> DEG_KTO_Kontoverbindung::ktoFromOnlineAccountSettings(
    const KvHBCIOnlineAccountSettings& settings) {
  return std::make_shared<DEG_KTO_Kontoverbindung>(
      settings.account_id, KvHBCIAccountText::bankOf(settings.country, settings.bank_id));
}

KvHBCILayout DEG_KTO_Kontoverbindung::layout() const {
  KvHBCILayout l;
  l.add(KvHBCIElement::code(kontonummer_));
  if (kik_) {
    for (KvHBCIElement& e : kik_->layout().elements) {
      l.add(std::move(e));
    }
  } else {
    l.add(KvHBCIElement::empty());
  }
  return l;
}
