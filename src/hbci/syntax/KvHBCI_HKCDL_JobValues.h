#pragma once

#include "KvHBCIJobValues.h"

class DEG_Dauerauftragdetails;
class SepaPainMessage;

// The values of a HKCDL job.
class KvHBCI_HKCDL_JobValues : public KvHBCIJobValues {
 public:
  std::shared_ptr<SepaPainMessage> sepaPainMessage;
  std::optional<QString> auftragsidentifikation;
  std::optional<QString> ausfuehrungsdatum;
  std::shared_ptr<const DEG_Dauerauftragdetails> dauerauftragdetails;
};
