#pragma once

#include <QtCore/QString>

#include <exception>
#include <string>

// What message building raises inside the FinTS library: a name ("InvalidArgumentException",
// "UnsupportedSegmentVersionException", …) and a reason. The message creator turns it into a
// KvHBCIError; it never leaves the library.
class KvHBCIException : public std::exception {
 public:
  KvHBCIException(const QString& name, const QString& reason)
      : name_(name), reason_(reason), what_((name + QStringLiteral(": ") + reason).toStdString()) {}

  const QString& name() const { return name_; }
  const QString& reason() const { return reason_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  QString name_;
  QString reason_;
  std::string what_;
};
