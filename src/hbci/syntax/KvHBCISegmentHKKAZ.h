#pragma once

#include "KvHBCISegment.h"

#include <QtCore/QDateTime>

#include <memory>
#include <optional>

class DEG_KTO_Kontoverbindung;
class DEG_KTV_Kontoverbindung;
class KvHBCI_HKKAZ_JobValues;
class KvHBCIUPDAccountObject;

// Statement request HKKAZ, versions 3-6. Account and currency/all-accounts are always written;
// dates, limit and continuation reference up to the last one given. A from date further back
// than the bank keeps statements is moved up to the oldest day it keeps.
class KvHBCISegmentHKKAZ : public KvHBCISegment {
 public:
  KvHBCISegmentHKKAZ(quint32 version, const KvHBCI_HKKAZ_JobValues& jobValues,
                     const KvHBCIUPDAccountObject& updAccount,
                     const std::optional<QString>& aufsetzpunkt,
                     const QDateTime& now = QDateTime::currentDateTimeUtc());
  ~KvHBCISegmentHKKAZ() override;

  const QString& vonDatum() const { return vonDatum_; }

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_KTV_Kontoverbindung> ktv_;
  std::shared_ptr<const DEG_KTO_Kontoverbindung> kto_;
  QString waehrung_;
  QString alleKonten_;
  QString vonDatum_;
  QString bisDatum_;
  QString maxEntries_;
  QString aufsetzpunkt_;
};
