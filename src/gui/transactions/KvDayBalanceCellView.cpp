/*
 * Paints the header row of one day and lets the user look at and silence its warnings. The setters
 * and the manager's notifications only store state and ask for a repaint; drawRect works out the
 * layout from right to left and, on the way, hasWarning_ and warningRect_. A click relies on these
 * two, so it acts on what the last drawing found. The popover's buttons lead to ignoreWarning,
 * which writes the day's preferences through the manager. The cell registers with the manager and
 * is the popover's delegate, and both ties are cut in the destructor.
 */
#include "KvDayBalanceCellView.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QFont>

#include "FontTable.h"
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include <cmath>

#include "DateFormatter.h"
#include "KvButton.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDateFormatter.h"
#include "KvCLedgerValues.h"
#include "KvCTransactionsManager.h"
#include "KvDayBalanceWarningInfoView.h"
#include "KvHelper.h"
#include "KvHelperGui.h"
#include "KvPopover.h"
#include "KvTransactionListDrawing.h"
#include "Localization.h"
#include "NotificationCenter.h"

namespace {

// The weight comes from the face name alone. Size 12 is also what setMultiColumnMode goes back to
// when the mode is switched off.
QFont dayRowFont(const char* family, bool bold) {
  // A missing face falls back to the system font of the same size.
  Q_UNUSED(bold);
  return kvp::FontTable::fontWithNameOrSystem(QString::fromLatin1(family), 12);
}

// Puts an already formatted value into a table text, so the placeholder's type does not matter:
// "%d entries" with "3" becomes "3 entries".
QString dayRowFormat(const char* key, const QString& value) {
  QString format = KvTransactionListDrawing::core(key);
  // The tables write "%d", "%i", "%lu" or "%@"; each key has exactly one placeholder.
  static const QRegularExpression placeholder(QStringLiteral("%(@|l?[dilu]|lu)"));
  format.replace(placeholder, value);
  return format;
}

QString dayRowAmountText(const kvp::Decimal& amount, const QString& currency) {
  return KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(amount,
                                                                                     currency);
}

}  // namespace

KvDayBalanceCellView::KvDayBalanceCellView(const QRectF& frame, QWidget* parent)
    : KvTableRowView(parent),
      fontColor_(KvColor::kavaroDayBalanceHeaderFontColor()),
      fontDate_(dayRowFont("HelveticaNeue-Bold", true)),
      fontAmounts_(dayRowFont("HelveticaNeue", false)) {
  auto& center = kvp::NotificationCenter::defaultCenter();
  center.addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  center.addObserver(
      KvCCurrencyManager::kAmountStringShouldRedrawNotification, nullptr,
      [this](const kvp::Notification&) { update(); }, this);
  // The colour for a day that is not in the future, used until setDayBalance chooses one.
  dayBalanceColor_ =
      KvColor::colorWithName(QStringLiteral("kavaroDayBalanceHeaderBackgroundColor"));
  setAccessibleDescription(QStringLiteral(""));
  applyFrame(frame);
}

KvDayBalanceCellView::~KvDayBalanceCellView() {
  // The manager and the popover hold plain pointers to this cell, and the popover's buttons call
  // back into it, so both are let go before the cell is gone.
  if (manager_) manager_->removeTransactionsGuiController(this);
  closePopover();
}

void KvDayBalanceCellView::setDayBalance(KvCDDayBalance* dayBalance) {
  // Future means strictly after today: today itself keeps the normal background, as does a missing
  // day or an invalid date. The choice is made here only, so a cell that stays up past midnight
  // keeps its colour until a day is set again.
  dayBalance_ = dayBalance;
  // Chosen once per day, not at every drawing.
  const bool future =
      dayBalance && dayBalance->date().isValid() &&
      KvHelper::helper()->date1SmallerDate2Date2(KvHelper::actual_Kv_date(), dayBalance->date()) &&
      !KvHelper::helper()->sameDateDate2(KvHelper::actual_Kv_date(), dayBalance->date());
  dayBalanceColor_ =
      KvColor::colorWithName(future ? QStringLiteral("kavaroDayBalanceHeaderBackgroundFutureColor")
                                    : QStringLiteral("kavaroDayBalanceHeaderBackgroundColor"));
  update();
  updateAccessibilityStrings();
}

void KvDayBalanceCellView::setTransactionsManager(KvCTransactionsManager* manager) {
  // Setting the same manager again must not register the cell twice. On a change the cell leaves
  // the old manager before it joins the new one, so it is registered with one manager at most.
  if (manager == manager_) return;
  if (manager_) manager_->removeTransactionsGuiController(this);
  manager_ = manager;
  if (manager_) manager_->addTransactionsGuiController(this);
}

void KvDayBalanceCellView::setDrawBalances(bool on) {
  if (on == drawBalances_) return;
  drawBalances_ = on;
  update();
}

void KvDayBalanceCellView::setDrawAccountName(bool on) {
  if (on == drawAccountName_) return;
  drawAccountName_ = on;
  // The spoken name includes the account only while the account name is drawn, so it has to be
  // built again.
  updateAccessibilityStrings();
  update();
}

void KvDayBalanceCellView::setDrawInspectorBorder(bool on) {
  drawInspectorBorder_ = on;
  update();
}

void KvDayBalanceCellView::setMultiColumnMode(bool on) {
  if (on == multiColumnMode_) return;
  multiColumnMode_ = on;
  // Only the amounts shrink, from 12 to 10; the date and the account name keep their font.
  // drawRect also places the amounts one point lower in this mode.
  fontAmounts_ = kvp::FontTable::fontWithSize(fontAmounts_, on ? 10 : 12);
  update();
}

void KvDayBalanceCellView::setBalanceDistanceFromRightBorder(double distance) {
  balanceDistance_ = distance;
  update();
}

bool KvDayBalanceCellView::ignoreCountWarning() const {
  if (!dayBalance_) return false;
  const auto prefs = dayBalance_->prefsDictionary();
  // Without preferences or without the key the warning counts as not silenced.
  return prefs && prefs->value(QStringLiteral("ignoreCountWarning")).toBool();
}

bool KvDayBalanceCellView::ignoreBalanceWarning() const {
  if (!dayBalance_) return false;
  const auto prefs = dayBalance_->prefsDictionary();
  return prefs && prefs->value(QStringLiteral("ignoreBalanceWarning")).toBool();
}

// Tells only whether the figures differ; whether the user silenced the warning is asked separately
// with ignoreBalanceWarning.
bool KvDayBalanceCellView::isBalanceWarning() const {
  if (!dayBalance_) return false;
  const kvp::Decimal online =
      KvCLedgerValues::stored(dayBalance_, QStringLiteral("online_end_balance"));
  // NaN stands for a missing bank figure, and without one there is nothing to compare. A missing
  // end balance of our own counts as zero instead, so a bank figure of 5.00 then gives a warning.
  if (online.isNaN()) return false;
  const kvp::Decimal end =
      KvCLedgerValues::orZero(KvCLedgerValues::stored(dayBalance_, QStringLiteral("end_balance")));
  // Whole cents: a bank figure with a fraction of a cent is no disagreement.
  return KvCLedgerValues::cents(end) != KvCLedgerValues::cents(online);
}

// Builds the text from our count, the bank's count and the difference, with separate table texts
// for one and for several. With 3 entries here and 5 at the bank, d is -2 and the last line is the
// "too few" text with 2. A null string means no warning, which callers test with isNull.
QString KvDayBalanceCellView::localizedCountOfTransactionsWarning() const {
  if (!dayBalance_ || ignoreCountWarning()) return QString();
  const QVariant bank = dayBalance_->valueForKey(QStringLiteral("online_entries_count"));
  // No count from the bank is different from a count of 0: only the latter is compared.
  if (bank.isNull()) return QString();
  const qint64 l = dayBalance_->countOfEntries();
  const qint64 b = bank.toLongLong();
  if (l == b) return QString();
  QString text =
      l == 1 ? KvTransactionListDrawing::core("_WARNING_DIFFERENT_COUNT_OF_TRANSACTIONS_PART1_ONE")
             : dayRowFormat("_WARNING_DIFFERENT_COUNT_OF_TRANSACTIONS_PART1", QString::number(l));
  text += QLatin1Char(' ');
  text += b == 1
              ? KvTransactionListDrawing::core("_WARNING_DIFFERENT_COUNT_OF_TRANSACTIONS_PART2_ONE")
              : dayRowFormat("_WARNING_DIFFERENT_COUNT_OF_TRANSACTIONS_PART2", QString::number(b));
  text += QLatin1Char('\n');
  // Never 0 here, as equal counts have returned above; the last branch therefore gets -2 and
  // below, and the sign is turned for the text.
  const qint64 d = l - b;
  if (d == 1)
    text += KvTransactionListDrawing::core("_WARNING_DIFFERENT_COUNT_OF_TRANSACTIONS_TOO_MANY_ONE");
  else if (d > 1)
    text += dayRowFormat("_WARNING_DIFFERENT_COUNT_OF_TRANSACTIONS_TOO_MANY", QString::number(d));
  else if (d == -1)
    text += KvTransactionListDrawing::core("_WARNING_DIFFERENT_COUNT_OF_TRANSACTIONS_TOO_FEW_ONE");
  else
    text += dayRowFormat("_WARNING_DIFFERENT_COUNT_OF_TRANSACTIONS_TOO_FEW", QString::number(-d));
  return text;
}

QString KvDayBalanceCellView::localizedBalanceWarning() const {
  // Past this line the day and the bank's figure are known to exist, so neither is checked again
  // below.
  if (!isBalanceWarning() || ignoreBalanceWarning()) return QString();
  const QString currency = dayBalance_->account() ? dayBalance_->account()->currency() : QString();
  const kvp::Decimal end = KvCLedgerValues::cents(
      KvCLedgerValues::orZero(KvCLedgerValues::stored(dayBalance_, QStringLiteral("end_balance"))));
  const kvp::Decimal online = KvCLedgerValues::cents(
      KvCLedgerValues::stored(dayBalance_, QStringLiteral("online_end_balance")));
  // Taken from the rounded figures, so the difference always fits the two amounts shown. With
  // 90.00 here and 100.00 at the bank, delta is -10.00 and the text says that 10.00 is missing.
  const kvp::Decimal delta = end - online;
  const QString part1 =
      dayRowFormat("_WARNING_BALANCE_DIFFERENCE_PART1", dayRowAmountText(end, currency));
  const QString part2 =
      dayRowFormat("_WARNING_BALANCE_DIFFERENCE_PART2", dayRowAmountText(online, currency));
  const QString part3 =
      delta < kvp::Decimal::zero()
          ? dayRowFormat("_WARNING_BALANCE_DIFFERENCE_MISSING",
                         dayRowAmountText(kvp::Decimal::zero() - delta, currency))
          : dayRowFormat("_WARNING_BALANCE_DIFFERENCE_TOO_MUCH", dayRowAmountText(delta, currency));
  // The arg call with several strings replaces all markers in one pass, so a percent sign inside a
  // part is not taken for a marker.
  return QStringLiteral("%1 %2\n%3").arg(part1, part2, part3);
}

// Returns null when neither warning is left to show; otherwise the caller owns the view. The
// buttons' actions capture this cell, so the view must not be used after the cell is gone;
// closePopover in the destructor sees to that for the popover.
std::unique_ptr<KvDayBalanceWarningInfoView> KvDayBalanceCellView::warningInfoView() {
  const QString count = localizedCountOfTransactionsWarning();
  const QString balance = localizedBalanceWarning();
  if (count.isNull() && balance.isNull()) return nullptr;
  auto view = std::make_unique<KvDayBalanceWarningInfoView>(QRectF(0, 0, 300, 300));
  if (!count.isNull()) view->setCountWarning(count);
  if (!balance.isNull()) view->setBalanceWarning(balance);
  if (KvButton* button = view->countIgnoreButton())
    button->setActionForTarget(QStringLiteral("ignoreTransactionCountWarningPressed:"), this,
                               [this](const QVariant&) { ignoreTransactionCountWarningPressed(); });
  if (KvButton* button = view->balanceIgnoreButton())
    button->setActionForTarget(QStringLiteral("ignoreBalanceWarningPressed:"), this,
                               [this](const QVariant&) { ignoreBalanceWarningPressed(); });
  return view;
}

void KvDayBalanceCellView::showWarningPopover() {
  std::unique_ptr<KvDayBalanceWarningInfoView> view = warningInfoView();
  if (!view) return;
  // The view is released from its unique_ptr here, so the cell no longer owns it. The popover
  // points at warningRect_, which the last drawing has set.
  popover_ = std::make_shared<KvPopover>(view.release());
  popover_->setDelegate(this);
  popover_->showAtPositionOfViewWithArrowDirectionAnimated(warningRect_, this, 1, true);
}

void KvDayBalanceCellView::closePopover() {
  if (!popover_) return;
  // The member is emptied and the delegate removed before closing, so popoverDidClose does not
  // come back into this cell. The local pointer keeps the popover alive until performClose has
  // returned.
  std::shared_ptr<KvPopover> popover = std::move(popover_);
  popover->setDelegate(nullptr);
  popover->performClose(nullptr);
}

// Works as a toggle: a click while the popover is up closes it, and the next one may open it
// again.
void KvDayBalanceCellView::wasClicked() {
  if (popover_) {
    closePopover();
    return;
  }
  if (hasWarning_) showWarningPopover();
}

void KvDayBalanceCellView::popoverDidClose(KvPopover& popover) {
  // Only the current popover is dropped; a late message from an earlier one must not take away its
  // successor.
  if (popover_.get() == &popover) popover_.reset();
}

void KvDayBalanceCellView::ignoreTransactionCountWarningPressed() {
  ignoreWarning(QStringLiteral("ignoreCountWarning"));
}

void KvDayBalanceCellView::ignoreBalanceWarningPressed() {
  ignoreWarning(QStringLiteral("ignoreBalanceWarning"));
}

// Shared by both buttons. The popover goes first, as its text is out of date once the warning is
// silenced. The key is added to a copy of the day's preferences, so silencing one warning keeps
// the other's setting. Without a manager nothing is stored.
void KvDayBalanceCellView::ignoreWarning(const QString& key) {
  closePopover();
  if (!dayBalance_ || !manager_) return;
  QVariantMap prefs = dayBalance_->prefsDictionary().value_or(QVariantMap());
  prefs.insert(key, true);
  manager_->changePrefsDictForDayBalance(prefs, dayBalance_);
}

void KvDayBalanceCellView::mousePressEvent(QMouseEvent* event) {
  // A day row is no selectable row: the table does not see the click.
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void KvDayBalanceCellView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Counts as a click only if the left button went down on this row and is released inside it;
  // dragging out before letting go cancels it.
  if (pressed_ && rect().contains(event->position().toPoint())) wasClicked();
  pressed_ = false;
}

void KvDayBalanceCellView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  drawRect(painter, QRectF(event->rect()));
}

// Lays out the whole row at each call and uses `dirty` only to skip the painting of parts outside
// it, so the rectangles are right even after a partial repaint. The order matters: date and
// balances come first because the account name gets the room left between them.
void KvDayBalanceCellView::drawRect(QPainter& painter, const QRectF& dirty) {
  const QRectF b = bounds();
  const double x = b.x(), y = b.y(), W = b.width(), H = b.height();
  // Cleared first, so that a text not drawn this time reports a null rectangle. The account name
  // below also relies on it: a null startRect_ means nothing limits its width.
  dateRect_ = endRect_ = startRect_ = nameRect_ = QRectF();
  painter.fillRect(b, dayBalanceColor_.systemColor());
  painter.setPen(
      QPen(KvColor::kavaroDayBalanceHeaderBorderColor().colorWithNewAlpha(0.2).systemColor(), 1));
  // A pen of width 1 centred on a half coordinate covers exactly one row of points instead of
  // smearing over two.
  painter.drawLine(QPointF(x, y + 0.5), QPointF(x + W, y + 0.5));
  painter.drawLine(QPointF(x, y + H - 0.5), QPointF(x + W, y + H - 0.5));
  // A rectangle as wide as its text's advance taken up to the next point needs no eliding:
  // measuring again for it would shape the text once more.
  const auto drawText = [&](const QString& text, const QRectF& rect, const QFont& font, bool fits) {
    if (!rect.intersects(dirty)) return;
    painter.setFont(font);
    painter.setPen(fontColor_.systemColor());
    painter.drawText(
        rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
        fits ? text : QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width() + 0.5));
  };
  if (dayBalance_) {
    const double v = multiColumnMode_ ? 0 : -1;
    QRectF& dateRect = dateRect_;
    if (dayBalance_->date().isValid()) {
      const QString date =
          KvCDateFormatter::standardDateFormatter()->stringFromDate(dayBalance_->date());
      const QFontMetricsF metrics(fontDate_);
      const double dw = std::ceil(metrics.horizontalAdvance(date)),
                   dh = std::ceil(metrics.height());
      // With H 20 and a text height of 15 the top is floor(2.5 - 2) = 0; the date sits two points
      // above the exact middle.
      dateRect = QRectF(x + 3, std::floor((H - dh) / 2 + y - 2), dw, dh);
      drawText(date, dateRect, fontDate_, true);
    }
    const QString currency =
        dayBalance_->account() ? dayBalance_->account()->currency() : QString();
    if (drawBalances_) {
      // Kept for wasClicked, which opens the popover only if this is set. Silenced warnings do not
      // count.
      hasWarning_ = (isBalanceWarning() && !ignoreBalanceWarning()) ||
                    !localizedCountOfTransactionsWarning().isNull();
      const kvp::Decimal start =
          KvCLedgerValues::stored(dayBalance_, QStringLiteral("start_balance"));
      const kvp::Decimal end = KvCLedgerValues::stored(dayBalance_, QStringLiteral("end_balance"));
      // If one of the two balances is missing, neither the amounts nor the arrow and the warning
      // sign are drawn.
      if (!start.isNaN() && !end.isNaN()) {
        const QString arrowName = start > end   ? QStringLiteral("amount_arrow_negativ")
                                  : start < end ? QStringLiteral("amount_arrow_positiv")
                                                : QStringLiteral("amount_arrow_neutral");
        const QFontMetricsF metrics(fontAmounts_);
        const QString endText = dayRowAmountText(end, currency);
        const double ew = std::ceil(metrics.horizontalAdvance(endText)),
                     eh = std::ceil(metrics.height());
        const double ya = std::floor(v + (H - eh) / 2 + y);
        // A positive balanceDistance_ is used as the x coordinate where the amounts end; otherwise
        // they end at the right edge of the row.
        const double right = balanceDistance_ > 0 ? balanceDistance_ : x + W;
        // From here each part is placed to the left of the previous one with a gap of 3. In a row
        // 400 wide starting at 0, an end balance 50 wide begins at 347, the arrow at 334 and the
        // warning sign at 317; a start balance 40 wide then begins at 274, or at 291 without the
        // sign.
        endRect_ = QRectF(right - ew - 3, ya, ew, eh);
        drawText(endText, endRect_, fontAmounts_, true);
        const QSizeF arrowSize(10, 10);
        const QRectF arrow(endRect_.x() - arrowSize.width() - 3,
                           std::floor((H - arrowSize.height()) / 2 + y + 1), arrowSize.width(),
                           arrowSize.height());
        if (arrow.intersects(dirty))
          painter.drawImage(arrow, KvTransactionListDrawing::symbolImage(
                                       arrowName, fontColor_, arrowSize, devicePixelRatioF()));
        double ax = arrow.x();
        if (hasWarning_) {
          const double w = 14;
          warningRect_ = QRectF(std::round(ax - w - 3), std::floor((H - 14) / 2 + y), w, 14);
          if (warningRect_.intersects(dirty))
            painter.drawImage(warningRect_,
                              KvTransactionListDrawing::symbolImage(
                                  QStringLiteral("warning_mini"), KvColor::kavaroWarningColor(),
                                  warningRect_.size(), devicePixelRatioF()));
          ax = warningRect_.x();
        }
        const QString startText = dayRowAmountText(start, currency);
        const double sw = std::ceil(metrics.horizontalAdvance(startText));
        startRect_ = QRectF(ax - sw - 3, ya, sw, std::ceil(metrics.height()));
        drawText(startText, startRect_, fontAmounts_, true);
      }
    }
    KvCDAccount* account = dayBalance_->account();
    if (drawAccountName_ && account && !account->title_for_gui().isNull()) {
      const QString name = account->title_for_gui();
      const QFontMetricsF metrics(fontDate_);
      double nw = std::ceil(metrics.horizontalAdvance(name));
      const double nh = std::ceil(metrics.height());
      // Without a valid date its rectangle is null, so the name starts at 20.
      double nx = dateRect.x() + dateRect.width() + 20;
      const double top = std::floor((H - nh) / 2 + y - 2);
      if (const std::optional<KvColor> color = account->colorObject()) {
        // The saved state keeps the dot's antialiasing and brush from reaching what is drawn
        // later.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color->systemColor());
        painter.drawEllipse(
            QRectF(nx, std::floor((H - 10) / 2 + y), 10, 10).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
        // The dot is 10 wide and is followed by a gap of 4.
        nx += 14;
      }
      bool show = true;
      // The name has to end 20 before the start balance. If nx is 100, the name 200 wide and the
      // start balance at 274, it is 46 too long: it is cut to 154, ends at 254 and is drawn with
      // an ellipsis. With less than 20 left it is dropped, though the dot stays.
      const bool whole = !(startRect_.width() > 1 && nx + nw + 20 > startRect_.x());
      if (!whole) {
        nw -= nx + nw + 20 - startRect_.x();
        show = nw >= 20;
      }
      if (show) {
        nameRect_ = QRectF(nx, top, nw, nh);
        drawText(name, nameRect_, fontDate_, whole);
      }
    }
  }
  if (drawInspectorBorder_) KvTransactionListDrawing::drawInspectorBorder(painter, b, false);
}

// Builds the name a screen reader speaks: label, account if its name is drawn, date and end
// balance. It is not part of the drawing, so whatever changes one of these has to call it as well.
void KvDayBalanceCellView::updateAccessibilityStrings() {
  if (!dayBalance_) return;
  KvCDAccount* account = dayBalance_->account();
  const QString spoken = KvHelperGui::speechableStringForAmountWithCurrency(
      dayBalance_->end_balance(), account ? account->currency() : QString());
  const QString date =
      KvCDateFormatter::standardDateFormatter()->stringFromDate(dayBalance_->date());
  const QString label = KvTransactionListDrawing::core("_PRINT_DAYBALANCE");
  const QString amount = KvTransactionListDrawing::core("_AMOUNT");
  if (drawAccountName_)
    setAccessibleName(
        QStringLiteral("%1 %2. %3. %4 %5")
            .arg(label, account ? account->title() : QString(), date, amount, spoken));
  else
    setAccessibleName(QStringLiteral("%1 %2. %3 %4").arg(label, date, amount, spoken));
}

void KvDayBalanceCellView::colorThemeDidChange() {
  // The font colour is held in a member, so a repaint alone would still use the old theme's.
  fontColor_ = KvColor::kavaroDayBalanceHeaderFontColor();
  update();
}

void KvDayBalanceCellView::entryAdded(KvCDEntry* entry) {
  if (dayBalance_ && entry && entry->day_balance() == dayBalance_) update();
}

// Looks at the account, not at the day, so entries of another day in the same account also cause a
// repaint. One match is enough, as a single update redraws the whole row.
void KvDayBalanceCellView::entriesAdded(const QList<KvCDEntry*>& entries) {
  if (!dayBalance_) return;
  for (KvCDEntry* entry : entries)
    if (entry->account() == dayBalance_->account()) {
      update();
      return;
    }
}

// Only the accounts concerned are passed, not the days, so each row of such an account is
// repainted.
void KvDayBalanceCellView::entriesDeleted(const QList<KvCDAccount*>& accounts) {
  if (dayBalance_ && accounts.contains(dayBalance_->account())) update();
}

void KvDayBalanceCellView::updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>& dayBalances) {
  if (!dayBalance_ || !dayBalances.contains(dayBalance_)) return;
  // The spoken end balance changes with the drawn one.
  updateAccessibilityStrings();
  update();
}

void KvDayBalanceCellView::transactionsManagerWillDeallocate(KvCTransactionsManager* manager) {
  // The manager is going away, so the cell forgets it without signing off. Otherwise the
  // destructor or the next setTransactionsManager would call a manager that no longer exists.
  if (manager == manager_) manager_ = nullptr;
}
