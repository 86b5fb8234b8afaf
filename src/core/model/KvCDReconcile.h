#pragma once

#include "KvCDReconcileBase.h"

// A reconciliation period of an account.
class KvCDReconcile : public KvCDReconcileBase {
 public:
  using KvCDReconcileBase::KvCDReconcileBase;

 protected:
  // Writes the delete log of kind "Reconcile".
  void prepareForDeletion() override;
};
