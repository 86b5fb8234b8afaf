/*
 * Holds what a bank lets one user do, answers questions about it and moves it in and out of a
 * keyed archive. Job questions go through chooseAccount(), which picks one entry when several
 * describe the same account. Whenever that method, the two account list queries or the decoder
 * meets an empty account list, the version is set to 0 so that new data is requested. The public
 * setters for the system identifier and the preferred TAN procedure store first and then call the
 * change handler, while internal corrections stay silent. Decoding is also where an old or
 * malformed system identifier is dropped.
 */
#include "KvHBCIUPDObject.h"

#include "KavaroHBCIController.h"
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvHBCIKeys.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCITANMedien.h"
#include "KvHBCITanMedium.h"
#include "KvHBCIUPDAccountObject.h"

KvHBCIUPDObject::~KvHBCIUPDObject() = default;

// Besides the decoder this is the only place that sets the user identifier. An object made with
// the plain constructor has none, so its per-user account queries find nothing and description()
// calls it not valid.
std::shared_ptr<KvHBCIUPDObject> KvHBCIUPDObject::initWithUserID(
    const std::optional<QString>& userID) {
  if (!userID || userID->isEmpty()) return nullptr;
  auto upd = std::make_shared<KvHBCIUPDObject>();
  upd->user_id_ = userID;
  return upd;
}

// Calls the handler directly, before the setter returns, so callers must have stored the new
// values first. Without a handler nothing happens.
void KvHBCIUPDObject::announce(const char* key) const {
  if (changeHandler_) changeHandler_(QString::fromLatin1(key));
}

void KvHBCIUPDObject::addAccountDefinition(const Account& account) {
  if (account) account_definitions_.append(account);
}

// Not const because it may reset the version, which it does without telling the change handler.
KvHBCIUPDObject::Account KvHBCIUPDObject::chooseAccount(const std::optional<QString>& accountID) {
  if (account_definitions_.isEmpty()) {
    // No accounts: the next dialog must ask the bank for new user parameter data.
    upd_version_ = 0;
    return nullptr;
  }
  QList<Account> matches;
  for (const Account& a : account_definitions_) {
    if (KavaroHBCIController::sameAccountIDID2(a->accountID, accountID)) matches.append(a);
  }
  if (matches.isEmpty()) return nullptr;
  // The same account can be listed more than once with different permissions. An entry allowing
  // HKKAZ, the FinTS request for account statements, is preferred: if the first match allows only
  // HKSAL and the second HKKAZ, the second is returned. If none allows it, the first match is
  // used.
  for (const Account& a : matches) {
    if (a->allowedJobCodes().contains(QStringLiteral("HKKAZ"))) return a;
  }
  return matches.first();
}

bool KvHBCIUPDObject::supportsJobWithoutTANAccountID(const QString& jobCode,
                                                     const std::optional<QString>& accountID) {
  // Only the one entry chosen is asked, whatever other matching entries allow.
  const Account a = chooseAccount(accountID);
  return a && a->isJobAllowed(jobCode);
}

std::optional<QStringList> KvHBCIUPDObject::supportedJobsForAccountID(
    const std::optional<QString>& accountID) {
  const Account a = chooseAccount(accountID);
  // No list means no matching account, while an empty list means the account was found but allows
  // no job.
  if (!a) return std::nullopt;
  return a->allowedJobCodes();
}

QList<KvHBCIUPDObject::Account> KvHBCIUPDObject::getAccountDefinitionsForUserBankIDCountryCode(
    const std::optional<QString>& user, const std::optional<QString>& bankID, qint64 country) {
  // Done before the user is compared, so the version is reset even when the query is for another
  // user.
  if (account_definitions_.isEmpty()) upd_version_ = 0;
  QList<Account> found;
  // A missing user never matches, not even a UPD that has no user identifier itself.
  if (!user || user != user_id_) return found;
  for (const Account& a : account_definitions_) {
    // Accounts lacking a bank or country are skipped. The country is compared as a number, so
    // leading zeros do not count: "0280" matches 280.
    if (a->bank_id && bankID && *a->bank_id == *bankID && a->country_code &&
        a->country_code->toLongLong() == country)
      found.append(a);
  }
  return found;
}

// The same search as above without the bank, so it can return accounts of different bank codes
// within the country.
QList<KvHBCIUPDObject::Account> KvHBCIUPDObject::getAccountDefinitionsForUserCountryCode(
    const std::optional<QString>& user, qint64 country) {
  if (account_definitions_.isEmpty()) upd_version_ = 0;
  QList<Account> found;
  if (!user || user != user_id_) return found;
  for (const Account& a : account_definitions_) {
    if (a->country_code && a->country_code->toLongLong() == country) found.append(a);
  }
  return found;
}

// Unlike the two queries above it compares the country as stored, does not look at the user and
// leaves the version alone.
KvHBCIUPDObject::Account KvHBCIUPDObject::getAccountsDefinitionsForOnlineAccountSettings(
    const KvHBCIOnlineAccountSettings& settings) const {
  for (const Account& a : account_definitions_) {
    // The presence tests keep an account without a bank or country from matching settings that
    // lack them too.
    if (KavaroHBCIController::sameAccountIDID2(a->accountID, settings.account_id) && a->bank_id &&
        a->bank_id == settings.bank_id && a->country_code && a->country_code == settings.country)
      return a;
  }
  return nullptr;
}

// The order of arrival matters, because favoriteTanMethod() falls back to the first code in the
// list.
void KvHBCIUPDObject::addTANCode(const QString& code) {
  if (code.size() == 3 && !allowed_tan_codes_.contains(code)) allowed_tan_codes_.append(code);
}

// Reading the preference may rewrite it, so this is not const. A missing or no longer allowed
// preference first becomes the first allowed code. With no allowed codes the stored value is
// returned unchanged.
std::optional<QString> KvHBCIUPDObject::favoriteTanMethod() {
  // The adjustments below change the stored field quietly: they are not the user's choice.
  if (!allowed_tan_codes_.isEmpty() &&
      (!favoriteTanMethod_ || !allowed_tan_codes_.contains(*favoriteTanMethod_)))
    favoriteTanMethod_ = allowed_tan_codes_.first();
  if (favoriteTanMethod_) {
    const qint64 value = favoriteTanMethod_->toLongLong();
    // A value outside the range gives way to the first allowed code inside it. With "999" and
    // "942" allowed and nothing stored, the step above picks "999" and this one replaces it by
    // "942". With "999" alone there is no better code and it stays. Text that is no number counts
    // as 0 and so lies outside.
    if (value < 900 || value > 997) {
      for (const QString& code : allowed_tan_codes_) {
        const qint64 v = code.toLongLong();
        if (v >= 900 && v <= 997) {
          favoriteTanMethod_ = code;
          break;
        }
      }
    }
  }
  return favoriteTanMethod_;
}

bool KvHBCIUPDObject::setFavoriteTanMethod(const std::optional<QString>& code) {
  if (!code || !allowed_tan_codes_.contains(*code)) return false;
  favoriteTanMethod_ = code;
  announce("favoriteTanMethod");
  return true;
}

// The value lasts only as long as favoriteTanMethod() has no reason to adjust it: once there are
// allowed codes and this is not among them, the next read replaces it.
void KvHBCIUPDObject::setFavoriteTanMethodForced(const std::optional<QString>& code) {
  favoriteTanMethod_ = code;
  announce("favoriteTanMethod");
}

void KvHBCIUPDObject::setSystemID(const std::optional<QString>& systemID) {
  systemID_ = systemID;
  // Taken in UTC, like the current time the decoder compares it with when it works out the age.
  systemIDReceiveDate_ =
      systemID ? std::optional<QDateTime>(QDateTime::currentDateTimeUtc()) : std::nullopt;
  // Both fields are stored before the first announcement, so a handler that reads the object sees
  // an identifier and a date that belong together.
  announce("systemID");
  announce("systemIDReceiveDate");
}

// Keeps the given date instead of the current time, so the 30 days counted at decoding run from
// the original receipt.
bool KvHBCIUPDObject::setSystemIDWithReceiveDate(const std::optional<QString>& systemID,
                                                 const std::optional<QDateTime>& date) {
  if (!systemID || !date) return false;
  systemID_ = systemID;
  systemIDReceiveDate_ = date;
  announce("systemID");
  announce("systemIDReceiveDate");
  return true;
}

std::optional<QStringList> KvHBCIUPDObject::namesForActiveTANMediaOfType(
    const std::optional<QString>& mediumClass) const {
  // No list means the question cannot be answered: there is no media holder, or the class is not a
  // single character. An empty list means that no medium qualified.
  if (!tan_medien_ || !mediumClass || mediumClass->size() != 1) return std::nullopt;
  const QString wanted = mediumClass->toLower();
  QStringList names;
  if (!tan_medien_->tan_medien()) return names;
  for (const auto& medium : *tan_medien_->tan_medien()) {
    // Both sides are lowercased, so "g" and "G" ask for the same class. A medium without a class
    // is found only with "A".
    if (wanted != QLatin1String("a") &&
        medium->tan_medium_klasse().value_or(QString()).toLower() != wanted)
      continue;
    const QString name = medium->bezeichnung_des_tan_mediums().value_or(QString());
    // The status is text but compared as a number, so "1" and "01" both count as active. A missing
    // status reads as 0 and leaves the medium out.
    if (medium->status().value_or(QString()).toLongLong() == 1 && !name.isEmpty())
      names.append(name);
  }
  return names;
}

std::optional<QVariantList> KvHBCIUPDObject::tanMediumPflichtProzesseForUserWith(
    const std::optional<QVariantList>& procedures) const {
  if (!procedures || procedures->isEmpty() || allowed_tan_codes_.isEmpty()) return std::nullopt;
  QVariantList found;
  for (const QVariant& p : *procedures) {
    // An entry that is no dictionary yields an empty code, which addTANCode() never stores.
    // Matching entries are returned whole and unchanged.
    if (allowed_tan_codes_.contains(
            p.toMap().value(KV_HBCI_KEY(TAN_SicherheitsfunktionKodiert)).toString()))
      found.append(p);
  }
  if (found.isEmpty()) return std::nullopt;
  return found;
}

QString KvHBCIUPDObject::description() const {
  if (!user_id_) return QStringLiteral("UPD is not valid");
  QString t = QStringLiteral("UPD for %1").arg(*user_id_);
  if (user_name_) t += QStringLiteral(" (%1)").arg(*user_name_);
  if (upd_version_) t += QStringLiteral("\n   Version: %1").arg(*upd_version_);
  if (upd_usage_) t += QStringLiteral("\n   Usage: %1").arg(*upd_usage_);
  // Identifier and date are filled in by one arg() call, so a "%2" within the identifier is left
  // as it is. A missing date prints as empty brackets.
  if (systemID_)
    t += QStringLiteral("\n   System ID: %1 (%2)")
             .arg(*systemID_,
                  systemIDReceiveDate_ ? systemIDReceiveDate_->toString(Qt::ISODate) : QString());
  t += allowed_tan_codes_.isEmpty() ? QStringLiteral("\n   Allowed TAN Codes: unknown")
                                    : QStringLiteral("\n   Allowed TAN Codes: %1")
                                          .arg(allowed_tan_codes_.join(QStringLiteral(", ")));
  // Reads the field and not favoriteTanMethod(), so printing the object cannot change the
  // preference.
  if (favoriteTanMethod_)
    t += QStringLiteral("\n   Favorite TAN Method: %1").arg(*favoriteTanMethod_);
  t += QStringLiteral("\n   Accounts: %1").arg(account_definitions_.size());
  for (const Account& a : account_definitions_) t += QStringLiteral("\n") + a->description();
  if (tan_medien_) t += QStringLiteral("\n") + tan_medien_->description();
  return t;
}

QStringList KvHBCIUPDObject::archiveClassChain() const {
  return {QStringLiteral("KvHBCIUPDObject"), QStringLiteral("NSObject")};
}

QStringList KvHBCIUPDObject::archiveClassNames() {
  // The media holder adds its own names, because a UPD archive contains its objects too.
  return QStringList{QStringLiteral("KvHBCIUPDObject"), QStringLiteral("KvHBCIUPDAccountObject")} +
         KvHBCITANMedien::archiveClassNames();
}

// The earlier accounts and the change handler are not written, so a decoded UPD starts without
// them and needs its handler set again.
void KvHBCIUPDObject::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  auto put = [&coder](const auto& value, const char* key) {
    if (value) coder.encodeObject(QVariant::fromValue(*value), QString::fromLatin1(key));
  };
  coder.encodeObject(compatible_kvhbci_version_, QStringLiteral("UPD_compatible_kvhbci_version"));
  put(user_id_, "UPD_userID");
  put(user_name_, "UPD_userName");
  put(upd_version_, "UPD_version");
  put(upd_usage_, "UPD_usage");
  QVariantList accounts;
  accounts.reserve(account_definitions_.size());
  // Each account is wrapped as the general archivable pointer, the type the decoder takes out of
  // the variant before casting back to an account.
  for (const Account& a : account_definitions_)
    accounts.append(QVariant::fromValue(kvp::ArchivableObject(a)));
  coder.encodeObject(accounts, QStringLiteral("UPD_accountDefinitions"));
  put(systemID_, "UPD_systemID");
  put(systemIDReceiveDate_, "UPD_systemIDDate");
  coder.encodeObject(allowed_tan_codes_, QStringLiteral("UPD_allowedTanCodes"));
  put(favoriteTanMethod_, "UPD_favoriteTanMethod");
  if (tan_medien_)
    coder.encodeObject(QVariant::fromValue(kvp::ArchivableObject(tan_medien_)),
                       QStringLiteral("UPD_tanMedia"));
}

void KvHBCIUPDObject::registerArchiveClass(kvp::KeyedUnarchiver& coder) {
  // The classes nested in a UPD are registered along with it, so a caller needs only this one
  // call.
  KvHBCIUPDAccountObject::registerArchiveClass(coder);
  KvHBCITANMedien::registerArchiveClass(coder);
  coder.registerClass(
      QStringLiteral("KvHBCIUPDObject"), [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
        auto u = std::make_shared<KvHBCIUPDObject>();
        auto str = [&c](const char* key) -> std::optional<QString> {
          const QVariant v =
              c.decodeObjectForKey(QString::fromLatin1(key), {QStringLiteral("NSString")});
          return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        };
        auto num = [&c](const char* key) -> std::optional<qint64> {
          const QVariant v =
              c.decodeObjectForKey(QString::fromLatin1(key), {QStringLiteral("NSNumber")});
          return v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
        };
        u->user_id_ = str("UPD_userID");
        u->user_name_ = str("UPD_userName");
        u->upd_version_ = num("UPD_version");
        u->upd_usage_ = num("UPD_usage");
        const QVariant accounts = c.decodeObjectForKey(
            QStringLiteral("UPD_accountDefinitions"),
            {QStringLiteral("NSArray"), QStringLiteral("KvHBCIUPDAccountObject")});
        // A missing list gives an invalid variant, which toList() turns into an empty list. That
        // is no failure here and leads to version 0 further down.
        for (const QVariant& entry : accounts.toList()) {
          auto account = std::dynamic_pointer_cast<KvHBCIUPDAccountObject>(
              entry.value<kvp::ArchivableObject>());
          // The cast gives null for a different object as well as for a plain value. The whole UPD
          // is then refused, since skipping the entry would quietly lose an account.
          if (!account) {
            c.failWithReason(
                QStringLiteral("\"UPD_accountDefinitions\" holds something else than accounts"));
            return nullptr;
          }
          u->account_definitions_.append(account);
        }
        u->systemID_ = str("UPD_systemID");
        const QVariant date =
            c.decodeObjectForKey(QStringLiteral("UPD_systemIDDate"), {QStringLiteral("NSDate")});
        if (date.isValid()) u->systemIDReceiveDate_ = date.toDateTime();
        const QVariant codes =
            c.decodeObjectForKey(QStringLiteral("UPD_allowedTanCodes"),
                                 {QStringLiteral("NSArray"), QStringLiteral("NSString")});
        if (codes.isValid()) u->allowed_tan_codes_ = codes.toStringList();
        u->favoriteTanMethod_ = str("UPD_favoriteTanMethod");
        const QVariant media = c.decodeObjectForKey(QStringLiteral("UPD_tanMedia"),
                                                    KvHBCITANMedien::archiveClassNames());
        // A UPD without media is fine, but a value under this key that is not a media holder fails
        // the decoding.
        if (media.isValid()) {
          u->tan_medien_ =
              std::dynamic_pointer_cast<KvHBCITANMedien>(media.value<kvp::ArchivableObject>());
          if (!u->tan_medien_) {
            c.failWithReason(QStringLiteral("\"UPD_tanMedia\" is no TAN-media holder"));
            return nullptr;
          }
        }
        // Catches failures recorded by any of the reads above, including those of nested objects,
        // before the stored values are adjusted.
        if (c.hasFailed()) return nullptr;

        // Without accounts the next dialog asks the bank for new user parameter data.
        if (u->account_definitions_.isEmpty()) u->upd_version_ = 0;
        // A system identifier survives at most 30 days, and only with its receive date and without
        // FinTS separators (it is written into every message header).
        if (u->systemID_) {
          // In FinTS syntax "+" parts data elements, ":" parts the members of a group and the
          // apostrophe ends a segment, so an identifier containing one would break up the message
          // header.
          const bool separators = u->systemID_->contains(QLatin1Char('+')) ||
                                  u->systemID_->contains(QLatin1Char(':')) ||
                                  u->systemID_->contains(QLatin1Char('\''));
          // The limit is 30 * 86400 = 2592000 seconds and the comparison is strict. An age of
          // exactly 30 days still passes, while 31 days (2678400 seconds) counts as expired.
          const bool expired = u->systemIDReceiveDate_ &&
                               u->systemIDReceiveDate_->secsTo(QDateTime::currentDateTimeUtc()) >
                                   kSystemIDLifetimeSeconds;
          if (separators || !u->systemIDReceiveDate_ || expired) {
            // Both fields are cleared together so that no date remains for an identifier that is
            // gone. The change handler is not involved, as the new object has none yet.
            u->systemID_.reset();
            u->systemIDReceiveDate_.reset();
          }
        } else if (u->systemIDReceiveDate_ &&
                   u->systemIDReceiveDate_->secsTo(QDateTime::currentDateTimeUtc()) >
                       kSystemIDLifetimeSeconds) {
          // A receive date stored without an identifier is kept while it is within the limit and
          // dropped after that.
          u->systemIDReceiveDate_.reset();
        }
        return u;
      });
}
