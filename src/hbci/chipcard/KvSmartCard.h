#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class KvSmartCardReader;
class KvHBCIChipcardProtocol;

// A chip card the chip-card service connected: what the service read from it (identity, type,
// reader features, electronic purse, health-card flag). The controller's card table owns it; it
// holds its reader through shared ownership so it never reaches a released reader. Main thread
// only.
class KvSmartCard : public std::enable_shared_from_this<KvSmartCard> {
 public:
  static inline const QString kTypeHbciDDV = QStringLiteral("KvSmartCardTypeHbciDDV");
  static inline const QString kTypeHbciZKA = QStringLiteral("KvSmartCardTypeHbciZKA");
  static inline const QString kTypeGeneric = QStringLiteral("KvSmartCardTypeGeneric");
  static inline const QString kFeatureVerifyPinDirect = QStringLiteral("FEATURE_VERIFY_PIN_DIRECT");

  // A card without reader or service data: the stand-in of tests and software cards; it claims a
  // reader with a PIN pad.
  KvSmartCard() = default;
  // Takes the fields from the service's card dictionary; a missing key or a value of another
  // type gives the field's empty value.
  KvSmartCard(std::shared_ptr<KvSmartCardReader> reader, const QVariantMap& dict);
  virtual ~KvSmartCard();
  KvSmartCard(const KvSmartCard&) = delete;
  KvSmartCard& operator=(const KvSmartCard&) = delete;

  QString cardID() const { return cardID_; }
  void setCardID(const QString& cardID) { cardID_ = cardID; }
  QString cardType() const { return cardType_; }
  const std::shared_ptr<KvSmartCardReader>& cardReader() const { return cardReader_; }
  void setCardReader(const std::shared_ptr<KvSmartCardReader>& reader) { cardReader_ = reader; }
  // The card's own chip-card delegate when set, else the banking front controller's (see
  // KvChipcardDelegateHolder), else null. Not owned.
  KvHBCIChipcardProtocol* delegate() const;
  void setDelegate(KvHBCIChipcardProtocol* delegate) { delegate_ = delegate; }
  QStringList readerFeatures() const { return readerFeatures_; }
  bool hasElectronicPurseApplication() const { return hasElectronicPurseApplication_; }
  quint64 electronicPurseAmount() const { return electronicPurseAmount_; }
  quint64 electronicPurseMaxAmount() const { return electronicPurseMaxAmount_; }
  quint64 electronicPurseMaxTransactionAmount() const {
    return electronicPurseMaxTransactionAmount_;
  }
  quint64 electronicPurseMaxDebitAmountWithoutMAC() const {
    return electronicPurseMaxDebitAmountWithoutMAC_;
  }
  bool isGesundheitskarte() const { return isGesundheitskarte_; }
  // Whether the reader has a PIN pad ("FEATURE_VERIFY_PIN_DIRECT" among its features).
  bool readerCanVerifyPIN() const { return readerCanVerifyPIN_; }
  void setReaderCanVerifyPIN(bool can) { readerCanVerifyPIN_ = can; }

  // The display name.
  virtual QString cardName() const;

  // Typed reads of the service's dictionaries: a missing value or one of another type gives the
  // empty value.
  static QString stringValue(const QVariantMap& dict, const QString& key);
  static bool boolValue(const QVariantMap& dict, const QString& key);
  static std::optional<qint64> integerValue(const QVariantMap& dict, const QString& key);
  static QByteArray dataValue(const QVariantMap& dict, const QString& key);

 protected:
  void setCardType(const QString& type) { cardType_ = type; }

 private:
  QString cardID_;
  QString cardType_;
  std::shared_ptr<KvSmartCardReader> cardReader_;
  KvHBCIChipcardProtocol* delegate_ = nullptr;
  QStringList readerFeatures_;
  bool hasElectronicPurseApplication_ = false;
  quint64 electronicPurseAmount_ = 0;
  quint64 electronicPurseMaxAmount_ = 0;
  quint64 electronicPurseMaxTransactionAmount_ = 0;
  quint64 electronicPurseMaxDebitAmountWithoutMAC_ = 0;
  bool isGesundheitskarte_ = false;
  bool readerCanVerifyPIN_ = true;
};
