/*
 * Wraps a plain-text editor in a view that paints its own themed frame and placeholder. User edits
 * reach the textChanged handler, which marks the text as changed and checks the height; fireAction
 * later clears that mark and runs the action. Return, focus loss and a save in mid-edit all commit
 * through fireAction, so its order of steps matters to each of them. Text set by the program
 * passes through setText, which keeps it from being marked as an edit. Height changes go to the
 * delegate through one check that drops repeated values.
 */
#include "KvTextView.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextBlock>
#include <QtWidgets/QScrollBar>

#include <cmath>

#include "FontTable.h"
#include "KvColor.h"
#include "KvHelperGui.h"
#include "KvOsxTextView.h"
#include "KvOsxTextViewScroller.h"
#include "KvTextViewHeightDelegateProtocol.h"
#include "NotificationCenter.h"

KvTextView::KvTextView(const QRectF& frame, QWidget* parent) : KvView(frame, parent) {
  textView_ = new KvOsxTextView(this);
  textView_->setFont(kvp::FontTable::systemFont(11));
  // In a form Tab goes on to the next control; a tab character is never what is typed there.
  textView_->setTabChangesFocus(true);
  // These settings keep the inner view from painting a background, so the box that drawRect paints
  // beneath it stays visible.
  textView_->viewport()->setAutoFillBackground(false);
  textView_->setAutoFillBackground(false);
  textView_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
  textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroller_ = new KvOsxTextViewScroller(textView_);
  textView_->setVerticalScrollBar(scroller_);  // the scroll area takes it over
  textView_->onCommit = [this] { fireAction(); };
  textView_->onBecomeFirstResponder = [this] { update(); };
  // The action comes last, because it may destroy this view and nothing here may touch a member
  // afterwards.
  textView_->onResignFirstResponder = [this] {
    update();
    fireAction();
  };
  // Runs for each change of the document, also one made by setText; the flag tells the two apart,
  // so program text is not committed as if the user had typed it.
  QObject::connect(textView_, &QPlainTextEdit::textChanged, this, [this] {
    if (settingText_) return;
    textIsChanged_ = true;
    checkForNeededHeightChange();
    update();
  });
  applyTextColors();
  layoutSubviews();
  textView_->show();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
}

KvTextView::~KvTextView() { heightDelegate_ = nullptr; }

void KvTextView::applyTextColors() {
  QPalette palette = textView_->palette();
  const QColor color = KvColor::kavaroTextFieldFontColor().systemColor();
  palette.setColor(QPalette::Text, color);
  palette.setColor(QPalette::Base, Qt::transparent);
  textView_->setPalette(palette);
}

QString KvTextView::text() const { return textView_->toPlainText(); }

void KvTextView::setText(const QString& text) {
  // The same text again (a refresh of a field whose value did not change) keeps the laid-out
  // document, the cursor and the undo steps.
  if (textView_->toPlainText() == text) return;
  // textChanged is emitted while setString runs, so the flag has to be up around the call. The
  // handler then returns early, which is why the height check and the repaint are repeated below.
  settingText_ = true;
  textView_->setString(text);
  settingText_ = false;
  checkForNeededHeightChange();
  update();
}

QFont KvTextView::font() const { return textView_->font(); }

void KvTextView::setFont(const QFont& font) {
  textView_->setFont(font);
  checkForNeededHeightChange();
}

void KvTextView::setPlaceholderString(const QString& placeholder) {
  if (placeholder == placeholder_) return;
  placeholder_ = placeholder;
  update();
}

// The target is held weakly and fireAction needs it alive, so a null target switches the action
// off even when a function is given.
void KvTextView::setTargetAction(const QObject* target, std::function<void(KvTextView&)> action) {
  target_ = target;
  action_ = std::move(action);
}

void KvTextView::setScrollViewInset(const QMarginsF& insets) {
  insets_ = insets;
  layoutSubviews();
}

// toAlignedRect rounds outwards to whole pixels: bounds of 100 x 20.5 with insets of 2 leave 96 x
// 16.5 at (2, 2), and the inner view becomes 96 x 17.
void KvTextView::layoutSubviews() {
  const QRectF b = bounds();
  textView_->setGeometry(QRectF(insets_.left(), insets_.top(),
                                b.width() - insets_.left() - insets_.right(),
                                b.height() - insets_.top() - insets_.bottom())
                             .toAlignedRect());
}

QWidget* KvTextView::keyView() const { return textView_; }

KvOsxTextView* KvTextView::textView() const { return textView_; }

KvOsxTextViewScroller* KvTextView::scroller() const { return scroller_; }

bool KvTextView::interpretEventsLikeTextFields() const {
  return textView_->interpretEventsLikeTextFields();
}

void KvTextView::setInterpretEventsLikeTextFields(bool on) {
  textView_->setInterpretEventsLikeTextFields(on);
}

void KvTextView::setHasVerticalScroller(bool on) {
  textView_->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Wrapping and horizontal scrolling exclude each other: wrapped lines fit the width, so the lines
// must stay unwrapped for the bar to have something to scroll.
void KvTextView::setHasHorizontalScroller(bool on) {
  textView_->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  textView_->setLineWrapMode(on ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
}

// Adds up the block rectangles, the document margins and the space this view has around the inner
// one. Blocks totalling 42 with a margin of 4 and insets of 2 give 42 + 8 + 4 = 54.
double KvTextView::heightNeeded() const {
  // The plain-text layout counts its document size in lines: the blocks' rectangles give points.
  QTextDocument* document = textView_->document();
  QAbstractTextDocumentLayout* layout = document->documentLayout();
  double height = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    height += layout->blockBoundingRect(block).height();
  }
  height += 2 * document->documentMargin();
  return std::ceil(height) + (bounds().height() - textView_->height());
}

void KvTextView::checkForNeededHeightChange() {
  if (!heightDelegate_) return;
  const double needed = heightNeeded();
  if (needed == lastNeededHeight_) return;
  // Stored before the call, so a delegate that resizes this view and causes another check with the
  // same height is not called again.
  lastNeededHeight_ = needed;
  heightDelegate_->neededHeightChangesFor(*this);
}

void KvTextView::setDisplayMode(int32_t mode) {
  displayMode_ = mode;
  update();
}

bool KvTextView::isFirstResponder() const { return textView_->hasFocus(); }

bool KvTextView::becomeFirstResponder() {
  if (!textView_) return false;
  textView_->setFocus(Qt::OtherFocusReason);
  return true;
}

bool KvTextView::resignFirstResponder() {
  if (textView_->hasFocus()) textView_->clearFocus();
  return true;
}

// The flag is cleared before the action runs. A nested commit, such as a focus loss caused by the
// action, then finds nothing to do, and a keepPendingEdit call made by the action is not
// overwritten. Without a living target the change still counts as committed.
void KvTextView::fireAction() {
  const bool changed = textIsChanged_;
  textIsChanged_ = false;
  // Committed: the document holds nothing typed that is not data yet (a save on its own asks).
  textView_->document()->setModified(false);
  if (changed && target_ && action_) action_(*this);
}

bool KvTextView::hasPendingEdit() const {
  return textIsChanged_ && textView_ && !textView_->isReadOnly();
}

void KvTextView::commitPendingEdit() {
  if (!hasPendingEdit()) return;
  // The action may delete this view, so the flag is reset only if the view still exists.
  const QPointer<KvTextView> alive(this);
  takingIn_ = true;
  fireAction();
  if (alive) takingIn_ = false;
}

// The palette holds a copy of the text colour and must be filled again; the frame colours are read
// at each paint, so a repaint is enough for them.
void KvTextView::colorThemeDidChange() {
  applyTextColors();
  if (scroller_) scroller_->update();
  update();
}

void KvTextView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF b = bounds();
  const bool focused = isFirstResponder();
  if (displayMode_ == 3) {
    KvHelperGui::drawInspectorInputControlBackgroundWithContextInRectFlippedFocused(painter, b,
                                                                                    false, focused);
    if (text().isEmpty()) drawPlaceholderString(painter);
    return;
  }
  const bool framed = displayMode_ == 1;
  const QColor shadow =
      (framed ? KvColor::kavaroTextFieldShadowColor() : KvColor::kavaroTextFieldStdShadowColor())
          .systemColor();
  QColor border =
      (framed ? KvColor::kavaroTextFieldBorderColor() : KvColor::kavaroTextFieldStdPathColor())
          .systemColor();
  const QColor fill =
      (framed ? KvColor::kavaroTextFieldBackgroundColor() : KvColor::kavaroTextFieldStdFillColor())
          .systemColor();
  if (focused) border = KvColor::kavaroFocusColor().systemColor();
  QPainterPath box;
  // The half-point inset puts the centre of the one-point border on pixel centres, which keeps
  // straight edges sharp.
  box.addRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  painter.fillPath(box, fill);
  // The inner shadow: rings along the top left edge, fading inwards (blur radius 4).
  painter.save();
  painter.setClipPath(box);
  // Only the left and top edges move with i, at offsets -0.6, 0.4, 1.4 and 2.4, while the alpha
  // factor falls from 0.35 through 0.2625 and 0.175 to 0.0875.
  for (int i = 0; i < 4; ++i) {
    QColor ring = shadow;
    ring.setAlphaF(shadow.alphaF() * 0.35 * (4 - i) / 4.0);
    painter.setPen(QPen(ring, 1));
    QPainterPath inner;
    inner.addRoundedRect(b.adjusted(0.5 + i - 1.1, 0.5 + i - 1.1, 0, 0), 5, 5);
    painter.drawPath(inner);
  }
  // The clip must be gone before the drop shadow, which lies one point outside the box at the
  // right and bottom.
  painter.restore();
  // The drop shadow under the border, then the border.
  QColor drop = shadow;
  drop.setAlphaF(shadow.alphaF() * 0.3);
  painter.setPen(QPen(drop, 1));
  painter.drawPath(box.translated(1, 1));
  painter.setPen(QPen(border, 1));
  painter.drawPath(box);
  drawPlaceholderString(painter);
}

void KvTextView::drawPlaceholderString(QPainter& painter) const {
  if (placeholder_.isEmpty() || isFirstResponder() || !text().isEmpty()) return;
  // The -3 here and the 3 added below cancel out, so the text starts one document margin below the
  // top of the inner view, level with the first typed line.
  const QRectF inner = QRectF(textView_->geometry()).adjusted(6, -3, -6, 3);
  painter.save();
  painter.setFont(textView_->font());
  painter.setPen(KvColor::kavaroTextFieldPlaceholderColor().systemColor());
  painter.drawText(inner.adjusted(0, 3 + textView_->document()->documentMargin(), 0, 0),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
  painter.restore();
}
