#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

// The update window as the updater drives it: the core declares it, the GUI implements it and
// installs a factory (BRXPCAutoUpdate::setUserInterfaceFactory). Every call comes on the main
// thread. Without an installed factory the updater shows nothing and only logs.
class BRXPCAutoUpdateUserInterface {
 public:
  // The four control views of the window's controls area.
  enum class ControlView { DownloadButtons, DownloadProgress, InstallButtons, InstallProgress };

  virtual ~BRXPCAutoUpdateUserInterface() = default;

  // Builds the window once; false (and the log line) when it cannot be built.
  virtual bool loadNib() = 0;
  virtual bool isLoaded() const = 0;
  // Closes the window and releases its parts.
  virtual void unloadNib() = 0;
  // Fills the fixed texts and sizes the buttons; `forceInstall` hides every cancel and skip.
  virtual void localizeAndSetGUIElements(bool forceInstall) = 0;
  // Swaps the controls area's view with the fade-and-resize transition of `seconds`.
  virtual void changeControllerViewTo(ControlView view, double seconds) = 0;
  // The view on show (the one a running transition leads to).
  virtual ControlView currentControlView() const = 0;
  virtual void setVersionTexts(const QString& installed, const QString& offered,
                               const QString& changes) = 0;
  // Shows the change log and then the window, centred and in front.
  virtual void setWebViewContent(const QString& html) = 0;
  // Centres the window and brings it to the front.
  virtual void showWindow() = 0;
  // Whether the install button is offered; otherwise a line says the system's package manager
  // updates this installation.
  virtual void setInstallOffered(bool offered) = 0;
  virtual void resetDownloadProgress() = 0;
  virtual void expectedFileSizeReceived(qint64 bytes) = 0;
  virtual void takeProgress(double fraction) = 0;
  virtual void setInstallIndicatorRunning(bool running) = 0;
  // Asks for the user's attention once (informational).
  virtual void requestAttention() = 0;
  // A modal alert with the only button "OK".
  virtual void showAlert(const QString& message, const QString& information) = 0;
};
