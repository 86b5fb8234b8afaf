/*
 * Shows one account's picture, texts, change count, balance and fetch progress. Setters write
 * straight into the child views, and layoutSubviews places them all from the bounds and from
 * showsAccountBalance_, which narrows the title and moves the change count to the top. The
 * progress bar shares its place with the detail and last-update lines, so they are cross-faded. A
 * fetch runs through startProgress, updateProgressWithValue and endProgressWithValue in that
 * order; showsProgress_ makes updates and ends outside a fetch do nothing.
 */
#include "KvWAccountView.h"

#include "KvWAccountChangesView.h"
#include "KvWViewAnimator.h"

#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCNumberFormatter.h"
#include "KvColor.h"
#include "KvImageView.h"
#include "KvLabel.h"

#include <QtCore/QTimer>
#include <QtWidgets/QProgressBar>

#include <cmath>

namespace {

// QProgressBar counts in whole numbers, so a progress of 0.375 is kept as 375.
constexpr int kProgressSteps = 1000;
// Keeps the final value in view for a moment before the bar fades.
constexpr int kHideProgressDelayMs = 500;
constexpr double kFadeSeconds = 0.1;
constexpr double kBalanceSeconds = 0.2;
// Shared by the balance label and the title, which gives up this much while the balance is shown.
constexpr double kBalanceWidth = 120;

const KvColor kPositiveColor(0, 1, 0, 1);
const KvColor kNegativeColor(251.0 / 255.0, 47.0 / 255.0, 48.0 / 255.0, 1);
const KvColor kZeroColor(0.354, 0.471, 0.86, 1);

constexpr int kStandardFontSize = 13;

// Sizes are in points of the row's geometry, one point a device-independent pixel.
KvLabel* makeLabel(QWidget* parent, int pixelSize, bool bold, int lineBreakMode) {
  auto* label = new KvLabel(QRectF(0, 0, 10, 10), parent);  // owned by the parent
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  label->setFont(font);
  label->setTextColor(KvColor::whiteColor());
  label->setLineBreakMode(lineBreakMode);
  return label;
}

}  // namespace

// The children are made first because layoutSubviews does nothing without them. The closing layout
// is needed when setFrame sees no change of size.
KvWAccountView::KvWAccountView(const QRectF& frame, const QString& accountIdentifier,
                               const QString& databaseIdentifier, QWidget* parent)
    : accountIdentifier_(accountIdentifier), accountDatabaseIdentifier_(databaseIdentifier) {
  if (parent) setParent(parent);
  loadGuiElements();
  setFrame(frame);
  layoutSubviews();
}

KvWAccountView::~KvWAccountView() { unloadGuiElements(); }

void KvWAccountView::loadGuiElements() {
  if (!accountImageView_) {
    accountImageView_ = new KvImageView(QRectF(0, 0, 10, 10), this);  // owned by this view
    accountImageView_->setKeepAspectRatio(true);
  }
  if (!titleLabel_) titleLabel_ = makeLabel(this, kStandardFontSize, true, 4);
  if (!detailTitleLabel_) detailTitleLabel_ = makeLabel(this, 9, false, 4);
  if (!lastUpdateLabel_) lastUpdateLabel_ = makeLabel(this, 9, false, 4);
  if (!accountUpdatesLabel_)
    accountUpdatesLabel_ = new KvWAccountChangesView(QRectF(0, 0, 10, 10), this);
  if (!accountBalanceLabel_) {
    accountBalanceLabel_ = makeLabel(this, 18, false, 5);
    accountBalanceLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Starts transparent, as does the progress bar below; both keep their place in the layout and
    // appear by a change of opacity.
    KvWViewAnimator::setOpacity(accountBalanceLabel_, 0);
  }
  if (!onlineFetchProgress_) {
    onlineFetchProgress_ = new QProgressBar(this);  // owned by this view
    onlineFetchProgress_->setRange(0, kProgressSteps);
    onlineFetchProgress_->setValue(0);
    onlineFetchProgress_->setTextVisible(false);
    onlineFetchProgress_->setGeometry(0, 0, 10, 10);
    onlineFetchProgress_->setStyleSheet(QStringLiteral(
        "QProgressBar { border: none; border-radius: 2px; background: rgba(255, 255, 255, 50); }"
        "QProgressBar::chunk { border-radius: 2px; background: white; }"));
    KvWViewAnimator::setOpacity(onlineFetchProgress_, 0);
  }
}

// The setters use these pointers without a test, so they may be called only while the elements are
// loaded.
void KvWAccountView::unloadGuiElements() {
  delete accountImageView_;
  delete titleLabel_;
  delete detailTitleLabel_;
  delete lastUpdateLabel_;
  delete accountUpdatesLabel_;
  delete accountBalanceLabel_;
  delete onlineFetchProgress_;
  accountImageView_ = nullptr;
  titleLabel_ = detailTitleLabel_ = lastUpdateLabel_ = accountBalanceLabel_ = nullptr;
  accountUpdatesLabel_ = nullptr;
  onlineFetchProgress_ = nullptr;
}

QString KvWAccountView::title() const { return titleLabel_->text(); }
void KvWAccountView::setTitle(const QString& title) { titleLabel_->setText(title); }
QString KvWAccountView::detailTitle() const { return detailTitleLabel_->text(); }
void KvWAccountView::setDetailTitle(const QString& text) { detailTitleLabel_->setText(text); }
QString KvWAccountView::lastUpdate() const { return lastUpdateLabel_->text(); }
void KvWAccountView::setLastUpdate(const QString& text) { lastUpdateLabel_->setText(text); }

void KvWAccountView::setAccountImage(const QImage& image) {
  accountImage_ = image;
  accountImageView_->setImage(image);
}

// No value leaves the old count; a negative one counts as 0. The layout has to follow, because the
// count is aligned to the right edge and its left edge depends on the width of the new text.
void KvWAccountView::setNumberOfChanges(const std::optional<qint64>& changes) {
  if (!changes) return;
  accountUpdatesLabel_->updateChangesLabelWithChanges(std::max<qint64>(0, *changes));
  layoutSubviews();
}

QString KvWAccountView::balanceText() const { return accountBalanceLabel_->text(); }

// The label is emptied for a missing balance, NaN, an empty code or a code the currency manager
// does not know, so a number never stands there without its currency.
void KvWAccountView::setBalanceWithCurrency(const std::optional<kvp::Decimal>& balance,
                                            const QString& code) {
  if (!balance || balance->isNaN() || code.isEmpty()) {
    accountBalanceLabel_->setText(QString());
    return;
  }
  const int sign = balance->compare(kvp::Decimal::zero());
  accountBalanceLabel_->setTextColor(sign > 0 ? kPositiveColor
                                              : (sign < 0 ? kNegativeColor : kZeroColor));
  // The code is looked up in capitals, so "eur" finds the same currency as "EUR".
  const std::shared_ptr<KvCCurrency> currency =
      KvCCurrencyManager::sharedCurrencyForIsoCode(code.toUpper());
  if (!currency) {
    accountBalanceLabel_->setText(QString());
    return;
  }
  accountBalanceLabel_->setText(
      KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(*balance) + QLatin1Char(' ') +
      currency->symbol());
}

void KvWAccountView::setShowAccountBalanceAnimated(bool show, bool animated) {
  const bool old = showsAccountBalance_;
  showsAccountBalance_ = show;
  KvWViewAnimator& animator = KvWViewAnimator::sharedAnimator();
  const double opacity = KvWViewAnimator::opacityOf(accountBalanceLabel_);
  // With nothing to switch, or without animation, the end state is still set in full, so a
  // repeated call does no harm to the layout.
  if (old == show || !animated) {
    KvWViewAnimator::setOpacity(accountBalanceLabel_, show ? 1 : 0);
    layoutSubviews();
    return;
  }
  const QRectF start = accountUpdatesLabel_->frame();
  // Only the top edge moves; the left edge and the size stay.
  QRectF end = start;
  end.moveTop(show ? 0 : std::ceil(0.5 * bounds().height()) - 11);
  // The layout already uses the new flag and may put the change count at its new place. Its old
  // frame is therefore saved before and set again after, or the slide would not begin where the
  // view was seen.
  layoutSubviews();
  accountUpdatesLabel_->setFrame(start);
  animator.animateFrame(accountUpdatesLabel_, end, kBalanceSeconds);
  animator.animateOpacity(accountBalanceLabel_, opacity, show ? 1 : 0, kBalanceSeconds);
}

// ---- Progress.

double KvWAccountView::progressValue() const {
  return double(onlineFetchProgress_->value()) / kProgressSteps;
}

void KvWAccountView::startProgress() {
  // A second start during a fetch must not throw the bar back to 0.
  if (showsProgress_) return;
  showProgress();
  onlineFetchProgress_->setValue(0);
}

void KvWAccountView::updateProgressWithValue(double value) {
  if (!showsProgress_) return;
  // Values are clamped, then rounded: 0.4567 becomes 457 and 1.7 becomes 1000.
  onlineFetchProgress_->setValue(int(std::lround(std::clamp(value, 0.0, 1.0) * kProgressSteps)));
}

void KvWAccountView::endProgressWithValue(double value) {
  if (!showsProgress_) return;
  // An end value of 0 or less leaves the bar where it stands.
  if (value > 0) updateProgressWithValue(value);
  // With `this` as context the timer is dropped if the view is deleted first. showsProgress_ stays
  // true until it fires, so a startProgress within this half second returns at once. After two
  // ends, the second hideProgress finds the flag cleared and does nothing.
  QTimer::singleShot(kHideProgressDelayMs, this, [this] { hideProgress(); });
}

void KvWAccountView::showProgress() {
  if (showsProgress_) return;
  showsProgress_ = true;
  KvWViewAnimator& animator = KvWViewAnimator::sharedAnimator();
  // The bar fades in from its opacity of the moment, so one still fading out does not jump to 0
  // first.
  const double opacity = KvWViewAnimator::opacityOf(onlineFetchProgress_);
  if (opacity >= 1) return;
  animator.animateOpacity(onlineFetchProgress_, opacity, 1, kFadeSeconds,
                          kvp::Animation::Timing::EaseIn);
  animator.animateOpacity(detailTitleLabel_, 1, 0, kFadeSeconds, kvp::Animation::Timing::EaseIn);
  animator.animateOpacity(lastUpdateLabel_, 1, 0, kFadeSeconds, kvp::Animation::Timing::EaseIn);
}

void KvWAccountView::hideProgress() {
  if (!showsProgress_) return;
  // Cleared before the opacity is tested, so that the next startProgress works even when there is
  // nothing to fade out.
  showsProgress_ = false;
  KvWViewAnimator& animator = KvWViewAnimator::sharedAnimator();
  // A fade-in still running counts as shown.
  if (animator.modelOpacityOf(onlineFetchProgress_) != 1) return;
  animator.animateOpacity(onlineFetchProgress_, 1, 0, kFadeSeconds, kvp::Animation::Timing::EaseIn);
  animator.animateOpacity(detailTitleLabel_, 0, 1, kFadeSeconds, kvp::Animation::Timing::EaseIn);
  animator.animateOpacity(lastUpdateLabel_, 0, 1, kFadeSeconds, kvp::Animation::Timing::EaseIn);
}

// ---- Layout.

void KvWAccountView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  kvp::View<QWidget>::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvWAccountView::setFrameSize(const QSizeF& size) { setFrame(QRectF(frame().topLeft(), size)); }

// In a view of 283 by 50 the picture lies at 5 to 45. The title is 229 wide, or 109 with the
// balance, and then ends at 156, 7 before the balance label at 163. The detail lines are 109 wide
// in both cases (174 is 54 plus kBalanceWidth), so they do not change when the balance is
// switched.
void KvWAccountView::layoutSubviews() {
  if (!titleLabel_) return;
  const QRectF b = bounds();
  const double w = b.width();
  const double h = b.height();
  accountImageView_->setFrame(QRectF(2, std::floor(0.5 * h) - 20, 40, 40));
  titleLabel_->setFrame(QRectF(47, 2, w - 54 - (showsAccountBalance_ ? kBalanceWidth : 0), 16));
  detailTitleLabel_->setFrame(QRectF(47, 23, w - 174, 10));
  lastUpdateLabel_->setFrame(QRectF(47, 33, w - 174, 10));
  const double titleBottom = titleLabel_->frame().bottom();
  // Centres the bar between the title's bottom at 18 and the last line's end at 43: ceil(12.5) - 2
  // + 18 = 29, so it covers 29 to 33. The widget takes whole pixels, and toAlignedRect rounds
  // outwards.
  onlineFetchProgress_->setGeometry(
      QRectF(47, std::ceil(0.5 * (43 - titleBottom)) - 2 + titleBottom, w - 174, 4)
          .toAlignedRect());
  const QSizeF needed = accountUpdatesLabel_->currentNeededSize();
  // A running slide keeps its own frame; setting one here would make the count jump. Otherwise a
  // count 16 high in a view 50 high lies at 25 - 8 = 17, or at 0 above the balance.
  if (!KvWViewAnimator::sharedAnimator().isAnimating(accountUpdatesLabel_))
    accountUpdatesLabel_->setFrame(
        QRectF(w - needed.width(),
               showsAccountBalance_ ? 0 : std::ceil(0.5 * h) - std::ceil(0.5 * needed.height()),
               needed.width(), needed.height()));
  accountBalanceLabel_->setFrame(QRectF(w - kBalanceWidth, 22, kBalanceWidth, 22));
}
