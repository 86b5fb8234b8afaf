#pragma once

#include "KvHBCI_HKCCS_JobValues.h"

// A SEPA transfer between the customer's own accounts.
class KvHBCI_HKCUM_JobValues : public KvHBCI_HKCCS_JobValues {
 public:
  using KvHBCI_HKCCS_JobValues::KvHBCI_HKCCS_JobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKCUM; }
  QString jobCode() const override { return QStringLiteral("HKCUM"); }
};
