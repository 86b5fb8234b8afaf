#pragma once

class QObject;

// Told by a settings popover of an analyser object or of a budget folder at the end of every
// close, with its controller (which already reports that it is not showing).
class KvAnalyserObjectGuiDelegateProtocol {
 public:
  virtual ~KvAnalyserObjectGuiDelegateProtocol() = default;
  virtual void analyserObjectGuiDidClose(QObject& controller) = 0;
};
