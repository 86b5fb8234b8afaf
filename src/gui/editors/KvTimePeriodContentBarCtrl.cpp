/*
 * Keeps a period as a kind plus its first and last moment and shows its name between two arrows.
 * Menu choices, arrow steps and going to today compute new dates and end in datesDidChange, which
 * refreshes the label and then informs the delegate. Kind 0 goes with two invalid dates and means
 * no limit. minDate_ is also the reference from which the next period is derived, so clearing it
 * makes setTimePeriod start from the current date.
 */
#include "KvTimePeriodContentBarCtrl.h"

#include "FontTable.h"
#include "KvHelper.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvTimeGuiCtrl.h"
#include "KvTimePeriodButton.h"
#include "KvTimePeriodCtrlDelegateProtocol.h"
#include "KvTitleLabel.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <QtGui/QMouseEvent>

namespace {

// The time control's period of `kind` containing `date`; none for an invalid date.
std::pair<QDateTime, QDateTime> barPeriodContaining(qint64 kind, const QDateTime& date) {
  if (!date.isValid()) return {};
  return KvTimeGuiCtrl::periodContaining(kind, date);
}

}  // namespace

const QString& KvTimePeriodContentBarCtrl::searchPeriodModeKey() {
  static const QString key = QStringLiteral("searchPeriodMode");
  return key;
}

KvTimePeriodContentBarCtrl::KvTimePeriodContentBarCtrl(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // Only a stored value replaces the initial kind 4 (quarter). It is not range-checked here:
  // showToday below turns anything outside 1 to 5 into 0.
  if (defaults.objectForKey(searchPeriodModeKey()).isValid())
    periodType_ = defaults.integerForKey(searchPeriodModeKey());
  setToolTip(kvp::tr("TIME_PERIOD_FILTER", "KvTooltipsLocalizable"));
  setAccessibleDescription(QString());
  auto& center = kvp::NotificationCenter::defaultCenter();
  center.addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  periodLabel_ = new KvTitleLabel(QRectF(0, 0, 10, 10));
  periodLabel_->setTextColor(KvColor::kavaroSortButtonFontColor());
  periodLabel_->setDrawShadow(false);
  periodLabel_->setFont(
      kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Medium"), 12));
  periodLabel_->setTextAlignmentVertical(0);
  periodLabel_->setTextYOffset(1);
  periodLabel_->setAdjustsFontSizeToFitWidth(true);
  periodLabel_->setTextAlignment(Qt::AlignHCenter);
  periodLabel_->setText(QString());
  // Lets clicks on the name pass through to the bar, whose mousePressEvent opens the menu.
  periodLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  addSubview(periodLabel_);
  const auto arrow = [this](bool left) {
    auto* button = new KvTimePeriodButton(QRectF(0, 0, 20, 10));
    button->setHastLeftArrow(left);
    button->setActionForTarget(left ? QString::fromLatin1(KvTimeGuiCtrl::kPrevPeriodCommand)
                                    : QString::fromLatin1(KvTimeGuiCtrl::kNextPeriodCommand),
                               this, [this, left](const QVariant&) {
                                 if (left)
                                   prevPeriod();
                                 else
                                   nextPeriod();
                               });
    button->setAccessibleName(kvp::tr(left ? "_TIMEPERIOT_BUTTON_PREV" : "_TIMEPERIOT_BUTTON_NEXT",
                                      "KvAccessibilityLocalizable"));
    button->setToolTip(kvp::tr(left ? "GOTO_PREVIOUS_TIME_PERIOD" : "GOTO_NEXT_TIME_PERIOD",
                               "KvTooltipsLocalizable"));
    addSubview(button);
    return button;
  };
  prevButton_ = arrow(true);
  nextButton_ = arrow(false);
  layoutSubviews();
  // Computes the first period from the remembered kind. No delegate is set yet, so nobody is told;
  // setDelegate passes the dates on later. userCanChangePeriod_ is still false as well, which is
  // why the description is updated again below to reveal the arrows.
  showToday();
  userCanChangePeriod_ = true;
  updateTimeDescription();
  center.addObserver(
      KvHelper::firstWeekdayChangedNotification(), nullptr,
      [this](const kvp::Notification&) { firstWeekdayChanged(); }, this);
}

KvTimePeriodContentBarCtrl::~KvTimePeriodContentBarCtrl() = default;

// A new delegate is told the current period at once, so it need not wait for the first change.
// Null is ignored, so the old pointer stays until another delegate replaces it.
void KvTimePeriodContentBarCtrl::setDelegate(KvTimePeriodCtrlDelegateProtocol* delegate) {
  if (!delegate || delegate == delegate_) return;
  delegate_ = delegate;
  delegate_->timePeriodChangedToMinDateMaxDate(minDate_, maxDate_);
}

void KvTimePeriodContentBarCtrl::setUserCanChangePeriod(bool can) {
  userCanChangePeriod_ = can;
  updateTimeDescription();
}

// ---- The menu ---------------------------------------------------------------------------------

KvMenu* KvTimePeriodContentBarCtrl::timePeriodMenu() {
  // Built on first use and then kept. The tags of the period items are the kinds themselves, which
  // lets showPeriodMenu mark the current one by periodType_ and setTimePeriod read the choice from
  // the sender. The tag -1000 of the today item matches no kind.
  if (periodMenu_) return periodMenu_.get();
  periodMenu_ = std::make_unique<KvMenu>();
  const auto add = [this](const char* key, qint64 tag, bool today) {
    auto* item = new KvMenuItem(kvp::tr(key));
    item->setTag(tag);
    if (today)
      item->setActionForTarget(QString::fromLatin1(KvTimeGuiCtrl::kShowTodayCommand), this,
                               [this](KvMenuItem&) { showToday(); });
    else
      item->setActionForTarget(QString::fromLatin1(KvTimeGuiCtrl::kSetTimePeriodCommand), this,
                               [this](KvMenuItem& chosen) { setTimePeriod(&chosen); });
    periodMenu_->addItem(item);
  };
  add("_GOTO_TODAY", -1000, true);
  periodMenu_->addSeparator();
  add("_DAY", 1, false);
  add("_WEEK", 2, false);
  add("_MONTH", 3, false);
  add("_QUARTER", 4, false);
  add("_YEAR", 5, false);
  periodMenu_->addSeparator();
  add("_ALL_TRANSACTIONS", 0, false);
  return periodMenu_.get();
}

void KvTimePeriodContentBarCtrl::showPeriodMenu(const QPoint& globalPosition) {
  KvMenu* menu = timePeriodMenu();
  menu->selectItemWithTag(periodType_);
  // QPoint counts (0, 0) as null, so that position builds and marks the menu without opening it.
  if (!globalPosition.isNull()) menu->popup(globalPosition);
}

void KvTimePeriodContentBarCtrl::mousePressEvent(QMouseEvent* event) {
  // A press on the name is consumed even when the user may not change the period; presses
  // elsewhere on the bar go to KvView.
  if (periodLabel_ && periodLabel_->geometry().contains(event->position().toPoint())) {
    if (userCanChangePeriod_) showPeriodMenu(event->globalPosition().toPoint());
    return;
  }
  KvView::mousePressEvent(event);
}

// ---- Periods ----------------------------------------------------------------------------------

void KvTimePeriodContentBarCtrl::setPeriodContaining(qint64 kind, const QDateTime& date) {
  const auto period = barPeriodContaining(kind, date);
  // Both dates change together or not at all: when no valid period results, the previous one
  // stays.
  if (period.first.isValid() && period.second.isValid()) {
    minDate_ = period.first;
    maxDate_ = period.second;
  }
}

void KvTimePeriodContentBarCtrl::setTimePeriod(const KvMenuItem* sender) {
  // The new kind is laid around the start of the old period, not around today: from the quarter 1
  // April to 30 June, choosing month gives April. After all transactions there is no start, so the
  // current date serves.
  const QDateTime reference = minDate_.isValid() ? minDate_ : KvHelper::actual_Kv_date();
  const qint64 kind = sender ? sender->tag() : periodType_;
  if (kind >= 1 && kind <= 5) {
    periodType_ = kind;
    setPeriodContaining(kind, reference);
  } else {
    // Kind 0 and every value outside 1 to 5 end here as all transactions.
    periodType_ = 0;
    minDate_ = maxDate_ = QDateTime();
  }
  // Stored after the range check, so an unknown kind is written back as 0. Steps and
  // configureDateRangeToIncludeDate do not write the default.
  kvp::UserDefaults::standardUserDefaults().setIntegerForKey(periodType_, searchPeriodModeKey());
  datesDidChange();
}

void KvTimePeriodContentBarCtrl::showToday() {
  // Without this, setTimePeriod would take the old start as its reference and stay in the old
  // period. The delegate hears of the new period first and is asked to select an entry only
  // afterwards.
  minDate_ = QDateTime();
  setTimePeriod(nullptr);
  if (delegate_) delegate_->selectNearestEntryToToday();
}

// Moves the period, keeping its kind, so that it covers the date: with March shown, 10 May gives 1
// to 31 May. Nothing happens without a limit, for an invalid date, or when the date already lies
// inside, both ends included.
void KvTimePeriodContentBarCtrl::configureDateRangeToIncludeDate(const QDateTime& date) {
  if (periodType_ == 0 || !minDate_.isValid() || !maxDate_.isValid() || !date.isValid()) return;
  if (date >= minDate_ && date <= maxDate_) return;
  // A custom period has no unit to lay around the date, so it becomes a month.
  qint64 kind = periodType_ == -1 ? 3 : periodType_;
  if (kind >= 1 && kind <= 5) {
    periodType_ = kind;
    setPeriodContaining(kind, date);
  } else {
    periodType_ = 0;
    minDate_ = maxDate_ = QDateTime();
  }
  datesDidChange();
}

// Moves the period by one unit of its kind, forward for a positive direction and backward
// otherwise. Without a valid minDate_ both results stay invalid, and the bar ends at all
// transactions.
void KvTimePeriodContentBarCtrl::step(int direction) {
  const KvHelper& h = *KvHelper::helper();
  QDateTime start, end;
  // A custom period has no unit to step by; it is only reported again.
  if (periodType_ == -1) {
    datesDidChange();
    return;
  }
  if (minDate_.isValid()) {
    switch (periodType_) {
      case 1: {
        const QDateTime day = direction > 0 ? h.addOneDay(minDate_) : h.subOneDay(minDate_);
        start = h.getFirstDayTimeOfDay(day);
        end = h.getLastDayTimeOfDay(day);
        break;
      }
      case 2:
      case 3:
      case 4:
      case 5: {
        QDateTime moved;
        if (periodType_ == 2)
          moved = direction > 0 ? h.addOneWeek(minDate_) : h.subOneWeek(minDate_);
        if (periodType_ == 3)
          moved = direction > 0 ? h.addOneMonth(minDate_) : h.subOneMonth(minDate_);
        if (periodType_ == 4)
          moved = direction > 0 ? h.addOneQuarter(minDate_) : h.subOneQuarter(minDate_);
        if (periodType_ == 5)
          moved = direction > 0 ? h.addOneYear(minDate_) : h.subOneYear(minDate_);
        // The moved start is used as it is, which relies on minDate_ being the first moment of its
        // period. The end is looked up afresh rather than moved, because lengths differ: from 1 to
        // 31 March one step on, the end must be 30 April, not 31 days later.
        start = moved;
        end = barPeriodContaining(periodType_, moved).second;
        break;
      }
      default:
        break;
    }
  }
  if (start.isValid() && end.isValid()) {
    minDate_ = start;
    maxDate_ = end;
  } else {
    // A step that cannot be computed leaves no half-set period behind.
    periodType_ = 0;
    minDate_ = maxDate_ = QDateTime();
  }
  datesDidChange();
}

void KvTimePeriodContentBarCtrl::prevPeriod() { step(-1); }
void KvTimePeriodContentBarCtrl::nextPeriod() { step(+1); }

void KvTimePeriodContentBarCtrl::datesDidChange() {
  updateTimeDescription();
  if (delegate_) delegate_->timePeriodChangedToMinDateMaxDate(minDate_, maxDate_);
}

void KvTimePeriodContentBarCtrl::updateTimeDescription() {
  const bool limited = minDate_.isValid() && maxDate_.isValid();
  if (limited)
    setTimeDescription(
        KvHelper::helper()->periodDescriptionForDate1Date2TwoLines(minDate_, maxDate_, false));
  else
    setTimeDescription(kvp::tr("_ALL_TRANSACTIONS"));
  // Without a limit there is nothing to step from, so the arrows are hidden then too.
  const bool arrows = limited && userCanChangePeriod_;
  if (prevButton_) prevButton_->setHidden(!arrows);
  if (nextButton_) nextButton_->setHidden(!arrows);
}

void KvTimePeriodContentBarCtrl::setTimeDescription(const QString& text) {
  if (periodLabel_) periodLabel_->setText(text.isNull() ? QStringLiteral("") : text);
}

void KvTimePeriodContentBarCtrl::firstWeekdayChanged() {
  // A shown week still begins on the old weekday. Stepping from it would pair that start with an
  // end found by the new rule: a Monday start with weeks now beginning on Sunday would end on
  // Saturday, after six days. Other kinds do not depend on the weekday.
  if (periodType_ == 2) showToday();
}

void KvTimePeriodContentBarCtrl::colorThemeDidChange() {
  if (periodLabel_) periodLabel_->setTextColor(KvColor::kavaroSortButtonFontColor());
}

// ---- Layout -----------------------------------------------------------------------------------

void KvTimePeriodContentBarCtrl::layoutSubviews() {
  const QRectF b = bounds();
  if (prevButton_) prevButton_->setFrame(QRectF(b.x(), b.y(), 20, b.height()));
  if (nextButton_) nextButton_->setFrame(QRectF(b.x() + b.width() - 20, b.y(), 20, b.height()));
  // The name gets what the two 20 wide arrows leave: in a bar 200 wide it starts at 20 and is 160
  // wide.
  if (periodLabel_) periodLabel_->setFrame(QRectF(b.x() + 20, b.y(), b.width() - 40, b.height()));
  updateTimeDescription();
}

void KvTimePeriodContentBarCtrl::setFrame(const QRectF& frame) {
  const QSizeF old = this->frame().size();
  KvView::setFrame(frame);
  // The children are placed relative to the bounds, so a mere move needs no new layout.
  if (frame.size() != old) layoutSubviews();
}

// ---- Accessors ----

KvTitleLabel* KvTimePeriodContentBarCtrl::periodLabel() const { return periodLabel_; }
KvTimePeriodButton* KvTimePeriodContentBarCtrl::prevButton() const { return prevButton_; }
KvTimePeriodButton* KvTimePeriodContentBarCtrl::nextButton() const { return nextButton_; }
