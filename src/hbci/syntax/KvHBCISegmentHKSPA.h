#pragma once

#include "KvHBCISegment.h"

#include <memory>
#include <optional>

class DEG_KTV_Kontoverbindung;
class KvHBCI_HKSPA_JobValues;

// SEPA account connections request HKSPA, versions 1-3. Names no account; versions 2-3 write
// "++" and the continuation reference when there is one.
class KvHBCISegmentHKSPA : public KvHBCISegment {
 public:
  KvHBCISegmentHKSPA(qint64 version, const KvHBCI_HKSPA_JobValues& jobValues,
                     const std::shared_ptr<const DEG_KTV_Kontoverbindung>& ktv,
                     const std::optional<QString>& aufsetzpunkt);

 protected:
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  std::optional<QString> aufsetzpunkt_;
};
