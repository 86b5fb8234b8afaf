#pragma once

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "KvButton.h"
#include "KvGradient.h"

class KvFunctionBar;
class KvMenu;

namespace kvp {
class BasicAnimation;
}

// The button of a function bar: a KvButton with a push-on/push-off mode and its own pictures and
// background while pushed, a long-press action beside the normal one, a press that opens a menu
// instead of acting, a turning picture while work is in progress, and the priority with which it
// gives way to its bar's more menu. Targets are not owned: an action runs only while its target
// lives. Main thread only.
class KvFunctionBarButton : public KvButton {
 public:
  // The action's one argument: the sender (the button, or the menu item standing for it).
  using Action = KvButton::Action;
  // Answers the menu to open; anything that is not a KvMenu opens nothing.
  using MenuAction = std::function<std::unique_ptr<QObject>(KvFunctionBarButton& button)>;

  explicit KvFunctionBarButton(const QRectF& frame = QRectF(), KvFunctionBar* functionBar = nullptr,
                               QWidget* parent = nullptr);
  ~KvFunctionBarButton() override;

  // ---- Pictures and state ----
  void setImage(const QImage& image) override;  // clears the normal SVG
  QImage image() const override { return stdImage_; }
  void setSvgData(std::shared_ptr<SVGData> svgData) override;  // clears the normal bitmap
  std::shared_ptr<SVGData> svgData() const override { return stdSvg_; }
  void setOnStateImage(const QImage& image);
  const QImage& onStateImage() const { return onStateImage_; }
  void setOnStateSVG(std::shared_ptr<SVGData> svgData);
  const std::shared_ptr<SVGData>& onStateSVG() const { return onStateSvg_; }
  // The picture the button shows now (a bitmap shrunk by standardImageSize included).
  QImage shownImage() const { return KvButton::image(); }
  std::shared_ptr<SVGData> shownSvgData() const { return KvButton::svgData(); }
  void updateButtonImage();

  bool isPushOnPushOff() const { return isPushOnPushOff_; }
  void setIsPushOnPushOff(bool on);  // a change resets the pushed state
  bool isOnState() const { return isPushOnPushOff_ && isPushed_; }
  void setIsOnState(bool on);
  void setOnStateColor(const KvColor& color);
  const std::optional<KvGradient>& activeGradient() const { return activeGradient_; }
  bool standardImageSize() const { return standardImageSize_; }
  void setStandardImageSize(bool on);
  void setTitleColor(const KvColor& color) override;
  // A real change of the hidden state lays the bar out again.
  void setVisible(bool visible) override;
  // Hidden by its owner (not by the bar moving it into the more menu).
  bool isHiddenByOwner() const { return hiddenByOwner_; }

  float moreButtonPriority() const { return moreButtonPriority_; }
  void setMoreButtonPriority(float priority) { moreButtonPriority_ = priority; }
  double longPressDuration() const { return longPressDuration_; }
  void setLongPressDuration(double seconds) { longPressDuration_ = seconds; }
  KvFunctionBar* functionBar() const;
  void setFunctionBar(KvFunctionBar* bar);

  // ---- Actions ----
  // Both given: every press goes through buttonActionFired; otherwise the control action stays.
  void setTargetAndAction(const QObject* target, const QString& actionName, Action action);
  const QString& buttonAction() const { return buttonActionName_; }
  const QObject* buttonTarget() const { return buttonTarget_; }
  void buttonActionFired(const QVariant& sender);
  // The control target, or none.
  std::vector<const QObject*> allTargets() const;
  void setLongPressTargetAndAction(const QObject* target, Action action);
  bool isLongPressMode() const;
  // Both given: a press opens the answered menu instead of acting (the control action is cleared).
  void setMenuActionAndTarget(MenuAction action, const QObject* target);
  bool hasMenuAction() const { return menuAction_ && menuActionTarget_; }
  std::unique_ptr<KvMenu> menuFromMenuAction();
  // Pops the menu up at the button's corner; the menu shown last, while it is open.
  void menuAction();
  KvMenu* shownMenu() const;
  void fireLongPressAction();
  bool longPressedActionFired() const { return longPressedActionFired_; }
  bool isLongPressPending() const { return longPressTimer_.isActive(); }
  int longPressInterval() const { return longPressTimer_.interval(); }

  // ---- Rotation (the busy indicator) ----
  // Endless, one turn per 1.5 s; does nothing while turning.
  void startRotationOfImageView();
  // 2π·d radians in d seconds, once (one turn per second); nothing for d <= 0 or while turning.
  void startRotationOfImageViewForDuration(double duration);
  void stopRotationOfImageView();
  bool rotatesImageView() const { return rotatesImageView_; }
  // The picture's angle in radians at `time` on the rotation clock; 0 without a rotation.
  double rotationAngleAtTime(double time) const;
  // The rotation clock in seconds; a set time replaces the running clock (tests). Advancing it
  // past a timed turn's end stops the turn.
  double clockTime() const;
  void setClockTime(std::optional<double> time);

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void drawRect(QPainter& painter, const QRectF& dirty) override;
  void drawHighlightedInContext(QPainter& painter) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool isEventInButtonFrame(const QMouseEvent* event) const;
  void applyRotation();
  void startRotation(double toAngle, double duration, bool endless);

  QPointer<KvFunctionBar> functionBar_;
  QPointer<const QObject> buttonTarget_;
  QString buttonActionName_;
  Action buttonActionCallable_;
  bool isPushOnPushOff_ = false;
  bool isPushed_ = false;
  QImage stdImage_;
  std::shared_ptr<SVGData> stdSvg_;
  QImage onStateImage_;
  std::shared_ptr<SVGData> onStateSvg_;
  std::optional<KvGradient> activeGradient_;
  float moreButtonPriority_ = -1.0f;
  bool standardImageSize_ = false;
  bool rotatesImageView_ = false;
  bool hiddenByOwner_ = false;
  double longPressDuration_ = 3.0;
  QPointer<const QObject> longPressTarget_;
  Action longPressAction_;
  bool longPressedActionFired_ = false;
  bool longPressCancelled_ = false;
  bool longPressTracking_ = false;
  QTimer longPressTimer_;
  MenuAction menuAction_;
  QPointer<const QObject> menuActionTarget_;
  QPointer<KvMenu> shownMenu_;
  std::unique_ptr<kvp::BasicAnimation> rotation_;
  bool rotationEndless_ = false;
  QTimer rotationTimer_;
  std::optional<double> clockTime_;
};
