#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>

class KvPCSCInterface;
class KvSmartCardManager;
struct KvPCSCSmartCardReader;

// A connected card: its own card manager (own PC/SC context and connection), a fresh card ID, and
// what the card showed when it was probed once at creation (electronic purse, health-insurance
// application, the reader's features). Banking cards add their identification record and PIN
// status. Used under the controller's serialisation; the commands of one card run on the request
// thread, which keeps the object alive while they run.
class KvPCSCSmartCard {
 public:
  static inline const QByteArray kPurseAIDs[] = {QByteArray::fromHex("D27600002545500200"),
                                                 QByteArray::fromHex("A0000000595041434501"
                                                                     "00")};
  static inline const QByteArray kHealthAID = QByteArray::fromHex(
      "D27600014480"
      "00");

  // Not connected yet: `create` (or a subclass's) connects and probes.
  KvPCSCSmartCard(KvPCSCSmartCardReader* reader, KvPCSCInterface* pcsc);
  virtual ~KvPCSCSmartCard();
  KvPCSCSmartCard(const KvPCSCSmartCard&) = delete;
  KvPCSCSmartCard& operator=(const KvPCSCSmartCard&) = delete;

  // Connects to the card in `reader` and probes it; null when the card cannot be connected.
  static std::unique_ptr<KvPCSCSmartCard> create(KvPCSCSmartCardReader* reader,
                                                 KvPCSCInterface* pcsc = nullptr);

  QString cardID() const { return cardID_; }
  QString cardType() const { return cardType_; }
  KvPCSCSmartCardReader* cardReader() const { return cardReader_; }
  void setCardReader(KvPCSCSmartCardReader* reader) { cardReader_ = reader; }
  QStringList readerFeatures() const { return readerFeatures_; }
  bool hasElectronicPurseApplication() const { return indexOfGeldkarteAID_ >= 0; }
  qint64 indexOfGeldkarteAID() const { return indexOfGeldkarteAID_; }
  quint64 electronicPurseAmount() const { return purse_[0]; }
  quint64 electronicPurseMaxAmount() const { return purse_[1]; }
  quint64 electronicPurseMaxTransactionAmount() const { return purse_[2]; }
  quint64 electronicPurseMaxDebitAmountWithoutMAC() const { return purse_[3]; }
  bool isHealthCareCard() const { return isHealthCareCard_; }
  KvSmartCardManager* cardManager() const { return scMgr_.get(); }

  // The card dictionary the client receives.
  virtual QVariantMap xpcCommDict() const;

 protected:
  // Connects and probes; false when the card cannot be connected.
  bool connectAndProbe();
  void setCardType(const QString& type) { cardType_ = type; }

 private:
  QString readerName() const;

  std::unique_ptr<KvSmartCardManager> scMgr_;
  QString cardID_;
  QString cardType_ = QStringLiteral("KvSmartCardTypeGeneric");
  KvPCSCSmartCardReader* cardReader_ = nullptr;
  QStringList readerFeatures_;
  quint64 purse_[4] = {0, 0, 0, 0};
  bool isHealthCareCard_ = false;
  qint64 indexOfGeldkarteAID_ = -1;
};
