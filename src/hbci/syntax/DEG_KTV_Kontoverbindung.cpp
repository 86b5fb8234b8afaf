/*
 * Builds the account connection that has a place for a sub-account, cleans its texts on
 * construction and returns the fields by key. Both factories pass no sub-account, so a caller that
 * needs one must use the constructor.
 */
#include "DEG_KTV_Kontoverbindung.h"

#include "KvHBCIAccountText.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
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

const KvHBCIGroupDeclaration* DEG_KTV_Kontoverbindung::declaration() const {
  return &KvHBCIDeclarations::kontoverbindungKTV();
}

// The account and bank keys are the ones DEG_KTO_Kontoverbindung answers too; only the sub-account
// key is added.
KvHBCIElement DEG_KTV_Kontoverbindung::value(const char* key) const {
  if (key == KvHBCIKey::KTVKontonummer) return KvHBCIElement::code(kontonummer_);
  // This element keeps its place even without a sub-account: leaving it out would move the country
  // code into second place, where "1234::280:10050000" has nothing.
  if (key == KvHBCIKey::KTVUnterkontomerkmal) return KvHBCIElement::code(unterkontomerkmal_);
  if (key == KvHBCIKey::Kreditinstitutskennung_Dict) return KvHBCIElement::group(kik_);
  return KvHBCIElement::empty();
}
