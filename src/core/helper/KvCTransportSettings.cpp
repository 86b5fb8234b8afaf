/*
 * Holds a TLS configuration together with a flag for trusting the system's certificate store, and
 * hands the configuration out with peer verification switched on.
 */
#include "KvCTransportSettings.h"

#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslSocket>

KvCTransportSettings::KvCTransportSettings()
    : m_configuration(QSslConfiguration::defaultConfiguration()) {}

KvCTransportSettings::KvCTransportSettings(const QSslConfiguration& configuration) {
  setSslConfiguration(configuration);
}

void KvCTransportSettings::setSslConfiguration(const QSslConfiguration& configuration) {
  m_configuration = configuration;
  // Replacing the configuration also recomputes the flag, so the two stay in step.
  m_systemStore = configuration.caCertificates().isEmpty();
}

QSslConfiguration KvCTransportSettings::sslConfiguration() const {
  QSslConfiguration configuration = m_configuration;
  // Without the check anybody on the path could answer in the server's name.
  configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return configuration;
}

KvCTransportSettings KvCTransportSettings::trustingOnly(const QList<QSslCertificate>& authorities) {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setCaCertificates(authorities);
  KvCTransportSettings settings(configuration);
  // The constructor derives the flag from the list, so an empty `authorities` would have turned
  // the system's store on; here it must trust nobody.
  settings.m_systemStore = false;
  return settings;
}

void KvCTransportSettings::applyToRequest(QNetworkRequest& request) const {
  request.setSslConfiguration(sslConfiguration());
}
