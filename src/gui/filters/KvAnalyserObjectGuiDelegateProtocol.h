#pragma once

class KvAnalyserSettingsPopoverCtrl;

// Told by a settings popover of an analyser object at the end of every close (the popover's
// controller already reports that it is not showing).
class KvAnalyserObjectGuiDelegateProtocol {
 public:
  virtual ~KvAnalyserObjectGuiDelegateProtocol() = default;
  virtual void analyserObjectGuiDidClose(KvAnalyserSettingsPopoverCtrl& controller) = 0;
};
