#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// A bank's public key as the segments read it: kind ("S" or "V"), number, version and modulus.
// The parser's bank-key part completes it; a plain value object.
class KvHBCIKeyObject {
 public:
  const QString& key_kind() const { return keyKind_; }
  void setKey_kind(const QString& kind) { keyKind_ = kind; }
  qint64 key_number() const { return keyNumber_; }
  void setKey_number(qint64 number) { keyNumber_ = number; }
  qint64 key_version() const { return keyVersion_; }
  void setKey_version(qint64 version) { keyVersion_ = version; }
  const QByteArray& modulus() const { return modulus_; }
  void setModulus(const QByteArray& modulus) { modulus_ = modulus; }

 private:
  QString keyKind_ = QStringLiteral("V");
  qint64 keyNumber_ = 0;
  qint64 keyVersion_ = 0;
  QByteArray modulus_;
};
