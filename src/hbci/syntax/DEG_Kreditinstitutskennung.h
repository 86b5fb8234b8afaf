#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIKeys.h"
#include "KvHBCILayout.h"

// Bank identification: numeric country code and bank code (cleaned of white space, not escaped).
class DEG_Kreditinstitutskennung : public HBCI_Datenelementgruppe {
 public:
  DEG_Kreditinstitutskennung(qint64 countryCode, const QString& blz)
      : countryCode_(countryCode), BLZ_(cleanFromUselessChars(blz)) {}

  qint64 countryCode() const { return countryCode_; }
  const QString& BLZ() const { return BLZ_; }
  void setBLZ(const QString& blz) { BLZ_ = cleanFromUselessChars(blz); }

  // White space and line ends trimmed at both ends, then every blank removed; "" stays "".
  static QString cleanFromUselessChars(const QString& text) {
    if (text.isEmpty()) {
      return text;
    }
    QString cleaned = text.trimmed();
    // Removing from a text shared with the caller would copy it even with nothing to remove.
    if (cleaned.contains(QLatin1Char(' '))) {
      cleaned.remove(QLatin1Char(' '));
    }
    return cleaned;
  }

  const KvHBCIGroupDeclaration* declaration() const override {
    return &KvHBCIDeclarations::kreditinstitutskennung();
  }
  KvHBCIElement value(const char* key) const override {
    if (key == KvHBCIKey::Land) return KvHBCIElement::number(countryCode_);
    return key == KvHBCIKey::Code ? KvHBCIElement::code(BLZ_) : KvHBCIElement::empty();
  }

 private:
  qint64 countryCode_;
  QString BLZ_;
};
