#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <memory>
#include <optional>

class KvHBCITanMedium;

// The security procedure of a banking account: method (1 PIN/TAN, 2 DDV chip card, 3 RDH,
// 4 RAH), medium (0 none, 1 chip card, 2 key file) and version, checked to fit together at
// creation, plus the user's TAN choices (default TAN method, "999" being the one-step
// procedure; TAN medium) and the TAN process type the message creator copies in. A value
// object used on one thread.
class KvHBCISecurityProfile {
 public:
  static constexpr qint64 kMethodPinTan = 1;
  static constexpr qint64 kMethodDDV = 2;
  static constexpr qint64 kMethodRDH = 3;
  static constexpr qint64 kMethodRAH = 4;
  static constexpr qint64 kMediumNone = 0;
  static constexpr qint64 kMediumChipcard = 1;
  static constexpr qint64 kMediumKeyFile = 2;

  // PIN/TAN: method 1, medium 0, version 1.
  KvHBCISecurityProfile() = default;
  // Throws KvHBCIException "InvalidArgumentException" when method, medium and version do not
  // fit together.
  KvHBCISecurityProfile(qint64 method, qint64 medium, qint64 version);
  static KvHBCISecurityProfile initForPINTAN() { return {}; }
  static KvHBCISecurityProfile initForChipcardWithMethodAndVersion(qint64 method, qint64 version) {
    return {method, kMediumChipcard, version};
  }
  static KvHBCISecurityProfile initForKeyFileWithMethodAndVersion(qint64 method, qint64 version) {
    return {method, kMediumKeyFile, version};
  }

  // "PIN", "DDV", "RDH", "RAH", else empty; and back (0 for any other text).
  static QString methodToString(qint64 method);
  static qint64 methodForString(const QString& text);

  qint64 method() const { return method_; }
  void setMethod(qint64 method) { method_ = method; }
  qint64 hbciMedium() const { return hbciMedium_; }
  void setHbciMedium(qint64 medium) { hbciMedium_ = medium; }
  const QString& methodString() const { return methodString_; }
  void setMethodString(const QString& text) { methodString_ = text; }
  qint64 version() const { return version_; }
  void setVersion(qint64 version) { version_ = version; }
  quint64 minKeyLength() const { return minKeyLength_; }
  quint64 maxKeyLength() const { return maxKeyLength_; }
  // "PINTAN", "DDV-1", "RDH-10", …; none for an unknown method.
  const std::optional<QString>& profileString() const { return profileString_; }
  // The hash procedure code of RSA signatures: 32 for RDH versions 0-3 and 5, else 64.
  quint8 hashMethod() const;

  qint64 tanProcessType() const { return tanProcessType_; }
  void setTanProcessType(qint64 type) { tanProcessType_ = type; }
  // Empty while none was chosen.
  QString defaultTANmethod() const { return defaultTANmethod_.value_or(QString()); }
  bool hasDefaultTANmethod() const { return defaultTANmethod_.has_value(); }
  // None keeps the current method.
  void setDefaultTANmethod(const std::optional<QString>& method) {
    if (method) defaultTANmethod_ = method;
  }
  const QVariantList& supportedTANmethods() const { return supportedTANmethods_; }
  void setSupportedTANmethods(const QVariantList& methods) { supportedTANmethods_ = methods; }
  const std::shared_ptr<KvHBCITanMedium>& tanMedium() const { return tanMedium_; }
  void setTanMedium(const std::shared_ptr<KvHBCITanMedium>& medium) { tanMedium_ = medium; }

  QString description() const;

 private:
  qint64 method_ = kMethodPinTan;
  qint64 hbciMedium_ = kMediumNone;
  QString methodString_ = QStringLiteral("PIN");
  qint64 version_ = 1;
  quint64 minKeyLength_ = 0;
  quint64 maxKeyLength_ = 0;
  std::optional<QString> profileString_ = QStringLiteral("PINTAN");
  qint64 tanProcessType_ = 0;
  std::optional<QString> defaultTANmethod_;
  QVariantList supportedTANmethods_;
  std::shared_ptr<KvHBCITanMedium> tanMedium_;
};
