#pragma once

#include "../syntax/KvHBCIError.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <any>
#include <memory>

class KvHBCIResultBankMessage;

// What a FinTS dialog reports to the one who started it (the job's status object): progress
// after every sent message, then exactly one final report — success, error or cancellation. The
// log texts never hold a PIN or TAN. Called on the dialog's thread.
class KvHBCIDialogProtocol {
 public:
  virtual ~KvHBCIDialogProtocol() = default;
  // The job ended successfully. `result` is empty, a balance
  // (shared_ptr<KvHBCIResult_AccountBalance>), a list (QList<std::any> of card transactions,
  // QList<shared_ptr<KvHBCI_ResultObject_HITUB>>, QList<shared_ptr<KvHBCI_ResultObject_HIDAB>>,
  // QList<QVariantMap> of result segments) or QVariantMap {"mt940Data": QByteArray}.
  virtual void dialogResultLogHbciMessages(
      const std::any& result, const QString& log,
      const QList<std::shared_ptr<KvHBCIResultBankMessage>>& messages) = 0;
  // Comes right before the success report of an order the bank carried out when something failed
  // after it (the dialog's end, the connection, an answer to another message): `fault` is told
  // beside the success, it changes nothing of it.
  virtual void dialogCarriedOutOrderBeforeFault(const KvHBCIErrorPtr& /*fault*/) {}
  virtual void dialogProgressUpdateLog(float progress, const QString& log) = 0;
  virtual void dialogEndedWithErrorLogHbciMessages(
      const KvHBCIErrorPtr& error, const QString& log,
      const QList<std::shared_ptr<KvHBCIResultBankMessage>>& messages) = 0;
  virtual void dialogCanceled_log(const QString& log) = 0;
  // A message that may carry out the job's order (its segment, or its TAN) is about to go out:
  // its bytes leave once this returns true. False keeps them back (the order could not be
  // written down first); the dialog then ends with an error, the order not sent.
  virtual bool dialogOrderWillBeSent() { return true; }
  // The bank's answer to that message was read, or nothing of the message reached the bank: the
  // order's outcome is known, whatever the dialog reports later.
  virtual void dialogOrderOutcomeKnown() {}
};
