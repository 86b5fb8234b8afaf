#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>

class KvHBCICardDDV;

// The DDV card's answers to its asynchronous operations; every answer is optional (empty here)
// and arrives on the main thread.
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
};
