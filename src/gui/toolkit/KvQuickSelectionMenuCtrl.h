#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtWidgets/QAbstractScrollArea>

#include <memory>
#include <vector>

#include "KvButton.h"
#include "KvOsxClickNotificationProtocol.h"

class KvMenu;
class KvMenuItem;
class KvOsxQuickSelectionMenuContentWindow;
class KvQuickSelectionMenuProtocol;
class KvQuickSelectionMenuView;
class QObject;
class QWidget;

// A quick-selection menu: a small dark bubble of text buttons beside a view of another window,
// pointing at it, following it, paging when the buttons do not fit the screen and closing when a
// button is used or the user clicks elsewhere in that window. Made as a shared object: from
// `show` to the end of `close` it keeps itself alive. The anchor, the scroll view and the delegate
// are not owned. Main thread only.
class KvQuickSelectionMenuCtrl : public KvOsxClickNotificationProtocol,
                                 public std::enable_shared_from_this<KvQuickSelectionMenuCtrl> {
 public:
  KvQuickSelectionMenuCtrl(QWidget* viewToPointAt, const QRectF& frameInView);
  ~KvQuickSelectionMenuCtrl() override;
  KvQuickSelectionMenuCtrl(const KvQuickSelectionMenuCtrl&) = delete;
  KvQuickSelectionMenuCtrl& operator=(const KvQuickSelectionMenuCtrl&) = delete;
  static std::shared_ptr<KvQuickSelectionMenuCtrl> quickSelectionMenuForViewToPointAtAndFrameInView(
      QWidget* viewToPointAt, const QRectF& frameInView);

  // Buttons are added before `show`.
  void addButtonWithTitleWithTargetAndSelector(const QString& title, const QObject* target,
                                               const QString& actionName, KvButton::Action action);
  void addMenuItem(const KvMenuItem* item);
  void addMenu(const KvMenu* menu);

  // Shows the window beside the anchor; nothing while shown.
  void show();
  // Closes once: no more actions (unless a button closes), the window fades and goes, the
  // delegate is told, the self-hold ends.
  void close();
  void closeCausedByButton();
  void setObservedScrollView(QAbstractScrollArea* scrollView);
  QAbstractScrollArea* observedScrollView() const { return scrollView_; }
  void updatePosition();
  // The anchor's frame changed: the indicated rectangle becomes all of it, and the window moves.
  void anchorFrameDidChange();
  void removeAllObservingContexts();
  void clickNotificationInParentWindow() override;

  QWidget* viewToPointAt() const;
  KvQuickSelectionMenuView* quickSelectionMainView() const;
  KvOsxQuickSelectionMenuContentWindow* contentWindow() const;
  KvQuickSelectionMenuProtocol* menuDelegate() const { return delegate_; }
  void setMenuDelegate(KvQuickSelectionMenuProtocol* delegate) { delegate_ = delegate; }
  bool touchesClose() const { return touchesClose_; }
  void setTouchesClose(bool on) { touchesClose_ = on; }
  bool closedByButton() const { return closingByButton_; }
  bool wasClosed() const { return wasClosed_; }
  bool isObservingFrame() const { return observer_ != nullptr; }

 private:
  void stopScrollObservation();

  QPointer<KvQuickSelectionMenuView> view_;
  QPointer<KvOsxQuickSelectionMenuContentWindow> window_;
  QPointer<QAbstractScrollArea> scrollView_;
  std::vector<QMetaObject::Connection> scrollConnections_;
  std::unique_ptr<QObject> observer_;  // watches the anchor's frame and its window's moves
  KvQuickSelectionMenuProtocol* delegate_ = nullptr;
  bool touchesClose_ = true;
  bool wasClosed_ = false;
  bool closingByButton_ = false;
  std::shared_ptr<KvQuickSelectionMenuCtrl> selfHold_;
};
