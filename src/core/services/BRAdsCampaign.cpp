/*
 * Turns a property list dictionary into a campaign and remembers which campaigns were discarded.
 * The factory either fills the five announced fields together or returns null, so no half-filled
 * campaign leaves it. The display page is added later through setDisplayContentIfMatching, and the
 * discarded mark lives in the user defaults under a key built from the campaign ID.
 */
#include "BRAdsCampaign.h"

#include "KvMakerServicesConfig.h"

#include "UserDefaults.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRegularExpression>

std::shared_ptr<BRAdsCampaign> BRAdsCampaign::adsCampaignFromDictionary(
    const QVariantMap& dictionary, const QString& campaignHost) {
  // A missing key or a value of another type, such as a number, becomes an empty string, so the
  // one emptiness test below rejects both.
  const auto text = [&dictionary](const char* key) {
    const QVariant value = dictionary.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
  };
  const QString id = text("campaignID"), title = text("campaignTitle"),
                display = text("displayURL"), promoted = text("promotedURL"),
                hash = text("displaySHA256");
  if (id.isEmpty() || title.isEmpty() || display.isEmpty() || promoted.isEmpty() || hash.isEmpty())
    return nullptr;
  static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
  if (!hex.match(hash).hasMatch()) return nullptr;
  const QUrl displayURL = KvMakerServicesConfig::httpsOnly(QUrl(display, QUrl::StrictMode));
  const QUrl promotedURL = KvMakerServicesConfig::httpsOnly(QUrl(promoted, QUrl::StrictMode));
  // An empty campaignHost is refused explicitly, so a missing host never counts as a match.
  if (displayURL.isEmpty() || promotedURL.isEmpty() || campaignHost.isEmpty() ||
      displayURL.host().compare(campaignHost, Qt::CaseInsensitive) != 0)
    return nullptr;
  auto campaign = std::make_shared<BRAdsCampaign>();
  campaign->m_campaignID = id;
  campaign->m_campaignTitle = title;
  campaign->m_displayURL = displayURL;
  campaign->m_promotedURL = promotedURL;
  // The 64 digits become 32 raw bytes, "0a" giving one byte of value 10. QCryptographicHash
  // returns the same form, so the case of the digits does not matter.
  campaign->m_displaySHA256 = QByteArray::fromHex(hash.toLatin1());
  return campaign;
}

bool BRAdsCampaign::setDisplayContentIfMatching(const QByteArray& content) {
  if (QCryptographicHash::hash(content, QCryptographicHash::Sha256) != m_displaySHA256)
    return false;
  m_displayContent = content;
  return true;
}

QString BRAdsCampaign::campaignDiscaredKeyForPreferences() const {
  return QStringLiteral("BRAdsCampaign_%1_Discarded").arg(m_campaignID);
}

bool BRAdsCampaign::hasCampaignBeenDiscardedBefore() const {
  return kvp::UserDefaults::standardUserDefaults().boolForKey(campaignDiscaredKeyForPreferences());
}

void BRAdsCampaign::discardCampaign() const {
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(true,
                                                          campaignDiscaredKeyForPreferences());
}
