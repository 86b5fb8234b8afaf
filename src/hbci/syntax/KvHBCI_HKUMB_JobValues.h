#pragma once

#include "KvHBCI_HKUEB_JobValues.h"

// A transfer between the customer's own accounts.
class KvHBCI_HKUMB_JobValues : public KvHBCI_HKUEB_JobValues {
 public:
  using KvHBCI_HKUEB_JobValues::KvHBCI_HKUEB_JobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKUMB; }
  QString jobCode() const override { return QStringLiteral("HKUMB"); }
};
