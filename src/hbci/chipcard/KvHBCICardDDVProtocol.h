#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

class KvHBCICardDDV;

// The DDV card's answers to its asynchronous operations, on the main thread. Every answer is
// optional (empty here). Each operation ends with exactly one of them: its own answer or
// `ddvCardRequestFailedWithError`.
class KvHBCICardDDVProtocol {
 public:
  virtual ~KvHBCICardDDVProtocol() = default;
  virtual void ddvCardFinishedPinVerification(KvHBCICardDDV* /*card*/) {}
  virtual void ddvCardCanceledPinVerification(KvHBCICardDDV* /*card*/) {}
  virtual void ddvCardCurrentSequenceCounter(KvHBCICardDDV* /*card*/, quint64 /*counter*/) {}
  // `keys` holds the 16-byte message key in clear at index 0 and the key enciphered for the
  // bank at index 1.
  virtual void ddvCardDidCreateEncryptedKeyAndMAC(KvHBCICardDDV* /*card*/,
                                                  const QList<QByteArray>& /*keys*/,
                                                  const QByteArray& /*mac*/) {}
  virtual void ddvCardDidDecryptKey(KvHBCICardDDV* /*card*/, const QByteArray& /*key*/) {}
  virtual void ddvCardFinishedBankRecordReadWriteOperationSuccessfully(KvHBCICardDDV* /*card*/,
                                                                       bool /*success*/) {}
  // The operation could not be sent, the link broke or the card went away while it was pending,
  // the service reported its failure, or the answer was malformed. `error` is an English text
  // for the log.
  virtual void ddvCardRequestFailedWithError(KvHBCICardDDV* /*card*/, const QString& /*error*/) {}
};
