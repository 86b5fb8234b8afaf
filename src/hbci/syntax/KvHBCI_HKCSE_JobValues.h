#pragma once

#include "KvHBCI_HKCCS_JobValues.h"

#include <QtCore/QDate>

// A scheduled SEPA transfer; the date is not checked.
class KvHBCI_HKCSE_JobValues : public KvHBCI_HKCCS_JobValues {
 public:
  using KvHBCI_HKCCS_JobValues::KvHBCI_HKCCS_JobValues;

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::HKCSE; }
  QString jobCode() const override { return QStringLiteral("HKCSE"); }

  std::optional<QDate> requestedExecutionDate;
};
