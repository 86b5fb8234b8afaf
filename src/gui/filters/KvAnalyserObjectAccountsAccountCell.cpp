/*
 * Shows one account as a row of checkbox, picture, title and optional currency. Setting an account
 * or switching the currency refills the views from the account and then lays them out again, since
 * the room for the title depends on the currency's width. The currency label's own hidden flag is
 * the only record of whether the currency shows.
 */
#include "KvAnalyserObjectAccountsAccountCell.h"

#include <QtGui/QImage>

#include <cmath>

#include "KvButton.h"
#include "KvCDAccount.h"
#include "KvCheckbox.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "SVGData.h"

namespace {

// The account's symbol or picture: an SVG named by text in black, an image as it is.
void showImageObject(KvImageView& view, const QVariant& object) {
  if (object.typeId() == QMetaType::QString && !object.toString().isEmpty()) {
    const std::shared_ptr<SVGData> shared =
        SVGData::svgNamed(QStringLiteral("svg/") + object.toString());
    // The named SVG is shared, so it is coloured in a copy; otherwise other places showing it
    // would change too.
    if (std::shared_ptr<SVGData> svg = shared ? shared->copyWithZone() : nullptr) {
      svg->setMainColor(KvColor::blackColor().systemColor());
      view.setSvgData(svg);
      return;
    }
  } else if (object.canConvert<QImage>() && !object.value<QImage>().isNull()) {
    view.setImage(object.value<QImage>());
    return;
  }
  // Clears the picture of the previous account when there is none to show, also when no SVG was
  // found for the name.
  view.setImage(QImage());
}

}  // namespace

KvAnalyserObjectAccountsAccountCell::KvAnalyserObjectAccountsAccountCell(const QRectF& frame,
                                                                         QWidget* parent)
    : KvAnalyserObjectCell(frame, parent),
      imgView_(new KvImageView(QRectF(QPointF(), frame.size()), this)) {
  imgView_->setFlipped(true);
  // While this is null, layoutSubviews returns at once, so a layout during finishBuilding does
  // nothing.
  currencyLabel_ = nullptr;
  finishBuilding();
  currencyLabel_ = new KvLabel(QRectF(QPointF(), frame.size()), this);
  currencyLabel_->setTextColor(KvColor::redColor());
  currencyLabel_->setFont(titleLabel_->font());
  currencyLabel_->hide();
  // The overlay stays topmost (the currency label sits under it).
  invisibleOverlayButton_->raise();
  layoutSubviews();
}

void KvAnalyserObjectAccountsAccountCell::setAccount(KvCDAccount* account) {
  // The same account is not read again here; after a change inside it, updateFromAccount has to be
  // called.
  if (account == account_) return;
  account_ = account;
  updateFromAccount();
}

bool KvAnalyserObjectAccountsAccountCell::showCurrency() const {
  // Asks for the label's own flag and not its visibility, which in Qt is also false while the
  // window is not shown.
  return currencyLabel_ && !currencyLabel_->isHidden();
}

void KvAnalyserObjectAccountsAccountCell::setShowCurrency(bool show) {
  // Set before the refill, which reads this flag to choose the text.
  currencyLabel_->setHidden(!show);
  updateFromAccount();
}

void KvAnalyserObjectAccountsAccountCell::updateFromAccount() {
  if (account_) {
    setTitle(account_->title_for_gui());
    showImageObject(*imgView_, account_->imageObjectForGui());
    currencyLabel_->setText(showCurrency() ? QStringLiteral("[%1]").arg(account_->currency())
                                           : QString());
  } else {
    setTitle(QStringLiteral("?"));
    imgView_->setImage(QImage());
    currencyLabel_->setText(QString());
  }
  layoutSubviews();
}

void KvAnalyserObjectAccountsAccountCell::setCellColor(const std::optional<KvColor>& color) {
  KvAnalyserObjectCell::setCellColor(color);
  if (!color) return;
  // Only an SVG can take the cell's colour; an image stays as it is. The next updateFromAccount
  // makes the symbol black again.
  if (std::shared_ptr<SVGData> svg = imgView_->svgData()) {
    svg->setMainColor(color->systemColor());
    imgView_->setSvgData(svg);
  }
}

// Example for 300 by 22 with a checkbox width of 18: the picture starts at 30 and is 18 wide, and
// the title starts at 52 with a width of 240. A currency text 35.2 wide takes 36 + 8 = 44 at the
// right edge, which leaves the title 196.
void KvAnalyserObjectAccountsAccountCell::layoutSubviews() {
  if (!activeCheckbox_ || !currencyLabel_) return;
  const double x = 0, y = 0, w = frame().width(), h = frame().height();
  const double s = h - 4;
  const double c = checkboxNeededWidth();
  activeCheckbox_->setFrame(QRectF(x + 8, y + 2, c, s));
  const double i = x + 8 + c + 4;
  invisibleOverlayButton_->setFrame(QRectF(i, 0, w - i, h));
  imgView_->setFrame(QRectF(i, y + 2, s, s));
  double r = 0;
  if (showCurrency()) {
    r = std::ceil(currencyLabel_->currentNeededSizeForWidth(w).width()) + 8;
    currencyLabel_->setFrame(QRectF(x + w - r, y, r, h));
  }
  titleLabel_->setFrame(QRectF(i + s + 4, y, x + w - (i + s + 4) - 8 - r, h));
}
