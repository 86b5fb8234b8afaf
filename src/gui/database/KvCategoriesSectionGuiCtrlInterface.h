#pragma once

#include "KvSectionGuiControllerProtocol.h"

namespace kvp {
class ManagedObject;
}

// What the open-database window asks of its categories section beyond the section contract.
// Main thread only.
class KvCategoriesSectionGuiCtrlInterface : public KvSectionGuiControllerProtocol {
 public:
  virtual void selectCategory(kvp::ManagedObject* /*category*/) {}
  // Selects the categories shown last (kept by the section itself).
  virtual void restoreCachedCategories() {}
};
