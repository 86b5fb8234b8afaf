/*
 * Builds the older account connection from an account number and a bank identification, given
 * directly or taken from a UPD account or online account settings. The two factories differ only
 * in the fields they read; both go through the constructor, which cleans the number, so value()
 * has nothing left to tidy.
 */
#include "DEG_KTO_Kontoverbindung.h"

#include "KvHBCIAccountText.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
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

const KvHBCIGroupDeclaration* DEG_KTO_Kontoverbindung::declaration() const {
  return &KvHBCIDeclarations::kontoverbindungKTO();
}

KvHBCIElement DEG_KTO_Kontoverbindung::value(const char* key) const {
  if (key == KvHBCIKey::KTVKontonummer) return KvHBCIElement::code(kontonummer_);
  // The nested group brings its own country and bank code, so account 1234 becomes
  // "1234:280:10050000".
  if (key == KvHBCIKey::Kreditinstitutskennung_Dict) return KvHBCIElement::group(kik_);
  return KvHBCIElement::empty();
}
