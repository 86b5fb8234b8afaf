#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractScrollArea>

#include <optional>

#include "KvButton.h"
#include "KvView.h"

class KvMenu;
class KvMenuItem;
class KvQuickSelectionMenu;
class KvQuickSelectionMenuCtrl;

// The content view of a quick-selection menu's window: it holds the bubble and decides where the
// window goes and how large it is. Screen rectangles here count y upwards (the one conversion is
// screenRectFromGlobal / globalRectFromScreen). Main thread only; the anchor and the scroll view
// are not owned.
class KvQuickSelectionMenuView : public KvView {
 public:
  explicit KvQuickSelectionMenuView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvQuickSelectionMenuView() override;

  // Global Qt geometry (y down) and screen rectangles (y up), both ways.
  static QRectF screenRectFromGlobal(const QRectF& global);
  static QRectF globalRectFromScreen(const QRectF& screen);

  void loadGuiElements();
  void unloadGuiElements();
  KvQuickSelectionMenu* quickSelectionMenu() const;

  std::optional<double> neededHeight() const override { return 32; }
  std::optional<double> neededWidth();
  // The indicated part of the anchor on the screen; empty without an anchor.
  QRectF frameToPointAtInWindowCoordinates() const;
  int arrowDirectionForFrame(const QRectF& frame) const;
  QPointF positionToPointAtFrameForArrowDirection(const QRectF& frame, int direction) const;
  // The observed scroll view's visible area on the screen, else the anchor window's frame.
  QRectF layoutBounds() const;
  // The visible frame of the anchor window's screen; a set frame replaces it (tests).
  QRectF visibleFrame() const;
  void setVisibleFrame(const std::optional<QRectF>& frame) { visibleFrame_ = frame; }
  // Where the window goes (screen, y up); lays the bubble out for it.
  QRectF frameForWindow();
  QRectF lastWindowFrame() const { return lastWindowFrame_; }
  int currentDirection() const { return currentDirection_; }
  // Puts the window at frameForWindow and lays the bubble out again.
  void updateGuiForElement(QWidget* window);
  // The same for the window the view is in, when it is in one.
  void placeWindowAgain();

  void layoutSubviews() override;

  void addButtonWithTitleWithTargetAndSelector(const QString& title, const QObject* target,
                                               const QString& actionName, KvButton::Action action);
  void addMenuItem(const KvMenuItem* item);
  void addMenu(const KvMenu* menu);
  void setMenuControl(KvQuickSelectionMenuCtrl* ctrl);
  void removeAllButtonActions();

  QWidget* viewForPositioning() const { return anchor_; }
  void setViewForPositioning(QWidget* view) { anchor_ = view; }
  QRectF frameForPositionIndication() const { return indicated_; }
  void setFrameForPositionIndication(const QRectF& frame) { indicated_ = frame; }
  QAbstractScrollArea* observedScrollView() const { return scrollView_; }
  void setObservedScrollView(QAbstractScrollArea* view) { scrollView_ = view; }

 private:
  QPointer<KvQuickSelectionMenu> menu_;
  QPointer<QWidget> anchor_;
  QRectF indicated_;
  QPointer<QAbstractScrollArea> scrollView_;
  std::optional<QRectF> visibleFrame_;
  QRectF lastWindowFrame_;
  int currentDirection_ = 0;
};
