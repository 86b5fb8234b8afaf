/*
 * Makes, reloads and fingerprints the self-signed certificate and EC private key that identify one
 * device. generate builds both with OpenSSL, writes them as PEM into memory BIOs and hands the
 * texts to fromPem, so a new identity passes the same checks as a stored one. fromPem gives back
 * Qt objects once OpenSSL has confirmed that the two halves match.
 */
#include "NearbyIdentity.h"

#include "OpenSslHandle.h"

#include <QtCore/QCryptographicHash>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>

namespace kvp {

namespace {

using KeyPtr = OpenSslHandle<EVP_PKEY, EVP_PKEY_free>;
using CertPtr = OpenSslHandle<X509, X509_free>;
using BioPtr = OpenSslHandle<BIO, BIO_free_all>;

// Copies the bytes out, because the pointer belongs to the BIO and dies with it; an empty BIO
// gives an empty array.
QByteArray bioBytes(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? QByteArray(data, int(size)) : QByteArray();
}

}  // namespace

std::optional<NearbyIdentity> NearbyIdentity::generate(const QString& commonName, QString* error) {
  auto fail = [error](const char* what) -> std::optional<NearbyIdentity> {
    if (error) *error = QString::fromLatin1(what);
    return std::nullopt;
  };
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) return fail("no P-256 key");
  CertPtr cert(X509_new());
  if (!cert) return fail("no certificate");
  // X.509 versions count from zero, so 2 means v3.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) return fail("no random serial");
  // With the top bit cleared the DER integer needs no leading zero byte and stays at 16 bytes or
  // fewer: a first byte of 0xff becomes 0x7f.
  serial[0] &= 0x7f;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  ASN1_INTEGER* asn = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  if (!asn) return fail("no serial");
  // Validity starts a day in the past, so a peer whose clock runs up to 24 hours behind still
  // accepts the certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 20L * 365 * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  const QByteArray cn = commonName.left(64).toUtf8();
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(cn.constData()), int(cn.size()),
                             -1, 0);
  // Issuer equal to subject makes it self-signed; the name is copied, so its entry must be added
  // first.
  X509_set_issuer_name(cert.get(), name);
  if (X509_set_pubkey(cert.get(), key.get()) != 1) return fail("no public key");
  // Signing comes last because the signature covers every field set above.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) return fail("not signed");

  BioPtr certBio(BIO_new(BIO_s_mem()));
  BioPtr keyBio(BIO_new(BIO_s_mem()));
  if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), cert.get()) != 1 ||
      PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return fail("not written");
  auto identity = fromPem(bioBytes(certBio.get()), bioBytes(keyBio.get()));
  if (!identity) return fail("not readable");
  return identity;
}

std::optional<NearbyIdentity> NearbyIdentity::fromPem(const QByteArray& certificatePem,
                                                      const QByteArray& privateKeyPem) {
  const QList<QSslCertificate> certificates = QSslCertificate::fromData(certificatePem, QSsl::Pem);
  // Exactly one certificate is accepted: empty text or a chain of two gives nothing.
  if (certificates.size() != 1 || certificates.first().isNull()) return std::nullopt;
  QSslKey key(privateKeyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
  if (key.isNull()) return std::nullopt;
  // The certificate must carry the public half of this private key.
  BioPtr bio(BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())));
  KeyPtr parsed(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  const QByteArray der = certificates.first().toDer();
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.constData());
  // d2i_X509 moves the pointer it is given past the parsed bytes, hence the separate cursor.
  CertPtr cert(d2i_X509(nullptr, &cursor, der.size()));
  if (!parsed || !cert || X509_check_private_key(cert.get(), parsed.get()) != 1)
    return std::nullopt;
  return NearbyIdentity(certificates.first(), key);
}

QByteArray NearbyIdentity::fingerprintOf(const QSslCertificate& certificate) {
  // A null certificate gives an empty array, which can't equal a real 32-byte hash.
  if (certificate.isNull()) return QByteArray();
  return QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256);
}

}  // namespace kvp
