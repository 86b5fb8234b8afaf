#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>

#include <optional>

namespace kvp {

// The certificate an installation presents in every nearby session: self-signed, ECDSA P-256,
// made once and kept by the caller (the private key belongs in the keychain). Immutable.
class NearbyIdentity {
 public:
  // A new identity named `commonName`; nothing (and the reason in `error`) when OpenSSL fails.
  static std::optional<NearbyIdentity> generate(const QString& commonName,
                                                QString* error = nullptr);
  // The identity of stored PEM texts; nothing when they do not belong together or do not read.
  static std::optional<NearbyIdentity> fromPem(const QByteArray& certificatePem,
                                               const QByteArray& privateKeyPem);

  const QSslCertificate& certificate() const { return certificate_; }
  const QSslKey& privateKey() const { return privateKey_; }
  QByteArray certificatePem() const { return certificate_.toPem(); }
  QByteArray privateKeyPem() const { return privateKey_.toPem(); }
  // SHA-256 of the certificate's DER form: what a paired device remembers.
  QByteArray fingerprint() const { return fingerprintOf(certificate_); }
  static QByteArray fingerprintOf(const QSslCertificate& certificate);

 private:
  NearbyIdentity(QSslCertificate certificate, QSslKey key)
      : certificate_(std::move(certificate)), privateKey_(std::move(key)) {}
  QSslCertificate certificate_;
  QSslKey privateKey_;
};

}  // namespace kvp
