#pragma once

#include "KvOFXAggregate.h"

// The base of every OFX request: the name of its transaction wrapper and the transaction ID
// (TRNUID) drawn when it is made with one. Subclasses name their request aggregate.
class KvOFXRequest : public KvOFXAggregate {
 public:
  // A request without transaction wrapper or ID (the sign-on).
  KvOFXRequest() = default;
  // `initWithTransactionWrapperName:`: keeps the name and draws a new 36-character transaction ID.
  explicit KvOFXRequest(const QString& transactionWrapperName);
  // The same with a given transaction ID (a message creator with its own UUID source).
  KvOFXRequest(const QString& transactionWrapperName, const QString& transactionUID);

  QString className() const override { return QStringLiteral("KvOFXRequest"); }
  // The request aggregate's name ("STMTRQ", …); the base answers "request id missing".
  virtual QString requestIdentifier() const { return QStringLiteral("request id missing"); }
  // A display name; the base answers "request name missing".
  virtual QString humanReadableName() const { return QStringLiteral("request name missing"); }
  // Whether the request only asks (a statement, a profile, the account list) and changes nothing
  // at the server, so that its reaching the server twice does no harm. A request that moves money
  // or changes the user's settings answers no, and so does one that does not say.
  virtual bool onlyAsks() const { return false; }

  const QString& transactionUID() const { return transactionUID_; }
  const QString& transactionWrapperName() const { return transactionWrapperName_; }
  void setTransactionWrapperName(const QString& name) { transactionWrapperName_ = name; }

  // A new random UUID as upper-case text with hyphens (36 characters).
  static QString generateUUID();

 private:
  QString transactionUID_;
  QString transactionWrapperName_;
};
