/*
 * Draws one account row and keeps it current. A new row is bare: its setters only store mode,
 * scale and element, and loadContent brings fonts, texts and colours on the first draw or when a
 * part is asked for. From then on updateFromRepresentedElement copies the account into the parts,
 * updateColors paints them for the selection, and layoutLarge or layoutSmall places them by their
 * measured sizes. An SVG icon waits in pendingIconName_ until the row is drawn. An import sets
 * updatingAccountMode_, which holds back the lines below the title and the warning sign, and
 * removeProgressLayer restores them a second after the import ends.
 */
#include "KvAccountOrganizerLayer.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Decimal.h"
#include "KvAmountLayerCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCNumberFormatter.h"
#include "KvCountLayerCtrl.h"
#include "KvImageLayer.h"
#include "KvOrganizerColorMarkLayer.h"
#include "KvOrganizerRowSupport.h"
#include "KvProgressbarLayer.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "Transaction.h"

using kvorganizer::kTitleReadableWidth;
using kvorganizer::roundPoint;

namespace {

// Turns "not a number" into an empty optional, so a missing balance reaches the amount control as
// no value, while a balance of 0 stays a number.
std::optional<kvp::Decimal> shownDecimal(const kvp::Decimal& value) {
  if (value.isNaN()) return std::nullopt;
  return value;
}

}  // namespace

KvAccountOrganizerLayer::KvAccountOrganizerLayer()
    : colorMarkLayer_(std::make_shared<KvOrganizerColorMarkLayer>()),
      imageLayer_(std::make_shared<KvImageLayer>()),
      amountLayerCtrl_(std::make_unique<KvAmountLayerCtrl>()),
      countLayerCtrl_(std::make_unique<KvCountLayerCtrl>()),
      titleLayer_(kvorganizer::makeRowTextLayer()) {
  // Bare until drawn or asked for a part: fonts, texts, colours and the element come in
  // loadContent.
  const kvp::Transaction noActions(true);
  setFrame(QRectF(0, 0, 200, 44));
  colorMarkLayer_->setHidden(true);
  // Added before the title, so the mark lies behind the text it surrounds.
  addSublayer(colorMarkLayer_);
  imageLayer_->setKeepAspectRatio(true);
  addSublayer(imageLayer_);
  addSublayer(amountLayerCtrl_->layer());
  countLayerCtrl_->setColor(KvColor::redColor().colorWithNewAlpha(0.9));
  countLayerCtrl_->setFontColor(KvColor::whiteColor());
  countLayerCtrl_->setFontName(QStringLiteral("HelveticaNeue"));
  countLayerCtrl_->setFontSize(10);
  addSublayer(countLayerCtrl_->layer());
  addSublayer(titleLayer_);
  // While contentPending() holds, refresh, colour, layout and scale calls return early or only
  // store their value; loadContent catches up on them.
  deferContent();
}

// Relies on contentPending() being false by now: reloadTheme and layoutSublayersAnimated do
// nothing while it is true. The order matters too: the row size makes the lines that the refresh
// fills, the scale then reaches these new sublayers, and the layout measures the finished texts.
void KvAccountOrganizerLayer::loadContent() {
  const kvp::Transaction noActions(true);
  amountLayerCtrl_->setFontName(QStringLiteral("HelveticaNeue"));
  titleLayer_->setText(kvp::tr("_ACCOUNT_WITHOUT_TITLE"));
  if (cellMode_ != 0) {
    applyCellMode();
  } else {
    // No row size yet: the large size's fonts, and no second and third line.
    amountLayerCtrl_->setFontSize(16);
    titleLayer_->setFont(kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Bold"), 14, true));
  }
  // Needed before the observer below, which is tied to its lifetime, and before importFinishedFor
  // starts a timer on it.
  context_ = std::make_unique<QObject>();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { reloadTheme(); }, context_.get());
  // Besides the colours this does the first full refresh from the account, including noting the
  // name of the icon to read.
  reloadTheme();
  applyContentsScale();
  layoutSublayersAnimated(false);
}

KvAccountOrganizerLayer::~KvAccountOrganizerLayer() {
  // The pointer is null once the manager has announced its end, so a row that outlives its manager
  // makes no call here.
  if (accountsManager_) accountsManager_->removeAccountsGuiController(this);
}

// Null when the element is not an account. The cast needs an object that still exists, so the
// refresh and colour methods ask representedElementIsLive() first.
KvCDAccount* KvAccountOrganizerLayer::representedAccount() const {
  return dynamic_cast<KvCDAccount*>(representedElement());
}

void KvAccountOrganizerLayer::setRepresentedAccount(KvCDAccount* account) {
  setRepresentedElement(account);
}

void KvAccountOrganizerLayer::setAccounts_manager(KvCAccountsManager* manager) {
  // Setting the same manager again must not register the row twice.
  if (manager == accountsManager_) return;
  if (accountsManager_) accountsManager_->removeAccountsGuiController(this);
  accountsManager_ = manager;
  if (accountsManager_) accountsManager_->addAccountsGuiController(this);
}

void KvAccountOrganizerLayer::removeFromSuperlayerAndManager() {
  // Unregisters first, so the manager no longer calls a row that has left the layer tree.
  setAccounts_manager(nullptr);
  removeFromSuperlayer();
}

void KvAccountOrganizerLayer::applyMetrics() {
  // Modes 0 and 1 share the default sizes. Mode 3 is the one-line row: its sub text sizes are 0
  // because applyCellMode drops both lines.
  switch (cellMode_) {
    case 2:
      titleTextSize_ = 12, titleFieldHeight_ = 16, subTextSize_ = 10, subTextFieldHeight_ = 13;
      amountLayerCtrl_->setFontSize(14);
      iconSize_ = 42;
      break;
    case 3:
      titleTextSize_ = 12, titleFieldHeight_ = 18, subTextSize_ = 0, subTextFieldHeight_ = 0;
      amountLayerCtrl_->setFontSize(13);
      iconSize_ = 18;
      break;
    default:
      titleTextSize_ = 14, titleFieldHeight_ = 18, subTextSize_ = 12, subTextFieldHeight_ = 18;
      amountLayerCtrl_->setFontSize(16);
      iconSize_ = 42;
      break;
  }
  borderSize_ = 6;
}

void KvAccountOrganizerLayer::setCellMode(uint32_t mode) {
  if (mode == cellMode_) return;
  cellMode_ = mode;
  // A bare row only remembers the mode; loadContent applies it.
  if (contentPending()) return;
  const kvp::Transaction noActions(true);
  applyCellMode();
  // Going from mode 3 to a larger one has just made new, empty lines, and the refresh fills them.
  // The progress mode comes after it, as in mode 3 the bar shows the title's text.
  updateFromRepresentedElement();
  if (progressLayer_) applyProgressMode();
  layoutSublayersAnimated(false);
}

void KvAccountOrganizerLayer::applyCellMode() {
  applyMetrics();
  const kvp::Transaction noActions(true);
  // The lines exist only outside mode 3, so every user of subtext1Layer_ and subtext2Layer_ tests
  // them for null.
  if (cellMode_ == 3) {
    if (subtext1Layer_) subtext1Layer_->removeFromSuperlayer();
    if (subtext2Layer_) subtext2Layer_->removeFromSuperlayer();
    subtext1Layer_.reset();
    subtext2Layer_.reset();
  } else {
    const double offsets[2] = {2, 13};
    // Pointers to the members themselves, so that the loop can create the missing ones in place.
    // The offsets are only starting positions; layoutLarge sets the real frames.
    std::shared_ptr<KvTextLayer>* lines[2] = {&subtext1Layer_, &subtext2Layer_};
    for (int i = 0; i < 2; ++i) {
      // A line that already exists keeps its text and place in the layer tree and only gets the
      // new font below.
      if (*lines[i]) continue;
      *lines[i] = kvorganizer::makeRowTextLayer();
      (*lines[i])->setFrame(QRectF(46, offsets[i], 200, subTextFieldHeight_));
      (*lines[i])->setTextColor(KvColor::kavaroOrganizerSubfontColor());
      (*lines[i])->setContentsScale(contentsScale());
      addSublayer(*lines[i]);
    }
    const QFont subFont =
        kvorganizer::rowFont(QStringLiteral("HelveticaNeue"), subTextSize_, false);
    subtext1Layer_->setFont(subFont);
    subtext2Layer_->setFont(subFont);
  }
  titleLayer_->setFont(
      cellMode_ == 3
          ? kvorganizer::rowFont(QStringLiteral("HelveticaNeue"), titleTextSize_, false)
          : kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Bold"), titleTextSize_, true));
}

// Needs progressLayer_ to exist. In mode 3 the bar takes the title's place and carries its text;
// in the larger modes it takes the place of the first sub line. The covered parts are made
// transparent rather than hidden, because the layout methods set the hidden flag themselves.
// removeProgressLayer undoes this.
void KvAccountOrganizerLayer::applyProgressMode() {
  progressLayer_->setShowPercent(true);
  if (cellMode_ == 3) {
    progressLayer_->setText(titleLayer_->text());
    progressLayer_->setShowText(true);
    titleLayer_->setOpacity(0);
    colorMarkLayer_->setOpacity(0);
  } else {
    progressLayer_->setShowText(false);
    titleLayer_->setOpacity(1);
    colorMarkLayer_->setOpacity(1);
    if (subtext1Layer_) subtext1Layer_->setOpacity(0);
  }
  progressLayer_->setOpacity(1);
}

void KvAccountOrganizerLayer::updateFromRepresentedElement() {
  // An account that has been deleted must not be read; the row then keeps what it last showed.
  if (contentPending() || !representedElementIsLive()) return;
  KvCDAccount* account = representedAccount();
  if (!account) return;
  const kvp::Transaction noActions(true);
  const QString title = account->title();
  // Where the balance goes depends on the widths of the name and of the balance.
  const QString shownTitle = titleLayer_->text();
  // Taken before the new values go in, for the comparison at the end that decides about a new
  // layout.
  const QSizeF amountSize = amountLayerCtrl_->neededSize();
  titleLayer_->setText(title.isEmpty() ? kvp::tr("_ACCOUNT_WITHOUT_TITLE") : title);
  // During an import the second line reads "updating", and a refresh caused by a changed key must
  // not overwrite it.
  if (!updatingAccountMode_) {
    if (subtext2Layer_) subtext2Layer_->setText(account->holder_name());
    if (subtext1Layer_) subtext1Layer_->setText(account->account_id());
  }
  if (account->color_marked()) {
    colorMarkLayer_->setMarkColor(account->colorObject());
    colorMarkLayer_->setHidden(false);
  } else {
    colorMarkLayer_->setHidden(true);
  }
  // The currency first: a new row then formats and measures its amount once.
  amountLayerCtrl_->setCurrencySymbol(account->currency());
  amountLayerCtrl_->setNumValue(shownDecimal(account->balance()));
  const bool countWasHidden = countLayerCtrl_->layer()->isHidden();
  // A negative count has to become 0 before the conversion: -1 as uint64_t would be
  // 18446744073709551615.
  countLayerCtrl_->setCount(uint64_t(std::max<qsizetype>(0, account->count_of_new_transactions())));
  const QVariant icon = account->imageObjectForGui();
  if (icon.typeId() == QMetaType::QString) {
    // Reading an SVG document is the costly part of a refresh: only a new name reads one, and
    // only when the row is drawn (rows out of sight never read theirs).
    const QString name = icon.toString();
    if (name != iconName_ || !imageLayer_->svgData())
      pendingIconName_ = name;
    else
      pendingIconName_.clear();
    // Tells what is shown now, not what is pending: with an older SVG still in place it stays
    // true, and loadPendingIcon sets it again after reading.
    svgIcon_ = imageLayer_->svgData() != nullptr;
  } else if (icon.canConvert<QImage>() && !icon.value<QImage>().isNull()) {
    imageLayer_->setImage(icon.value<QImage>());
    // Forgetting the name makes a later return to the same SVG count as new, so it is read again
    // instead of being taken for the one shown.
    iconName_.clear();
    pendingIconName_.clear();
    svgIcon_ = false;
  } else {
    imageLayer_->setImage(QImage());
    imageLayer_->setSvgData(nullptr);
    iconName_.clear();
    pendingIconName_.clear();
    svgIcon_ = false;
  }
  // Lays the row out itself when the sign appears or goes, as the sign is not among the causes
  // tested below.
  updateOnlineBalanceWarning();
  updateColors();
  if (countWasHidden != countLayerCtrl_->layer()->isHidden() || shownTitle != titleLayer_->text() ||
      amountSize != amountLayerCtrl_->neededSize())
    layoutSublayersAnimated(true);
}

// Compares the balance reported online with the booked one, both rounded by the same handler, so
// that a difference lost in rounding raises no sign. Without an online relation or amount there is
// nothing to compare and the sign goes. During an import the sign stays as it is.
void KvAccountOrganizerLayer::updateOnlineBalanceWarning() {
  if (contentPending() || !representedElementIsLive() || updatingAccountMode_) return;
  KvCDAccount* account = representedAccount();
  if (!account) return;
  bool warning = false;
  KvCDOnlineProviderRelation* relation = account->online_relation();
  const kvp::Decimal online = relation ? relation->online_amount() : kvp::Decimal::notANumber();
  if (!online.isNaN()) {
    const auto& handler = KvCNumberFormatter::standardKavaroNumberHandler();
    const kvp::Decimal booked = account->computedBalance();
    const kvp::Decimal bookedRounded =
        booked.isNaN() ? kvp::Decimal() : booked.roundingAccordingToBehavior(handler);
    const kvp::Decimal onlineRounded = online.roundingAccordingToBehavior(handler);
    if (bookedRounded != onlineRounded) {
      const kvp::Decimal start = account->start_amount();
      // An account with no day balances and no start amount has nothing of its own to compare.
      // With 120 online and 0 booked it shows no sign, but with a start amount of 50 the same
      // difference does.
      warning = !(account->countOfDay_balances() == 0 && (start.isNaN() || start.isZero()));
    }
  }
  if (warning != amountLayerCtrl_->showWarning()) {
    amountLayerCtrl_->setShowWarning(warning);
    layoutSublayersAnimated(false);
  }
}

void KvAccountOrganizerLayer::updateColors() {
  if (contentPending()) return;
  // Without a live account the row is coloured like one without a title: pale, with the amount in
  // its default colour.
  KvCDAccount* account = representedElementIsLive() ? representedAccount() : nullptr;
  const KvColor selectedFont = KvColor::kavaroOrganizerSelectedFontColor();
  const KvColor font = KvColor::kavaroOrganizerFontColor();
  const bool marked = account && account->color_marked();
  const bool hasTitle = account && !account->title().isEmpty();
  const kvp::Transaction noActions(true);
  // Selection wins over everything else. Otherwise a titled row with a colour mark uses the
  // selected font colour as well, since its text lies on the mark, and a missing title is shown by
  // a lower alpha.
  if (selected()) {
    titleLayer_->setTextColor(hasTitle ? selectedFont : selectedFont.colorWithNewAlpha(0.4));
  } else if (hasTitle) {
    titleLayer_->setTextColor(marked ? selectedFont : font);
  } else {
    titleLayer_->setTextColor(font.colorWithNewAlpha(marked ? 0.25 : 0.4));
  }
  const KvColor sub = selected() ? selectedFont : KvColor::kavaroOrganizerSubfontColor();
  if (subtext1Layer_) subtext1Layer_->setTextColor(sub);
  if (subtext2Layer_) subtext2Layer_->setTextColor(sub);
  if (selected())
    amountLayerCtrl_->setColor(selectedFont);
  else if (!account || account->included_in_funds())
    amountLayerCtrl_->setColor(std::nullopt);
  else
    amountLayerCtrl_->setColor(KvColor::grayColor());
  applyIconTint();
}

void KvAccountOrganizerLayer::applyIconTint() {
  // Only an SVG takes a tint; a bitmap icon keeps its own colours.
  if (!svgIcon_ || !imageLayer_->svgData()) return;
  const QColor tint =
      (selected() ? KvColor::kavaroOrganizerSelectedFontColor()
                  : KvColor::colorWithName(QStringLiteral("kavaroOrganizerStdSymbolColor")))
          .systemColor();
  // updateColors comes here on every refresh, so the document is recoloured and the icon redrawn
  // only when the tint really changed.
  if (iconTint_ != tint) {
    imageLayer_->svgData()->setMainColor(tint);
    imageLayer_->setNeedsDisplay();
    iconTint_ = tint;
  }
}

void KvAccountOrganizerLayer::loadPendingIcon() {
  if (pendingIconName_.isEmpty()) return;
  // Takes the name out before reading, so a name that cannot be read is not tried again on each
  // draw, only after another refresh asks for it.
  const QString name = std::exchange(pendingIconName_, QString());
  const kvp::Transaction noActions(true);
  if (auto svg = kvorganizer::rowSvgNamed(name)) {
    imageLayer_->setSvgData(svg);
    iconName_ = name;
    // A document just read has not been given the tint yet, so the stored one must not make
    // applyIconTint skip it.
    iconTint_.reset();
  }
  svgIcon_ = imageLayer_->svgData() != nullptr;
  applyIconTint();
}

void KvAccountOrganizerLayer::drawInContext(QPainter& painter) {
  // Drawn before its sublayers: the content and the icon are there when the parts draw.
  loadContentIfNeeded();
  // After the content, because loading it runs the refresh that sets the pending name.
  loadPendingIcon();
  KvOrganizerStdElementLayer::drawInContext(painter);
}

void KvAccountOrganizerLayer::reloadTheme() {
  if (contentPending()) return;
  // Forgets the tint so that the icon is coloured anew. The text colours are set here directly
  // because the refresh below returns early for a row without a live account.
  iconTint_.reset();
  titleLayer_->setTextColor(KvColor::kavaroOrganizerFontColor());
  if (subtext1Layer_) subtext1Layer_->setTextColor(KvColor::kavaroOrganizerSubfontColor());
  if (subtext2Layer_) subtext2Layer_->setTextColor(KvColor::kavaroOrganizerSubfontColor());
  updateFromRepresentedElement();
  setNeedsDisplay();
}

void KvAccountOrganizerLayer::setContentsScale(double scale) {
  const kvp::Transaction noActions(true);
  KvOrganizerStdElementLayer::setContentsScale(scale);
  // A bare row's parts take the scale when it loads.
  if (!contentPending()) applyContentsScale();
}

void KvAccountOrganizerLayer::applyContentsScale() {
  const double scale = contentsScale();
  for (const auto& layer : sublayers()) layer->setContentsScale(scale);
  amountLayerCtrl_->setContentsScale(scale);
  countLayerCtrl_->layer()->setNeedsDisplay();
  colorMarkLayer_->setNeedsDisplay();
}

void KvAccountOrganizerLayer::layoutSublayers() { layoutSublayersAnimated(false); }

void KvAccountOrganizerLayer::layoutSublayersAnimated(bool animated) {
  // Row changes are not animated: the section animates the rows themselves.
  (void)animated;
  if (contentPending()) return;
  const kvp::Transaction noActions(true);
  // In mode 0 the row has no size yet and no part is placed.
  if (cellMode_ == 1 || cellMode_ == 2)
    layoutLarge();
  else if (cellMode_ == 3)
    layoutSmall();
}

// Places icon, title, balance, badge and the two lines for modes 1 and 2, with y growing upwards.
// In mode 1, a row 64 high at depth 0 has its title at y 64 - 18 - 6 = 40, the second line at 40 -
// 18 + 2 = 24 and the first at 24 - 18 + 2 = 8. The icon starts at x 6 and the texts at 6 + 42 + 6
// = 54.
void KvAccountOrganizerLayer::layoutLarge() {
  const QRectF c = bounds();
  const double b = borderSize_, d = depth(), hT = titleFieldHeight_, hS = subTextFieldHeight_;
  const double top = c.y() + c.height();
  const double right = c.x() + c.width();
  const double yT = top - hT - (cellMode_ == 1 ? b : 0);
  const QSizeF amountSize = amountLayerCtrl_->neededSize();
  double y2 = yT - hS + 2;
  double y1 = y2 - hS + 2;
  if (cellMode_ == 2) y2 -= 2, y1 -= 3;
  const double xI = c.x() + b + d;
  // From here on the name's room is what its frame would really get. In a row 200 wide with a
  // balance 80 wide and texts at 54, the name beside it has 200 - 80 - 6 - 5 - 54 - 2 = 53, and
  // with the balance below it 200 - 5 - 54 - 2 = 139.
  const double xS = xI + 42 + b;
  // In a narrow sidebar the name comes first: when the balance beside it would leave the name
  // too little room, the balance moves down to the line below, at the row's right edge.
  const double wanted = std::min(kTitleReadableWidth, titleTextWidth());
  // A row too narrow for even half that keeps the balance beside the name.
  const bool amountBelow = right - amountSize.width() - b - 5 - xS - 2 < wanted && hS > 0 &&
                           right - 5 - xS - 2 >= kTitleReadableWidth / 2;
  const double xA = right - amountSize.width() - b;
  const QRectF amountFrame(xA, amountBelow ? yT - amountSize.height() : yT - 1, amountSize.width(),
                           amountSize.height());
  amountLayerCtrl_->setFrame(amountFrame);
  const double yI = roundPoint(c.y() + (c.height() - 42) / 2);
  imageLayer_->setFrame(QRectF(xI, yI, 42, 42));
  // The badge measures itself whenever its count changes; its font is set once.
  const QSizeF countSize = countLayerCtrl_->neededSize();
  countLayerCtrl_->setFrame(QRectF(xI + 42 - countSize.width() + 3, yI + 42 - countSize.height(),
                                   countSize.width(), countSize.height()));
  // The title runs to the row's edge when the balance is below it or gets hidden because it would
  // reach the icon; otherwise it ends before the balance.
  const double r = amountBelow || xA <= d + 42 ? right : xA;
  const double wT = r - 5 - xS;
  if (wT > 0) {
    titleLayer_->setFrame(QRectF(xS, yT, wT - 2, hT));
    colorMarkLayer_->setFrame(QRectF(xS - 3, yT - 2, wT - 2 + 9, hT + 2));
  }
  const double wS = right - 2 - xS;
  // A line beside a balance moved down ends before it.
  const auto lineWidth = [&](double y) {
    // With y up, QRectF's bottom() is the upper edge and top() the lower one. Frames that only
    // touch do not count as beside each other.
    const bool beside = amountBelow && y < amountFrame.bottom() && y + hS > amountFrame.top();
    return beside ? std::max(0.0, xA - 5 - xS) : wS;
  };
  const double wS1 = lineWidth(y1), wS2 = lineWidth(y2);
  // The bar is 12 points high on the lower line; beside a balance moved down it ends before it.
  const double yP = y1 + roundPoint((hS - 12) / 2);
  const bool barBeside = amountBelow && yP < amountFrame.bottom() && yP + 12 > amountFrame.top();
  const double wP = barBeside ? std::max(0.0, xA - 5 - xS) : right - xS - b;
  if (wS > 0) {
    if (subtext1Layer_) subtext1Layer_->setFrame(QRectF(xS, y1, wS1, hS));
    if (subtext2Layer_) subtext2Layer_->setFrame(QRectF(xS, y2, wS2, hS));
    if (progressLayer_) progressLayer_->setFrame(QRectF(xS, yP, wP, 12));
  }
  amountLayerCtrl_->layer()->setHidden(xA <= d + 42);
  // The flags are set on every layout, also when no frame was set above, so a part hidden in a
  // narrow row comes back when the row widens.
  titleLayer_->setHidden(wT <= 20);
  if (subtext1Layer_) subtext1Layer_->setHidden(wS1 <= 20);
  if (subtext2Layer_) subtext2Layer_->setHidden(wS2 <= 20);
  if (progressLayer_) progressLayer_->setHidden(wS <= 20 || wP <= 20);
}

double KvAccountOrganizerLayer::titleTextWidth() const {
  // Rounded up, so that a text 71.2 wide asks for 72 and is not judged to fit by a fraction.
  return std::ceil(QFontMetricsF(titleLayer_->font()).horizontalAdvance(titleLayer_->text()));
}

// One line for mode 3: icon, badge, title, balance, each centred in height. At depth 0 the icon
// starts at 6 and the badge at 6 + 18 + 6 = 30; without a badge the title starts there. In a row
// 200 wide a balance 60 wide begins at 134, which leaves the title 134 - 5 - 30 - 2 = 97.
void KvAccountOrganizerLayer::layoutSmall() {
  const QRectF c = bounds();
  const double b = borderSize_, d = depth(), hT = titleFieldHeight_;
  const double right = c.x() + c.width();
  const QSizeF amountSize = amountLayerCtrl_->neededSize();
  double xA = right - amountSize.width() - b;
  amountLayerCtrl_->setFrame(QRectF(xA,
                                    roundPoint(c.y() + (c.height() - amountSize.height()) / 2) + 1,
                                    amountSize.width(), amountSize.height()));
  const double xI = c.x() + b + d;
  imageLayer_->setFrame(QRectF(xI, roundPoint(c.y() + (c.height() - 18) / 2), 18, 18));
  const QSizeF countSize = countLayerCtrl_->neededSize();
  const double xC = xI + 18 + b;
  countLayerCtrl_->setFrame(QRectF(xC, roundPoint(c.y() + (c.height() - countSize.height()) / 2),
                                   countSize.width(), countSize.height()));
  const double xS = countLayerCtrl_->layer()->isHidden() ? xC : xC + countSize.width() + b;
  // The balance gives way when fewer than 32 points would remain between the title's start and it;
  // the title then runs on nearly to the row's edge.
  const bool amountShown = xS + 32 <= xA;
  amountLayerCtrl_->layer()->setHidden(!amountShown);
  if (!amountShown) xA = right - b;
  const double r = xA <= d + 42 ? right : xA;
  const double wT = r - 5 - xS;
  const double yT = roundPoint(c.y() + (c.height() - hT) / 2) + 1;
  if (wT > 0) {
    titleLayer_->setFrame(QRectF(xS, yT, wT - 2, hT));
    colorMarkLayer_->setFrame(QRectF(xS - 3, yT - 2, wT - 2 + 9, hT + 2));
    if (progressLayer_) progressLayer_->setFrame(QRectF(xS, yT + 1, wT - 2, hT - 4));
  }
  // layoutLarge may have hidden these in a narrow row, and nothing else would show them again
  // after a change to mode 3. During an import the title stays unseen through its opacity.
  titleLayer_->setHidden(false);
  if (progressLayer_) progressLayer_->setHidden(false);
}

bool KvAccountOrganizerLayer::isPointInsideWarningSign(const QPointF& point) const {
  loadContentIfNeeded();
  const kvp::Layer* amount = amountLayerCtrl_->layer().get();
  // The amount control tests in its own layer's coordinates, so the row's point is converted
  // first.
  return amountLayerCtrl_->isPointInsideWarningSign(amount->convertPointFromLayer(point, this));
}

void KvAccountOrganizerLayer::updateAccountKeyPath(KvCDAccount* account, const QString&) {
  // Any changed key refreshes the whole row, as title, balance, count, colour and icon all come
  // from the account.
  if (account && account == representedElement()) updateFromRepresentedElement();
}

void KvAccountOrganizerLayer::accountsManagerWillDeallocate(KvCAccountsManager*) {
  // Only forgets the pointer; the destructor and setAccounts_manager then no longer call a manager
  // that is gone.
  accountsManager_ = nullptr;
}

void KvAccountOrganizerLayer::importStartsFor(KvCDAccount* account) {
  if (!account || account != representedElement()) return;
  loadContentIfNeeded();
  updatingAccountMode_ = true;
  const kvp::Transaction noActions(true);
  if (subtext2Layer_) subtext2Layer_->setText(kvp::tr("_UPDATING_ACCOUNT"));
  // An import that starts within the second after the last one finished finds the old bar still
  // there and uses it again.
  if (!progressLayer_) {
    progressLayer_ = std::make_shared<KvProgressbarLayer>();
    progressLayer_->setContentsScale(contentsScale());
    addSublayer(progressLayer_);
    progressLayer_->setNeedsDisplay();
  }
  applyProgressMode();
  layoutSublayersAnimated(false);
}

void KvAccountOrganizerLayer::progressUpdateForAccount(float progress, KvCDAccount* account) {
  if (!account || account != representedElement()) return;
  loadContentIfNeeded();
  // Progress can arrive without a start having been seen. The account was matched above, so
  // importStartsFor is sure to make the bar used next.
  if (!progressLayer_) importStartsFor(account);
  progressLayer_->setProgressValue(double(progress));
  // The bar stands in for the title in mode 3, and a refresh may have changed the title since.
  if (cellMode_ == 3) progressLayer_->setText(titleLayer_->text());
}

void KvAccountOrganizerLayer::importFinishedFor(KvCDAccount* account) {
  if (!account || account != representedElement()) return;
  loadContentIfNeeded();
  updatingAccountMode_ = false;
  if (progressLayer_) progressLayer_->setProgressValue(1);
  // Leaves the full bar visible for a second. The refresh in removeProgressLayer is wanted even
  // when there is no bar.
  QTimer::singleShot(1000, context_.get(), [this] { removeProgressLayer(); });
}

void KvAccountOrganizerLayer::removeProgressLayer() {
  // The delayed call may come during a newer import: if one ends at 0 s and the next starts at 0.4
  // s, the call at 1 s must leave the bar alone.
  if (updatingAccountMode_) return;
  loadContentIfNeeded();
  const kvp::Transaction noActions(true);
  if (progressLayer_) {
    progressLayer_->removeFromSuperlayer();
    progressLayer_.reset();
  }
  if (subtext1Layer_) subtext1Layer_->setOpacity(1);
  titleLayer_->setOpacity(1);
  colorMarkLayer_->setOpacity(1);
  // Puts back the texts and the warning check that were held back during the import.
  updateFromRepresentedElement();
}
