// Automatic budget periods, weekly budgets after a change of the first weekday, and the status.
#include "KvCBudgetManager.h"

#include "KvCDBudget.h"
#include "KvHelper.h"

#include <QtCore/QDebug>

// Moves an automatic budget's period so that it covers the current day, week, month, quarter or
// year. Start and end are worked out first and written only where they differ from the stored
// ones. With update false the dates move and the interface is told, but no recomputation is
// requested.
void KvCBudgetManager::updateAutoPeriodForBudgetUpdateBudgetIfNeeded(KvCDBudget* budget,
                                                                     bool update) {
  if (!isUsable(budget) || !budget->auto_time_period()) return;
  const KvHelper* helper = KvHelper::helper();
  const QDateTime today = KvHelper::actual_Kv_date();
  QDateTime start, end;
  switch (budget->time_period_modus()) {
    case 1:
      start = helper->getFirstDayTimeOfDay(today);
      end = helper->getLastDayTimeOfDay(today);
      break;
    case 3:
      start = helper->getFirstDayOfMonthForDate(today);
      end = helper->getLastDayTimeOfDay(helper->getLastDayOfMonthForDate(today));
      break;
    case 4:
      start = helper->getFirstDayOfQuarterForDate(today);
      end = helper->getLastDayTimeOfDay(helper->getLastDayOfQuarterForDate(today));
      break;
    case 5:
      start = helper->getFirstDayOfYearForDate(today);
      end = helper->getLastDayTimeOfDay(helper->getLastDayOfYearForDate(today));
      break;
    // A period of free length keeps its length and is shifted to end today. With a day difference
    // of 9 the new start lies 9 daily steps before today. Without two valid old dates there is no
    // length to keep, so the budget stays as it is.
    case -1: {
      const QDateTime oldStart = budget->start_date(), oldEnd = budget->end_date();
      if (!oldStart.isValid() || !oldEnd.isValid()) return;
      const qint64 days = helper->getDaysBeetweenDate1AndDate2(oldStart, oldEnd);
      // The count is cast to unsigned below, where a negative value would become a huge number of
      // days.
      if (days < 0) return;
      start = helper->getFirstDayTimeOfDay(helper->subOneDayRecurrences(today, quint64(days)));
      end = helper->getLastDayTimeOfDay(today);
      break;
    }
    // Modus 2, the weekly one, ends up here together with every value that has no case of its own.
    default:
      start = helper->getFirstDayOfWeekForDate(today);
      end = helper->getLastDayTimeOfDay(helper->getLastDayOfWeekForDate(today));
      break;
  }
  if (!start.isValid() || !end.isValid()) return;
  const bool newStart =
      !budget->start_date().isValid() || !helper->sameDateDate2(start, budget->start_date());
  const bool newEnd =
      !budget->end_date().isValid() || !helper->sameDateDate2(end, budget->end_date());
  // The usual outcome when the period still fits: no write, no recomputation and no notice to the
  // interface.
  if (!newStart && !newEnd) return;
  if (newStart) budget->setStart_date(start);
  if (newEnd) budget->setEnd_date(end);
  if (update) updateBudget(budget);
  guiUpdateBudgetKeyPath(budget, QString());
}

void KvCBudgetManager::updateAutoTimeBudgetsWithBudgetUpdate(bool update) {
  for (KvCDBudget* budget : fetchBudgets(QStringLiteral("auto_time_period == YES")))
    updateAutoPeriodForBudgetUpdateBudgetIfNeeded(budget, update);
}

void KvCBudgetManager::openDatabaseBudgetUpdates() {
  // A handle reopened after a close keeps its managers: the close's cancellation must not stop
  // the computations of the new session.
  if (m_updateThreads.isEmpty()) m_updateStartsDisabled = false;
  updateAutoTimeBudgetsWithBudgetUpdate(true);
}

// Fits weekly budgets, automatic or not, to the new week boundaries. The week is chosen by a
// reference moment: now for a running period, otherwise the middle of the stored one.
void KvCBudgetManager::firstWeekdayChanged() {
  if (!managedObjectContext()) return;
  const KvHelper* helper = KvHelper::helper();
  const QDateTime now = KvHelper::actual_Kv_date();
  for (KvCDBudget* budget : fetchBudgets(QStringLiteral("time_period_modus == %@"), {qint64(2)})) {
    const QDateTime start = budget->start_date(), end = budget->end_date();
    QDateTime reference = now;
    if (!(start.isValid() && end.isValid() && start < now && now < end)) {
      if (!start.isValid() || !end.isValid()) continue;
      // The middle is far from both edges, so the new week overlaps most of the old one. A Monday
      // to Sunday period has its middle on Thursday; with Sunday as the first weekday it becomes
      // the Sunday before to Saturday, sharing six days.
      reference = start.addMSecs(start.msecsTo(end) / 2);
    }
    const QDateTime newStart = helper->getFirstDayOfWeekForDate(reference);
    const QDateTime newEnd =
        helper->getLastDayTimeOfDay(helper->getLastDayOfWeekForDate(reference));
    if (!newStart.isValid() || !newEnd.isValid()) continue;
    budget->setStart_date(newStart);
    budget->setEnd_date(newEnd);
    updateBudget(budget);
    guiUpdateBudgetKeyPath(budget, QString());
  }
}

// Returns 0 for in order, 1 for a warning, 2 for a missed budget and 3 for an unknown type. For
// types 0 and 1 a negative remaining amount means overspent; for types 2 and 3 a positive one
// means the target is not reached yet.
qint64 KvCBudgetManager::budgetStatusFor(qint64 type, const kvp::Decimal& remaining, double amount,
                                         double factor, const QDateTime& start,
                                         const QDateTime& end, const QDateTime& now) {
  if (type < 0 || type > 3) {
    qWarning().noquote() << QStringLiteral("Error: Unknown BudgetType: %1").arg(type);
    return 3;
  }
  const kvp::Decimal r = remaining.isNaN() ? kvp::Decimal::zero() : remaining;
  const kvp::Decimal zero = kvp::Decimal::zero();
  const double length = start.isValid() && end.isValid() ? double(start.secsTo(end)) : 0.0;
  const double elapsed = start.isValid() ? double(start.secsTo(now)) : 0.0;
  // A period without length has nothing left to run: judging it as over avoids dividing by 0.
  const bool over = !end.isValid() || now > end || length <= 0.0;
  const bool limit = type == 0 || type == 1;
  if (over) {
    if (limit) return r < zero ? 2 : 0;
    return r > zero ? 2 : 0;
  }
  const double rest = r.toDouble();
  if (limit) {
    if (r < zero) return 2;
    const double spent = amount - rest;
    // The tolerated spending starts at factor times amount and grows evenly to the full amount at
    // the end. With amount 300, factor 0.8 and half the time gone it is 240 + 30 = 270, so 280
    // spent warns and 260 does not.
    const double level = factor * amount + (1.0 - factor) * amount * elapsed / length;
    return spent > level ? 1 : 0;
  }
  if (!(r > zero)) return 0;
  // No warning comes before v, and after w any open rest warns. In between, the tolerated rest
  // falls evenly from the full amount to 0. With 30 days and factor 0.5, v is day 10 and w day 20;
  // on day 15 an amount of 300 tolerates a rest of 150.
  const double v = 2.0 * factor * length / 3.0;
  const double w = v + length / 3.0;
  if (elapsed < v) return 0;
  if (elapsed > w) return 1;
  const double expected = w > v ? (w - elapsed) / (w - v) * amount : 0.0;
  return rest > expected ? 1 : 0;
}

// The status depends on the clock as well as on the amounts, so the same figures can give another
// status later.
void KvCBudgetManager::updateBudgetStatusForBudget(KvCDBudget* budget) {
  if (!isUsable(budget)) return;
  const qint64 status =
      budgetStatusFor(budget->budget_type(), budget->budget_remaining_amount(),
                      budget->budget_amount().toDouble(), budget->budget_warning_factor(),
                      budget->start_date(), budget->end_date(), KvHelper::actual_Kv_date());
  withoutUndo([&] { budget->current_budget_status = status; });
}
