/*
 * Shows one account as a clickable card: a bold name above smaller number lines, with a ring and a
 * checkmark at the left. The account is of one of two kinds, and setting one kind drops the other
 * and rebuilds both texts. The text rectangles are measured from those texts on each call, for
 * painting as well as for neededSize. Ring and checkmark are child views placed by layoutSubviews,
 * while card, texts and focus ring are drawn in paintEvent.
 */
#include "KvAccountRepresentationButton.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "KvAdvancedView.h"
#include "KvColor.h"
#include "KvHelperGui.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvImageView.h"
#include "KvOFXAccount.h"
#include "SVGData.h"

namespace {

// Width kept free of text at the left; it holds the ring (x 6 to 26) and the checkmark's frame (x
// 7 to 31).
constexpr double kCircleColumn = 32;

}  // namespace

KvAccountRepresentationButton::KvAccountRepresentationButton(const QRectF& frame, QWidget* parent)
    : kvp::View<QAbstractButton>(parent) {
  setFocusPolicy(Qt::TabFocus);
  circleView_ = new KvAdvancedView(QRectF(), this);
  // Half of the 20 by 20 frame that layoutSubviews sets, which makes the rounded rectangle a
  // circle.
  circleView_->setCornerRadius(10);
  circleView_->setBorderColor(KvColor::lightGrayColor());
  circleView_->setBorderWidth(1);
  circleView_->setBackgroundColor(
      KvColor::clearColor());  // the view strokes a border only over a fill
  // Lets clicks on the ring go through to the button beneath; the checkmark view needs the same.
  circleView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  checkmarkView_ = new KvImageView(QRectF(), this);
  checkmarkView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (auto svg = SVGData::svgNamed(QStringLiteral("svg/checkmark.svg"))) {
    const QColor positive = KvColor::kavaroPositiveColor().systemColor();
    svg->setMainColor(positive);
    svg->setBorderColor(positive);
    checkmarkView_->setSvgData(svg);
  }
  checkmarkView_->setAutoresizingMask(kvp::ViewMinYMargin | kvp::ViewMaxYMargin);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (target_ && action_) {
      // Runs a copy, because the action may call setActionForTarget and so replace action_ while
      // it is still executing.
      const Action action = action_;
      action(*this);
    }
  });
  applyFrame(frame);
  // Called directly, since setFrame lays out only when the frame changes and the child views need
  // their first position in any case.
  layoutSubviews();
}

KvAccountRepresentationButton::~KvAccountRepresentationButton() = default;

KvAdvancedView* KvAccountRepresentationButton::circleView() const { return circleView_; }

KvImageView* KvAccountRepresentationButton::checkmarkView() const { return checkmarkView_; }

void KvAccountRepresentationButton::setAccountObj(
    const std::shared_ptr<KvHBCIUPDAccountObject>& account) {
  // Compares the pointers, not the contents: the texts are read from the account when a different
  // object is set.
  if (account == accountObj_) return;
  accountObj_ = account;
  ofxAccountObj_.reset();
  updateTextStringsFromAccountObject();
  update();
}

void KvAccountRepresentationButton::setOfxAccountObj(const std::shared_ptr<KvOFXAccount>& account) {
  if (account == ofxAccountObj_) return;
  ofxAccountObj_ = account;
  accountObj_.reset();
  updateTextStringsFromAccountObject();
  update();
}

void KvAccountRepresentationButton::setActive(bool on) {
  if (on == active_) return;
  active_ = on;
  checkmarkView_->setVisible(on);
  update();
}

void KvAccountRepresentationButton::setActionForTarget(const QObject* target, Action action) {
  target_ = target;
  action_ = std::move(action);
}

void KvAccountRepresentationButton::updateTextStringsFromAccountObject() {
  // Cleared first, so that a card without an account, or with one lacking a part, keeps no text
  // from the previous account.
  text_.reset();
  subText_.reset();
  if (accountObj_) {
    text_ = accountObj_->account_name;
    const auto& number = accountObj_->accountID;
    const auto& iban = accountObj_->iban;
    if (number && iban) {
      // arg() applies to the literal alone, so a percent sign in the number is never taken for a
      // place marker. The line break gives two lines, which sizeOf counts in the height.
      subText_ = *number + QStringLiteral("\n%1").arg(*iban);
    } else if (number) {
      subText_ = number;
    } else if (iban) {
      subText_ = iban;
    }
  } else if (ofxAccountObj_) {
    // The account list gives empty texts for parts it lacks; the card shows none for them.
    const QString description = ofxAccountObj_->accountDescription();
    if (!description.isEmpty()) text_ = description;
    const QString number = ofxAccountObj_->bankingAccountID();
    if (!number.isEmpty()) subText_ = number;
  }
}

QColor KvAccountRepresentationButton::textColor() const {
  return KvColor::kavaroButtonFontColor().colorWithNewAlpha(isEnabled() ? 1.0 : 0.5).systemColor();
}

QFont KvAccountRepresentationButton::textFont() const { return kvp::FontTable::boldSystemFont(12); }

QFont KvAccountRepresentationButton::subTextFont() const { return kvp::FontTable::systemFont(10); }

QSizeF KvAccountRepresentationButton::sizeOf(const std::optional<QString>& text,
                                             const QFont& font) const {
  if (!text || text->isEmpty()) return QSizeF(0, 0);
  // The huge rectangle keeps the text from wrapping, so only its own line breaks start new lines.
  // Rounding up gives the drawing, which does wrap words, a rectangle no narrower than the
  // measured text.
  const QRectF r =
      QFontMetricsF(font).boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignHCenter, *text);
  return QSizeF(std::ceil(r.width()), std::ceil(r.height()));
}

QRectF KvAccountRepresentationButton::textRect() const {
  const QRectF b(bounds());
  const QSizeF s = sizeOf(text_, textFont());
  // Centres the text in the area right of the circle column. With a card 200 wide and a text 80
  // wide, x is (200 - 32) / 2 - 40 + 32 = 76, so the text spans 76 to 156 around the area's middle
  // at 116.
  return QRectF(std::round((b.width() - kCircleColumn) / 2 - s.width() / 2) + kCircleColumn, b.y(),
                s.width(), s.height());
}

QRectF KvAccountRepresentationButton::subTextRect() const {
  const QRectF b(bounds());
  const QSizeF s = sizeOf(subText_, subTextFont());
  // Starts right below the name; without a name textRect is 0 high and these lines move up to the
  // top.
  return QRectF(std::round((b.width() - kCircleColumn) / 2 - s.width() / 2) + kCircleColumn,
                b.y() + textRect().height(), s.width(), s.height());
}

QSizeF KvAccountRepresentationButton::neededSize() const {
  const QRectF t = textRect();
  const QRectF s = subTextRect();
  // The wider of the two texts and the sum of their heights; kCircleColumn is not included in the
  // width.
  return QSizeF(std::max(t.width(), s.width()), t.height() + s.height());
}

void KvAccountRepresentationButton::setFrame(const QRectF& frame) {
  const QRectF old = this->frame();
  applyFrame(frame);
  if (frame != old) layoutSubviews();
}

void KvAccountRepresentationButton::layoutSubviews() {
  // Centres the ring vertically. In a card 40 high circleY is 10, so the ring spans y 10 to 30 and
  // the checkmark 5 to 29, its middle a little above and right of the ring's.
  const double circleY = bounds().height() / 2 - 10;
  circleView_->setFrame(QRectF(6, circleY, 20, 20));
  checkmarkView_->setFrame(QRectF(7, circleY - 5, 24, 24));
}

void KvAccountRepresentationButton::changeEvent(QEvent* event) {
  kvp::View<QAbstractButton>::changeEvent(event);
  // textColor halves the opacity of a disabled button at paint time, so the change shows only
  // after a repaint.
  if (event->type() == QEvent::EnabledChange) update();
}

void KvAccountRepresentationButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRectF b(bounds());
  // The card, rounded by 5, with a light grey border. Its fill is the theme's button background
  // (white in the standard theme), so the theme's button text stays readable on a dark theme.
  QPainterPath card;
  // The inset of 0.5 puts the middle of the 1 wide border line on pixel centres, so the line stays
  // within the widget.
  card.addRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  painter.fillPath(card, KvColor::kavaroButtonBackgroundColor().systemColor());
  painter.strokePath(card, QPen(KvColor::lightGrayColor().systemColor(), 1));
  painter.setPen(textColor());
  if (text_) {
    painter.setFont(textFont());
    painter.drawText(textRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, *text_);
  }
  if (subText_) {
    painter.setFont(subTextFont());
    painter.drawText(subTextRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, *subText_);
  }
  // Drawn last, so that neither the card's fill nor the texts cover the focus ring.
  if (hasFocus()) {
    QPainterPath mask;
    mask.addRoundedRect(b.adjusted(1, 1, -1, -1), 5, 5);
    KvHelperGui::drawFocusRingWithMask(painter, mask);
  }
}
