#pragma once

#include <QtCore/QString>

#include <stdexcept>

// What the MT940 parser raises when statement data is malformed: the exception named
// "ParseMT940Exception" with the failing part's message as reason. The caller that starts a
// parse catches it and reports the job as failed.
class ParseMT940Exception : public std::runtime_error {
 public:
  explicit ParseMT940Exception(const QString& reason);

  static QString name() { return QStringLiteral("ParseMT940Exception"); }
  const QString& reason() const { return reason_; }

 private:
  QString reason_;
};
