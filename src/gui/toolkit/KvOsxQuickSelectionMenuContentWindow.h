#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class KvOsxClickNotificationProtocol;
class KvOsxClickNotificationView;

// The transparent, frameless child window a quick-selection menu lives in: above its parent
// window, never activated, fading in and out. While shown it lays a click watcher over the
// parent window's content (the clicks go on to the views below). Qt moves no child windows: its
// owner places it again when the parent moves. Main thread only.
class KvOsxQuickSelectionMenuContentWindow : public QWidget {
 public:
  KvOsxQuickSelectionMenuContentWindow();
  ~KvOsxQuickSelectionMenuContentWindow() override;

  bool isOpaque() const { return false; }
  // Content view: shown inside, not owned (it is taken out before the window goes).
  QWidget* contentView() const { return content_; }
  void setContentView(QWidget* view);

  // Transient for `parent`, alpha 0, a click watcher over the parent's content; then fades in.
  // `place` puts the window where it belongs before it shows.
  void addAsChildWindowToWindow(QWidget* parent, const std::function<void()>& place);
  // Removes the watcher, ignores the mouse and fades out; the window detaches and deletes itself
  // 0.1 s after the fade.
  void closeWindow();
  void removeAsChildAndClose();
  void setClickNotificationDelegate(KvOsxClickNotificationProtocol* delegate);
  KvOsxClickNotificationView* notificationView() const;
  QWidget* parentWindow() const { return parentWindow_; }

 protected:
  // A window manager may activate the menu all the same: its keys go on to the window it belongs
  // to, where the user works (the Delete key on a chosen database tile).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void fadeTo(double opacity);

  QPointer<QWidget> content_;
  QPointer<QWidget> parentWindow_;
  QPointer<KvOsxClickNotificationView> notificationView_;
};
