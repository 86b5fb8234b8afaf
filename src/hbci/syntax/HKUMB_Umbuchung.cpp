#include "HKUMB_Umbuchung.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCILayout.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCI_HKUMB_JobValues.h"

HKUMB_Umbuchung::HKUMB_Umbuchung(quint32 version, const KvHBCI_HKUMB_JobValues& jobValues,
                                 const KvHBCIOnlineAccountSettings& accountSettings)
    : KvHBCISegment(QStringLiteral("HKUMB")),
      transfer_(jobValues, DEG_KTV_Kontoverbindung::ktvFromOnlineAccountSettings(accountSettings),
                DEG_KTO_Kontoverbindung::ktoFromOnlineAccountSettings(accountSettings)) {
  setSegmentVersion(version);
}

std::optional<KvHBCILayout> HKUMB_Umbuchung::layout() const {
  KvHBCILayout l;
  transfer_.appendTo(l, true);
  return l;
}
