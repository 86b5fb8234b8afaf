#pragma once

#include "KvOsxStandardWindow.h"

class BRXPCAutoUpdateWindowController;

// The update window: an ordinary window whose Escape key goes to the cancel button of the
// control view on show (nothing while the installation runs or when no cancel is offered).
// Closing it is that cancel too, and is refused where there is none.
// Main thread only.
class BRXPCAutoUpdateWindow : public KvOsxStandardWindow {
 public:
  explicit BRXPCAutoUpdateWindow(QWidget* parent = nullptr);

  // The controller that built the window; not owned.
  BRXPCAutoUpdateWindowController* autoUpdater() const { return m_autoUpdater; }
  void setAutoUpdater(BRXPCAutoUpdateWindowController* updater) { m_autoUpdater = updater; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  BRXPCAutoUpdateWindowController* m_autoUpdater = nullptr;
};
