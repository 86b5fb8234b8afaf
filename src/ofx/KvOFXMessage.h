#pragma once

#include "KvCImportOFXMessage.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class KvOFXAggregate;
class KvOFXBankAccount;
class KvOFXCreditCardAccount;
class KvOFXFIProfileRequest;
class KvOFXFIProfileResponse;
class KvOFXRequest;
class KvOFXSignOnResponse;
class KvOFXSignonRequest;
class KvOFXUserSettings;

// An OFX message. As a request: header, sign-on and the request of one job, written as 1.x
// (SGML) or 2.x (XML) text, and as the bytes to post. As an imported file: the header values and
// the interpreted responses, from which the file import takes accounts and statements.
// Used by one thread.
class KvOFXMessage : public KvCImportOFXMessage {
 public:
  using AggregatePtr = std::shared_ptr<KvOFXAggregate>;
  using AggregateList = QList<AggregatePtr>;

  // An empty message: no header values, every list empty.
  KvOFXMessage();
  // `initWithUserSettings:`: a request message whose sign-on is made from the settings at
  // `clientDateTime` (DTCLIENT); header 200 above version 199, else 100.
  explicit KvOFXMessage(const KvOFXUserSettings& settings,
                        const QDateTime& clientDateTime = QDateTime::currentDateTimeUtc());
  ~KvOFXMessage() override;
  // `initWithParserDict:`: none for no parse result or one without "ofx_header".
  static std::shared_ptr<KvOFXMessage> messageWithParserDict(
      const std::optional<QVariantMap>& parserDict);

  // Gives the request the message's version and files it: a profile request as the profile
  // request, an account-list request in the sign-up set, a statement request in the banking set.
  void addRequest(const std::shared_ptr<KvOFXRequest>& request);

  // The whole text, lines ended by a line feed; `hidden` writes "*****" for user ID and password.
  // With the password shown, the caller wipes the text.
  QString toStringWithHiddenUserCredentials(bool hidden) const;
  QString stringToSend() const { return toStringWithHiddenUserCredentials(false); }
  // The text for logs: credentials hidden.
  QString description() const { return toStringWithHiddenUserCredentials(true); }
  // The body to post: the sent text in Windows-1252 under a 1.x header that declares CHARSET
  // 1252, else in 7-bit ASCII; none when a character cannot be written so. The password is
  // written only into these bytes (over its slot in the text), which the caller wipes.
  std::optional<QByteArray> data() const;

  quint64 headerVersion() const override { return headerVersion_; }
  quint64 ofxVersion() const override { return ofxVersion_; }
  const QString& headerData() const override { return headerData_; }
  const QString& ofxSecurity() const { return ofxSecurity_; }
  const QString& encoding() const override { return encoding_; }
  const QString& charset() const { return charset_; }
  const QString& compression() const { return compression_; }
  const QString& oldFileUID() const { return oldFileUID_; }
  const QString& nuFileUID() const { return newFileUID_; }

  const std::shared_ptr<KvOFXSignonRequest>& signonRequest() const { return signonRequest_; }
  const std::shared_ptr<KvOFXSignOnResponse>& signonResponse() const { return signonResponse_; }
  const std::shared_ptr<KvOFXFIProfileRequest>& profileRequest() const { return profileRequest_; }
  const std::shared_ptr<KvOFXFIProfileResponse>& profileResponse() const {
    return profileResponse_;
  }
  const QList<std::shared_ptr<KvOFXRequest>>& allRequests() const { return allRequests_; }
  // Whether every request of the message only asks (see KvOFXRequest::onlyAsks): the message may
  // reach the server twice.
  bool onlyAsks() const;

  const AggregateList& signupMsgSet() const { return signupMsgSet_; }
  const AggregateList& bankingMsgSet() const { return bankingMsgSet_; }
  const AggregateList& creditCardMsgSet() const { return creditCardMsgSet_; }
  const AggregateList& investmentMsgSet() const { return investmentMsgSet_; }
  const AggregateList& interbankFundsMsgSet() const { return interbankFundsMsgSet_; }
  const AggregateList& wireFundsMsgSet() const { return wireFundsMsgSet_; }
  const AggregateList& billPaymentMsgSet() const { return billPaymentMsgSet_; }
  const AggregateList& emailMsgSet() const { return emailMsgSet_; }
  const AggregateList& secListMsgSet() const { return secListMsgSet_; }

  // The bank accounts of account lists in the sign-up set, then those of the bank statements;
  // nothing merged (an account with two statements is listed twice, as two objects).
  QList<std::shared_ptr<KvOFXBankAccount>> bankAccountsFound() const;
  // The same with credit-card parts and credit-card statements.
  QList<std::shared_ptr<KvOFXCreditCardAccount>> creditCardAccountsFound() const;
  const QList<std::shared_ptr<KvCImportOFXAccount>>& accountsFound() const override;
  qsizetype transactionsOutsideStatements() const override;
  std::shared_ptr<KvCImportOFXStatement> statementsForBankAccount(
      const KvCImportOFXAccount* account) const override;
  std::shared_ptr<KvCImportOFXStatement> statementsForCreditCardAccount(
      const KvCImportOFXAccount* account) const override;

 private:
  QString text(int credentials) const;

  quint64 headerVersion_ = 0;
  quint64 ofxVersion_ = 0;
  QString headerData_;
  QString ofxSecurity_;
  QString encoding_;
  QString charset_;
  QString compression_;
  QString oldFileUID_;
  QString newFileUID_;
  std::shared_ptr<KvOFXSignonRequest> signonRequest_;
  std::shared_ptr<KvOFXSignOnResponse> signonResponse_;
  std::shared_ptr<KvOFXFIProfileRequest> profileRequest_;
  std::shared_ptr<KvOFXFIProfileResponse> profileResponse_;
  QList<std::shared_ptr<KvOFXRequest>> allRequests_;
  AggregateList signupMsgSet_;
  AggregateList bankingMsgSet_;
  AggregateList creditCardMsgSet_;
  AggregateList investmentMsgSet_;
  AggregateList interbankFundsMsgSet_;
  AggregateList wireFundsMsgSet_;
  AggregateList billPaymentMsgSet_;
  AggregateList emailMsgSet_;
  AggregateList secListMsgSet_;
  mutable std::optional<QList<std::shared_ptr<KvCImportOFXAccount>>> accountsFound_;
  // The STMTTRN aggregates of the parsed document, those of investment statements aside.
  qsizetype documentTransactionCount_ = 0;
};
