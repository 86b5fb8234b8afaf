#pragma once

#include "KvPCSCSmartCard.h"

// A banking card: the generic card plus its identification record (file 0003, record 1) and PIN
// status. Not made when the record cannot be read.
class KvPCSCAbstractHBCICard : public KvPCSCSmartCard {
 public:
  using KvPCSCSmartCard::KvPCSCSmartCard;

  QByteArray ef_id() const { return ef_id_; }
  virtual qint64 fehlbedienungszaehler() const { return fehlbedienungszaehler_; }
  bool cardRequiresVerification() const { return cardRequiresVerification_; }
  // Asks the card whether its PIN must be verified; updates the retry counter.
  bool refreshCardVerfificationStatus();
  bool readerCanVerifyPIN() const;

  QVariantMap xpcCommDict() const override;

 protected:
  // Connects, probes and reads the identification record; false when either fails.
  bool connectProbeAndIdentify();
  void setFehlbedienungszaehler(qint64 counter) { fehlbedienungszaehler_ = counter; }
  void setCardRequiresVerification(bool required) { cardRequiresVerification_ = required; }

 private:
  QByteArray ef_id_;
  qint64 fehlbedienungszaehler_ = 0;
  bool cardRequiresVerification_ = true;
};
