#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <memory>
#include <optional>

class KvOFXAccount;
class KvOFXAccountInfo;
class KvOFXAccountInfoResponse;

// The account list of one user, the unit the cache keeps: the account-list response and one
// account per account info, in the same order. Written to and restored from the response's OFX
// text; the accounts' country is not part of it.
class KvOFXUserAccountInfo {
 public:
  // `initWithAccountInfoResponse:`.
  explicit KvOFXUserAccountInfo(const std::shared_ptr<KvOFXAccountInfoResponse>& response);
  // `initWithData:`: unreadable bytes give a response without account infos.
  explicit KvOFXUserAccountInfo(const QByteArray& data);
  ~KvOFXUserAccountInfo();

  // The response's OFX text as UTF-8; none without a response.
  std::optional<QByteArray> data() const;
  const QList<std::shared_ptr<KvOFXAccount>>& allAccounts() const { return accounts_; }
  // None without a response.
  std::optional<QList<std::shared_ptr<KvOFXAccountInfo>>> allAccountInfos() const;
  const std::shared_ptr<KvOFXAccountInfoResponse>& acctInfoResponse() const { return response_; }

 private:
  void initAccountsFromAcctInfoRS();

  std::shared_ptr<KvOFXAccountInfoResponse> response_;
  QList<std::shared_ptr<KvOFXAccount>> accounts_;
};
