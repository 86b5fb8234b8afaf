#pragma once

#include "KvHBCIJobValues.h"

class KvHBCI_HKKAZ_JobValues;
class KvHBCI_HKSAL_JobValues;

// The account synchronisation of one account as one job: a balance request and then a statement
// request, always these two sub-jobs in this order.
class KvHBCIJobStandardAccountSync : public KvHBCIJobValues {
 public:
  explicit KvHBCIJobStandardAccountSync(
      std::shared_ptr<KvHBCIParameterObject> parameterObject = nullptr);

  KvHBCIJobKind kind() const override { return KvHBCIJobKind::StandardAccountSync; }
  QString jobCode() const override { return QStringLiteral("HKSAL/HKKAZ"); }
  bool isGetterJob() const override { return true; }
  bool validValues(KvHBCIErrorPtr*) const override { return true; }

  std::shared_ptr<KvHBCI_HKSAL_JobValues> hksalJobValues() const;
  std::shared_ptr<KvHBCI_HKKAZ_JobValues> hkkazJobValues() const;
  // Each replaces the sub-job at its place; the order never changes.
  void setHksalJobValues(std::shared_ptr<KvHBCI_HKSAL_JobValues> job);
  void setHkkazJobValues(std::shared_ptr<KvHBCI_HKKAZ_JobValues> job);
};
