#pragma once

#include "KvCTransportSettings.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>

// Where the maker's services live: the https base addresses of the statistics upload, the
// first-launch notice, the campaign query, the newsletter subscription and the update check,
// the maker's social page, and the maker's Ed25519 public key that signs campaign content and
// update offers. The build sets them
// (CMake cache variables, all empty by default); an empty or non-https address switches its
// service off. No user default, argument or environment variable changes them; tests install
// their own in-process.
//
// A value type. current() and its replacement are main thread only.
class KvMakerServicesConfig {
 public:
  KvMakerServicesConfig() = default;

  // The configuration the build was made with.
  static KvMakerServicesConfig buildConfiguration();
  // The configuration in use: the build's unless a test installed another.
  static const KvMakerServicesConfig& current();
  // Replaces the configuration in use (tests); resetCurrent() goes back to the build's.
  static void setCurrent(const KvMakerServicesConfig& config);
  static void resetCurrent();

  // The addresses, each https or empty (a non-https address given to a setter is dropped).
  QUrl statisticsURL() const { return m_statistics; }
  bool hasStatisticsURL() const { return !m_statistics.isEmpty(); }
  QUrl firstLaunchURL() const { return m_firstLaunch; }
  QUrl campaignURL() const { return m_campaign; }
  QUrl newsletterURL() const { return m_newsletter; }
  QUrl updateURL() const { return m_update; }
  bool hasUpdateURL() const { return !m_update.isEmpty(); }
  QUrl socialPageURL() const { return m_socialPage; }
  void setStatisticsURL(const QUrl& url) { m_statistics = httpsOnly(url); }
  void setFirstLaunchURL(const QUrl& url) { m_firstLaunch = httpsOnly(url); }
  void setCampaignURL(const QUrl& url) { m_campaign = httpsOnly(url); }
  void setNewsletterURL(const QUrl& url) { m_newsletter = httpsOnly(url); }
  void setUpdateURL(const QUrl& url) { m_update = httpsOnly(url); }
  void setSocialPageURL(const QUrl& url) { m_socialPage = httpsOnly(url); }

  // The raw 32 bytes of the Ed25519 public key; empty when none (signed content is refused).
  QByteArray makerPublicKey() const { return m_publicKey; }
  // Takes the key's raw 32 bytes; any other length leaves no key.
  void setMakerPublicKey(const QByteArray& raw) {
    m_publicKey = raw.size() == 32 ? raw : QByteArray();
  }

  // How the requests secure their connections (the system's trust store by default).
  const KvCTransportSettings& transportSettings() const { return m_transport; }
  void setTransportSettings(const KvCTransportSettings& settings) { m_transport = settings; }

  // `base` with `path` appended to its path (query and fragment dropped).
  static QUrl endpoint(const QUrl& base, const QString& path);
  // `url` when it is a valid https address with a host, else an empty address.
  static QUrl httpsOnly(const QUrl& url);

 private:
  QUrl m_statistics;
  QUrl m_firstLaunch;
  QUrl m_campaign;
  QUrl m_newsletter;
  QUrl m_update;
  QUrl m_socialPage;
  QByteArray m_publicKey;
  KvCTransportSettings m_transport;
};
