/*
 * Pairs an expenses analyser with an income analyser and lays their sums out as twin rows of one
 * chart matrix. updateAnalyse makes the pair, hands both the same settings, period mode and merge
 * flag, and lets them compute together. chartDataSource creates the matrix on demand, and
 * updateChartDataSource fills it: it groups both sides over the same range, joins their keys into
 * one sorted list and writes an expenses and an income value per key and period. The inner
 * analysers are null until a first computation with settings, so they are tested before use.
 */
#include "KvCIncomeExpensesAnalyser.h"

#include "KvAnalyserSettingsObjectProtocol.h"
#include "KvCAnalyserPeriods.h"
#include "KvCChartDataMatrixInterface.h"
#include "KvCDChart.h"
#include "KvCIncomeAnalyser.h"
#include "KvColor.h"
#include "KvHelper.h"

#include "Localization.h"

#include <QtCore/QSet>

KvCIncomeExpensesAnalyser::~KvCIncomeExpensesAnalyser() = default;

// Analysers made later take the manager in their constructor, so only those that already exist
// have to be told here.
void KvCIncomeExpensesAnalyser::setAnalyserManager(KvCAnalyserManager* manager) {
  KvCStandardAnalyserObject::setAnalyserManager(manager);
  if (m_expenses) m_expenses->setAnalyserManager(manager);
  if (m_income) m_income->setAnalyserManager(manager);
}

void KvCIncomeExpensesAnalyser::setMergeValues(bool merge) {
  if (merge == mergeValues()) return;
  KvCStandardAnalyserObject::setMergeValues(merge);
  if (m_expenses) m_expenses->setMergeValues(merge);
  if (m_income) m_income->setMergeValues(merge);
}

void KvCIncomeExpensesAnalyser::updateAnalyse() {
  if (needsUpdate() && analyserSettingsObject()) {
    // The joined list belongs to the previous computation; it is dropped here and rebuilt by
    // relevantDataObjects on the next request.
    m_relevant.reset();
    if (!m_expenses) m_expenses = std::make_unique<KvCExpensesAnalyser>(analyserManager());
    if (!m_income) m_income = std::make_unique<KvCIncomeAnalyser>(analyserManager());
    const KvCDChart* chart = dynamic_cast<KvCDChart*>(analyserSettingsObject()->analyserObject());
    // The income analyser is handled through its KvCExpensesAnalyser base, so one loop sets up
    // both sides alike.
    const QList<KvCExpensesAnalyser*> inners{m_expenses.get(), m_income.get()};
    for (KvCExpensesAnalyser* inner : inners) {
      inner->setAnalyserSettingsObject(analyserSettingsObject());
      // If the settings belong to something other than a KvCDChart, the cast gives null and the
      // inner analysers keep their period mode.
      if (chart) inner->setPeriodMergeMode(static_cast<quint64>(chart->chart_pack_data_modus()));
      // setMergeValues reaches only analysers that exist, so a flag set before the first
      // computation gets to them here.
      inner->setMergeValues(mergeValues());
    }
    // Both sides from one reading of the store.
    KvCExpensesAnalyser::updateAnalysesTogether(inners);
  }
  setNeedsUpdate(false);
}

QList<KvCAnalyserEntryWrapper> KvCIncomeExpensesAnalyser::relevantDataObjects() const {
  // The joined list is built once, expenses first, and kept in m_relevant; without inner analysers
  // it is not filled here.
  if (!m_relevant && m_expenses && m_income)
    m_relevant = m_expenses->relevantDataObjects() + m_income->relevantDataObjects();
  return KvCStandardAnalyserObject::relevantDataObjects();
}

// Adds up the sizes of the two inner lists without building the joined one; before the first
// computation the answer is 0.
qsizetype KvCIncomeExpensesAnalyser::countOfRelevantDataObjects() const {
  if (!m_expenses || !m_income) return 0;
  return m_expenses->relevantDataObjects().size() + m_income->relevantDataObjects().size();
}

QString KvCIncomeExpensesAnalyser::valuesLabel() {
  return KvCExpensesAnalyser::valuesLabelForSettings(analyserSettingsObject().get(),
                                                     "_EXPENSES_AND_INCOME_IN");
}

KvCChartDataMatrixInterface* KvCIncomeExpensesAnalyser::chartDataSource() {
  // The matrix has to be stored before the fill, because updateChartDataSource writes into m_chart
  // and returns at once when it is null. The size 2 by 4 is provisional, as a completed fill sets
  // its own. Later calls return the same matrix without filling it again.
  if (!m_chart) {
    m_chart = newChartDataMatrix(2, 4);
    updateChartDataSource();
  }
  return m_chart.get();
}

void KvCIncomeExpensesAnalyser::updateChartDataSource() {
  KvCChartDataMatrixInterface* chart = m_chart.get();
  if (!chart) return;
  // A fill may come before any computation. Raising the flag lets updateAnalyse pass its own test
  // and make the inner analysers; without settings they stay null and the matrix is left as it is.
  if (!m_expenses || !m_income) {
    setNeedsUpdate(true);
    updateAnalyse();
  }
  if (!m_expenses || !m_income) return;
  QDateTime start, end;
  // Range and mode are read from the expenses side alone, since updateAnalyse gave both sides the
  // same settings and mode.
  if (!m_expenses->mainRange(&start, &end)) return;
  const quint64 mode = m_expenses->periodMergeMode();
  using Data = KvCExpensesAnalyser::StructuredData;
  std::optional<Data> expensesBefore, expensesAfter, incomeBefore, incomeAfter;
  // Mode 5 is drawn as a single column, so the periods before and after the range are grouped only
  // for the other modes.
  if (mode != 5) {
    QDateTime from, to;
    KvCAnalyserPeriods::periodBefore(mode, start, &from, &to);
    expensesBefore = m_expenses->groupingOfPeriod(from, to);
    incomeBefore = m_income->groupingOfPeriod(from, to);
    KvCAnalyserPeriods::periodAfter(mode, end, &from, &to);
    expensesAfter = m_expenses->groupingOfPeriod(from, to);
    incomeAfter = m_income->groupingOfPeriod(from, to);
  }
  QList<KvCAnalyserLineGroup> expenseGroups = m_expenses->lineGroups();
  QList<KvCAnalyserLineGroup> incomeGroups = m_income->lineGroups();
  const std::optional<Data> expenses =
      m_expenses->structuredDataFromGroups(&expenseGroups, start, end);
  const std::optional<Data> income = m_income->structuredDataFromGroups(&incomeGroups, start, end);
  // Both sides are read with the same column index below, so a different number of periods ends
  // the fill before the matrix is touched.
  if (!expenses || !income || expenses->structData.size() != income->structData.size()) return;
  QList<kvp::ManagedObject*> keys = expenses->allKeys;
  // Joins the keys without duplicates: expenses keys A, B and income keys B, C give A, B, C, hence
  // six rows when not merged.
  QSet<kvp::ManagedObject*> seen(keys.cbegin(), keys.cend());
  for (kvp::ManagedObject* key : income->allKeys)
    if (!seen.contains(key)) {
      seen.insert(key);
      keys.append(key);
    }
  KvCExpensesAnalyser::sortKeys(&keys);
  const qint64 n = keys.size();
  const qint64 c = expenses->structData.size();
  const bool merge = mergeValues();
  chart->setRows(merge ? (n > 0 ? 2 : 0) : 2 * n);
  if (mode == 5) {
    chart->setColumns(1);
    chart->setFirstColumnIsStartValue(false);
    chart->setLastColumnIsEndValue(false);
  } else {
    // The periods sit between a start and an end column: 12 periods make 14 columns, and period k
    // is found in column k + 1.
    chart->setColumns(c + 2);
    chart->setFirstColumnIsStartValue(true);
    chart->setLastColumnIsEndValue(true);
  }
  chart->setUseAutoMinMaxValues(true);
  KvAnalyserSettingsObjectProtocol* settings = analyserSettingsObject().get();
  chart->setValuesLineLabel(valuesLabel());
  chart->setChartTitle(settings->name());
  QStringList missing = m_expenses->missingRateCurrencies();
  for (const QString& currency : m_income->missingRateCurrencies())
    if (!missing.contains(currency)) missing.append(currency);
  missing.sort();
  chart->setChartSubtitle(KvCExpensesAnalyser::subtitleNamingMissingRates(
      KvHelper::helper()->periodDescriptionForDate1Date2(settings->start_date(),
                                                         settings->end_date()),
      missing));
  const QString nullLabel = m_expenses->nullGroupLabel();
  const QString expensesText = kvp::tr("_EXPENSES");
  const QString incomeText = kvp::tr("_INCOME");
  // Sums stay decimals up to the chart (see the expenses analyser).
  auto sumIn = [](const std::optional<KvCExpensesAnalyser::ColumnSums>& sums,
                  kvp::ManagedObject* key) -> std::optional<kvp::Decimal> {
    // An empty answer means that the key has no sum in this column; write turns it into zero for a
    // plain row and skips it for a merged one.
    if (!sums) return std::nullopt;
    const auto it = sums->constFind(key);
    if (it == sums->constEnd()) return std::nullopt;
    return it.value();
  };
  auto side = [&](const std::optional<Data>& data,
                  kvp::ManagedObject* key) -> std::optional<kvp::Decimal> {
    // A neighbouring period is used only if it was grouped into exactly one column; otherwise it
    // counts as having no value.
    if (!data || data->structData.size() != 1) return std::nullopt;
    return sumIn(data->structData[0], key);
  };
  // Merged rows add up from zero, as the expenses analyser's do.
  for (qint64 column = 0; column < chart->columns() && merge && n > 0; ++column)
    for (qint64 row = 0; row < 2; ++row)
      chart->setDecimalValueForRowColumn(kvp::Decimal::zero(), row, column);
  // Even rows are expenses and odd rows income, so for merged rows the remainder by 2 gives the
  // target: row 5, the income of the third key, is added to row 1. The sum so far is read back
  // from the matrix, which is kept between fills; without the zeroes written above, a second fill
  // would add to the old totals.
  auto write = [&](const std::optional<kvp::Decimal>& value, qint64 row, qint64 column) {
    if (!merge) {
      chart->setDecimalValueForRowColumn(value.value_or(kvp::Decimal::zero()), row, column);
    } else if (value) {
      const qint64 target = row % 2;
      const std::optional<kvp::Decimal> sum = chart->decimalValueAtRowColumn(target, column);
      chart->setDecimalValueForRowColumn(sum ? sum->adding(*value) : *value, target, column);
    }
  };
  QString expensesLabel = expensesText + QStringLiteral(":");
  QString incomeLabel = incomeText + QStringLiteral(":");
  for (qint64 i = 0; i < n; ++i) {
    kvp::ManagedObject* key = keys[i];
    for (int part = 0; part < 2; ++part) {
      const std::optional<Data>& main = part == 0 ? expenses : income;
      const std::optional<Data>& before = part == 0 ? expensesBefore : incomeBefore;
      const std::optional<Data>& after = part == 0 ? expensesAfter : incomeAfter;
      const qint64 row = 2 * i + part;
      if (mode == 5) {
        // With no period at all there is no structData[0] to read, so the empty value is written
        // instead.
        write(c > 0 ? sumIn(main->structData[0], key) : std::nullopt, row, 0);
      } else {
        write(side(before, key), row, 0);
        for (qint64 column = 0; column < c; ++column)
          write(sumIn(main->structData[column], key), row, column + 1);
        write(side(after, key), row, c + 1);
      }
    }
    const QString name = KvCExpensesAnalyser::keyLabel(key, nullLabel);
    // Merged rows name all their keys in one label, gathered here and set after the loop; the
    // labels and colours per key are skipped.
    if (merge) {
      const QString separator = i == 0 ? QStringLiteral(" ") : QStringLiteral(", ");
      expensesLabel += separator + name;
      incomeLabel += separator + name;
      continue;
    }
    chart->setRowLabelStringAtIndex(QStringLiteral("%1 [%2]").arg(name, expensesText), 2 * i);
    chart->setRowLabelStringAtIndex(QStringLiteral("%1 [%2]").arg(name, incomeText), 2 * i + 1);
    // A key without a name is drawn grey. Both rows of a key share one base colour, shadowed for
    // expenses; if the key has no colour, none is set.
    const std::optional<KvColor> color = KvCExpensesAnalyser::keyName(key)
                                             ? KvCExpensesAnalyser::keyColor(key)
                                             : std::optional<KvColor>(KvColor::grayColor());
    if (color) {
      chart->setColorForRow(color->shadow2WithLevel(0.2), 2 * i);
      chart->setColorForRow(*color, 2 * i + 1);
    }
  }
  if (merge && n > 0) {
    chart->setRowLabelStringAtIndex(expensesLabel, 0);
    chart->setRowLabelStringAtIndex(incomeLabel, 1);
    chart->setColorForRow(KvColor::redColor(), 0);
    chart->setColorForRow(KvColor::greenColor(), 1);
  }
  // Labels move by one because column 0 holds the period before the range; a list that does not
  // match the column count is not used.
  if (mode != 5 && expenses->periodLabels.size() == c)
    for (qint64 k = 0; k < c; ++k)
      chart->setColumnLabelStringAtIndex(expenses->periodLabels[k], k + 1);
}
