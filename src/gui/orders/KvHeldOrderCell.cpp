/*
 * Fills, colours and refreshes the part of an orders row shared by standing orders and scheduled
 * transfers. setOrder stores the order and runs updateFromRepresentedElement, which sets the
 * texts, the kind's own label, the amount and the colours before the subclass lays the row out.
 * backgroundStyle_, with 1 for selected, decides the colours whenever the texts change or a colour
 * notification arrives. The observers live from constructor to destructor, and a change of the
 * upper text choice redoes fonts and layout.
 */
#include "KvHeldOrderCell.h"

#include "FontTable.h"

#include <QtGui/QPainter>

#include <cmath>

#include "KvAmountView.h"
#include "KvCDContact.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvTransactionListCtrl.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "UserDefaults.h"

namespace {

QFont systemFont(double size, bool bold = false) {
  return bold ? kvp::FontTable::boldSystemFont(size) : kvp::FontTable::systemFont(size);
}

}  // namespace

// Leaves layoutSubviews to the subclass constructors: a virtual call from here would not reach
// their versions, and their own label does not exist yet.
KvHeldOrderCell::KvHeldOrderCell(const QRectF& frame, QWidget* parent) : KvView(frame, parent) {
  const QRectF own(QPointF(), frame.size());
  titleLabel_ = new KvLabel(own, this);
  titleLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  titleLabel_->setLineBreakMode(4);  // truncate the tail
  empfaengerLabel_ = new KvLabel(own, this);
  empfaengerLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  empfaengerLabel_->setLineBreakMode(4);
  amountView_ = new KvAmountView(own, this);
  amountView_->setColor(KvColor::kavaroNeutralColor());
  auto& center = kvp::NotificationCenter::defaultCenter();
  themeObserver_ = center.addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const auto&) { setBackgroundStyle(backgroundStyle_); }, this);
  colorsObserver_ = center.addObserver(
      KvColor::colorsChangedNotification(), nullptr,
      [this](const auto&) { updateSelectionStyleToIsSelected(backgroundStyle_ == 1); }, this);
  displayObserver_ = center.addObserver(
      KvTransactionListCtrl::cellDisplayChangedNotification(), nullptr,
      [this](const auto&) {
        // Both steps are needed: the fonts change here, while the order of the lines changes in
        // the subclass layout.
        readUpperTextType();
        layoutSubviews();
      },
      this);
  readUpperTextType();
}

// The handlers capture this, so none may outlive the cell.
KvHeldOrderCell::~KvHeldOrderCell() {
  auto& center = kvp::NotificationCenter::defaultCenter();
  center.removeObserver(themeObserver_);
  center.removeObserver(colorsObserver_);
  center.removeObserver(displayObserver_);
}

KvLabel* KvHeldOrderCell::titleLabel() const { return titleLabel_; }
KvLabel* KvHeldOrderCell::empfaengerLabel() const { return empfaengerLabel_; }
KvAmountView* KvHeldOrderCell::amountView() const { return amountView_; }
KvImageView* KvHeldOrderCell::contactImageView() const { return contactImageView_; }

void KvHeldOrderCell::readUpperTextType() {
  upperTextType_ = kvp::UserDefaults::standardUserDefaults().integerForKey(
      KvTransactionListCtrl::cellUpperTextKey());
  // The upper line gets the larger font: 0 gives the purpose 15 and the recipient 13, 1 the
  // reverse.
  titleLabel_->setFont(systemFont(upperTextType_ == 0 ? 15 : 13));
  empfaengerLabel_->setFont(systemFont(upperTextType_ == 0 ? 13 : 15));
}

void KvHeldOrderCell::setOrder(const KvTransactionListHeldOrder& order) {
  order_ = order;
  // Drops a line handed in for the previous order, which kindLine() would otherwise show for this
  // one.
  kindLine_.reset();
  updateFromRepresentedElement();
}

void KvHeldOrderCell::setOrder(const KvTransactionListHeldOrder& order, const QString& kindLine) {
  order_ = order;
  kindLine_ = kindLine;
  updateFromRepresentedElement();
}

QString KvHeldOrderCell::kindLine() const {
  // An empty line handed in still counts as given and is shown as it is; the text is made here
  // just when none came with the order.
  return kindLine_ ? *kindLine_ : KvHeldOrder::kindLine(order_);
}

void KvHeldOrderCell::setContact(KvCDContact* contact) {
  contact_ = contact;
  if (!contact) {
    // Deleting the view clears the QPointer, so pictureWidth() falls from 48 to 0 and the layout
    // below moves the texts left.
    if (contactImageView_) delete contactImageView_.data();
    layoutSubviews();
    return;
  }
  if (!contactImageView_) {
    contactImageView_ = new KvImageView(QRectF(0, 0, 48, 48), this);
    contactImageView_->show();
  }
  const QImage picture = contact->image();
  if (!picture.isNull()) {
    contactImageView_->setImage(picture);
  } else {
    const QString name = contact->is_person() ? QStringLiteral("svg/contact_person.svg")
                                              : QStringLiteral("svg/contact_company.svg");
    // The symbol in the text colour, so it shows under every theme.
    if (const std::shared_ptr<SVGData> shared = SVGData::svgNamed(name)) {
      // The colour goes on a copy, as other users of the shared symbol would be recoloured too.
      std::shared_ptr<SVGData> svg = shared->copyWithZone();
      svg->setMainColor(KvColor::kavaroNormalTextColor().systemColor());
      contactImageView_->setSvgData(svg);
    }
  }
  layoutSubviews();
}

void KvHeldOrderCell::setShowSeperatorAbove(bool show) {
  showSeperatorAbove_ = show;
  update();
}

void KvHeldOrderCell::updateTitle() {
  const QString purpose = KvHeldOrder::purpose(order_);
  // On a selected row the title keeps the colour updateSelectionStyleToIsSelected gave it;
  // otherwise the colour tells the placeholder from a real purpose.
  const bool selected = backgroundStyle_ == 1;
  if (!purpose.isEmpty()) {
    titleLabel_->setText(purpose);
    if (!selected) titleLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  } else {
    titleLabel_->setText(kvp::tr("_NO_TITLE"));
    if (!selected) titleLabel_->setTextColor(KvColor::kavaroTransactionListDisabledFontColor());
  }
}

void KvHeldOrderCell::updateFromRepresentedElement() {
  updateTitle();
  empfaengerLabel_->setText(KvHeldOrder::recipientLine(order_));
  updateKindFields();
  // A text that does not read is no amount: zero would claim the bank holds an order of 0.
  amountView_->setNumValue(KvHeldOrder::amount(order_));
  placeAmount();
  updateSelectionStyleToIsSelected(backgroundStyle_ == 1);
  layoutSubviews();
}

void KvHeldOrderCell::placeAmount() {
  const QSizeF size = amountView_->neededSize();
  const QRectF b = bounds();
  // In a cell of 300 by 50 an amount of 60 by 20 gets x = 300 - 60 - 6 = 234 and y = 25 - 10 = 15.
  amountView_->setFrame(QRectF(b.x() + b.width() - size.width() - 6,
                               b.y() + std::round(b.height() / 2 - size.height() / 2), size.width(),
                               size.height()));
}

void KvHeldOrderCell::setBackgroundStyle(int style) {
  // Stored first, since updateTitle reads it: with the old 1 still there, deselecting would leave
  // the title in the selection colour.
  backgroundStyle_ = style;
  updateSelectionStyleToIsSelected(style == 1);
}

void KvHeldOrderCell::updateSelectionStyleToIsSelected(bool selected) {
  KvLabel* third = thirdLabel();
  if (selected) {
    const KvColor color = KvColor::kavaroOrganizerSelectedFontColor();
    titleLabel_->setTextColor(color);
    empfaengerLabel_->setTextColor(color);
    if (third) third->setTextColor(color);
    // The amount's colour follows the selection just while hideBackground() is on; otherwise it
    // stays as it was.
    if (amountView_->hideBackground()) amountView_->setColor(color);
  } else {
    empfaengerLabel_->setTextColor(KvColor::kavaroNormalTextColor());
    if (third) third->setTextColor(KvColor::kavaroNormalTextColor());
    if (amountView_->hideBackground()) amountView_->setColor(KvColor::kavaroNeutralColor());
    updateTitle();
  }
}

void KvHeldOrderCell::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  if (!showSeperatorAbove_) return;
  const QRectF b = bounds();
  // Drawn after the base class, so that the translucent line lies on top of what that painted.
  painter.fillRect(QRectF(b.x(), b.y(), b.width(), 1), QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.3f));
}
