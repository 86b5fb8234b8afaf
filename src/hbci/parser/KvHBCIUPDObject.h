#pragma once

#include "KeyedArchivable.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kvp {
class KeyedUnarchiver;
}
class KvHBCIOnlineAccountSettings;
class KvHBCITANMedien;
class KvHBCIUPDAccountObject;

// The user parameter data (UPD) of one user at one bank: version and usage, the customer system
// identifier with its receive date, the user's accounts, the TAN procedures the user may use
// with the preferred one, and the user's TAN media. Built by the interpreter, shared through the
// banking cache and archived there (one archive per UPD). Not thread-safe: used on the thread of
// the dialog that asks for it.
//
// Changes of "systemID", "systemIDReceiveDate" and "favoriteTanMethod" through their setters
// are reported to the change handler with the key's name; the preference's own adjustment in
// `favoriteTanMethod()` is not.
class KvHBCIUPDObject : public kvp::KeyedArchivable {
 public:
  using Account = std::shared_ptr<KvHBCIUPDAccountObject>;
  using ChangeHandler = std::function<void(const QString& key)>;

  // Null for a none or empty user identifier.
  static std::shared_ptr<KvHBCIUPDObject> initWithUserID(const std::optional<QString>& userID);
  KvHBCIUPDObject() = default;
  ~KvHBCIUPDObject() override;

  const QString& compatible_kvhbci_version() const { return compatible_kvhbci_version_; }
  const std::optional<QString>& user_id() const { return user_id_; }
  const std::optional<QString>& user_name() const { return user_name_; }
  void setUser_name(const std::optional<QString>& v) { user_name_ = v; }
  const std::optional<qint64>& upd_version() const { return upd_version_; }
  void setUpd_version(const std::optional<qint64>& v) { upd_version_ = v; }
  const std::optional<qint64>& upd_usage() const { return upd_usage_; }
  void setUpd_usage(const std::optional<qint64>& v) { upd_usage_ = v; }
  const std::shared_ptr<KvHBCITANMedien>& tan_medien() const { return tan_medien_; }
  void setTan_medien(const std::shared_ptr<KvHBCITANMedien>& v) { tan_medien_ = v; }
  // Accounts of earlier UPDs (a set by identity), kept in memory only.
  const std::optional<QList<Account>>& old_accounts_definitions() const {
    return old_accounts_definitions_;
  }
  void setOld_accounts_definitions(const std::optional<QList<Account>>& v) {
    old_accounts_definitions_ = v;
  }
  std::optional<QList<Account>>& old_accounts_definitions() { return old_accounts_definitions_; }

  void setChangeHandler(ChangeHandler handler) { changeHandler_ = std::move(handler); }

  // --- accounts ---
  const QList<Account>& account_definitions() const { return account_definitions_; }
  // Appends the account; null is ignored.
  void addAccountDefinition(const Account& account);
  // Whether the account allows the job (the TAN rules are not looked at); false without a match.
  // Sets the UPD version to 0 when the UPD has no accounts.
  bool supportsJobWithoutTANAccountID(const QString& jobCode,
                                      const std::optional<QString>& accountID);
  // The account's allowed job codes, or none (same choice of account as above).
  std::optional<QStringList> supportedJobsForAccountID(const std::optional<QString>& accountID);
  // The accounts of that bank and country (compared as integers) when `user` is this UPD's user.
  QList<Account> getAccountDefinitionsForUserBankIDCountryCode(const std::optional<QString>& user,
                                                               const std::optional<QString>& bankID,
                                                               qint64 country);
  QList<Account> getAccountDefinitionsForUserCountryCode(const std::optional<QString>& user,
                                                         qint64 country);
  // The first account that is the settings' account at the settings' bank and country, or null.
  Account getAccountsDefinitionsForOnlineAccountSettings(
      const KvHBCIOnlineAccountSettings& settings) const;

  // --- TAN procedures ---
  const QStringList& allowed_tan_codes() const { return allowed_tan_codes_; }
  void removeAllAllowedTanMethods() { allowed_tan_codes_.clear(); }
  // Appends a code of exactly three characters that is not yet there; ignores any other.
  void addTANCode(const QString& code);
  // The preferred procedure after adjusting it to the allowed codes (prefers 900-997).
  std::optional<QString> favoriteTanMethod();
  // The preference as stored, without adjusting it.
  const std::optional<QString>& storedFavoriteTanMethod() const { return favoriteTanMethod_; }
  // Makes `code` preferred when it is allowed; false and no change otherwise.
  bool setFavoriteTanMethod(const std::optional<QString>& code);
  // Makes `code` preferred without any test (none allowed).
  void setFavoriteTanMethodForced(const std::optional<QString>& code);

  // --- system identifier ---
  const std::optional<QString>& systemID() const { return systemID_; }
  const std::optional<QDateTime>& systemIDReceiveDate() const { return systemIDReceiveDate_; }
  // Sets the identifier; the receive date becomes now (none when the identifier is none).
  void setSystemID(const std::optional<QString>& systemID);
  // Sets both; false without change when either is none.
  bool setSystemIDWithReceiveDate(const std::optional<QString>& systemID,
                                  const std::optional<QDateTime>& date);

  // --- TAN media ---
  // Names of the active media (status 1, with a name) of a one-letter class ("A" any class).
  std::optional<QStringList> namesForActiveTANMediaOfType(
      const std::optional<QString>& mediumClass) const;
  // The procedure dictionaries whose code the user may use, in order; none when nothing matches.
  std::optional<QVariantList> tanMediumPflichtProzesseForUserWith(
      const std::optional<QVariantList>& procedures) const;

  QString description() const;

  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  // Lets `coder` make UPDs with their accounts and TAN media.
  static void registerArchiveClass(kvp::KeyedUnarchiver& coder);
  // The class names a UPD archive may use, besides the property-list classes.
  static QStringList archiveClassNames();
  // A stored system identifier older than this many seconds is dropped when a UPD is decoded.
  static constexpr qint64 kSystemIDLifetimeSeconds = 2592000;

 private:
  Account chooseAccount(const std::optional<QString>& accountID);
  void announce(const char* key) const;

  QString compatible_kvhbci_version_ = QStringLiteral("1.0.7");
  std::optional<QString> user_id_;
  std::optional<QString> user_name_;
  std::optional<qint64> upd_version_;
  std::optional<qint64> upd_usage_;
  std::optional<QString> systemID_;
  std::optional<QDateTime> systemIDReceiveDate_;
  QList<Account> account_definitions_;
  std::optional<QList<Account>> old_accounts_definitions_;
  std::optional<QString> favoriteTanMethod_;
  QStringList allowed_tan_codes_;
  std::shared_ptr<KvHBCITANMedien> tan_medien_;
  ChangeHandler changeHandler_;
};
