#pragma once

#include <QtCore/QPointer>

#include <memory>
#include <optional>
#include <vector>

#include "KvButton.h"
#include "KvButtonProtocol.h"
#include "KvView.h"

class KvMenu;
class KvMenuItem;
class KvQuickSelectionMenuCtrl;
class KvQuickSelectionMenuView;

// The bubble of a quick-selection menu: one row of white text buttons on a dark rounded shape
// with an arrow pointing at the anchor, paging with previous and next arrows when the buttons do
// not fit. The first use of a button starts the closing of its menu. Flipped. Main thread only.
class KvQuickSelectionMenu : public KvView, public KvButtonProtocol {
 public:
  static constexpr double kBubbleHeight = 22;
  static constexpr double kMenuHeight = 32;
  static constexpr double kArrowWidth = 23;  // 22 and a divider
  static constexpr double kExtraWidth = 10;
  static constexpr double kTolerance = 10;

  // A range of buttons; `location` < 0 means not found.
  struct Range {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const Range&) const = default;
  };

  explicit KvQuickSelectionMenu(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvQuickSelectionMenu() override;

  // A button per title (none for an empty title), per menu item and per item of a menu.
  void addButtonWithTitleWithTargetAndSelector(const QString& title, const QObject* target,
                                               const QString& actionName, KvButton::Action action);
  void addMenuItem(const KvMenuItem* item);
  void addMenu(const KvMenu* menu);
  KvButton* buttonWithTitleTargetAndSelector(const QString& title, const QObject* target,
                                             const QString& actionName, KvButton::Action action);
  const std::vector<QPointer<KvButton>>& quickSelectionButtons() const { return buttons_; }
  // w(i): the button's needed width plus 10, rounded up.
  double widthOfButtonAtIndex(qint64 index) const;
  static double widthOfButtonTitle(const KvButton& button);

  std::optional<double> neededWidthWithMaxWidth(double maxWidth);
  std::optional<double> neededHeight() const override { return kMenuHeight; }
  Range rangeOfButtonsForWidth(double width, qint64 start, bool* needsPrev, bool* needsNext,
                               bool reverse = false) const;
  Range buttonRange() const { return buttonRange_; }
  double lastMaxWidth() const { return lastMaxWidth_; }

  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  // The shape: the bubble and, with the arrow drawn, the triangle to the tip.
  void updateShape();
  const QPainterPath& shape() const;
  QRectF bubbleRect() const;

  void showNextButtonAtWidth(double x);
  void hideNextButton();
  void showPrevButton();
  void hidePrevButton();
  void showNextAvailableButtons();
  void showPrevAvailableButtons();
  bool showsNextButton() const { return showsNextButton_; }
  bool showsPrevButton() const { return showsPrevButton_; }
  KvButton* nextButton() const { return nextButton_; }
  KvButton* prevButton() const { return prevButton_; }
  void removeAllButtonActions();
  std::vector<KvView*> dividers() const;

  void actionWillBePerformedByButton(KvButton& button) override;
  void actionWasPerformedByButton(KvButton& button) override;

  void setHoldingView(KvQuickSelectionMenuView* view) { holdingView_ = view; }
  void setQuickSelectionMenuControl(KvQuickSelectionMenuCtrl* ctrl) { menuCtrl_ = ctrl; }
  KvQuickSelectionMenuCtrl* quickSelectionMenuControl() const { return menuCtrl_; }
  int arrowDirection() const { return arrowDirection_; }
  void setArrowDirection(int direction) { arrowDirection_ = direction; }
  // The arrow's tip in screen coordinates (y up).
  QPointF positionToPointAt() const { return positionToPointAt_; }
  void setPositionToPointAt(const QPointF& point) { positionToPointAt_ = point; }
  bool drawArrow() const { return drawArrow_; }
  void setDrawArrow(bool on) { drawArrow_ = on; }
  // The tip's x in this view, from the screen point (injected by the holding view).
  double tipXInView() const;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  KvView* dividingView();
  void placeDivider(QPointer<KvView>& divider, double x, double y);
  bool rowArrowUp() const { return drawArrow_ && arrowDirection_ == 1; }

  std::vector<QPointer<KvButton>> buttons_;
  std::vector<QPointer<KvView>> dividers_;
  QPointer<KvButton> prevButton_;
  QPointer<KvButton> nextButton_;
  QPointer<KvView> prevDividerView_;
  QPointer<KvView> nextDividerView_;
  bool showsPrevButton_ = false;
  bool showsNextButton_ = false;
  Range buttonRange_;
  double lastMaxWidth_ = 0;
  KvQuickSelectionMenuView* holdingView_ = nullptr;
  KvQuickSelectionMenuCtrl* menuCtrl_ = nullptr;
  bool closingPerformed_ = false;
  bool drawArrow_ = true;
  QPointF positionToPointAt_;
  int arrowDirection_ = 0;
  std::unique_ptr<QPainterPath> shape_;
};
