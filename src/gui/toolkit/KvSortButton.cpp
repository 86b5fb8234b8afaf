/*
 * Draws a direction arrow beside a sort description and turns mouse input into three delegate
 * calls. A press on the text starts a single-shot timer; if it runs out first, the long click is
 * reported and the following release does nothing more. An earlier release stops the timer and
 * reports a short click on the text or a change of sequence on the arrow. The mouse handlers leave
 * the sort name and direction alone, so these change only through their setters.
 */
#include "KvSortButton.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAccessibleWidget>

#include <cmath>

#include "FontTable.h"
#include "KvColor.h"
#include "KvSortButtonProtocol.h"
#include "Localization.h"
#include "NotificationCenter.h"

namespace {

constexpr double kArrowWidth = 22;

// Assistive technologies read the sort control as a button.
QAccessibleInterface* sortButtonAccessible(const QString& /*className*/, QObject* object) {
  // Qt asks an installed factory about objects of other classes too; null leaves those to the
  // other factories.
  if (auto* button = dynamic_cast<KvSortButton*>(object))
    return new QAccessibleWidget(button, QAccessible::Button);
  return nullptr;
}

}  // namespace

KvSortButton::KvSortButton(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent),
      textContent_(kvp::tr("_SORTED_BY")),
      font_(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Medium"), 12)),
      timer_(new QTimer(this)) {
  // The static initialiser runs once per process, with the first button made, so the factory is
  // not installed again for later ones.
  static const bool accessibleInstalled = [] {
    QAccessible::installFactory(sortButtonAccessible);
    return true;
  }();
  (void)accessibleInstalled;
  setAccessibleDescription(kvp::tr("_SORTBUTTON_TITLE", "KvAccessibilityLocalizable"));
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  timer_->setSingleShot(true);
  // A press on the text held for 200 ms counts as long.
  timer_->setInterval(200);
  connect(timer_, &QTimer::timeout, this, [this] { actionAfterDelay(); });
}

KvSortButton::~KvSortButton() { timer_->stop(); }

void KvSortButton::setNeedsDisplay() {
  // Qt can merge several updates into one painting, so this counts requests and not paintings.
  ++displayRequests_;
  update();
}

void KvSortButton::setSortName(const QString& name) {
  if (name == sortName_) return;
  sortName_ = name;
  setNeedsDisplay();
}

void KvSortButton::setTextContent(const QString& text) {
  textContent_ = text;
  setNeedsDisplay();
}

void KvSortButton::setSortAscending(bool ascending) {
  if (ascending == sortAscending_) return;
  sortAscending_ = ascending;
  setNeedsDisplay();
}

QRectF KvSortButton::sortArrowFrame() const {
  const QRectF b(bounds());
  return QRectF(b.x(), b.y(), kArrowWidth, b.height());
}

QRectF KvSortButton::sortDescFrame() const {
  const QRectF b(bounds());
  return QRectF(b.x() + kArrowWidth, b.y(), b.width() - kArrowWidth, b.height());
}

bool KvSortButton::isLongPressPending() const { return timer_->isActive(); }

bool KvSortButton::insideView(const QPointF& p) const {
  const QRectF b(bounds());
  return p.x() >= 0 && p.x() <= b.width() && p.y() >= 0 && p.y() <= b.height();
}

void KvSortButton::actionAfterDelay() {
  timer_->stop();
  // Set before the delegate is called, so a release handled during that call is already ignored.
  isClickedLong_ = true;
  if (delegate_) delegate_->sortButtonDidClickedLong(*this);
}

void KvSortButton::mousePressEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  isClickedLong_ = false;
  const QRectF text = sortDescFrame();
  // Only the text area arms the timer, so holding the arrow never becomes a long click. The text
  // begins at x 22, and that edge itself counts as text.
  if (insideView(p) && p.x() >= text.left() && p.x() <= text.right()) {
    timer_->stop();
    timer_->start();
  }
  setNeedsDisplay();
  event->accept();
}

void KvSortButton::mouseReleaseEvent(QMouseEvent* event) {
  timer_->stop();
  const QPointF p = event->position();
  // A release outside the view cancels the click. Inside, the place of the release decides, not
  // that of the press: pressing the text and letting go on the arrow within the 200 ms reports a
  // change of sequence.
  if (!isClickedLong_ && insideView(p) && delegate_) {
    const QRectF text = sortDescFrame();
    if (p.x() >= text.left() && p.x() <= text.right()) {
      delegate_->sortButtonDidClickedShort(*this);
    } else {
      delegate_->sortButtonDidChangeSortSequence(*this);
    }
  }
  setNeedsDisplay();
  event->accept();
}

void KvSortButton::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  const QRectF b(bounds());
  const QColor color = KvColor::kavaroSortButtonFontColor().systemColor();
  const QFontMetricsF metrics(font_);
  const QRectF area = sortDescFrame();
  const QString whole = QStringLiteral("%1 %2").arg(textContent_, sortName_);
  // The leading words are dropped when the whole text does not fit beside the arrow. In a view 120
  // wide, a text of 110 needs 110 + 22 = 132, so the sort name stands alone; if that is still too
  // wide, it is elided when drawn.
  const QString text =
      metrics.horizontalAdvance(whole) + area.x() > b.x() + b.width() ? sortName_ : whole;
  const double th = metrics.height();
  // Centres the line and then lifts it by one point: a 15 high line in a view of 24 gives 4.5,
  // rounded to 5, so it starts at 4.
  const QRectF textRect(area.x(), std::round((area.height() - th) / 2 + area.y()) - 1, area.width(),
                        th);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setFont(font_);
  painter.setPen(color);
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   metrics.elidedText(text, Qt::ElideRight, area.width()));
  const QRectF arrow = sortArrowFrame();
  // The arrow is 10 by 10 with 6 free on each side of its 22 wide column; in a view 24 high its
  // top is at 7.
  const double left = arrow.x() + 6;
  const double top = std::round((arrow.height() - 10) / 2 + arrow.y());
  QPainterPath triangle;
  // Ascending puts the point at top and the base at top + 10; descending swaps them.
  if (sortAscending_) {
    triangle.moveTo(left, top + 10);
    triangle.lineTo(left + 10, top + 10);
    triangle.lineTo(left + 5, top);
  } else {
    triangle.moveTo(left, top);
    triangle.lineTo(left + 10, top);
    triangle.lineTo(left + 5, top + 10);
  }
  triangle.closeSubpath();
  painter.fillPath(triangle, color);
  painter.restore();
}
