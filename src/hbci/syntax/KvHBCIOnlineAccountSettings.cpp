/*
 * Holds the access data of a job and works out from it which HKTAN version and TAN process type
 * apply. For a profile without a medium, tanProcessType() takes the version from
 * hktan_segment_version(), which searches with getGoodVersionForHITANS(), and passes it to
 * getTanProcessForVersion(). Nonzero results are kept in mutable fields that nothing here resets,
 * so bank, country, user, context key and profile must be set before the first query.
 */
#include "KvHBCIOnlineAccountSettings.h"

#include "../chipcard/KvHBCICard.h"
#include "KvHBCIKeys.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCITanParameterSource.h"

#include <QtCore/QVariantMap>

namespace {

// The highest HKTAN version the library builds; the bank's newer ones are never chosen.
constexpr quint64 kHighestHktanVersion = 5;

// An absent text prints as (null) and an empty one as nothing, so the two can be told apart.
QString textOrNull(const std::optional<QString>& text) {
  return text ? *text : QStringLiteral("(null)");
}

}  // namespace

// The other constructor delegates to this one, so a profile exists from the start;
// setSecurityProfile keeps it so by ignoring null.
KvHBCIOnlineAccountSettings::KvHBCIOnlineAccountSettings()
    : securityProfile_(std::make_shared<KvHBCISecurityProfile>()) {}

KvHBCIOnlineAccountSettings::KvHBCIOnlineAccountSettings(const QString& contextKey)
    : KvHBCIOnlineAccountSettings() {
  context_key = contextKey;
}

void KvHBCIOnlineAccountSettings::setSecurityProfile(
    const std::shared_ptr<KvHBCISecurityProfile>& profile) {
  if (profile) securityProfile_ = profile;
}

quint64 KvHBCIOnlineAccountSettings::getGoodVersionForHITANS() const {
  if (!securityProfile_) return 0;
  const auto source = KvHBCITanParameterSource::installed();
  std::optional<QString> method;
  // The profile's own default method goes before the user's stored favourite; with neither there
  // is nothing to look for and the result is 0.
  if (securityProfile_->hasDefaultTANmethod()) method = securityProfile_->defaultTANmethod();
  if (!method) method = source->favoriteTanMethod(country, bank_id, user_id, context_key);
  if (!method) return 0;
  const auto procedures = source->hktanProcedures(country, bank_id, context_key);
  if (!procedures) return 0;
  quint64 best = 0;
  for (auto it = procedures->constBegin(); it != procedures->constEnd(); ++it) {
    // Skipping versions not above the best so far gives the highest match in whatever order the
    // entries come: with the method listed under 3, 5 and 6, version 6 is too new and 5 wins.
    if (it.key() > kHighestHktanVersion || it.key() <= best) continue;
    for (const QVariant& entry : it.value()) {
      if (entry.toMap().value(KV_HBCI_KEY(TAN_SicherheitsfunktionKodiert)).toString() == *method) {
        best = it.key();
        break;
      }
    }
  }
  return best;
}

quint64 KvHBCIOnlineAccountSettings::hktan_segment_version() const {
  // 0 means not known yet, so a search without result is repeated on the next call and can succeed
  // once the parameters are there.
  if (hktan_segment_version_ == 0) hktan_segment_version_ = getGoodVersionForHITANS();
  return hktan_segment_version_;
}

qint32 KvHBCIOnlineAccountSettings::getTanProcessForVersion(quint64 version) const {
  if (version == 0) return 0;
  const auto source = KvHBCITanParameterSource::installed();
  const auto procedures = source->hktanProcedures(country, bank_id, context_key);
  const auto favorite = source->favoriteTanMethod(country, bank_id, user_id, context_key);
  if (!procedures || !favorite) return 0;
  // Several entries may carry the same method. Process 2 wins as soon as it is seen, otherwise the
  // last match decides, so entries with 1 and then 2 give 2. Without a match the result is 0.
  qint32 process = 0;
  for (const QVariant& entry : procedures->value(version)) {
    const QVariantMap procedure = entry.toMap();
    if (procedure.value(KV_HBCI_KEY(TAN_SicherheitsfunktionKodiert)).toString() != *favorite)
      continue;
    process = procedure.value(KV_HBCI_KEY(TAN_Prozess)).toInt();
    if (process == 2) return 2;
  }
  return process;
}

qint32 KvHBCIOnlineAccountSettings::tanProcessType() const {
  if (tanProcessType_ != 0 || !securityProfile_) return tanProcessType_;
  switch (securityProfile_->hbciMedium()) {
    case KvHBCISecurityProfile::kMediumNone: {
      const qint32 process = getTanProcessForVersion(hktan_segment_version());
      // The type is one above the bank's process: 2 becomes 3 and 1 becomes 2. With process 0 the
      // field stays 0 and the next call tries again.
      if (process == 2)
        tanProcessType_ = 3;
      else if (process != 0)
        tanProcessType_ = 2;
      break;
    }
    case KvHBCISecurityProfile::kMediumChipcard:
    case KvHBCISecurityProfile::kMediumKeyFile:
      tanProcessType_ = 1;
      break;
    default:
      break;
  }
  return tanProcessType_;
}

// Reads the stored process type rather than the getter, so describing the settings starts no
// lookup and shows 0 until the type has been derived.
QString KvHBCIOnlineAccountSettings::description() const {
  // Joined piece by piece: a placeholder inside a user's text must stay text.
  return QStringLiteral("KvOnlineAccountSettings[UserID: ") + textOrNull(user_id) +
         QStringLiteral(", AccountID: ") + textOrNull(account_id) + QStringLiteral(", BankID: ") +
         textOrNull(bank_id) + QStringLiteral(", CustomerID: ") + textOrNull(customer_id) +
         QStringLiteral(", country: ") + textOrNull(country) + QStringLiteral(", server_url: ") +
         textOrNull(server_url) + QStringLiteral(", hbciVersion: ") +
         QString::number(quint32(hbci_version)) + QStringLiteral(", context_key: ") +
         textOrNull(context_key) + QStringLiteral(", SecurityProfile: ") +
         (securityProfile_ ? securityProfile_->description() : QStringLiteral("(null)")) +
         QStringLiteral(", HbciCard: ") +
         (hbciCard_ ? hbciCard_->cardType() : QStringLiteral("(null)")) +
         QStringLiteral(", tanProcess: ") + QString::number(quint32(tanProcessType_)) +
         QLatin1Char(']');
}
