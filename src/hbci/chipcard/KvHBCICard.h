#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// A banking chip card in a reader: its identification data (CID) and whether its PIN must be
// verified before the next card operation. Subclasses carry the procedures (DDV, RSA). Used on
// the main thread only.
class KvHBCICard {
 public:
  KvHBCICard() = default;
  virtual ~KvHBCICard() = default;
  KvHBCICard(const KvHBCICard&) = delete;
  KvHBCICard& operator=(const KvHBCICard&) = delete;

  virtual QByteArray CID() const { return cid_; }
  void setCID(const QByteArray& cid) { cid_ = cid; }
  bool cardRequiresVerification() const { return cardRequiresVerification_; }
  void setCardRequiresVerification(bool required) { cardRequiresVerification_ = required; }
  // YES when the card's reader has its own PIN pad.
  virtual bool readerCanVerifyPIN() const { return readerCanVerifyPIN_; }
  void setReaderCanVerifyPIN(bool can) { readerCanVerifyPIN_ = can; }
  // The card-type text; "HBCI-DDV" for a DDV banking card.
  virtual QString cardType() const = 0;
  // The bank code the card's bank record names (empty when none).
  virtual QString bankCode() const = 0;

 private:
  QByteArray cid_;
  bool cardRequiresVerification_ = false;
  bool readerCanVerifyPIN_ = true;
};
