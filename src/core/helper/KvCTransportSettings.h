#pragma once

#include <QtCore/QList>
#include <QtNetwork/QSslConfiguration>

class QNetworkRequest;
class QSslCertificate;

// How a transport secures its connections: the TLS configuration its requests and sockets take,
// by default the system's (trusting the system's certificate store). The server's certificate
// is always checked: a configuration that would skip the check is used with the check switched
// back on, so only the trusted authorities can change, never whether trust is required. Tests
// give a configuration that trusts their own test authority.
//
// A value type; copies are independent. Safe to use from any thread.
class KvCTransportSettings {
 public:
  // The system's configuration.
  KvCTransportSettings();
  explicit KvCTransportSettings(const QSslConfiguration& configuration);

  // The configuration to use, with the peer check on (QSslSocket::VerifyPeer).
  QSslConfiguration sslConfiguration() const;
  void setSslConfiguration(const QSslConfiguration& configuration);
  // The system's configuration trusting only `authorities` instead of the system's store.
  static KvCTransportSettings trustingOnly(const QList<QSslCertificate>& authorities);
  // The authorities a server's chain must lead to: those of the configuration, and the system's
  // store when `trustsSystemStore`, for a transport that does its own TLS.
  QList<QSslCertificate> authorities() const { return m_configuration.caCertificates(); }
  bool trustsSystemStore() const { return m_systemStore; }
  // Gives `request` this configuration (used when its address is https).
  void applyToRequest(QNetworkRequest& request) const;

 private:
  QSslConfiguration m_configuration;
  // A configuration without authorities of its own trusts the system's, as Qt's sockets do; one
  // made to trust only some never does.
  bool m_systemStore = true;
};
