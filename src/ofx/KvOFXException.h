#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <exception>
#include <string>

// The exception the OFX library may raise internally: a name, a reason and user information.
// It never leaves the library's interface; KvOFXError::errorWithNSException converts it.
class KvOFXException : public std::exception {
 public:
  KvOFXException(const QString& name, const QString& reason, const QVariantMap& userInfo = {});

  const QString& name() const { return name_; }
  const QString& reason() const { return reason_; }
  const QVariantMap& userInfo() const { return userInfo_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  QString name_;
  QString reason_;
  QVariantMap userInfo_;
  std::string what_;
};
