#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "CommandWindow.h"

// The base of the code-built windows: a top-level widget that may go full screen and knows
// whether it is there (views ask before letting a click drag the window). Its delegate (its
// controller, not owned) comes on the command walk right after it. Main thread only.
class KvOsxStandardWindow : public QWidget, public kvp::CommandWindow {
 public:
  explicit KvOsxStandardWindow(QWidget* parent = nullptr);
  ~KvOsxStandardWindow() override;

  bool isInFullscreenMode() const { return isInFullscreenMode_; }
  bool supportsFullscreenMode() const { return supportsFullscreenMode_; }
  void setSupportsFullscreenMode(bool on) { supportsFullscreenMode_ = on; }

  kvp::CommandResponder* windowCommandDelegate() const override { return commandDelegate_; }
  void setWindowCommandDelegate(kvp::CommandResponder* delegate) { commandDelegate_ = delegate; }

  void windowWillEnterFullScreen();
  void windowWillExitFullScreen();

 protected:
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  kvp::CommandResponder* commandDelegate_ = nullptr;
  bool isInFullscreenMode_ = false;
  bool supportsFullscreenMode_ = true;
};
