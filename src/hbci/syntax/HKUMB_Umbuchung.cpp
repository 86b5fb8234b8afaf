#include "HKUMB_Umbuchung.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCI_HKUMB_JobValues.h"

HKUMB_Umbuchung::HKUMB_Umbuchung(quint32 version, const KvHBCI_HKUMB_JobValues& jobValues,
                                 const KvHBCIOnlineAccountSettings& accountSettings)
    : KvHBCISegment(QStringLiteral("HKUMB")),
      transfer_(jobValues, DEG_KTV_Kontoverbindung::ktvFromOnlineAccountSettings(accountSettings),
                DEG_KTO_Kontoverbindung::ktoFromOnlineAccountSettings(accountSettings)) {
  setSegmentVersion(version);
}

const KvHBCISegmentDeclaration* HKUMB_Umbuchung::declaration() const {
  return &KvHBCIDeclarations::hkumb();
}

KvHBCIElement HKUMB_Umbuchung::value(const char* key) const { return transfer_.value(key); }
