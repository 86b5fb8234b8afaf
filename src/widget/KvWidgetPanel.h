#pragma once

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <memory>

#include "KvWidgetLauncher.h"

class KvLabel;
class KvWButton;
class QSystemTrayIcon;
class TodayViewController;
namespace kvp {
class UserDefaults;
}

// The widget program's window: a small dark panel, 320 points wide, kept above other windows
// where the window system allows, with a header ("Kavaro" and an Edit/Done button), the
// controller's rows and a status line. Showing the panel is the system's update request; while
// it is visible a 15-minute timer repeats it. The panel takes the height the controller asks
// for and remembers its place between runs. Where a system tray exists, a tray icon shows and
// hides it. Main thread only.
class KvWidgetPanel : public QWidget {
 public:
  static constexpr int kHeaderHeight = 28;
  static constexpr int kRefreshIntervalMs = 15 * 60 * 1000;
  static const QString kPositionKey;  // "WidgetPanelPosition"

  explicit KvWidgetPanel(std::unique_ptr<KvWidgetLauncher> launcher = nullptr,
                         QWidget* parent = nullptr);
  ~KvWidgetPanel() override;

  TodayViewController* controller() const { return controller_; }
  KvWButton* editButton() const { return editButton_; }
  KvLabel* statusLabel() const { return statusLabel_; }
  bool isEditing() const { return editing_; }
  // The Edit/Done button's action.
  void toggleEditing();
  const QTimer& refreshTimer() const { return refreshTimer_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void contentHeightChanged(double height);
  void statusTextChanged(const QString& text);
  void layoutPanel();

  // Owned by the panel as their parent.
  KvLabel* titleLabel_ = nullptr;
  KvWButton* editButton_ = nullptr;
  TodayViewController* controller_ = nullptr;
  KvLabel* statusLabel_ = nullptr;
  std::unique_ptr<kvp::UserDefaults> settings_;
  std::unique_ptr<QSystemTrayIcon> trayIcon_;
  QTimer refreshTimer_;
  double contentHeight_ = 30;
  bool editing_ = false;
};
