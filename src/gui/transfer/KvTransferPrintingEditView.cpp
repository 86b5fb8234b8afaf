/*
 * Draws a form template's text elements over a translucent sheet and lets the user select, drag,
 * copy and paste them. Painting, hit testing and dragging share one space, template points with
 * the origin at the bottom left, and rectInPoints converts stored centimetres or inches into it.
 * The template is held weakly, so methods that need it lock it first and cope with its absence.
 * Selections made by mouse or paste and drag positions go to the controller; a drag does not write
 * the element here. The cached unit flag must be refreshed through updateMeasurementOption when
 * the template's unit changes.
 */
#include "KvTransferPrintingEditView.h"

#include "FontTable.h"
#include "KvCNumberFormatter.h"
#include "KvTransferNumberFormatters.h"
#include "KvTransferPrintingTemplateEditingProtocol.h"
#include "KvTransferTemplateKeys.h"
#include "KvTransferTemplateStore.h"
#include "PropertyList.h"
#include "UprightDrawing.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace K = KvTransferTemplateKeys;

namespace {

QColor selectionGreen() { return QColor::fromRgbF(0, 0.5, 0, 1); }

// The largest element accepted from the clipboard, as for a file.
constexpr qint64 kMaximumPasteBytes = 1024 * 1024;

}  // namespace

// The template rectangle takes its size from the initial frame. Painting and mouse handling
// compare it with the current bounds, so a later resize zooms the form instead of changing its
// coordinates.
KvTransferPrintingEditView::KvTransferPrintingEditView(
    const QRectF& frame, const std::shared_ptr<KvTransferTemplateDictionary>& templateDict,
    KvTransferPrintingTemplateEditingProtocol* controller, QWidget* parent)
    : KvView(frame, parent),
      templateDict_(templateDict),
      stdNumberFormatter_(KvTransferNumberFormatters::makeDecimalFormatter()),
      controller_(controller),
      templateBounds_(QPointF(0, 0), frame.size()) {
  // Needs templateDict_ to be set already, and must run before the first paint or hit test, since
  // both depend on the unit flag.
  updateMeasurementOption();
  setFocusPolicy(Qt::ClickFocus);
}

KvTransferPrintingEditView::~KvTransferPrintingEditView() = default;

// The one format name that copy writes and paste looks for. The function-local static is built
// once, so the returned reference stays valid.
const QString& KvTransferPrintingEditView::pasteboardType() {
  static const QString type = QStringLiteral("application/x-kavaro-transfer-element");
  return type;
}

const QString& KvTransferPrintingEditView::copyCommand() {
  static const QString command = QStringLiteral("copy:");
  return command;
}

const QString& KvTransferPrintingEditView::pasteCommand() {
  static const QString command = QStringLiteral("paste:");
  return command;
}

// Caches the unit so that each conversion need not lock the template. With the template gone the
// flag becomes false, which means inches. It does not request a repaint.
void KvTransferPrintingEditView::updateMeasurementOption() {
  const std::shared_ptr<KvTransferTemplateDictionary> dict = templateDict_.lock();
  isCmValues_ = dict && KvTransferTemplateStore::elementsInCm(*dict);
}

// Changes the selection without telling the controller, so the controller can call it without
// being notified back.
void KvTransferPrintingEditView::setSelectedTextFieldElement(
    const KvTransferTemplateElementRef& element) {
  selected_ = element;
  update();
}

// Yields no value when the store cannot form a rectangle from the element; callers then skip
// drawing or hit testing it.
std::optional<QRectF> KvTransferPrintingEditView::rectInPoints(const QVariantMap& element) const {
  return KvTransferTemplateStore::elementRectInPoints(element, isCmValues_);
}

// ---- Drawing --------------------------------------------------------------------------------

void KvTransferPrintingEditView::drawRect(QPainter& painter, const QRectF& dirty) {
  // The scale set below must not outlast this call, so every way out, including the early return
  // without a template, restores the painter.
  painter.save();
  // The template rectangle is scaled onto the widget: draw in template points.
  const QRectF b = bounds();
  // Widget size over template size: a 600 point wide form in a 300 pixel wide widget gives 0.5. A
  // template side of zero falls back to 1 to avoid dividing by it.
  const double sx = templateBounds_.width() > 0 ? b.width() / templateBounds_.width() : 1.0;
  const double sy = templateBounds_.height() > 0 ? b.height() / templateBounds_.height() : 1.0;
  painter.scale(sx, sy);
  // The dirty rectangle arrives in widget units but is filled through the scaled painter, so it is
  // divided by the scale first. At 0.5, a 100 wide strip becomes 200 points, which paints as 100
  // again.
  const QRectF dirtyInPoints(dirty.x() / sx, dirty.y() / sy, dirty.width() / sx,
                             dirty.height() / sy);
  painter.fillRect(dirtyInPoints, QColor::fromRgbF(1, 1, 1, 0.75));
  const std::shared_ptr<KvTransferTemplateDictionary> dict = templateDict_.lock();
  if (!dict) {
    painter.restore();
    return;
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(QColor(255, 0, 0), 1));
  for (const KvTransferTemplateElementRef& element : dict->textElements) {
    // Compares pointers, not contents, so an identical copy of the selected element is still drawn
    // here. The selected one is left for last so that it lies on top of its neighbours.
    if (element && element != selected_) drawElementBox(painter, *element, false);
  }
  if (selected_) {
    painter.setPen(QPen(selectionGreen(), 1));
    drawElementBox(painter, *selected_, true);
    if (KvTransferTemplateDictionary::hasFrame(*selected_)) drawDimensions(painter, *selected_);
  }
  painter.restore();
}

// Takes its colour from the pen the caller has set and changes only the width, leaving the altered
// pen on the painter.
void KvTransferPrintingEditView::drawElementBox(QPainter& painter, const QVariantMap& element,
                                                bool selected) const {
  const std::optional<QRectF> rect = rectInPoints(element);
  if (!rect) return;
  QPen pen = painter.pen();
  // Widths are in template points and so shrink or grow with the form.
  pen.setWidthF(selected ? (isCmValues_ ? 3 : 8) : 1);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(*rect);
  const qint64 boxes = element.value(K::kNumBoxes).toLongLong();
  // Dividers go only between boxes, as the outline already supplies the outer edges. A 100 point
  // wide element with 4 boxes gets a step of 25 and lines at 25, 50 and 75 from its left edge;
  // fewer than 2 boxes need none.
  if (element.value(K::kUseBoxes).toBool() && boxes >= 2) {
    pen.setWidthF(1);
    painter.setPen(pen);
    const double step = rect->width() / double(boxes);
    for (qint64 i = 1; i < boxes; ++i) {
      const double x = rect->x() + step * double(i);
      painter.drawLine(QPointF(x, rect->y()), QPointF(x, rect->y() + rect->height()));
    }
  }
}

// Shows how far the selected element is from the left and bottom edges. Positions come from the
// converted rectangle, but the label numbers are the stored values in the template's own unit.
void KvTransferPrintingEditView::drawDimensions(QPainter& painter,
                                                const QVariantMap& element) const {
  const std::optional<QRectF> rect = rectInPoints(element);
  if (!rect) return;
  const QFont font = kvp::FontTable::systemFont(isCmValues_ ? 9 : 23);
  // Enlarges the arrows for inch templates in step with the larger font. The head measures 4 by 3
  // with a pen of 1 for centimetres, and 11 by 8 with a pen of 2 for inches, after rounding.
  const double s = isCmValues_ ? 1.0 : 2.54;
  const double X = rect->x(), Y = rect->y(), W = rect->width(), H = rect->height();
  const QString format = isCmValues_ ? QStringLiteral("%1 cm") : QStringLiteral("%1 in");
  const QFontMetricsF metrics(font);
  const double head4 = std::ceil(4 * s), head3 = std::ceil(3 * s);
  QPen pen(selectionGreen(), std::floor(s * 1));
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);

  // Horizontal arrow from the left edge of the form to the element.
  const float yMid = std::ceil(float(Y) + float(H) * 0.5f);
  QPainterPath horizontal;
  horizontal.moveTo(0, yMid);
  horizontal.lineTo(X, yMid);
  horizontal.moveTo(0, yMid);
  horizontal.lineTo(head4, yMid + head3);
  horizontal.moveTo(0, yMid);
  horizontal.lineTo(head4, yMid - head3);
  painter.drawPath(horizontal);
  const QString xText = format.arg(
      KvTransferNumberFormatters::format(*stdNumberFormatter_, element.value(K::kX).toFloat()));
  double tw = metrics.horizontalAdvance(xText), th = metrics.height();
  // The number is left out when the gap is too narrow for it; the arrow is drawn regardless. The 6
  // point shift keeps the label clear of the arrow head: with X = 106 and a text width of 40 it
  // spans 36 to 76.
  if (tw <= X - 8) {
    QRectF label((X - 6) * 0.5 - tw * 0.5 + 6, yMid - th * 0.5, tw, th);
    drawLabel(painter, label, xText);
  }

  // Vertical arrow from the bottom edge of the form to the element.
  const double xMid = X + W * 0.5;
  QPainterPath vertical;
  vertical.moveTo(xMid, 0);
  vertical.lineTo(xMid, Y);
  vertical.moveTo(xMid, 0);
  vertical.lineTo(xMid + head3, head4);
  vertical.moveTo(xMid, 0);
  vertical.lineTo(xMid - head3, head4);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(vertical);
  const QString yText = format.arg(
      KvTransferNumberFormatters::format(*stdNumberFormatter_, element.value(K::kY).toFloat()));
  tw = metrics.horizontalAdvance(yText);
  // The text height from the first label is reused, because both use the same font.
  if (th <= Y - 7) {
    QRectF label(xMid - tw * 0.5, (Y - 6) * 0.5 - th * 0.5 + 6, tw, th);
    if (label.x() < 1) label.moveLeft(1);
    const double right = templateBounds_.x() + templateBounds_.width();
    // Pulls a label that overruns the form back to its right edge: at x = 570 with width 50 on a
    // 600 point form it moves to 550. Coming after the left-edge check, this one wins when both
    // apply.
    if (label.x() + tw > right) label.moveLeft(label.x() - (label.x() + tw - right));
    drawLabel(painter, label, yText);
  }
}

// Uses the same font size as drawDimensions, which measured the text; the two must change together
// or the text will not fit its background.
void KvTransferPrintingEditView::drawLabel(QPainter& painter, const QRectF& rect,
                                           const QString& text) const {
  const QFont font = kvp::FontTable::systemFont(isCmValues_ ? 9 : 23);
  QPainterPath background;
  const QRectF wide = rect.adjusted(-2, 0, 2, 0);
  background.addRoundedRect(wide, rect.height() / 3, rect.height() / 3);
  painter.fillPath(background, selectionGreen());
  kvp::UprightDrawing::drawText(painter, rect.translated(0, 1), Qt::AlignCenter, text, font,
                                Qt::white);
}

// ---- Mouse ----------------------------------------------------------------------------------

QPointF KvTransferPrintingEditView::canvasPointOf(const QPointF& widgetPoint) const {
  const QRectF b = bounds();
  const double sx = b.width() > 0 ? templateBounds_.width() / b.width() : 1.0;
  const double sy = b.height() > 0 ? templateBounds_.height() / b.height() : 1.0;
  return QPointF(widgetPoint.x() * sx, (b.height() - widgetPoint.y()) * sy);
}

// Starts a drag as well as selecting. A press on empty space keeps the current selection and
// starts no drag.
void KvTransferPrintingEditView::selectElementAt(const QPointF& point) {
  const std::shared_ptr<KvTransferTemplateDictionary> dict = templateDict_.lock();
  // The left and bottom edges belong to an element, the right and top ones do not.
  auto contains = [&point](const QRectF& r) {
    return point.x() >= r.x() && point.x() < r.x() + r.width() && point.y() >= r.y() &&
           point.y() < r.y() + r.height();
  };
  KvTransferTemplateElementRef hit;
  std::optional<QRectF> hitRect;
  // The selected element is tried first, so it can be dragged even where others overlap it, and
  // pressing it again is not reported to the controller. Otherwise the first match in list order
  // wins.
  if (selected_) {
    hitRect = rectInPoints(*selected_);
    if (hitRect && contains(*hitRect)) hit = selected_;
  }
  if (!hit && dict) {
    for (const KvTransferTemplateElementRef& element : dict->textElements) {
      if (!element || element == selected_) continue;
      hitRect = rectInPoints(*element);
      if (hitRect && contains(*hitRect)) {
        hit = element;
        break;
      }
    }
    if (!hit) return;
    if (controller_) controller_->guiElementWasSelectedInEditView(hit);
    selected_ = hit;
    update();
  }
  if (!hit) return;
  // Remembers where inside the element it was grabbed, so it does not jump to the pointer. Grabbed
  // at 62 with its left edge at 50, the offset is 12; a pointer at 80 then puts the edge at 68.
  dragDifference_ = QSizeF(point.x() - hitRect->x(), point.y() - hitRect->y());
  isDragging_ = true;
}

// Converts the new corner from points back to the template's unit and hands it to the controller,
// which is left to store it.
void KvTransferPrintingEditView::dragElementTo(const QPointF& point) {
  if (!selected_ || !isDragging_) return;
  const double x = point.x() - dragDifference_.width();
  const double y = point.y() - dragDifference_.height();
  const QPointF position = isCmValues_ ? QPointF(KvTransferTemplateStore::pixelInCm(x),
                                                 KvTransferTemplateStore::pixelInCm(y))
                                       : QPointF(KvTransferTemplateStore::pixelInInch(x),
                                                 KvTransferTemplateStore::pixelInInch(y));
  if (controller_) controller_->selectedGuiElementChangedPositionTo(position);
  update();
}

void KvTransferPrintingEditView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    KvView::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  selectElementAt(canvasPointOf(event->position()));
  event->accept();
}

void KvTransferPrintingEditView::mouseMoveEvent(QMouseEvent* event) {
  // Tests the held buttons, because a Qt move event carries no single triggering button.
  if (event->buttons() & Qt::LeftButton) dragElementTo(canvasPointOf(event->position()));
  event->accept();
}

void KvTransferPrintingEditView::mouseReleaseEvent(QMouseEvent* event) {
  isDragging_ = false;
  event->accept();
}

// ---- Clipboard ------------------------------------------------------------------------------

void KvTransferPrintingEditView::copy() {
  if (!selected_) return;
  const QByteArray data =
      kvp::PropertyList::dataFromPropertyList(*selected_, kvp::PropertyList::Format::Binary);
  // Leaves the clipboard as it was when the element could not be serialized.
  if (data.isEmpty()) return;
  auto mime = std::make_unique<QMimeData>();
  mime->setData(pasteboardType(), data);
  QGuiApplication::clipboard()->setMimeData(mime.release());  // the clipboard owns it
}

bool KvTransferPrintingEditView::pasteboardHasElement() {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  return mime && mime->hasFormat(pasteboardType());
}

// Adds the clipboard's element to the template as a new, selected one. Any failed check returns
// before the template is touched.
void KvTransferPrintingEditView::paste() {
  if (!pasteboardHasElement()) return;
  const QByteArray data = QGuiApplication::clipboard()->mimeData()->data(pasteboardType());
  // Checked before parsing, so oversized data is never decoded.
  if (data.size() > kMaximumPasteBytes) return;
  kvp::PropertyList::Limits limits;
  limits.maxBytes = kMaximumPasteBytes;
  limits.maxDepth = 4;
  const QVariant value = kvp::PropertyList::propertyListFromData(data, nullptr, nullptr, limits);
  // The clipboard is outside input: an element with any value of the wrong kind is not pasted.
  const std::optional<QVariantMap> element = KvTransferTemplateDictionary::sanitizedElement(value);
  // A differing entry count shows that sanitizing dropped something, so the whole element is
  // refused.
  if (!element || element->size() != value.toMap().size()) return;
  const std::shared_ptr<KvTransferTemplateDictionary> dict = templateDict_.lock();
  if (!dict || !dict->hasTextElements) return;
  auto pasted = std::make_shared<QVariantMap>(*element);
  const std::optional<float> y = KvTransferTemplateDictionary::length(*pasted, K::kY);
  const std::optional<float> height = KvTransferTemplateDictionary::length(*pasted, K::kHeight);
  // Places the copy just below its source, as y grows upwards: y = 10 and height = 2 give 10 - 2.2
  // = 7.8. A negative result becomes 0, the bottom edge.
  if (y && height) {
    const double moved = double(*y) - 1.1 * double(*height);
    pasted->insert(K::kY, moved < 0 ? 0.0f : float(moved));
  }
  dict->textElements.append(pasted);
  if (controller_) controller_->guiElementWasSelectedInEditView(pasted);
  update();
  selected_ = pasted;
  // Puts the moved element on the clipboard, so repeated pastes step down the form, in that
  // example to 5.6 next. It must follow the assignment to selected_, which copy reads.
  copy();
}

bool KvTransferPrintingEditView::respondsToCommand(const QString& command) const {
  return command == copyCommand() || command == pasteCommand();
}

// Paste is enabled by the format's presence alone; the content is examined only when paste runs.
bool KvTransferPrintingEditView::validateCommand(const QString& command) const {
  if (command == pasteCommand()) return pasteboardHasElement();
  if (command == copyCommand()) return bool(selected_);
  return false;
}

// Does not validate first, since copy and paste return by themselves when there is nothing to do.
// Unknown commands are ignored.
void KvTransferPrintingEditView::performCommand(const QString& command, QObject* /*sender*/) {
  if (command == copyCommand()) copy();
  if (command == pasteCommand()) paste();
}
