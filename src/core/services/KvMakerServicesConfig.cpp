/*
 * Holds the addresses and key of the maker's services in one process-wide slot. current fills the
 * slot from the build's macros on first use, setCurrent overwrites it and resetCurrent empties it,
 * so that the next current builds it again.
 */
#include "KvMakerServicesConfig.h"

#include <optional>

namespace {

std::optional<KvMakerServicesConfig>& installed() {
  static std::optional<KvMakerServicesConfig> config;
  return config;
}

QUrl fromBuild(const char* text) { return QUrl(QString::fromUtf8(text)); }

}  // namespace

KvMakerServicesConfig KvMakerServicesConfig::buildConfiguration() {
  KvMakerServicesConfig config;
  config.setStatisticsURL(fromBuild(KV_MAKER_STATS_URL));
  config.setFirstLaunchURL(fromBuild(KV_MAKER_FIRST_LAUNCH_URL));
  config.setCampaignURL(fromBuild(KV_MAKER_CAMPAIGN_URL));
  config.setNewsletterURL(fromBuild(KV_MAKER_NEWSLETTER_URL));
  config.setUpdateURL(fromBuild(KV_MAKER_UPDATE_URL));
  config.setSocialPageURL(fromBuild(KV_MAKER_SOCIAL_PAGE_URL));
  // Text that does not decode to exactly 32 bytes leaves the key empty.
  config.setMakerPublicKey(QByteArray::fromBase64(QByteArray(KV_MAKER_PUBLIC_KEY)));
  return config;
}

const KvMakerServicesConfig& KvMakerServicesConfig::current() {
  std::optional<KvMakerServicesConfig>& config = installed();
  if (!config) config = buildConfiguration();
  return *config;
}

void KvMakerServicesConfig::setCurrent(const KvMakerServicesConfig& config) {
  installed() = config;
}

// Destroys the stored object, so a reference obtained from current must not be used after this.
void KvMakerServicesConfig::resetCurrent() { installed().reset(); }

QUrl KvMakerServicesConfig::endpoint(const QUrl& base, const QString& path) {
  // Keeps a switched-off service recognisable: appending to an empty base would give a non-empty
  // address.
  if (base.isEmpty()) return QUrl();
  // A base path "/stats/" becomes "/stats", and with "/userstats.php" the result is
  // "/stats/userstats.php".
  QUrl url = base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
  url.setPath(url.path() + path);
  return url;
}

QUrl KvMakerServicesConfig::httpsOnly(const QUrl& url) {
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
    return QUrl();
  return url;
}
