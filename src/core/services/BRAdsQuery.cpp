/*
 * Looks up the current campaign in two GET requests that share one running state. The first
 * fetches the signed reply, which campaignFromReply turns into a campaign; the second fetches that
 * campaign's display page, whose hash must match. A failure at either stage goes through notFound,
 * and success calls the delegate from fetchDisplay. m_running stays set from the first request
 * until just before the delegate is called.
 */
#include "BRAdsQuery.h"

#include "BRAds.h"
#include "BRAdsCampaign.h"
#include "BRAdsDelegateProtocol.h"
#include "BRAdsQueryDelegateProtocol.h"
#include "KvMakerRequest.h"
#include "KvMakerServicesConfig.h"

#include "PropertyList.h"

#include <openssl/evp.h>

#include <QtCore/QObject>
#include <QtCore/QOperatingSystemVersion>

namespace {

constexpr qint64 kMaxReplyBytes = 256 * 1024;
constexpr qint64 kMaxDisplayBytes = 1024 * 1024;

// The outer property list is parsed before its signature can be checked, so bytes, object count
// and nesting depth are all bounded.
kvp::PropertyListLimits smallLimits() {
  kvp::PropertyListLimits limits;
  limits.maxBytes = kMaxReplyBytes;
  limits.maxObjects = 1024;
  limits.maxDepth = 8;
  return limits;
}

}  // namespace

BRAdsQuery::BRAdsQuery(BRAdsQueryDelegateProtocol* delegate)
    : m_delegate(delegate), m_context(std::make_unique<QObject>()) {}

// QObject is only forward declared in the header; the destructor that deletes m_context needs the
// complete type, which is known here.
BRAdsQuery::~BRAdsQuery() = default;

QUrl BRAdsQuery::campaignQueryURL(BRAds* ads) {
  QUrl url = KvMakerServicesConfig::endpoint(KvMakerServicesConfig::current().campaignURL(),
                                             QStringLiteral("/currentcampaign.php"));
  if (url.isEmpty()) return url;
  // Without a delegate the three program values stay empty and only systemVersion is sent.
  BRAdsDelegateProtocol* delegate = ads ? ads->delegate() : nullptr;
  const QString version = delegate ? delegate->applicationVersionForAds(ads) : QString();
  const QString identifier = delegate ? delegate->applicationIdentifierForAds(ads) : QString();
  const QString language =
      delegate ? delegate->applicationLanguageIdentifierForAds(ads) : QString();
  const QOperatingSystemVersion os = QOperatingSystemVersion::current();
  // An unknown version part is reported as a negative number and sent as 0, so 14, 2 and -1 give
  // "14.2.0".
  const auto part = [](int number) { return number < 0 ? 0 : number; };
  const QString system = QString::asprintf("%d.%d.%d", part(os.majorVersion()),
                                           part(os.minorVersion()), part(os.microVersion()));
  QStringList parts;
  const auto add = [&parts](const char* name, const QString& value) {
    // Values are percent-encoded before joining, so an "&" or "=" inside one cannot split the
    // query: "a&b" becomes "a%26b".
    if (!value.isEmpty())
      parts.append(QLatin1String(name) + QLatin1Char('=') +
                   QString::fromLatin1(QUrl::toPercentEncoding(value)));
  };
  add("version", version);
  add("appIdentifier", identifier);
  add("language", language);
  add("systemVersion", system);
  url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
  return url;
}

bool BRAdsQuery::verifySignature(const QByteArray& payload, const QByteArray& signature,
                                 const QByteArray& publicKey) {
  // Ed25519 keys are 32 bytes and signatures 64. Other sizes, including an empty key, are answered
  // with false before OpenSSL reads the buffers.
  if (publicKey.size() != 32 || signature.size() != 64 || payload.isEmpty()) return false;
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
      size_t(publicKey.size()));
  if (!key) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // Ed25519 takes no separate digest, hence the null digest argument, and verifies the whole
  // message in one call. OpenSSL can also return 0 or a negative number for failure, so only
  // exactly 1 counts as valid.
  const bool valid =
      context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
      EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                       size_t(signature.size()),
                       reinterpret_cast<const unsigned char*>(payload.constData()),
                       size_t(payload.size())) == 1;
  // Both objects are freed on success and failure alike; EVP_MD_CTX_free accepts null, which
  // covers a failed allocation.
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return valid;
}

// Works from the outside in: parse the envelope, verify the payload bytes, then parse the payload
// itself. The order matters, because the campaign fields are read only from bytes the signature
// covers.
std::shared_ptr<BRAdsCampaign> BRAdsQuery::campaignFromReply(const QByteArray& body) {
  const KvMakerServicesConfig& config = KvMakerServicesConfig::current();
  if (body.isEmpty() || config.makerPublicKey().isEmpty()) return nullptr;
  const QVariant reply =
      kvp::PropertyList::propertyListFromData(body, nullptr, nullptr, smallLimits());
  if (reply.typeId() != QMetaType::QVariantMap) return nullptr;
  const QVariantMap map = reply.toMap();
  const QVariant payload = map.value(QStringLiteral("payload"));
  const QVariant signature = map.value(QStringLiteral("signature"));
  // Both entries must be raw data; a text holding the same characters is refused rather than
  // converted.
  if (payload.typeId() != QMetaType::QByteArray || signature.typeId() != QMetaType::QByteArray)
    return nullptr;
  if (!verifySignature(payload.toByteArray(), signature.toByteArray(), config.makerPublicKey()))
    return nullptr;
  const QVariant content = kvp::PropertyList::propertyListFromData(payload.toByteArray(), nullptr,
                                                                   nullptr, smallLimits());
  if (content.typeId() != QMetaType::QVariantMap) return nullptr;
  // Passing the configured host ties the display page to the server that was asked for the
  // campaign.
  return BRAdsCampaign::adsCampaignFromDictionary(content.toMap(), config.campaignURL().host());
}

void BRAdsQuery::checkForActiveCampaignWithAds(BRAds* ads) {
  if (m_running) return;
  const QUrl url = campaignQueryURL(ads);
  // This answer comes synchronously, before checkForActiveCampaignWithAds returns, so callers must
  // have their state ready beforehand.
  if (url.isEmpty()) {
    notFound();
    return;
  }
  m_running = true;
  KvMakerRequest::start(
      "GET", url, QByteArray(), {}, KvMakerServicesConfig::current().transportSettings(), 0,
      [this](const KvMakerRequest::Result& reply) {
        std::shared_ptr<BRAdsCampaign> campaign;
        // An incomplete transfer or a status outside 200 to 299 leaves the campaign null and ends
        // in notFound, just like a reply that fails verification.
        if (reply.completed && reply.status >= 200 && reply.status <= 299)
          campaign = campaignFromReply(reply.body);
        if (campaign)
          fetchDisplay(std::move(campaign));
        else
          notFound();
      },
      m_context.get(), kMaxReplyBytes);
}

void BRAdsQuery::fetchDisplay(std::shared_ptr<BRAdsCampaign> campaign) {
  const QUrl url = campaign->displayURL();
  KvMakerRequest::start(
      "GET", url, QByteArray(), {}, KvMakerServicesConfig::current().transportSettings(), 0,
      [this, campaign](const KvMakerRequest::Result& reply) {
        // The hash test comes last and also stores the page, so the delegate only receives a
        // campaign whose content is already in place.
        if (!reply.completed || reply.status < 200 || reply.status > 299 ||
            !campaign->setDisplayContentIfMatching(reply.body)) {
          notFound();
          return;
        }
        // Cleared before the callback, since the delegate may give up the query there; nothing
        // touches the members afterwards. notFound keeps the same order.
        m_running = false;
        if (m_delegate) m_delegate->adsQueryDidFindActiveCampaign(this, campaign);
      },
      m_context.get(), kMaxDisplayBytes);
}

void BRAdsQuery::notFound() {
  m_running = false;
  if (m_delegate) m_delegate->adsQueryDidNotFindActiveCampaign(this);
}
