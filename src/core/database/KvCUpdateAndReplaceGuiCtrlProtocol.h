#pragma once

#include <QtCore/QString>

#include <functional>

// The progress window of one update or replace run from the cloud folder. Every operation may
// be called in any order; showing twice is harmless. Main thread only.
class KvCUpdateAndReplaceGuiCtrlProtocol {
 public:
  virtual ~KvCUpdateAndReplaceGuiCtrlProtocol() = default;

  virtual void showGui() = 0;
  virtual void closeGui() = 0;
  // A determinate bar at `fraction` (0–1).
  virtual void showProgress(double fraction) = 0;
  virtual void showIndeterminateProgress() = 0;
  virtual void hideProgress() = 0;
  virtual void showStatusString(const QString& status) = 0;
  // A cancel button that calls `action`; a second call keeps one button with the new action.
  virtual void showCancelButtonWithAction(std::function<void()> action) = 0;
  virtual void hideCancelButton() = 0;
};
