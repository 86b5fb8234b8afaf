/*
 * Supplies the credit-card part of a statement request: it takes the account from the job and
 * writes it as the CCACCTFROM block.
 */
#include "KvOFXCCStatementRequest.h"

#include "KvOFXCreditCardAccount.h"
#include "KvOFXHelper.h"
#include "KvOFXJobGetBalanceAndTransactions.h"

KvOFXCCStatementRequest::KvOFXCCStatementRequest(const KvOFXJobGetBalanceAndTransactions& job)
    : KvOFXStatementRequestBase(KvOFXRequest(QStringLiteral("CCSTMTTRNRQ")), job),
      account_(job.creditCardAccount()) {}

KvOFXCCStatementRequest::~KvOFXCCStatementRequest() = default;

QString KvOFXCCStatementRequest::accountText() const {
  // Without an account the whole block is left out.
  if (!account_) return {};
  // Credit-card accounts have no writer of their own; the request writes the aggregate itself.
  QString out = QStringLiteral("<CCACCTFROM>\n<ACCTID>") +
                KvOFXHelper::escapeOFXText(account_->accountID()) +
                close(QStringLiteral("ACCTID")) + QLatin1Char('\n');
  // Tests for null, not for empty: a checksum that is an empty string still writes an ACCTKEY
  // element.
  if (!account_->acctKeyChecksum().isNull())
    out += QStringLiteral("<ACCTKEY>") + KvOFXHelper::escapeOFXText(account_->acctKeyChecksum()) +
           close(QStringLiteral("ACCTKEY")) + QLatin1Char('\n');
  return out + QStringLiteral("</CCACCTFROM>\n");
}
