#pragma once

#include "KeyedArchivable.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <mutex>

namespace kvp {
class KeyedUnarchiver;
}

// One RSA key of the FinTS security procedures: a bank's public key as its HIISA announces it
// (bank, user, kind, number, version; purpose, operation mode, modulus, exponent, certificate).
// The encryption head names it and carries its modulus; the banking cache files it per bank.
//
// Each field's reader and writer are atomic (one lock per key), so one field may be read on one
// thread while another replaces it; nothing spans fields atomically. Not copyable (the lock).
// Texts and byte buffers that are null are absent.
class KvHBCIKeyObject : public kvp::KeyedArchivable {
 public:
  KvHBCIKeyObject() = default;
  KvHBCIKeyObject(const KvHBCIKeyObject&) = delete;
  KvHBCIKeyObject& operator=(const KvHBCIKeyObject&) = delete;

  qint64 key_number() const;
  void setKey_number(qint64 number);
  qint64 key_version() const;
  void setKey_version(qint64 version);
  qint64 country_code() const;
  void setCountry_code(qint64 code);
  QString bank_id() const;
  void setBank_id(const QString& bankID);
  QString user_id() const;
  void setUser_id(const QString& userID);
  // "V" encryption, "S" signing, "D" digital-signature key. A new key says "V", the kind the
  // encryption head names when it is given a key without one.
  QString key_kind() const;
  void setKey_kind(const QString& kind);
  // 5 encryption, 6 signing.
  qint32 purpose_of_use() const;
  void setPurpose_of_use(qint32 purpose);
  qint32 operationmode() const;
  void setOperationmode(qint32 mode);
  qint32 user_mode() const;
  void setUser_mode(qint32 mode);
  QByteArray modulus() const;
  void setModulus(const QByteArray& modulus);
  QByteArray exponent() const;
  void setExponent(const QByteArray& exponent);
  QByteArray certificate() const;
  void setCertificate(const QByteArray& certificate);
  qint32 certificate_type() const;
  void setCertificate_type(qint32 type);

  // Same key in every field (absent texts and buffers equal only absent ones).
  bool isEqual(const KvHBCIKeyObject* other) const;
  // Same number, country, bank, user and kind; version, purpose, modes and material are not
  // compared. False for null.
  bool isEqualKeyButMaybeDifferentVersion(const KvHBCIKeyObject* other) const;
  // A text for logs.
  QString description() const;

  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  // Lets `coder` make keys of archives it reads (class "KvHBCIKeyObject"). A key read from an
  // archive starts from zero and absent values, not from a new key's values.
  static void registerArchiveClass(kvp::KeyedUnarchiver& coder);

 private:
  struct Fields {
    qint64 key_number = 0;
    qint64 key_version = 0;
    qint64 country_code = 280;
    QString bank_id;
    QString user_id;
    QString key_kind = QStringLiteral("V");
    qint32 purpose_of_use = 0;
    qint32 operationmode = 0;
    qint32 user_mode = 10;
    QByteArray modulus;
    QByteArray exponent;
    QByteArray certificate;
    qint32 certificate_type = 0;
  };
  Fields snapshot() const;

  mutable std::mutex mutex_;
  Fields f_;
};
