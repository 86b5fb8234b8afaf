#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

// The base of the code-built windows: a top-level widget that may go full screen and knows
// whether it is there (views ask before letting a click drag the window). Main thread only.
class KvOsxStandardWindow : public QWidget {
 public:
  explicit KvOsxStandardWindow(QWidget* parent = nullptr);
  ~KvOsxStandardWindow() override;

  bool isInFullscreenMode() const { return isInFullscreenMode_; }
  bool supportsFullscreenMode() const { return supportsFullscreenMode_; }
  void setSupportsFullscreenMode(bool on) { supportsFullscreenMode_ = on; }

  void windowWillEnterFullScreen();
  void windowWillExitFullScreen();

 protected:
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  bool isInFullscreenMode_ = false;
  bool supportsFullscreenMode_ = true;
};
