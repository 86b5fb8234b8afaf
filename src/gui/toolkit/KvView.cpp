/*
 * Gives views their frame reports, background painting and ways of ending a running edit, and
 * keeps the program-wide hooks for refused input. A frame change is applied, then told to the
 * delegate, then posted if wanted, and last the children are laid out if the size changed. The
 * helpers that end an edit pass on the responder's answer, and the window-wide one first asks
 * whether refused input holds the user. The hooks are two replaceable functions behind
 * KvRefusedInputHold; until they are set, nothing is held and no question is asked.
 */
#include "KvView.h"

#include "KvRefusedInputHold.h"

#include <functional>
#include <utility>

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include "FirstResponder.h"
#include "KvOsxStandardWindow.h"
#include "KvViewDelegateProtocol.h"
#include "NotificationCenter.h"

KvView::KvView(const QRectF& frame, QWidget* parent) : kvp::View<QWidget>(parent) {
  applyFrame(frame);
}

KvView::~KvView() = default;

const QString& KvView::frameDidChangeNotification() {
  static const QString name = QStringLiteral("kvViewFrameDidChangeNotification");
  return name;
}

void KvView::setFrame(const QRectF& newFrame) {
  const QRectF old = frame();
  if (old == newFrame) return;
  // Silences any report made while applyFrame runs, so the delegate hears of the change once,
  // after it is done.
  informDelegateDisabled_ = true;
  applyFrame(newFrame);
  informDelegateDisabled_ = false;
  informDelegateAbountFrameChange(newFrame);
  // A pure move lays nothing out. The delegate has been told by now, so it sees the new frame
  // before the children are laid out for it.
  if (old.size() != newFrame.size()) layoutSubviews();
}

void KvView::setFrameSize(const QSizeF& size) {
  if (frame().size() == size) return;
  applyFrame(QRectF(frame().topLeft(), size));
  informDelegateAbountFrameChange(frame());
  layoutSubviews();
}

void KvView::informDelegateAbountFrameChange(const QRectF& rect) {
  if (informDelegateDisabled_) return;
  if (viewDelegate_) viewDelegate_->viewFrameDidChangeFrame(*this, rect);
  if (postFrameNotification_) {
    kvp::NotificationCenter::defaultCenter().post(frameDidChangeNotification(), this);
  }
}

std::optional<double> KvView::neededHeight() const {
  return viewDelegate_ ? viewDelegate_->neededHeightForView(*this) : std::nullopt;
}

std::optional<double> KvView::neededHeightForWidth(double width) const {
  return viewDelegate_ ? viewDelegate_->neededHeightForWidthInView(width, *this) : std::nullopt;
}

bool KvView::mouseDownCanMoveWindow() const {
  const auto* window =
      dynamic_cast<const KvOsxStandardWindow*>(kvp::FirstResponder::windowOf(this));
  if (window && window->isInFullscreenMode()) return false;
  return canMoveWindow_;
}

void KvView::setBackgroundColor(const std::optional<KvColor>& color) {
  backgroundColor_ = color;
  update();
}

void KvView::setBackgroundTexture(const QImage& texture) {
  if (texture == backgroundTexture_) return;
  backgroundTexture_ = texture;
  update();
}

QWidget* KvView::firstResponderOfView(const QWidget* view) {
  QWidget* responder =
      kvp::FirstResponder::firstResponderOfWindow(kvp::FirstResponder::windowOf(view));
  // A text field passed as the view itself counts as none, so finishTextEditingOfView called on
  // the field directly ends nothing.
  if (!responder || responder == view || !view->isAncestorOf(responder)) return nullptr;
  return responder;
}

bool KvView::finishFirstResponderOfView(QWidget* view) {
  QWidget* window = kvp::FirstResponder::windowOf(view);
  if (!window || !firstResponderOfView(view)) return true;
  return kvp::FirstResponder::makeFirstResponder(window, nullptr);
}

bool KvView::finishTextEditingOfView(QWidget* view) {
  const QWidget* responder = firstResponderOfView(view);
  // Text editors take input-method text; a read-only text view does not and edits nothing.
  if (!responder || !responder->testAttribute(Qt::WA_InputMethodEnabled)) return true;
  return finishFirstResponderOfView(view);
}

bool KvView::finishTextEditingInWindowOf(const QWidget* view) {
  QWidget* window = view ? view->window() : nullptr;
  // A new element would be chosen over a field whose text was refused, leaving it unread.
  if (KvRefusedInputHold::holdsUserIn(window)) return false;
  // Unlike finishTextEditingOfView, this takes the window's responder wherever it lies, the view
  // itself included.
  const QWidget* responder = kvp::FirstResponder::firstResponderOfWindow(window);
  if (!responder || !responder->testAttribute(Qt::WA_InputMethodEnabled)) return true;
  return kvp::FirstResponder::makeFirstResponder(window, nullptr);
}

QString KvView::viewHierachyDescription() const {
  QString text = QStringLiteral("View Hirachy:");
  for (const QWidget* widget = this; widget; widget = widget->parentWidget()) {
    QRectF rect = QRectF(widget->geometry());
    if (const auto* view = kvp::ViewInterface::viewOf(widget)) rect = view->frame();
    text += QStringLiteral("   %1\n[{{%2, %3}, {%4, %5}}]\nhasLayer:NO")
                .arg(QString::fromLatin1(widget->metaObject()->className()))
                .arg(rect.x())
                .arg(rect.y())
                .arg(rect.width())
                .arg(rect.height());
  }
  return text;
}

void KvView::addSubview(QWidget* child) {
  if (!child) return;
  // Read before setParent, which hides the child. A new widget also reports isHidden, so only one
  // hidden by an explicit call stays hidden; the rest are shown at the end.
  const bool hidden = child->testAttribute(Qt::WA_WState_ExplicitShowHide) && child->isHidden();
  child->setParent(this);
  // An unflipped parent counts y from its bottom, so the place is worked out after setParent, and
  // before show so that the child appears where it belongs.
  if (auto* view = kvp::ViewInterface::viewOf(child)) view->placeWidget();
  if (!hidden) child->show();
}

void KvView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  applyViewTransform(painter);
  drawRect(painter, convertFromWidget(QRectF(event->rect())));
}

// The order decides what is seen: an opaque colour covers the gradient, and the texture lies over
// both. Only the colour is limited to the dirty rectangle; the other two fill the whole bounds and
// rely on the painter's clip to the region being repainted.
void KvView::drawRect(QPainter& painter, const QRectF& dirty) {
  if (backgroundGradient_) drawBackgroundGradient(painter);
  if (backgroundColor_) painter.fillRect(dirty, backgroundColor_->systemColor());
  drawBackgroundTexture(painter);
}

void KvView::drawBackgroundGradient(QPainter& painter) const {
  if (!backgroundGradient_) return;
  const QRectF b = bounds();
  QPointF start(b.x(), b.y());
  QPointF end(b.x(), b.y() + b.height());
  if (drawsHorizontalGradient_) {
    end = QPointF(b.x() + b.width(), b.y());
  } else if (!isFlipped()) {
    // Keeps the gradient running from the visual top down: in a view 40 high it goes from 0 to 40
    // when flipped and from 40 to 0 when not.
    start = QPointF(b.x(), b.y() + b.height());
    end = QPointF(b.x(), b.y());
  }
  backgroundGradient_->drawLinearInContextStartPointEndPoint(painter, start, end);
}

void KvView::drawBackgroundTexture(QPainter& painter) const {
  if (backgroundTexture_.isNull()) return;
  painter.fillRect(bounds(), QBrush(backgroundTexture_));
}

// ---- Refused input (KvRefusedInputHold.h).

namespace {

// Built on the first call, so setCheck works even during static initialisation, whatever the order
// of the files. The reference lets setCheck replace the one stored function.
std::function<bool(const QWidget*)>& refusedInputCheck() {
  static std::function<bool(const QWidget*)> check;
  return check;
}

}  // namespace

bool KvRefusedInputHold::holdsUserIn(const QWidget* window) {
  const auto& check = refusedInputCheck();
  return window && check && check(window);
}

void KvRefusedInputHold::setCheck(std::function<bool(const QWidget*)> check) {
  refusedInputCheck() = std::move(check);
}

namespace {

std::function<bool(QWidget*, std::function<void()>)>& refusedInputCloseQuestion() {
  static std::function<bool(QWidget*, std::function<void()>)> question;
  return question;
}

}  // namespace

bool KvRefusedInputHold::asksBeforeClosing(QWidget* window, std::function<void()> close) {
  const auto& question = refusedInputCloseQuestion();
  // The close callback is handed over only when there is both a window and a question; otherwise
  // it is dropped without being run and the answer is false.
  return window && question && question(window, std::move(close));
}

void KvRefusedInputHold::setCloseQuestion(
    std::function<bool(QWidget*, std::function<void()>)> question) {
  refusedInputCloseQuestion() = std::move(question);
}

const QString& KvRefusedInputHold::discardedNotification() {
  static const QString name = QStringLiteral("KvRefusedInputDiscardedNotification");
  return name;
}
