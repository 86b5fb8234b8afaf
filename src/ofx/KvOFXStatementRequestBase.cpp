/*
 * Puts together the text of a statement request from the outside in: transaction wrapper, request
 * aggregate, account, then INCTRAN. The subclass supplies the request name and the account text
 * through virtual calls. The period is copied from the job at construction, and the setters can
 * change it until the text is made.
 */
#include "KvOFXStatementRequestBase.h"

#include "KvOFXHelper.h"
#include "KvOFXJobGetBalanceAndTransactions.h"

KvOFXStatementRequestBase::KvOFXStatementRequestBase(const KvOFXRequest& request,
                                                     const KvOFXJobGetBalanceAndTransactions& job)
    : KvOFXRequest(request),
      transactionStartDate_(job.startDateForTranscations()),
      transactionEndDate_(job.endDateForTransactions()) {}

KvOFXStatementRequestBase::~KvOFXStatementRequestBase() = default;

QString KvOFXStatementRequestBase::ofxString() const {
  const QString request = requestIdentifier();
  QString out = QLatin1Char('<') + transactionWrapperName() + QStringLiteral(">\n");
  // Only single elements go through close(); aggregates such as the wrapper and INCTRAN get a
  // literal end tag in every version.
  out += QStringLiteral("<TRNUID>") + transactionUID() + close(QStringLiteral("TRNUID")) +
         QLatin1Char('\n');
  out += QLatin1Char('<') + request + QStringLiteral(">\n");
  out += accountText();
  out += QStringLiteral("<INCTRAN>\n");
  // An invalid date means that side is open, each on its own: with only a start date, DTSTART is
  // written and DTEND is left out.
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
  out += QStringLiteral("</INCTRAN>\n</") + request + QStringLiteral(">\n");
  return out + QStringLiteral("</") + transactionWrapperName() + QStringLiteral(">\n");
}
