#pragma once

#include <QtCore/QString>

// The security profile of a banking account, as the segments read it: the procedure (`method`
// 1 PIN/TAN, 2 DDV chip card), its name and version, and for PIN/TAN the TAN process type and
// the default TAN method. The FinTS dialog completes it; a plain value object.
class KvHBCISecurityProfile {
 public:
  static constexpr qint64 kMethodPinTan = 1;
  static constexpr qint64 kMethodDDV = 2;

  qint64 method() const { return method_; }
  void setMethod(qint64 method) { method_ = method; }
  qint64 hbciMedium() const { return hbciMedium_; }
  void setHbciMedium(qint64 medium) { hbciMedium_ = medium; }
  const QString& methodString() const { return methodString_; }
  void setMethodString(const QString& text) { methodString_ = text; }
  qint64 version() const { return version_; }
  void setVersion(qint64 version) { version_ = version; }
  qint64 tanProcessType() const { return tanProcessType_; }
  void setTanProcessType(qint64 type) { tanProcessType_ = type; }
  const QString& defaultTANmethod() const { return defaultTANmethod_; }
  void setDefaultTANmethod(const QString& method) { defaultTANmethod_ = method; }

 private:
  qint64 method_ = kMethodPinTan;
  qint64 hbciMedium_ = 0;
  QString methodString_ = QStringLiteral("PIN");
  qint64 version_ = 1;
  qint64 tanProcessType_ = 0;
  QString defaultTANmethod_ = QStringLiteral("999");
};
