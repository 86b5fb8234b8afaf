#pragma once

#include "KvOFXAggregate.h"

namespace kvp {
class KeyedUnarchiver;
}

// The PAYEE aggregate of a statement transaction: name, up to three address lines, city,
// state, postal code, country and phone number. Keeps its parse dictionary; archivable.
class KvOFXPayee : public KvOFXAggregate {
 public:
  KvOFXPayee() = default;
  // `initWithParseDict:`: keeps the dictionary; the nine elements when they are texts (the
  // phone number from PHONENUMBER, else from the standard's PHONE).
  explicit KvOFXPayee(const QVariantMap& parseDict);

  QString className() const override { return QStringLiteral("KvOFXPayee"); }

  // ADDR1, then "\n" ADDR2, then "\n" ADDR3, each only when present; empty without any.
  QString address() const;
  // The present address lines in order.
  QStringList addressLines() const;
  // No when `other` is none or a text both have differs (name, city, state, postal code,
  // country, phone); then the two address texts must be equal.
  bool isEqualToOFXPayee(const KvOFXPayee* other) const;

  const QString& name() const { return name_; }
  const QString& city() const { return city_; }
  const QString& state() const { return state_; }
  const QString& zipCode() const { return postalCode_; }
  const QString& country() const { return country_; }
  const QString& phoneNumber() const { return phoneNumber_; }

  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  static void registerArchiveClass(kvp::KeyedUnarchiver& coder);

 private:
  // Element, archive key and member of each text, in declaration order.
  struct Field {
    const char* element;
    const char* key;
    QString KvOFXPayee::*member;
  };
  static const Field fields[9];

  QString name_;
  QString addr1_;
  QString addr2_;
  QString addr3_;
  QString city_;
  QString state_;
  QString postalCode_;
  QString country_;
  QString phoneNumber_;
};
