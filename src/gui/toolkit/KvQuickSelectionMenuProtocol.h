#pragma once

class KvQuickSelectionMenuCtrl;

// Told once when a quick-selection menu has closed (by a button, a click elsewhere or its owner).
class KvQuickSelectionMenuProtocol {
 public:
  virtual ~KvQuickSelectionMenuProtocol() = default;
  virtual void menuDidClose(KvQuickSelectionMenuCtrl& controller) = 0;
};
