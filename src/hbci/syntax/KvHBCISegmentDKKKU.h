/*
 * Stores the request's elements as plain strings taken over at construction, and leaves
 * separators, trimming and masking to the base class.
 */
#pragma once

#include "KvHBCISegment.h"

#include <memory>
#include <optional>

class DEG_KTV_Kontoverbindung;
class KvHBCI_DKKKU_JobValues;
class KvHBCIUPDAccountObject;

// Credit-card transactions request DKKKU, versions 1-2; trailing empty elements are dropped.
class KvHBCISegmentDKKKU : public KvHBCISegment {
 public:
  KvHBCISegmentDKKKU(quint32 version, const KvHBCI_DKKKU_JobValues& jobValues,
                     const KvHBCIUPDAccountObject& updAccount,
                     const std::optional<QString>& aufsetzpunkt);
  ~KvHBCISegmentDKKKU() override;

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::shared_ptr<const DEG_KTV_Kontoverbindung> ktv_;
  QString kreditkartennummer_;
  // From version 2 on, kundennummer_ is written in its place when this is empty.
  QString kreditkartenkontonummer_;
  QString kundennummer_;
  QString vonDatum_;
  QString bisDatum_;
  QString maxEntries_;
  // Empty when the caller passes no continuation reference, as for a first request.
  QString aufsetzpunkt_;
};
