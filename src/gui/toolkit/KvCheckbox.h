#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "KvColor.h"
#include "LayerHostWidget.h"
#include "View.h"

class QTimer;

namespace kvp {
class ShapeLayer;
}

// The check box of the GUI: box and tick are layers of the widget's layer tree, coloured like a
// system check box (the blue row: this platform has no control tint), with an optional title
// right of the box. It keeps its state itself (0 off, 1 on, -1 mixed), cross-fades a clicked
// change over 0.25 s on its own clock, follows its window's active state and calls its own
// action after each click. Main thread only.
class KvCheckbox : public kvp::View<kvp::LayerHostWidget> {
 public:
  using Action = std::function<void(KvCheckbox& checkbox)>;

  explicit KvCheckbox(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvCheckbox() override;

  static constexpr double checkboxSize() { return 14; }
  static constexpr double textInset() { return 14 + 6; }
  static constexpr double standardFontSizeForTitle() { return 13; }

  // ---- State ----
  qint64 checkboxState() const { return state_; }
  void setCheckboxState(qint64 state) { setCheckboxStateAnimated(state, false); }
  void setState(qint64 state) { setCheckboxStateAnimated(state, false); }
  void setCheckboxStateAnimated(qint64 state, bool animated);
  bool isON() const { return state_ == 1; }
  void setIsON(bool on);
  qint64 nextState() const;
  void setNextCheckboxStateAnimated() { setCheckboxStateAnimated(nextState(), true); }
  bool allowsMixedState() const { return allowsMixedState_; }
  void setAllowsMixedState(bool on) { allowsMixedState_ = on; }

  // ---- Target and action: performed after each click while the target lives ----
  void setTargetAction(const QObject* target, Action action);
  void onButtonClicked();

  // ---- Appearance ----
  int checkboxStyle() const { return style_; }
  void setCheckboxStyle(int style);  // 0 standard, 1 box only, 2 flat
  const std::optional<KvColor>& titleColor() const { return titleColor_; }
  void setTitleColor(const std::optional<KvColor>& color);
  QFont titleFont() const { return font(); }
  void setTitleFont(const QFont& font) { setFont(font); }
  const QString& title() const { return title_; }
  void setTitle(const QString& title);
  // 0 wrap words, 1 wrap characters, 2 clip, 3 truncate the head, 4 the tail, 5 the middle.
  int lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(int mode);
  void setHighlighted(bool on);
  bool highlighted() const { return highlighted_; }
  // Whether the window counts as key: the box shows the active colours then.
  bool isInActiveWindow() const;

  kvp::ShapeLayer* checkboxBackgroundLayer() const { return box_.get(); }
  kvp::ShapeLayer* checkboxTickLayer() const { return tick_.get(); }
  const KvColor& checkboxBackgroundColor() const { return background_; }
  const KvColor& checkboxBorderColor() const { return border_; }
  const KvColor& checkboxTickColor() const { return tickColor_; }
  const KvColor& checkboxActiveBackgroundColor() const { return activeBackground_; }
  const KvColor& checkboxActiveBorderColor() const { return activeBorder_; }
  const KvColor& checkboxActiveTickColor() const { return activeTick_; }

  void cancelAnimations();
  QRectF checkboxRect() const;  // flipped bounds
  QRectF focusRingMaskBounds() const { return checkboxRect(); }
  QSizeF neededSize() const;
  QSizeF neededSizeForWidth(double width) const;
  QSizeF textSizeForWidth(double width) const;

  // The animation clock in seconds; a set time replaces the running clock (tests).
  double layerTime() const override;
  void setClockTime(std::optional<double> time);

  void configLayersAndSetColorsForCurrentStyle();
  void applyColorsToSublayersAnimated(bool animated);
  void updateTickPath();
  void windowChangedKeyState();
  void colorThemeDidChange();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  virtual void drawCheckboxAndText(QPainter& painter);

 private:
  void placeLayers();
  int textFlags() const;
  void startTicker();

  std::shared_ptr<kvp::ShapeLayer> box_;
  std::shared_ptr<kvp::ShapeLayer> fade_;  // the old look of the box, fading out over the new
  std::shared_ptr<kvp::ShapeLayer> tickShadow_;
  std::shared_ptr<kvp::ShapeLayer> tick_;
  int style_ = 0;
  qint64 state_ = 0;
  bool allowsMixedState_ = false;
  bool highlighted_ = false;
  bool pressInside_ = false;
  KvColor background_, border_, tickColor_, activeBackground_, activeBorder_, activeTick_;
  double boxCornerRadius_ = 4;
  double boxBorderWidth_ = 1;
  std::optional<KvColor> titleColor_;
  QString title_;
  int lineBreakMode_ = 0;
  QPointer<const QObject> target_;
  Action action_;
  QElapsedTimer elapsed_;
  std::optional<double> manualTime_;
  QTimer* ticker_;
};
