#pragma once

#include "HBCI_Datenelementgruppe.h"

#include <QtCore/QDateTime>

// Security date and time: 1, the date "yyyyMMdd" and the time "HHmmss" of one instant (by
// default the moment of construction) in the process's time zone. Without a date neither date
// nor time is written (not even their separators).
class DEG_SicherheitsDatumUhrzeit : public HBCI_Datenelementgruppe {
 public:
  DEG_SicherheitsDatumUhrzeit();
  explicit DEG_SicherheitsDatumUhrzeit(const QDateTime& instant);

  const QString& datum() const { return datum_; }
  const QString& uhrzeit() const { return uhrzeit_; }

  const KvHBCIGroupDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  qint64 bezeichner_ = 1;
  QString datum_;
  QString uhrzeit_;
};
