/*
 * Paints a group's header band and keeps a child view for its symbol. setHeaderObject takes the
 * model, creates, fills or removes the symbol view and renews the accessible name; drawRect then
 * places the title after that view and the second text after the title. Background, font colour
 * and font are held in fields that colorThemeDidChange renews, while the border colours are looked
 * up on each paint. Each drawing also records where it put the texts and the dot.
 */
#include "KvStdHeaderObjectCellView.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include <cmath>

#include "KvImageView.h"
#include "KvStdHeaderObject.h"
#include "KvXMLThemeParser.h"
#include "Localization.h"
#include "NotificationCenter.h"

namespace {

QFont headerBoldFont(double size, bool preferHelvetica) {
  QFont font;
  // Falls back to the system font when the family is not installed, so Qt does not substitute one
  // of its own choosing.
  if (preferHelvetica && QFontDatabase::hasFamily(QStringLiteral("HelveticaNeue")))
    font = QFont(QStringLiteral("HelveticaNeue"));
  else
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSizeF(size);
  font.setBold(true);
  return font;
}

}  // namespace

KvStdHeaderObjectCellView::KvStdHeaderObjectCellView(const QRectF& frame, QWidget* parent)
    : KvTableRowView(parent),
      dayBalanceColor_(
          KvColor::colorWithName(QStringLiteral("kavaroDayBalanceHeaderBackgroundColor"))),
      fontColor_(KvColor::kavaroDayBalanceHeaderFontColor()),
      font_(headerBoldFont(12, true)) {
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  setAccessibleDescription(QStringLiteral(""));
  applyFrame(frame);
}

KvStdHeaderObjectCellView::~KvStdHeaderObjectCellView() = default;

void KvStdHeaderObjectCellView::setHeaderObject(const std::shared_ptr<KvStdHeaderObject>& header) {
  // Only a different object triggers the repaint and the new accessible name. The symbol below is
  // brought up to date even when the same object is passed again.
  if (header != headerObject_) {
    headerObject_ = header;
    update();
    updateAccessibilityStrings();
  }
  if (!headerObject_ || !headerObject_->hasImageObject()) {
    if (imageView_) {
      // deleteLater destroys the view only once control is back in the event loop. Hiding it
      // removes it from the screen now, and the null pointer stops drawRect from measuring the
      // title from it.
      imageView_->hide();
      imageView_->deleteLater();  // a child: the row lets it go
      imageView_ = nullptr;
    }
    return;
  }
  if (!imageView_) {
    const double side = frame().height() - 4;
    imageView_ = new KvImageView(QRectF(3, 2, side, side), this);
    imageView_->setAutoresizingMask(kvp::ViewMaxXMargin | kvp::ViewMinYMargin);
    imageView_->setSvgMaxSize(QSizeF(16, 16));
  }
  const auto& symbol = headerObject_->imageObject();
  if (const auto* image = std::get_if<QImage>(&symbol))
    imageView_->setImage(*image);
  else if (const auto* svg = std::get_if<std::shared_ptr<SVGData>>(&symbol))
    imageView_->setSvgData(*svg);
  imageView_->show();
}

void KvStdHeaderObjectCellView::setDrawInspectorBorder(bool on) {
  drawInspectorBorder_ = on;
  update();
}

// Rounds up, so a text 40.2 wide gets 41 and the rectangle built from it holds the whole string.
QSizeF KvStdHeaderObjectCellView::sizeOfString(const QString& text) const {
  const QFontMetricsF metrics(font_);
  return QSizeF(std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height()));
}

void KvStdHeaderObjectCellView::drawString(QPainter& painter, const QString& text,
                                           const QRectF& rect) const {
  painter.setFont(font_);
  painter.setPen(fontColor_.systemColor());
  // The extra half point is slack against rounding, so that a text in a rectangle of its own
  // measured width is not cut to an ellipsis.
  const QString shown = QFontMetricsF(font_).elidedText(text, Qt::ElideRight, rect.width() + 0.5);
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
}

// At a row height of 20 the symbol becomes an 18 point square at (3, 1). Its right edge, 21, is
// where drawRect starts counting for the title.
void KvStdHeaderObjectCellView::updateLayout() {
  if (!imageView_) return;
  const double side = frame().height() - 2;
  imageView_->setFrame(QRectF(3, 1, side, side));
}

void KvStdHeaderObjectCellView::setFrame(const QRectF& rect) {
  KvTableRowView::setFrame(rect);
  updateLayout();
}

void KvStdHeaderObjectCellView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  drawRect(painter, QRectF(event->rect()));
}

void KvStdHeaderObjectCellView::drawRect(QPainter& painter, const QRectF& dirty) {
  const QRectF b = bounds();
  painter.fillRect(b, dayBalanceColor_.systemColor());
  // The two border lines as one-point rectangles: the same pixels, while a stroked line goes
  // through the rasteriser, which hands its spans to worker threads and waits for them.
  const QColor border =
      KvColor::kavaroDayBalanceHeaderBorderColor().colorWithNewAlpha(0.2).systemColor();
  painter.fillRect(QRectF(b.left(), b.top(), b.width(), 1), border);
  painter.fillRect(QRectF(b.left(), b.bottom() - 1, b.width(), 1), border);
  // Cleared on every pass and set again only for parts that meet the dirty area, so after a
  // partial repaint a null rectangle can also mean that the part was left untouched.
  titleRect_ = dotRect_ = additionalRect_ = QRectF();
  if (headerObject_) {
    const double x0 = imageView_ ? imageView_->frame().right() : b.left();
    QRectF title;
    if (!headerObject_->title().isEmpty()) {
      const QSizeF size = sizeOfString(headerObject_->title());
      // In a row 20 high without a symbol, a title of 40 by 15 lands at x 3 and y 0: half the
      // spare height is 2.5, floored to 2, then raised by 2.
      title = QRectF(x0 + 3, std::floor((b.height() - size.height()) * 0.5 + b.top()) - 2,
                     size.width(), size.height());
      if (title.intersects(dirty)) {
        drawString(painter, headerObject_->title(), title);
        titleRect_ = title;
      }
    }
    // A null text takes no space and draws no dot, even if a dot colour is set.
    if (!headerObject_->additionalInformation().isNull()) {
      const QSizeF size = sizeOfString(headerObject_->additionalInformation());
      // Measured from the title rectangle even when the title itself was outside the dirty area,
      // so positions do not depend on what is being repainted. A title ending at 43 puts this at
      // 63.
      double x = title.right() + 20;
      if (title.isNull()) x = 20;
      const double y = std::floor((b.height() - size.height()) * 0.5 + b.top() - 2);
      if (const auto& color = headerObject_->colorForAdditionalInformation()) {
        const QRectF dot(x, std::floor((b.height() - 10) * 0.5 + b.top()), 10, 10);
        if (dot.intersects(dirty)) {
          // Saved and restored so that antialiasing, the missing pen and the brush do not carry
          // over into the text and border drawing.
          painter.save();
          painter.setRenderHint(QPainter::Antialiasing);
          painter.setPen(Qt::NoPen);
          painter.setBrush(color->systemColor());
          dotRect_ = dot.adjusted(0.5, 0.5, -0.5, -0.5);
          painter.drawEllipse(dotRect_);
          painter.restore();
        }
        // Ten for the dot and four for the gap: a dot at 63 moves the text to 77.
        x += 14;
      }
      const QRectF text(x, y, size.width(), size.height());
      if (text.intersects(dirty)) {
        drawString(painter, headerObject_->additionalInformation(), text);
        additionalRect_ = text;
      }
    }
  }
  if (drawInspectorBorder_) {
    const auto colors = KvXMLThemeParser::sharedXMLManager().loadColorTheme();
    const auto border = colors.constFind(QStringLiteral("kavaroInspectorBorderColor"));
    // A theme that lacks this colour simply gets no border line.
    if (border != colors.cend())
      painter.fillRect(QRectF(b.right() - 1, b.top(), 1, b.height()), border->systemColor());
  }
}

// The fields hold colours read earlier, so they have to be fetched again before the repaint.
void KvStdHeaderObjectCellView::colorThemeDidChange() {
  fontColor_ = KvColor::kavaroDayBalanceHeaderFontColor();
  dayBalanceColor_ =
      KvColor::colorWithName(QStringLiteral("kavaroDayBalanceHeaderBackgroundColor"));
  font_ = headerBoldFont(11, false);
  update();
}

void KvStdHeaderObjectCellView::updateAccessibilityStrings() {
  const QString label = kvp::Localization::localizedString(QStringLiteral("_PRINT_DAYBALANCE"),
                                                           QStringLiteral("KvCoreLocalizable"));
  const QString title = headerObject_ ? headerObject_->title() : QString();
  if (headerObject_ && !headerObject_->additionalInformation().isNull())
    setAccessibleName(
        QStringLiteral("%1 %2 %3").arg(label, title, headerObject_->additionalInformation()));
  else
    setAccessibleName(QStringLiteral("%1 %2.").arg(label, title));
}
