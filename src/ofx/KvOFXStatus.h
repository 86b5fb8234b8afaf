#pragma once

#include "KvOFXAggregate.h"

// The STATUS aggregate of an answer: code, severity ("INFO", "WARN", "ERROR") and an optional
// message. Filled only when CODE and SEVERITY are both present and non-empty; otherwise empty.
class KvOFXStatus : public KvOFXAggregate {
 public:
  KvOFXStatus() = default;
  explicit KvOFXStatus(const QVariantMap& parseDict);

  QString className() const override { return QStringLiteral("KvOFXStatus"); }
  // "Status: <code>", then " [<severity>]" and " - <message>" when they are non-empty.
  QString description() const override;
  // CODE, SEVERITY and MESSAGE, each only when set.
  QString ofxString() const override;

  quint64 code() const { return code_; }
  void setCode(quint64 code) { code_ = code; }
  const QString& severity() const { return severity_; }
  void setSeverity(const QString& severity) { severity_ = severity; }
  const QString& message() const { return message_; }
  void setMessage(const QString& message) { message_ = message; }

 private:
  quint64 code_ = 0;
  QString severity_;
  QString message_;
};
