#pragma once

#include "KvHBCIJobValues.h"

// The values of a HKCCS job.
class KvHBCI_HKCCS_JobValues : public KvHBCIJobValues {
 public:
  std::optional<QString> creditorName;
  std::optional<QString> creditorAccIBAN;
  std::optional<QString> creditorAgentBIC;
  std::optional<QString> amount;
  std::optional<QString> currency;
  std::optional<QString> remittanceInformation;
};
