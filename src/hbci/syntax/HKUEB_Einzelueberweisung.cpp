#include "HKUEB_Einzelueberweisung.h"

#include "DEG_KTO_Kontoverbindung.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCI_HKUEB_JobValues.h"

HKUEB_Einzelueberweisung::HKUEB_Einzelueberweisung(quint32 version,
                                                   const KvHBCI_HKUEB_JobValues& jobValues,
                                                   const KvHBCIUPDAccountObject& updAccount)
    : KvHBCISegment(QStringLiteral("HKUEB")),
      transfer_(jobValues, DEG_KTV_Kontoverbindung::ktvFromUPDAccount(updAccount),
                DEG_KTO_Kontoverbindung::ktoFromUPDAccount(updAccount)) {
  setSegmentVersion(version);
}

const KvHBCISegmentDeclaration* HKUEB_Einzelueberweisung::declaration() const {
  return &KvHBCIDeclarations::hkueb();
}

KvHBCIElement HKUEB_Einzelueberweisung::value(const char* key) const {
  return transfer_.value(key);
}
