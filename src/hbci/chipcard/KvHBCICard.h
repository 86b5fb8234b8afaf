#pragma once

#include "KvSmartCard.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

// A banking (HBCI) chip card: its card identification data (CID) with the fields decoded from it,
// and whether its PIN must be verified before the next card operation. Subclasses carry the
// procedures (DDV, RSA). Main thread only.
class KvHBCICard : public KvSmartCard {
 public:
  KvHBCICard() = default;
  // Keeps the CID of "xpcCommCardHbciCID" and decodes it; a CID shorter than 20 bytes leaves the
  // fields whose bytes are missing empty.
  KvHBCICard(std::shared_ptr<KvSmartCardReader> reader, const QVariantMap& dict);

  QByteArray CID() const { return ef_id_; }
  QByteArray ef_id() const { return ef_id_; }
  // Stores the CID and decodes it as the constructor does.
  void setCID(const QByteArray& cid);
  bool cardRequiresVerification() const { return cardRequiresVerification_; }
  void setCardRequiresVerification(bool required) { cardRequiresVerification_ = required; }
  QString shortBankID() const { return shortBankID_; }
  QString cardNumber() const { return cardNumber_; }
  // YYMM.
  QString expirationDate() const { return expirationDate_; }
  // YYMMDD.
  QString activationDate() const { return activationDate_; }
  // Four digits ("0280").
  QString countryCode() const { return countryCode_; }
  QString currency() const { return currency_; }

  // The bank code the card names for its bank (empty when none).
  virtual QString bankCode() const { return QString(); }
  // The PIN retry counter (-1 when the card does not tell it).
  virtual qint64 fehlbedienungszaehler() const { return 0; }

  QString cardName() const override { return QStringLiteral("HBCI Chipkarte"); }

 private:
  QByteArray ef_id_;
  bool cardRequiresVerification_ = true;
  QString shortBankID_;
  QString cardNumber_;
  QString expirationDate_;
  QString activationDate_;
  QString countryCode_;
  QString currency_;
};
