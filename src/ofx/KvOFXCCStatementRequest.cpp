#include "KvOFXCCStatementRequest.h"

#include "KvOFXCreditCardAccount.h"
#include "KvOFXHelper.h"
#include "KvOFXJobGetBalanceAndTransactions.h"

KvOFXCCStatementRequest::KvOFXCCStatementRequest(const KvOFXJobGetBalanceAndTransactions& job)
    : KvOFXRequest(QStringLiteral("CCSTMTTRNRQ")),
      account_(job.creditCardAccount()),
      transactionStartDate_(job.startDateForTranscations()),
      transactionEndDate_(job.endDateForTransactions()) {}

KvOFXCCStatementRequest::~KvOFXCCStatementRequest() = default;

QString KvOFXCCStatementRequest::ofxString() const {
  QString out = QLatin1Char('<') + transactionWrapperName() + QStringLiteral(">\n");
  out += QStringLiteral("<TRNUID>") + transactionUID() + close(QStringLiteral("TRNUID")) +
         QLatin1Char('\n');
  out += QStringLiteral("<CCSTMTRQ>\n");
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
  out += QStringLiteral("</INCTRAN>\n</CCSTMTRQ>\n");
  return out + QStringLiteral("</") + transactionWrapperName() + QStringLiteral(">\n");
}

QString KvOFXCCStatementRequest::accountText() const {
  // Credit-card accounts have no writer of their own; the request writes the aggregate itself.
  QString out = QStringLiteral("<CCACCTFROM>\n<ACCTID>") +
                KvOFXHelper::escapeOFXText(account_->accountID()) +
                close(QStringLiteral("ACCTID")) + QLatin1Char('\n');
  if (!account_->acctKeyChecksum().isNull())
    out += QStringLiteral("<ACCTKEY>") + KvOFXHelper::escapeOFXText(account_->acctKeyChecksum()) +
           close(QStringLiteral("ACCTKEY")) + QLatin1Char('\n');
  return out + QStringLiteral("</CCACCTFROM>\n");
}
