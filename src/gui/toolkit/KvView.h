#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <optional>

#include "KvColor.h"
#include "KvGradient.h"
#include "View.h"

class KvViewDelegateProtocol;
class QPainter;

// The base view: flipped, with an optional background colour, vertical or horizontal gradient
// and tiled texture, a delegate told of every real frame change, the needed-height questions,
// first-responder helpers and the window-drag switch. Main thread only. The delegate is not owned.
class KvView : public kvp::View<QWidget> {
 public:
  explicit KvView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvView() override;

  static const QString& frameDidChangeNotification();  // "kvViewFrameDidChangeNotification"

  // Sets the frame; a real change is reported once to the delegate, then posted when on.
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void informDelegateAbountFrameChange(const QRectF& frame);
  // Lays the children out from the current bounds; run after every size change.
  virtual void layoutSubviews() {}

  virtual std::optional<double> neededHeight() const;
  virtual std::optional<double> neededHeightForWidth(double width) const;

  bool mouseDownCanMoveWindow() const override;
  double contentScaleFactor() const { return 1.0; }
  virtual QWidget* keyView() const { return nullptr; }

  KvViewDelegateProtocol* viewDelegate() const { return viewDelegate_; }
  void setViewDelegate(KvViewDelegateProtocol* delegate) { viewDelegate_ = delegate; }
  const std::optional<KvColor>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const std::optional<KvColor>& color);  // redraws
  const std::optional<KvGradient>& backgroundGradient() const { return backgroundGradient_; }
  void setBackgroundGradient(const std::optional<KvGradient>& gradient) {
    backgroundGradient_ = gradient;
  }
  bool drawsHorizontalBackgroundGradient() const { return drawsHorizontalGradient_; }
  void setDrawsHorizontalBackgroundGradient(bool on) { drawsHorizontalGradient_ = on; }
  const QImage& backgroundTexture() const { return backgroundTexture_; }
  void setBackgroundTexture(const QImage& texture);  // redraws when it differs
  bool postFrameDidChangeNotification() const { return postFrameNotification_; }
  void setPostFrameDidChangeNotification(bool on) { postFrameNotification_ = on; }
  bool canMoveWindow() const { return canMoveWindow_; }
  void setCanMoveWindow(bool on) { canMoveWindow_ = on; }
  bool accessibilityIsIgnored() const { return accessibilityIsIgnored_; }
  void setAccessibilityIsIgnored(bool on) { accessibilityIsIgnored_ = on; }
  const QString& viewIdentifier() const { return viewIdentifier_; }
  void setViewIdentifier(const QString& identifier) { viewIdentifier_ = identifier; }

  // The window's first responder when it lies strictly inside `view` (never the view itself).
  static QWidget* firstResponderOfView(const QWidget* view);
  // Ends editing inside `view`: false only when the responder refuses to resign.
  static bool finishFirstResponderOfView(QWidget* view);
  // Ends the text editing inside `view` before one of its controls acts: a responder that edits
  // text (a field, an editable text view) resigns, so what was typed is taken first; a control
  // that edits none (a pop-up, a check box, a button) keeps the keyboard and its focus ring, as
  // it is the one acting. False only when the responder refuses to resign.
  static bool finishTextEditingOfView(QWidget* view);
  // The same for the whole window of `view`: a command that adds a new element (and gives its
  // name field the keys) ends a running edit first, so the edit's end, and what it shows or
  // selects, comes before the new element, never after it. True without a window or an edit;
  // false when a field of the window holds refused text and now holds the user
  // (KvRefusedInputHold): the command then adds nothing.
  static bool finishTextEditingInWindowOf(const QWidget* view);
  QWidget* firstResponder() const { return firstResponderOfView(this); }
  virtual bool finishFirstResponder() { return finishTextEditingOfView(this); }

  // "View Hirachy:" then, for the view and each superview, class name, frame and layer state.
  QString viewHierachyDescription() const;

  // Makes `child` a subview at its frame (an unflipped view counts y from its bottom).
  void addSubview(QWidget* child);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Draws the view in its own coordinates (y up when unflipped); `dirty` in the same coordinates.
  virtual void drawRect(QPainter& painter, const QRectF& dirty);
  void drawBackgroundGradient(QPainter& painter) const;
  void drawBackgroundTexture(QPainter& painter) const;

 private:
  KvViewDelegateProtocol* viewDelegate_ = nullptr;
  std::optional<KvColor> backgroundColor_;
  std::optional<KvGradient> backgroundGradient_;
  QImage backgroundTexture_;
  QString viewIdentifier_;
  bool drawsHorizontalGradient_ = false;
  bool postFrameNotification_ = false;
  bool canMoveWindow_ = false;
  bool accessibilityIsIgnored_ = true;
  bool informDelegateDisabled_ = false;
};
