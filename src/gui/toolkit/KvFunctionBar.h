#pragma once

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QImage>

#include <memory>
#include <optional>
#include <vector>

#include "KvFunctionBarButton.h"
#include "KvView.h"

class KvMenu;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

// The themed tool bar above or below lists and charts: a left group of buttons growing from the
// left edge and a right group growing from the right edge. When the bar is too narrow, buttons
// with a positive more-button priority give way (highest first) to a more button at the right
// end that lists them in a menu. Optionally a drag handle in the middle (its frame is the split
// view's divider area) and hiding while the pointer is away. Unflipped (y up). The bar owns its
// buttons, also those moved into the menu. Main thread only.
class KvFunctionBar : public KvView {
 public:
  using Action = KvFunctionBarButton::Action;

  explicit KvFunctionBar(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvFunctionBar() override;

  bool isFlipped() const override { return false; }
  bool mouseDownCanMoveWindow() const override { return false; }

  // ---- Adding and changing buttons (each add answers the button, or null when refused) ----
  KvFunctionBarButton* addLeftBarButtonWithIcon(const QImage& icon, const QObject* target,
                                                const QString& actionName, Action action);
  KvFunctionBarButton* addRightBarButtonWithIcon(const QImage& icon, const QObject* target,
                                                 const QString& actionName, Action action);
  KvFunctionBarButton* addLeftBarButtonWithSVGData(std::shared_ptr<SVGData> svg,
                                                   const QObject* target, const QString& actionName,
                                                   Action action);
  KvFunctionBarButton* addRightBarButtonWithSVGData(std::shared_ptr<SVGData> svg,
                                                    const QObject* target,
                                                    const QString& actionName, Action action);
  KvFunctionBarButton* addLeftBarButtonWithTitle(const QString& title, const QObject* target,
                                                 const QString& actionName, Action action);
  KvFunctionBarButton* addRightBarButtonWithTitle(const QString& title, const QObject* target,
                                                  const QString& actionName, Action action);
  // Takes a button made by the caller (the bar becomes its owner).
  KvFunctionBarButton* addLeftBarButton(KvFunctionBarButton* button);
  KvFunctionBarButton* addRightBarButton(KvFunctionBarButton* button);
  // A new button owned by the caller: 44 × 44, no border, pictures only scaled down.
  KvFunctionBarButton* createButtonWithTitleIconTargetAction(const QString& title,
                                                             const QImage& icon,
                                                             const QObject* target,
                                                             const QString& actionName,
                                                             Action action);
  // Act on the first button of the group whose button action has the name; nothing without one.
  void changeLeftBarButtonIconWithActionToIcon(const QString& actionName, const QImage& icon);
  void changeRightBarButtonIconWithActionToIcon(const QString& actionName, const QImage& icon);
  void changeLeftBarButtonSVGIconColorWithActionToColor(const QString& actionName,
                                                        const KvColor& color);
  void changeRightBarButtonSVGIconColorWithActionToColor(const QString& actionName,
                                                         const KvColor& color);

  std::vector<KvFunctionBarButton*> leftBarElements() const;
  std::vector<KvFunctionBarButton*> rightBarElements() const;
  KvView* leftItemsView() const { return leftItemsView_; }
  KvView* rightItemsView() const { return rightItemsView_; }

  // ---- Layout and the more menu ----
  // A negative x becomes 0; lays the bar out.
  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;
  // The sequences to lay out for the minimum width m; moves buttons into or out of the menu.
  void createMoreButtonArraysForLeftAndRightMinWidth(std::vector<KvFunctionBarButton*>& left,
                                                     std::vector<KvFunctionBarButton*>& right,
                                                     double minWidth);
  // The buttons in the menu, last moved first; null when none are (owned by the caller).
  std::unique_ptr<KvMenu> buildMoreMenu() const;
  KvFunctionBarButton* moreButton() const { return moreButton_; }
  std::vector<KvFunctionBarButton*> moreButtonObjects() const;
  // True while the bar moves its own buttons (their hiding then is not the owner's).
  bool isRearranging() const { return rearranging_ > 0; }
  QRectF dividerRect() const { return handleFrame_; }
  double minDistanceLeftAndRightElements() const { return minDistance_; }
  void setMinDistanceLeftAndRightElements(double distance) { minDistance_ = distance; }
  // The least width of a button: 22 for styles 0 and 1, 36 for every other.
  double minimumButtonWidth() const;

  // ---- Look ----
  int barStyle() const { return style_; }
  void setBarStyle(int style);  // rebuilds the gradient, lays out, redraws
  bool showHandle() const { return showHandle_; }
  void setShowHandle(bool show);
  const QImage& handleImage() const { return handleImage_; }
  KvColor moreButtonSymbolColor() const;  // black when none was set
  void setMoreButtonSymbolColor(const std::optional<KvColor>& color);
  void updateBGGradient();
  void drawRectBackground(QPainter& painter);
  // Fills `rect` with the gradient from its y to its y + height (the bar's bottom to its top).
  static void fillWithGradient(QPainter& painter, const QRectF& rect, const KvGradient& gradient);
  virtual void colorThemeDidChange();

  // ---- Hiding while the pointer is away ----
  bool autoHideBar() const { return autoHideBar_; }
  void setAutoHideBar(bool on);
  void updateAutoHideEvent();
  void fireAutoHideTimer();
  void invalidateAutoHideTimer();
  bool mouseInBar() const { return mouseInBar_; }
  bool mouseInSuperView() const { return mouseInSuperView_; }
  bool isAutoHideTimerActive() const { return autoHideTimer_.isActive(); }
  int autoHideTimerInterval() const { return autoHideTimer_.interval(); }
  // The bar's opacity now, and the one a running fade ends at.
  double alphaValue() const;
  double targetAlphaValue() const;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  KvFunctionBarButton* addButton(KvFunctionBarButton* button, bool left);
  KvFunctionBarButton* addIconButton(KvFunctionBarButton* button, bool left);
  void placeProvisionally(KvFunctionBarButton* button, bool left);
  // Puts the buttons into the key loop in the order they stand, left to right.
  void orderKeyLoop();
  void releaseMoreButton();
  bool isInMenu(const KvFunctionBarButton* button) const;
  void drawSeparators(QPainter& painter) const;
  void enableAutoHidingBar();
  void disableAutoHidingBar();
  void watchSuperview(bool on);
  void fadeTo(double alpha);
  static std::vector<KvFunctionBarButton*> live(
      const std::vector<QPointer<KvFunctionBarButton>>& list);

  int style_ = 0;
  std::vector<QPointer<KvFunctionBarButton>> left_;
  std::vector<QPointer<KvFunctionBarButton>> right_;
  QPointer<KvView> leftItemsView_;
  QPointer<KvView> rightItemsView_;
  bool showHandle_ = false;
  QImage handleImage_;
  QRectF handleFrame_;
  double minDistance_ = 36;
  QPointer<KvFunctionBarButton> moreButton_;
  std::optional<KvColor> moreButtonSymbolColor_;
  std::optional<std::vector<QPointer<KvFunctionBarButton>>> moreButtonObjects_;
  int rearranging_ = 0;
  bool autoHideBar_ = false;
  bool mouseInBar_ = false;
  bool mouseInSuperView_ = false;
  bool trackingInstalled_ = false;
  bool watchingMoves_ = false;  // the application's filter is installed
  QPointer<QWidget> watchedSuperview_;
  QTimer autoHideTimer_;
  QTimer delayedUpdateTimer_;
  QPointer<QGraphicsOpacityEffect> opacity_;
  QPointer<QPropertyAnimation> fade_;
};
