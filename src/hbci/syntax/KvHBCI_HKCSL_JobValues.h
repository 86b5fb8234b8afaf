#pragma once

#include "KvHBCIJobValues.h"

class SepaPainMessage;

// The values of a HKCSL job.
class KvHBCI_HKCSL_JobValues : public KvHBCIJobValues {
 public:
  std::shared_ptr<SepaPainMessage> sepaPainMessage;
  std::optional<QString> auftragsidentifikation;
};
