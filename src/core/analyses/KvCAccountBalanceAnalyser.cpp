/*
 * Turns stored day balances into a start and an end balance per account, and then into chart rows.
 * Each setter compares first and asks for an update only on a real change. updateAnalyse then
 * fetches, fills m_structured and m_dayBalances, and redraws the chart if there is one.
 * updateChartDataSource draws from m_structured alone, so it shows what the last updateAnalyse
 * left there. Column 0 takes the start balance, the columns up to the period count take the
 * balance at each period's close, and one last column takes the end balance.
 */
#include "KvCAccountBalanceAnalyser.h"

#include "KvCAnalyserManager.h"
#include "KvCAnalyserPeriods.h"
#include "KvCChartDataMatrixInterface.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvColor.h"
#include "KvHelper.h"

#include "FetchRequest.h"
#include "Localization.h"
#include "ManagedObjectContext.h"

namespace {

// Gives an empty list when the account has no context. Callers that want a whole range leave limit
// at 0; the look-back for an earlier balance asks for descending order and a limit of 1, which
// yields just the latest day.
QList<KvCDDayBalance*> fetchDayBalances(KvCDAccount* account, const QString& format,
                                        const QVariantList& arguments, bool ascending,
                                        qint64 limit = 0) {
  kvp::ManagedObjectContext* context = account->managedObjectContext();
  if (!context) return {};
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("DayBalance"));
  request.setPredicate(kvp::Predicate::withFormat(format, arguments));
  request.setSortDescriptors({kvp::SortDescriptor(QStringLiteral("date"), ascending)});
  request.setFetchLimit(limit);
  QList<KvCDDayBalance*> result;
  // A failed fetch counts as an empty one.
  for (kvp::ManagedObject* object :
       context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
    if (auto* day = dynamic_cast<KvCDDayBalance*>(object)) {
      // Read now, from the rows this fetch brought: the next account's fetch replaces the rows
      // the store keeps ahead, and each day balance read later would cost a statement of its own.
      day->date();
      result.append(day);
    }
  return result;
}

// Maps not-a-number to no value, so updateAnalyse can test each candidate balance with a plain
// check and fall through to the next source.
std::optional<kvp::Decimal> present(const kvp::Decimal& value) {
  if (value.isNaN()) return std::nullopt;
  return value;
}

}  // namespace

KvCAccountBalanceAnalyser::~KvCAccountBalanceAnalyser() = default;

void KvCAccountBalanceAnalyser::setStart_date(const QDateTime& date) {
  // Validity is compared as well, so a step between an invalid and a valid date counts as a
  // change.
  if (date == m_start && date.isValid() == m_start.isValid()) return;
  m_start = date;
  setNeedsUpdate(true);
}

void KvCAccountBalanceAnalyser::setEnd_date(const QDateTime& date) {
  if (date == m_end && date.isValid() == m_end.isValid()) return;
  m_end = date;
  setNeedsUpdate(true);
}

void KvCAccountBalanceAnalyser::setCurrency(const QString& currency) {
  if (currency == m_currency) return;
  m_currency = currency;
  setNeedsUpdate(true);
}

// The title plays no part in the balances, but it reaches an existing chart through updateAnalyse,
// so a new one also asks for an update.
void KvCAccountBalanceAnalyser::setTitle(const QString& title) {
  if (title == m_title) return;
  m_title = title;
  setNeedsUpdate(true);
}

// A duplicate is refused because it would draw a second row or, when merging, count the same
// balance twice. The order of adding becomes the row order.
void KvCAccountBalanceAnalyser::addRelevantAccount(KvCDAccount* account) {
  if (!account || m_accounts.contains(account)) return;
  m_accounts.append(account);
  setNeedsUpdate(true);
}

void KvCAccountBalanceAnalyser::removeRelevantAccount(KvCDAccount* account) {
  if (!m_accounts.removeOne(account)) return;
  setNeedsUpdate(true);
}

const QList<KvCAccountBalanceAnalyser::AccountBalances>&
KvCAccountBalanceAnalyser::structuredRelevantObjects() {
  updateAnalyse();
  return m_structured;
}

// Rebuilds everything from empty lists. Without accounts or valid dates the lists stay empty, yet
// the update still counts as done.
void KvCAccountBalanceAnalyser::updateAnalyse() {
  if (!needsUpdate()) return;
  m_structured.clear();
  m_dayBalances.clear();
  m_relevant.emplace();
  if (!m_accounts.isEmpty() && m_start.isValid() && m_end.isValid()) {
    const KvHelper* h = KvHelper::helper();
    const quint64 mode = periodMergeMode();
    QDateTime s = m_start, e = m_end;
    // Widening works on copies, because updateChartDataSource counts its columns from the dates as
    // they were set.
    KvCAnalyserPeriods::widen(mode, &s, &e);
    const QString range = QStringLiteral("(account == %@) AND (date >= %@) AND (date <= %@)");
    for (KvCDAccount* account : m_accounts) {
      // Checked once per account: accounts finished before a cancellation stay in m_structured,
      // later ones are absent.
      if (analyserManager() && analyserManager()->isCancelled()) break;
      AccountBalances balances;
      balances.account = account;
      balances.dayBalancesArray =
          fetchDayBalances(account, range, {kvp::Predicate::argument(account), s, e}, true);
      m_dayBalances += balances.dayBalancesArray;
      // The start balance comes from the first source that has one: the opening of the first day
      // in the range, the close of the latest earlier day, then the account's start amount. With
      // no day in the range and an earlier close of 120, it is 120.
      if (!balances.dayBalancesArray.isEmpty())
        balances.startBalance = present(balances.dayBalancesArray.first()->start_balance());
      if (!balances.startBalance) {
        const QList<KvCDDayBalance*> earlier = fetchDayBalances(
            account, QStringLiteral("(account == %@) AND (date < %@)"),
            {kvp::Predicate::argument(account), h->getLastDayTimeOfDay(s)}, false, 1);
        if (!earlier.isEmpty()) balances.startBalance = present(earlier.first()->end_balance());
      }
      if (!balances.startBalance) balances.startBalance = present(account->start_amount());
      const QDateTime dayAfter = h->getFirstDayTimeOfNextDay(e);
      // In modes 1 to 4 the window runs to the end of the period that dayAfter falls in, otherwise
      // it covers that one day. A range ending on 31 January opens the window on 1 February.
      const QDateTime afterEnd = h->getLastDayTimeOfDay(
          mode >= 1 && mode <= 4 ? KvCAnalyserPeriods::lastDayOfPeriod(mode, dayAfter) : dayAfter);
      const QList<KvCDDayBalance*> after = fetchDayBalances(
          account, range, {kvp::Predicate::argument(account), dayAfter, afterEnd}, true);
      // The end balance falls back in turn to the last day in the range and then to the start
      // balance, so an account without movements ends where it began.
      if (!after.isEmpty()) balances.endBalance = present(after.last()->end_balance());
      if (!balances.endBalance && !balances.dayBalancesArray.isEmpty())
        balances.endBalance = present(balances.dayBalancesArray.last()->end_balance());
      if (!balances.endBalance) balances.endBalance = balances.startBalance;
      balances.currency = account->currency();
      m_structured.append(balances);
    }
  }
  // This must go on reading m_structured directly: structuredRelevantObjects would call
  // updateAnalyse again while the update flag is still set.
  if (m_chart) updateChartDataSource();
  setNeedsUpdate(false);
}

// The chart is made on the first request and filled from results already held; no analysis is run
// here. The analyser keeps ownership of the returned pointer.
KvCChartDataMatrixInterface* KvCAccountBalanceAnalyser::chartDataSource() {
  if (!m_chart) {
    m_chart = newChartDataMatrix(2, 4);
    updateChartDataSource();
  }
  return m_chart.get();
}

void KvCAccountBalanceAnalyser::updateChartDataSource() {
  KvCChartDataMatrixInterface* chart = m_chart.get();
  if (!chart || m_accounts.isEmpty() || !m_start.isValid() || !m_end.isValid()) return;
  const KvHelper* h = KvHelper::helper();
  const quint64 mode = periodMergeMode();
  const qint64 periods = KvCAnalyserPeriods::columnCount(mode, m_start, m_end);
  const bool merge = mergeValues();
  chart->setRows(merge ? 1 : m_structured.size());
  // The two extra columns are the start and the end: 12 periods give 14 columns, numbered 0 to 13.
  chart->setColumns(periods + 2);
  chart->setFirstColumnIsStartValue(true);
  chart->setLastColumnIsEndValue(true);
  chart->setUseAutoMinMaxValues(false);
  chart->setMaxValueToDisplay(600);
  chart->setMinValueToDisplay(-600);
  chart->setUseAutoMinMaxValues(true);
  const std::shared_ptr<KvCCurrency> known =
      m_currency.isEmpty() ? nullptr
                           : KvCCurrencyManager::sharedManager().currencyForIsoCode(m_currency);
  chart->setValuesLineLabel(
      known ? kvp::tr("_AMOUNT_IN").replace(QStringLiteral("%@"), known->symbol())
            : kvp::tr("_AMOUNT"));
  chart->setColumnsLineLabel(kvp::tr("_DATE"));
  if (!m_title.isEmpty()) chart->setChartTitle(m_title);
  QString subtitle = h->periodDescriptionForDate1Date2(m_start, m_end);
  // Balances without a rate into the chart's currency are left out, and the chart says so.
  QStringList missingRates;
  QString mergedLabel = kvp::tr("_CHART_SUM_OF_ACCOUNTS");
  bool anyMerged = false;
  // put adds to what a merged cell already holds, so row 0 must start from zero on every redraw,
  // or the previous sums would be counted again.
  if (merge) {
    chart->setColorForRow(KvColor::redColor(), 0);
    for (qint64 column = 0; column < periods + 2; ++column)
      chart->setDecimalValueForRowColumn(kvp::Decimal::zero(), 0, column);
  }
  {
    // This reference day starts and advances exactly as the one in the value loop below. If the
    // two differed, labels and balances would drift into different columns.
    QDateTime reference = h->getMiddayTimeOfDay(
        mode >= 1 && mode <= 4 ? KvCAnalyserPeriods::lastDayOfPeriod(mode, m_start) : m_start);
    for (qint64 column = 1; column <= periods && !m_structured.isEmpty(); ++column) {
      // Mode 5 is labelled and stepped as mode 0, here and in the value loop.
      chart->setColumnLabelStringAtIndex(
          KvCAnalyserPeriods::columnLabel(mode == 5 ? 0 : mode, reference), column);
      reference = KvCAnalyserPeriods::nextReferenceDay(mode == 5 ? 0 : mode, reference);
    }
  }
  for (qsizetype j = 0; j < m_structured.size(); ++j) {
    const AccountBalances& balances = m_structured[j];
    KvCDAccount* account = balances.account;
    // An empty factor means either that no conversion is needed or that no usable rate was found;
    // unconvertible below tells the two apart. At a rate of 0.9 a balance of 100 is drawn as 90.
    std::optional<kvp::Decimal> factor;
    if (!m_currency.isEmpty() && !balances.currency.isEmpty() && balances.currency != m_currency &&
        analyserManager()) {
      const std::optional<kvp::Decimal> rate =
          analyserManager()->currentExchangeRateFromTo(balances.currency, m_currency);
      // A zero, negative or not-a-number rate is treated like a missing one.
      if (rate && !rate->isNaN() && *rate > kvp::Decimal::zero()) factor = rate;
    }
    const bool unconvertible = !factor && !m_currency.isEmpty() && !balances.currency.isEmpty() &&
                               balances.currency != m_currency;
    if (unconvertible) {
      // Accounts may share a currency, which the subtitle should name once.
      if (!missingRates.contains(balances.currency)) missingRates.append(balances.currency);
      if (!merge) {
        const QString name =
            account->title().isEmpty() ? kvp::tr("_ACCOUNT_WITHOUT_TITLE") : account->title();
        chart->setRowLabelStringAtIndex(
            QStringLiteral("%1 (%2)").arg(
                name, kvp::tr("_AMOUNT_NO_EXCHANGE_RATE").arg(balances.currency)),
            j);
        // No line at all: a zero would read as an exact balance of nothing.
        for (qint64 column = 0; column < periods + 2; ++column)
          chart->setValueMissingForRowColumn(j, column);
      }
      // When merging, the skipped account adds neither an amount nor its title to the summed row.
      continue;
    }
    // Balances stay decimals up to the chart: summed or shown as text from floats, an amount
    // above some 170,000 loses its cents.
    auto value = [&](const kvp::Decimal& amount) -> kvp::Decimal {
      return factor ? amount.multiplyingBy(*factor) : amount;
    };
    const qint64 row = merge ? 0 : j;
    auto put = [&](const kvp::Decimal& v, qint64 column) {
      if (merge)
        chart->setDecimalValueForRowColumn(
            chart->decimalValueAtRowColumn(0, column).value_or(kvp::Decimal::zero()).adding(v), 0,
            column);
      else
        chart->setDecimalValueForRowColumn(v, row, column);
    };
    const QString title =
        account->title().isEmpty() ? kvp::tr("_ACCOUNT_WITHOUT_TITLE") : account->title();
    if (merge) {
      mergedLabel += (anyMerged ? QStringLiteral(", ") : QStringLiteral(" ")) + title;
      anyMerged = true;
    } else {
      chart->setRowLabelStringAtIndex(title, j);
      if (const std::optional<KvColor> color = account->colorObject())
        chart->setColorForRow(*color, j);
    }
    const kvp::Decimal start =
        balances.startBalance ? value(*balances.startBalance) : kvp::Decimal::zero();
    put(start, 0);
    // Carries the latest known balance across periods without a day balance. If days close at 100
    // and 80 in January and none follows in February, a monthly chart shows 80 for both.
    kvp::Decimal running = start;
    // Moves forward only and is shared by all columns, which works because the day balances are
    // sorted by ascending date.
    qsizetype position = 0;
    QDateTime reference = h->getMiddayTimeOfDay(
        mode >= 1 && mode <= 4 ? KvCAnalyserPeriods::lastDayOfPeriod(mode, m_start) : m_start);
    for (qint64 column = 1; column <= periods; ++column) {
      // The first moment of the next day is an exclusive limit, so the whole reference day belongs
      // to this column.
      const QDateTime limit = h->getFirstDayTimeOfNextDay(reference);
      for (; position < balances.dayBalancesArray.size(); ++position) {
        KvCDDayBalance* day = balances.dayBalancesArray[position];
        if (!(day->date() < limit)) break;
        const kvp::Decimal end = day->end_balance();
        // A day without a usable balance is passed over and the previous one stays in force.
        if (!end.isNaN()) running = value(end);
      }
      put(running, column);
      reference = KvCAnalyserPeriods::nextReferenceDay(mode == 5 ? 0 : mode, reference);
    }
    // running is converted already, so only the stored end balance goes through value.
    put(balances.endBalance ? value(*balances.endBalance) : running, periods + 1);
  }
  // Set after the loop, once the titles of all merged accounts are collected.
  if (merge) chart->setRowLabelStringAtIndex(mergedLabel, 0);
  // A sum of no balance at all is no zero either.
  if (merge && !anyMerged && !m_structured.isEmpty())
    for (qint64 column = 0; column < periods + 2; ++column)
      chart->setValueMissingForRowColumn(0, column);
  if (!missingRates.isEmpty()) {
    // Sorting keeps the text independent of the order of the accounts.
    missingRates.sort();
    const QString mark =
        kvp::tr("_ANALYSIS_INCOMPLETE_NO_RATE").arg(missingRates.join(QStringLiteral(", ")));
    subtitle = subtitle.isEmpty() ? mark : subtitle + QStringLiteral(" · ") + mark;
  }
  if (!subtitle.isEmpty()) chart->setChartSubtitle(subtitle);
}
