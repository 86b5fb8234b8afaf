#pragma once

#include "KvPCSCAbstractHBCICard.h"

#include <QtCore/QList>

// A DDV banking card of version 0 or 1. Its card commands (bank records, MAC, message keys,
// sequence counter, PIN entry) run on the request thread.
class KvPCSCHBCICardDDV : public KvPCSCAbstractHBCICard {
 public:
  KvPCSCHBCICardDDV(KvPCSCSmartCardReader* reader, int version, KvPCSCInterface* pcsc);
  // Connects, probes and identifies the card; null when any of it fails.
  static std::unique_ptr<KvPCSCHBCICardDDV> create(KvPCSCSmartCardReader* reader, int version,
                                                   KvPCSCInterface* pcsc = nullptr);

  int cardVersion() const { return version_; }
  const QList<QVariantMap>& bankRecords() const { return bankRecords_; }

  QVariantMap xpcCommDict() const override;

 private:
  int version_;
  QList<QVariantMap> bankRecords_;
};
