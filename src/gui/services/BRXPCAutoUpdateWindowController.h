#pragma once

#include "BRXPCAutoUpdateUserInterface.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <memory>

class BRXPCAutoUpdate;
class BRXPCAutoUpdateWindow;
class KvHtmlTextView;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

// Builds and drives the update window for the updater: the icon, the version texts, the change
// log (a view that loads nothing and follows no link) and the controls area, which shows one of
// four control views and swaps them by fading the old one out, resizing the area (the
// information box takes up the difference, so the window keeps its size) and fading the new one
// in. The transition runs on a clock tests can replace.
//
// Main thread only. The window exists between loadNib() and unloadNib().
class BRXPCAutoUpdateWindowController : public QObject, public BRXPCAutoUpdateUserInterface {
  Q_OBJECT

 public:
  using Clock = std::function<double()>;

  explicit BRXPCAutoUpdateWindowController(BRXPCAutoUpdate* updater);
  ~BRXPCAutoUpdateWindowController() override;

  // ---- BRXPCAutoUpdateUserInterface.
  bool loadNib() override;
  bool isLoaded() const override { return m_window != nullptr; }
  void unloadNib() override;
  void localizeAndSetGUIElements(bool forceInstall) override;
  void changeControllerViewTo(ControlView view, double seconds) override;
  ControlView currentControlView() const override { return m_current; }
  void setVersionTexts(const QString& installed, const QString& offered,
                       const QString& changes) override;
  void setWebViewContent(const QString& html) override;
  void showWindow() override;
  void setInstallOffered(bool offered) override;
  void resetDownloadProgress() override;
  void expectedFileSizeReceived(qint64 bytes) override;
  void takeProgress(double fraction) override;
  void setInstallIndicatorRunning(bool running) override;
  void requestAttention() override;
  void showAlert(const QString& message, const QString& information) override;

  // Escape: a click on the visible cancel button of the view on show; false when there is none.
  bool sendEventToCancelButton();

  // A button's width for `title`: its width in the button's font plus 48, rounded, at least 96.
  static int getButtonWidthForTitle(const QPushButton* button, const QString& title);
  // The display unit for a size in bytes, and the size in that unit.
  static QString unitForSize(qint64 bytes, double* scaled);

  // ---- Transitions (tests move the clock and call advanceAnimation).
  void setClock(Clock clock) { m_clock = std::move(clock); }
  void advanceAnimation();
  bool isAnimating() const;
  // Ends any running transition at once.
  void finishAnimation();

  // ---- Parts (tests, gallery).
  BRXPCAutoUpdateWindow* window() const { return m_window.get(); }
  QWidget* controlView(ControlView view) const;
  QWidget* controlsView() const { return m_controlsView; }
  QGroupBox* infoBox() const { return m_infoBox; }
  KvHtmlTextView* webView() const { return m_webView; }
  QLabel* progressTextField() const { return m_progressTextField; }
  QPushButton* loadButton() const { return m_loadButton; }
  QPushButton* skipVersionButton() const { return m_skipVersionButton; }
  QPushButton* cancelButton() const { return m_cancelButton; }
  QPushButton* installButton() const { return m_installButton; }
  QPushButton* cancelInstallButton() const { return m_cancelInstallButton; }
  QPushButton* cancelDownloadButton() const { return m_cancelDownloadButton; }
  QProgressBar* downloadIndicator() const { return m_downloadIndicator; }
  QLabel* packageManagedTextField() const { return m_packageManagedTextField; }
  // Replaces the progress display's clock (seconds); tests.
  void setProgressClock(Clock clock) { m_progressClock = std::move(clock); }

 private:
  struct Transition;
  void layoutControlViews();
  void startPhase();
  void endPhase();
  QPushButton* makeButton(QWidget* parent, const char* name);

  BRXPCAutoUpdate* m_updater;  // not owned; owns this controller
  std::unique_ptr<BRXPCAutoUpdateWindow> m_window;
  QLabel* m_appIcon = nullptr;
  QLabel* m_updateAvailableTextField = nullptr;
  QLabel* m_updateAvailableInfoTextField = nullptr;
  QLabel* m_currentVersionTextField = nullptr;
  QLabel* m_newVersionTextField = nullptr;
  QGroupBox* m_infoBox = nullptr;
  QLabel* m_changesDescriptionTextField = nullptr;
  KvHtmlTextView* m_webView = nullptr;
  QWidget* m_controlsView = nullptr;
  QWidget* m_controlViewDownloadButtons = nullptr;
  QWidget* m_controlViewDownloadProgress = nullptr;
  QWidget* m_controlViewInstallButtons = nullptr;
  QWidget* m_controlViewInstallProgress = nullptr;
  QPushButton* m_loadButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QPushButton* m_skipVersionButton = nullptr;
  QPushButton* m_installButton = nullptr;
  QPushButton* m_cancelInstallButton = nullptr;
  QPushButton* m_cancelDownloadButton = nullptr;
  QProgressBar* m_downloadIndicator = nullptr;
  QProgressBar* m_installIndicator = nullptr;
  QLabel* m_progressTextField = nullptr;
  QLabel* m_progressInstallTextField = nullptr;
  QLabel* m_packageManagedTextField = nullptr;
  bool m_installOffered = true;
  ControlView m_current = ControlView::DownloadButtons;

  std::unique_ptr<Transition> m_transition;
  QTimer* m_timer = nullptr;  // child
  Clock m_clock;
  Clock m_progressClock;
  QElapsedTimer m_started;
  double m_lastTimeIntevall = 0;
  double m_maxValue = 0;
  QString m_downloadUnit;
};
