#pragma once

#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWidgets/QPushButton>

#include <functional>
#include <memory>
#include <optional>

#include "CommandResponder.h"
#include "KvColor.h"
#include "View.h"

class KvButtonProtocol;
class KvImageView;
class KvSegmentedControlProtocol;
class QLabel;
class QPainterPath;
class SVGData;

// The push button of the GUI: either the system look (control type 0, a Fusion push button) or
// drawn by itself in one of the styles (0 standard, 1 normal, 2 segment, 3 camera, 4 wizard,
// 5 image, 6 content bar; others like 1) with theme colours. An image shows in a child image
// view; a click goes to the segment delegate, the button delegate and the one named action whose
// target bounds its lifetime. The return key presses the default button (key equivalent "\r")
// when nothing inside its window took the key. Main thread only; delegates are not owned.
class KvButton : public kvp::View<QPushButton>, public kvp::CommandResponder {
 public:
  // The action's one argument: the parameter object, or the button (as a QObject*) without one.
  using Action = std::function<void(const QVariant& argument)>;

  explicit KvButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvButton() override;

  // ---- Appearance ----
  int controlType() const { return controlType_; }
  void setControlType(int type);
  // The drawing style (`style`; QWidget::style names the Qt style already).
  int buttonStyle() const { return style_; }
  void setButtonStyle(int style);
  // 0 regular, 1 small, 2 mini: the system look's least height (24, 20, 16).
  int controlSize() const { return controlSize_; }
  void setControlSize(int size) { controlSize_ = size; }
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool on);
  bool drawsPressedState() const { return drawPressedState_; }
  void setDrawsPressedState(bool on);
  bool isSelected() const { return isSelected_; }
  virtual void setIsSelected(bool on);
  const std::optional<KvColor>& backgroundButtonColor() const { return backgroundColor_; }
  void setBackgroundButtonColor(const std::optional<KvColor>& color) { backgroundColor_ = color; }
  const std::optional<KvColor>& borderColor() const { return borderColor_; }
  void setBorderColor(const std::optional<KvColor>& color) { borderColor_ = color; }
  const std::optional<KvColor>& highlightColor() const { return highlightColor_; }
  void setHighlightColor(const std::optional<KvColor>& color) { highlightColor_ = color; }
  const KvColor& titleColor() const { return titleColor_; }
  virtual void setTitleColor(const KvColor& color);
  bool notStdTitleColor() const { return notStdTitleColor_; }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  int roundedBorder() const { return roundedBorder_; }
  void setRoundedBorder(int side) { roundedBorder_ = side; }
  double cornerRadiusClip() const { return cornerRadiusClip_; }
  // Side 0 none, 1 left, 2 right, 3 both; a negative radius keeps the old one.
  void clipSideWithCornerRadius(int side, double radius);
  const QString& title_short() const { return titleShort_; }
  void setTitle_short(const QString& title) { titleShort_ = title; }
  bool imageAboveTitle() const { return imageAboveTitle_; }
  void setImageAboveTitle(bool on);
  // The key equivalent; "\r" makes the default button.
  const QString& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(const QString& key);
  bool isDefaultButton() const { return keyEquivalent_ == QLatin1String("\r"); }
  // Clicks the shown, enabled default button nearest to `widget` in its window (along the
  // command walk) as Return would; false when there is none. For a field that takes Return
  // itself: the key stays with the field, the default button of its prompt still performs.
  static bool performDefaultButtonNear(QWidget* widget);

  // ---- Image and detail text ----
  KvImageView* imgView() const;
  virtual void setImage(const QImage& image);
  virtual QImage image() const;  // null without a bitmap
  virtual void setSvgData(std::shared_ptr<SVGData> svgData);
  virtual std::shared_ptr<SVGData> svgData() const;
  // The icon by resource name ("add_circle.svg"); an unknown name shows no icon.
  void setSvgNamed(const QString& name);
  QSizeF svgMaxSize() const { return svgMaxSize_; }
  void setSvgMaxSize(const QSizeF& size);
  void setDetailText(const std::optional<QString>& text);
  QLabel* detailTextField() const;
  virtual QFont standardFont() const;

  // ---- Selection and segments ----
  void setSelection();
  void removeSelection();
  bool staysSelected() const { return staysSelected_; }
  void setStaysSelected(bool on) { staysSelected_ = on; }
  bool shouldStaySelected() const { return shouldStaySelected_; }
  void setShouldStaySelected(bool on) { shouldStaySelected_ = on; }
  bool isSegment() const { return isSegment_; }
  void setIsSegment(bool on) { isSegment_ = on; }
  qint64 index() const { return index_; }
  void setIndex(qint64 index) { index_ = index; }
  KvSegmentedControlProtocol* segmentedDelegate() const { return segmentedDelegate_; }
  void setSegmentedDelegate(KvSegmentedControlProtocol* delegate) { segmentedDelegate_ = delegate; }
  KvButtonProtocol* buttonDelegate() const { return buttonDelegate_; }
  void setButtonDelegate(KvButtonProtocol* delegate) { buttonDelegate_ = delegate; }
  bool isPopup() const { return isPopup_; }
  void setIsPopup(bool on) { isPopup_ = on; }
  const QVariant& parameterObject() const { return parameterObject_; }
  void setParameterObject(const QVariant& object) { parameterObject_ = object; }
  // The control's tag: a number its owner gives it (the content bar marks the section on display).
  qint64 tag() const { return tag_; }
  void setTag(qint64 tag) { tag_ = tag; }
  const QVariant& representedObject() const { return representedObject_; }
  void setRepresentedObject(const QVariant& object) { representedObject_ = object; }

  // ---- Actions ----
  // The button's one action, named (the alerts compare names), performed while `target` lives;
  // a second call replaces both.
  virtual void setActionForTarget(const QString& name, const QObject* target, Action action);
  const QString& actionName() const { return actionName_; }
  const QObject* target() const { return target_; }
  // The action's name when `target` is the button's target and an action is set.
  std::optional<QStringList> actionsForTarget(const QObject* target) const;
  // Whether the action can run: its target still lives and a callable is set.
  bool targetRespondsToAction() const;
  // The dispatch of every click: segment delegate, will, action, did. True when performed.
  bool sendAction();

  // ---- Enabling, theme, sizing ----
  virtual void colorThemeDidChange();
  QSizeF sizeOfString(const QString& text) const;
  QSizeF sizeOfImage() const;
  QSizeF neededSize() const;
  virtual double neededWidth() const;
  void setFrame(const QRectF& frame) override;

  // ---- Drawing hooks ----
  virtual void drawRect(QPainter& painter, const QRectF& dirty);
  virtual void drawNormalStateInRect(QPainter& painter, const QRectF& rect, bool border);
  virtual void drawPressedNormalStateInRect(QPainter& painter, const QRectF& rect, bool border);
  virtual void drawPressedBackgroundInRect(QPainter& painter, const QRectF& rect);
  virtual void drawDisabledBackgroundInRect(QPainter& painter, const QRectF& rect, bool border);
  virtual void drawSegmentStyle(QPainter& painter, const QRectF& rect);
  virtual void drawCameraStyle(QPainter& painter, const QRectF& rect);
  virtual void drawWizardStyle(QPainter& painter, const QRectF& rect);
  virtual void drawContentBarStyle(QPainter& painter, const QRectF& rect);
  virtual void setImageViewFrame();
  // The outline of `rect` with the named corners rounded by cornerRadiusClip (tangent arcs).
  void addRoundedBorderLeftToRect(const QRectF& rect, QPainterPath& path) const;
  void addRoundedBorderRightToRect(const QRectF& rect, QPainterPath& path) const;
  void addRoundedBorderBothToRect(const QRectF& rect, QPainterPath& path) const;
  void addBorderToRect(const QRectF& rect, QPainterPath& path) const;
  // The shape of the keyboard focus ring.
  QPainterPath focusRingMask() const;
  // The cell's highlight: the mouse is pressed inside (or a test pressed it).
  bool isHighlighted() const { return isDown(); }

  // The default button on the command walk: "performClick:" clicks it while it is enabled and
  // shown.
  bool respondsToCommand(const QString& command) const override;
  bool validateCommand(const QString& command) const override;
  void performCommand(const QString& command, QObject* sender) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  // The side path of `rect` chosen by roundedBorder (0 = the plain rectangle when `plainForZero`).
  QPainterPath sidePath(const QRectF& rect, bool plainForZero) const;
  // The title centred in the bounds in `color` and the font, as the segment style draws it.
  void drawCentredTitle(QPainter& painter, const QColor& color) const;
  QColor backgroundColorOrTheme() const;
  // Performs the action alone (no delegates) while its target lives; true when performed.
  bool performAction(const QVariant& argument);
  QColor borderColorOrTheme() const;

 private:
  void drawTitle(QPainter& painter) const;
  // The normal and pressed states' shape in `fill`: the bounds, or with `border` their rounded
  // inset outlined in the border colour; clipped to one side when only one side is rounded.
  void fillStateShape(QPainter& painter, const QColor& fill, bool border) const;
  KvImageView* ensureImageView(const QRectF& frame);
  void watchWindowForReturn();

  int controlType_ = 1;
  int style_ = 0;
  int controlSize_ = 0;
  bool drawsBackground_ = true;
  bool drawPressedState_ = true;
  std::optional<KvColor> backgroundColor_;
  std::optional<KvColor> borderColor_;
  std::optional<KvColor> highlightColor_;
  KvColor titleColor_;
  bool notStdTitleColor_ = false;
  double cornerRadius_ = 3.0;
  int roundedBorder_ = 3;
  double cornerRadiusClip_ = 3.0;
  QString titleShort_;
  QPointer<KvImageView> imgView_;
  QSizeF svgMaxSize_;
  QPointer<QLabel> detailTextField_;
  bool isSelected_ = false;
  bool staysSelected_ = false;
  bool shouldStaySelected_ = false;
  bool isSegment_ = false;
  qint64 index_ = -1;
  qint64 tag_ = 0;
  KvSegmentedControlProtocol* segmentedDelegate_ = nullptr;
  KvButtonProtocol* buttonDelegate_ = nullptr;
  bool imageAboveTitle_ = false;
  bool isPopup_ = false;
  QVariant parameterObject_;
  QVariant representedObject_;
  QString actionName_;
  QPointer<const QObject> target_;
  Action action_;
  QString keyEquivalent_;
  QPointer<QWidget> watchedWindow_;
};
