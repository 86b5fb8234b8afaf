/*
 * Paints a white card with a border and centred text, and lays two child views, a ring and a check
 * mark, over its left edge. The constructor creates both children once; selecting the button only
 * shows or hides the mark. A changed frame goes through setFrame(), which places the children
 * again, while the card and its text are worked out from the current bounds at every paint.
 */
#include "KvChipcardBankRecordButton.h"

#include "KvAdvancedView.h"
#include "KvColor.h"
#include "KvImageView.h"
#include "SVGData.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

KvChipcardBankRecordButton::KvChipcardBankRecordButton(const QRectF& frame, QWidget* parent)
    : KvButton(frame, parent) {
  setText(QString());
  setHighlightColor(KvColor::whiteColor());
  setBackgroundButtonColor(KvColor::whiteColor());
  circleView_ = new KvAdvancedView(QRectF(), this);
  // Half of the 20 point side that layoutSubviews() gives the view, which turns the rounded square
  // into a circle; change both together.
  circleView_->setCornerRadius(10);
  circleView_->setBorderColor(KvColor::lightGrayColor());
  circleView_->setBorderWidth(1.0);
  // The view strokes its border only over a fill.
  circleView_->setBackgroundColor(KvColor::clearColor());
  // Clicks on the ring or the mark must fall through to the button beneath them.
  circleView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  checkmarkView_ = new KvImageView(QRectF(), this);
  checkmarkView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Without the picture the mark stays empty and the button works on. The colours are set before
  // the view receives the data.
  if (auto svg = SVGData::svgNamed(QStringLiteral("svg/checkmark.svg"))) {
    const QColor positive = KvColor::kavaroPositiveColor().systemColor();
    svg->setMainColor(positive);
    svg->setBorderColor(positive);
    checkmarkView_->setSvgData(svg);
  }
  checkmarkView_->setAutoresizingMask(kvp::ViewMinYMargin | kvp::ViewMaxYMargin);
  checkmarkView_->setVisible(false);
  // While the base constructor runs, calls to setFrame() do not reach this class, so the first
  // layout is done here.
  layoutSubviews();
}

KvChipcardBankRecordButton::~KvChipcardBankRecordButton() = default;

void KvChipcardBankRecordButton::setIsSelected(bool on) {
  KvButton::setIsSelected(on);
  if (checkmarkView_) checkmarkView_->setVisible(on);
}

void KvChipcardBankRecordButton::setFrame(const QRectF& frame) {
  // Read before the base call, which replaces it; afterwards no change could be detected.
  const QRectF old = this->frame();
  KvButton::setFrame(frame);
  if (frame != old) layoutSubviews();
}

void KvChipcardBankRecordButton::layoutSubviews() {
  if (!circleView_ || !checkmarkView_) return;
  // At a height of 44 circleY is 12: the ring spans 12 to 32 and the mark 7 to 31, so the mark
  // rises above the ring and reaches past its right edge.
  const double circleY = bounds().height() / 2 - 10;
  circleView_->setFrame(QRectF(6, circleY, 20, 20));
  checkmarkView_->setFrame(QRectF(7, circleY - 5, 24, 24));
}

void KvChipcardBankRecordButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRectF b(bounds());
  QPainterPath card;
  // The half point inset puts a border of width 1 on whole pixels instead of across two.
  card.addRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius(), cornerRadius());
  painter.fillPath(card, KvColor::whiteColor().systemColor());
  const bool focused = hasFocus();
  painter.strokePath(card, QPen(focused ? KvColor::kavaroFocusColor().systemColor()
                                        : KvColor::lightGrayColor().systemColor(),
                                focused ? 2 : 1));
  // Right of the circle column, as wide on the right so that the text stays centred.
  const QRectF textRect = b.adjusted(32, 2, -32, -2);
  const QFont font = standardFont();
  const QFontMetricsF metrics(font);
  // Each line is shortened by itself, because eliding the whole text would not treat the line
  // breaks as separate lines.
  QStringList lines = text().split(QLatin1Char('\n'));
  for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, textRect.width());
  painter.setFont(font);
  painter.setPen(QColor(34, 34, 34));
  painter.drawText(textRect, Qt::AlignCenter, lines.join(QLatin1Char('\n')));
}
