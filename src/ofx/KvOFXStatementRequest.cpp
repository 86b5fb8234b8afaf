#include "KvOFXStatementRequest.h"

#include "KvOFXBankAccount.h"
#include "KvOFXHelper.h"
#include "KvOFXJobGetBalanceAndTransactions.h"

KvOFXStatementRequest::KvOFXStatementRequest(const KvOFXJobGetBalanceAndTransactions& job,
                                             const std::optional<QString>& transactionUID)
    : KvOFXRequest(transactionUID ? KvOFXRequest(QStringLiteral("STMTTRNRQ"), *transactionUID)
                                  : KvOFXRequest(QStringLiteral("STMTTRNRQ"))),
      account_(job.bankAccount()),
      transactionStartDate_(job.startDateForTranscations()),
      transactionEndDate_(job.endDateForTransactions()) {}

KvOFXStatementRequest::~KvOFXStatementRequest() = default;

QString KvOFXStatementRequest::ofxString() const {
  QString out = QLatin1Char('<') + transactionWrapperName() + QStringLiteral(">\n");
  out += QStringLiteral("<TRNUID>") + transactionUID() + close(QStringLiteral("TRNUID")) +
         QLatin1Char('\n');
  out += QStringLiteral("<STMTRQ>\n");
  if (account_) out += accountText();
  out += QStringLiteral("<INCTRAN>\n");
  if (transactionStartDate_.isValid())
    out += QStringLiteral("<DTSTART>") +
           KvOFXHelper::ofxDateTimeStringFromDate(transactionStartDate_) +
           close(QStringLiteral("DTSTART")) + QLatin1Char('\n');
  if (transactionEndDate_.isValid())
    out += QStringLiteral("<DTEND>") + KvOFXHelper::ofxDateTimeStringFromDate(transactionEndDate_) +
           close(QStringLiteral("DTEND")) + QLatin1Char('\n');
  out += QStringLiteral("<INCLUDE>") +
         (includeTransactions_ ? QStringLiteral("Y") : QStringLiteral("N")) +
         close(QStringLiteral("INCLUDE")) + QLatin1Char('\n');
  out += QStringLiteral("</INCTRAN>\n</STMTRQ>\n");
  return out + QStringLiteral("</") + transactionWrapperName() + QStringLiteral(">\n");
}

QString KvOFXStatementRequest::accountText() const {
  // Written in this request's version without touching the caller's account.
  KvOFXBankAccount account = *account_;
  account.setOfxVersion(ofxVersion());
  return account.description();
}
