#pragma once

#include "KvSectionGuiControllerProtocol.h"

namespace kvp {
class ManagedObject;
}

// What the open-database window asks of its contacts section beyond the section contract.
// Main thread only.
class KvContactsSectionGuiCtrlInterface : public KvSectionGuiControllerProtocol {
 public:
  // Shows and selects the contact (a KvCDContact).
  virtual void selectContact(kvp::ManagedObject* /*contact*/) {}
};
