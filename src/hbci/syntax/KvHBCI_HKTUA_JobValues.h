/*
 * Inherits the HKTUE check; its date window takes the lead times from HKTUA parameters when the
 * job holds those.
 */
#pragma once

#include "KvHBCI_HKTUE_JobValues.h"

// A change of a scheduled transfer.
class KvHBCI_HKTUA_JobValues : public KvHBCI_HKTUE_JobValues {
 public:
  using KvHBCI_HKTUE_JobValues::KvHBCI_HKTUE_JobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKTUA; }
  QString jobCode() const override { return QStringLiteral("HKTUA"); }

  std::optional<QString> auftragsidentifikation;
};
