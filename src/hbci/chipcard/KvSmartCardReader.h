#pragma once

#include <QtCore/QString>

#include <memory>

class KvSmartCard;

// A card reader as the chip-card service last reported it: its name, its state text and the card
// the controller connected in it. Main thread only.
class KvSmartCardReader {
 public:
  static inline const QString kStatePresent = QStringLiteral("KVREADERSTATE_PRESENT");
  static inline const QString kStateEmpty = QStringLiteral("KVREADERSTATE_EMPTY");
  static inline const QString kStateUnaware = QStringLiteral("KVREADERSTATE_UNAWARE");

  QString name() const { return name_; }
  void setName(const QString& name) { name_ = name; }
  QString state() const { return state_; }
  void setState(const QString& state) { state_ = state; }
  // The card in the reader, or null; the controller's card table owns it.
  std::shared_ptr<KvSmartCard> smartCard() const { return smartCard_.lock(); }
  void setSmartCard(const std::shared_ptr<KvSmartCard>& card) { smartCard_ = card; }

 private:
  QString name_ = QStringLiteral("unkown card reader");
  QString state_ = kStateUnaware;
  std::weak_ptr<KvSmartCard> smartCard_;
};
