/*
 * Keeps an account-list response together with the accounts made from its infos; both constructors
 * set the response first and then derive the accounts from it.
 */
#include "KvOFXUserAccountInfo.h"

#include "KvOFXAccount.h"
#include "KvOFXAccountInfo.h"
#include "KvOFXAccountInfoResponse.h"
#include "KvOFXParser.h"

KvOFXUserAccountInfo::KvOFXUserAccountInfo(
    const std::shared_ptr<KvOFXAccountInfoResponse>& response)
    : response_(response) {
  initAccountsFromAcctInfoRS();
}

KvOFXUserAccountInfo::KvOFXUserAccountInfo(const QByteArray& data) {
  const auto dict = KvOFXParser(data).parseDataAndIgnoreOfxHeader();
  // A failed parse becomes an empty dictionary, so a response exists even then and data() gives a
  // value, not none.
  response_ = std::make_shared<KvOFXAccountInfoResponse>(dict.value_or(QVariantMap()));
  initAccountsFromAcctInfoRS();
}

KvOFXUserAccountInfo::~KvOFXUserAccountInfo() = default;

void KvOFXUserAccountInfo::initAccountsFromAcctInfoRS() {
  accounts_.clear();
  if (!response_) return;
  for (const auto& info : response_->accountInfos())
    if (auto account = KvOFXAccount::make(info)) accounts_.append(std::move(account));
}

std::optional<QByteArray> KvOFXUserAccountInfo::data() const {
  if (!response_) return std::nullopt;
  return response_->ofxString().toUtf8();
}

std::optional<QList<std::shared_ptr<KvOFXAccountInfo>>> KvOFXUserAccountInfo::allAccountInfos()
    const {
  if (!response_) return std::nullopt;
  return response_->accountInfos();
}
