/*
 * Keeps the saved charts of a database in step with the analysers that compute their data and with
 * the controllers that show them. A change is written to the chart first; if it affects the data,
 * updateChart drops the analyser and tells the controllers, which can then call
 * chartDataSourceForChart for a newly computed one. m_managed holds those analysers, and this
 * object is registered with each as its user, so it must withdraw before letting go. Folder
 * operations run in the base class, with the broadcasts added here.
 */
#include "KvCChartsManager.h"

#include "KvCAccountBalanceAnalyser.h"
#include "KvCAnalyserManager.h"
#include "KvCChartDataMatrixInterface.h"
#include "KvCChartsGuiProtocol.h"
#include "KvCDAnalysesList.h"
#include "KvCDChart.h"
#include "KvCDUser.h"
#include "KvCExpensesAnalyser.h"
#include "KvCIncomeAnalyser.h"
#include "KvCIncomeExpensesAnalyser.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCProfitLossAnalyser.h"
#include "KvColor.h"
#include "KvHelper.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"

#include <QtCore/QDebug>

KvCChartsManager::KvCChartsManager(KvCOpenDatabaseManager* database)
    : KvCAbstractAnalysesManager(database) {}

KvCChartsManager::~KvCChartsManager() {
  // Controllers are told while this object is still whole. The analysers follow, because they were
  // given this object as their user and must not keep it beyond its lifetime.
  m_controllers.forEach([this](KvCChartsGuiProtocol* c) { c->chartManagerWillDeallocate(this); });
  m_controllers.clear();
  cleanUpManagedCharts();
}

bool KvCChartsManager::addChartsGuiController(KvCChartsGuiProtocol* controller) {
  return m_controllers.add(controller);
}

bool KvCChartsManager::removeChartsGuiController(KvCChartsGuiProtocol* controller) {
  if (!m_controllers.remove(controller)) return false;
  if (m_controllers.isEmpty()) cleanUpManagedCharts();
  return true;
}

void KvCChartsManager::guiUpdateAnalysesLists() {
  m_controllers.forEach([](KvCChartsGuiProtocol* c) { c->analysesListsUpdated(); });
}

// An empty key path is what this class sends when a change may have touched more than one
// attribute, so a controller should then read the whole chart again.
void KvCChartsManager::guiUpdateChartKeyPath(KvCDChart* chart, const QString& keyPath) {
  m_controllers.forEach([&](KvCChartsGuiProtocol* c) { c->updateChartKeyPath(chart, keyPath); });
}

void KvCChartsManager::guiUpdateChartDatasourceForChart(KvCDChart* chart) {
  m_controllers.forEach([&](KvCChartsGuiProtocol* c) { c->dataSourceChangedForChart(chart); });
}

void KvCChartsManager::guiUpdateAnalysesListKeyPath(KvCDAnalysesList* list,
                                                    const QString& keyPath) {
  m_controllers.forEach(
      [&](KvCChartsGuiProtocol* c) { c->updateAnalysesListKeyPath(list, keyPath); });
}

// Sent before anything is taken from the chart, so controllers can still read it and drop their
// pointers to it.
void KvCChartsManager::guiUpdateForDeletingChart(KvCDChart* chart) {
  m_controllers.forEach([&](KvCChartsGuiProtocol* c) { c->chartWillBeDeleted(chart); });
}

void KvCChartsManager::guiUpdateForDeletingAnalysesList(KvCDAnalysesList* list) {
  m_controllers.forEach([&](KvCChartsGuiProtocol* c) { c->analysesListWillBeDeleted(list); });
}

// The order matters: a controller may call chartDataSourceForChart from within the broadcast, and
// dropping the analyser afterwards would throw away the one just made.
void KvCChartsManager::updateChart(KvCDChart* chart) {
  removeCachedAnalyserObjectForChart(chart);
  guiUpdateChartDatasourceForChart(chart);
}

void KvCChartsManager::updateAllManagedCharts() {
  // keys() returns a separate list, so controllers may add entries to m_managed during the
  // broadcasts without disturbing the loop.
  for (KvCDChart* chart : m_managed.keys()) updateChart(chart);
}

// Empties the chart's entry but leaves its key in m_managed, so updateAllManagedCharts still
// reaches a chart whose data was dropped. Does nothing for a chart without an analyser. The entry
// and the chart's own pointer are cleared before the analyser is told, so a call coming back from
// it finds no stale reference.
void KvCChartsManager::removeCachedAnalyserObjectForChart(KvCDChart* chart) {
  const auto found = m_managed.find(chart);
  if (found == m_managed.end() || !found.value()) return;
  // Held until the call returns: the last user's leaving may end the manager's reference.
  const std::shared_ptr<KvCStandardAnalyserObject> analyser = std::move(found.value());
  found.value().reset();
  // The chart holds only a raw pointer, which would dangle once the analyser is gone.
  if (chart) chart->cachedAnalyserObject.clear();
  analyser->removeAnalyserUserObject(this);
}

void KvCChartsManager::cleanUpManagedCharts() {
  // The hash is emptied before the first analyser is told, so the loop runs over a local copy and
  // a call back into this manager finds nothing left to release.
  const QHash<KvCDChart*, std::shared_ptr<KvCStandardAnalyserObject>> managed =
      std::exchange(m_managed, {});
  for (const auto& analyser : managed)
    if (analyser) analyser->removeAnalyserUserObject(this);
}

std::shared_ptr<KvCStandardAnalyserObject> KvCChartsManager::cachedAnalyserObjectForChart(
    KvCDChart* chart) const {
  // Null both for a chart never given an analyser and for one whose analyser has been dropped.
  return m_managed.value(chart);
}

// ---- Charts.

KvCDChart* KvCChartsManager::addNewChartToAnalysesList(KvCDAnalysesList* list) {
  // Without a list the chart goes into the main one. The list must belong to a context, since the
  // chart is inserted into that same context.
  if (!list) list = mainAnalysesList();
  if (!list || !list->managedObjectContext()) return nullptr;
  KvCDChart* chart = KvCDChart::insertNewObjectInContext(list->managedObjectContext());
  if (!chart) return nullptr;
  applyNewAnalyserObjectSettings(chart);
  chart->setList(list);
  chart->setColorObject(KvColor::randomColorWithAlpha(1.0));
  // The lists are announced first, so controllers learn of the new chart before they are asked to
  // fetch its data.
  guiUpdateAnalysesLists();
  updateChart(chart);
  return chart;
}

KvCDChart* KvCChartsManager::duplicateChartIntoAnalysesList(KvCDChart* chart,
                                                            KvCDAnalysesList* target) {
  // Copies within the source's own context and, without a target, into the source's list. It sends
  // no broadcast itself; duplicateChart does that for a single copy, and other callers must do it
  // themselves.
  if (!chart || !chart->managedObjectContext()) return nullptr;
  KvCDAnalyserList* parent = target ? target : chart->list();
  if (!parent) return nullptr;
  KvCDChart* copy = KvCDChart::insertNewObjectInContext(chart->managedObjectContext());
  if (!copy) return nullptr;
  // A chart attribute added later needs a line here, unless transferAnalyserObjectAttributesFromTo
  // carries it; otherwise the copy silently keeps the value it was inserted with.
  copy->setChart_type(chart->chart_type());
  copy->setChart_auto_scale(chart->chart_auto_scale());
  copy->setChart_data_source_type(chart->chart_data_source_type());
  copy->setChart_max_amount(chart->chart_max_amount());
  copy->setChart_merge_values(chart->chart_merge_values());
  copy->setChart_min_amount(chart->chart_min_amount());
  copy->setChart_result_mode(chart->chart_result_mode());
  copy->setChart_pack_data_modus(chart->chart_pack_data_modus());
  transferAnalyserObjectAttributesFromTo(chart, copy);
  placeCopy(copy, chart, target, parent);
  return copy;
}

KvCDChart* KvCChartsManager::duplicateChart(KvCDChart* chart) {
  KvCDChart* copy = duplicateChartIntoAnalysesList(chart, nullptr);
  if (!copy) return nullptr;
  guiUpdateAnalysesLists();
  updateChart(copy);
  return copy;
}

// Controllers are warned while the chart is still in its list and context, then its analyser is
// released, and only then is the object deleted. The lists are announced last, so controllers that
// rebuild them no longer meet the chart.
bool KvCChartsManager::deleteChart(KvCDChart* chart) {
  if (!chart) return false;
  guiUpdateForDeletingChart(chart);
  removeCachedAnalyserObjectForChart(chart);
  // removeCachedAnalyserObjectForChart leaves the key behind; without this line
  // updateAllManagedCharts would later use a pointer to a deleted chart.
  m_managed.remove(chart);
  chart->setList(nullptr);
  if (kvp::ManagedObjectContext* context = chart->managedObjectContext())
    context->deleteObject(chart);
  guiUpdateAnalysesLists();
  return true;
}

// Computes the chart's data anew on each call and keeps the analyser in m_managed. The returned
// pointer therefore lasts only until the chart's analyser is dropped, for instance by updateChart
// or by the next call here. Null without a chart, a database or a fitting analyser manager.
KvCChartDataMatrixInterface* KvCChartsManager::chartDataSourceForChart(KvCDChart* chart) {
  KvCOpenDatabaseManager* database = openDatabaseManager();
  auto* analysers =
      database ? dynamic_cast<KvCAnalyserManager*>(database->analyserManager()) : nullptr;
  if (!chart || !analysers || chart->chart_data_source_type() > 6) return nullptr;
  // Inserting over an existing entry would lose the old analyser while this object was still
  // registered as its user.
  removeCachedAnalyserObjectForChart(chart);
  std::shared_ptr<KvCStandardAnalyserObject> analyser;
  switch (chart->chart_data_source_type()) {
    case 0:
      analyser = analysers->addAccountBalanceAnalyserForAnalyserObject(chart, this);
      break;
    case 1:
      analyser = analysers->addIncomeAnalyserForAnalyserObject(chart, this);
      break;
    case 2:
      analyser = analysers->addExpensesAnalyserForAnalyserObject(chart, this);
      break;
    case 3:
      analyser = analysers->addIncomeExpensesAnalyserForAnalyserObject(chart, this);
      break;
    // Types 4, 5 and 6 share one kind of analyser, which gets the chart itself and can tell them
    // apart from it.
    default:
      analyser = analysers->addProfitLossAnalyserForAnalyserObject(chart, this);
      break;
  }
  if (!analyser) return nullptr;
  m_managed.insert(chart, analyser);
  // The address is stored as that of the KvCStandardAnalyserObject base, so a reader must cast the
  // void pointer back to exactly that type.
  chart->cachedAnalyserObject = QVariant::fromValue(static_cast<void*>(analyser.get()));
  KvCChartDataMatrixInterface* source = analyser->chartDataSource();
  if (!source) return nullptr;
  source->setUseAutoMinMaxValues(chart->chart_auto_scale());
  const kvp::Decimal max = chart->chart_max_amount();
  const kvp::Decimal min = chart->chart_min_amount();
  // A limit that is not a number is passed on as 0, so the matrix never receives NaN from here.
  source->setMaxValueToDisplay(max.isNaN() ? 0.0 : max.toDouble());
  source->setMinValueToDisplay(min.isNaN() ? 0.0 : min.toDouble());
  return source;
}

// ---- The rules between the choices.

bool KvCChartsManager::isChangeAllowedToChartTypeForChart(quint64 type, const KvCDChart* chart) {
  // Chart type 3 does not go with data sources 0, 3 and 6. changeChartDatasourceTypeForChart meets
  // the same rule from the other side, by moving the chart away from type 3.
  if (!chart) return false;
  const qint64 d = chart->chart_data_source_type();
  return !(type == 3 && (d == 0 || d == 3 || d == 6));
}

bool KvCChartsManager::isChangeAllowedToResultModeForChart(quint64 mode, const KvCDChart* chart) {
  if (!chart) return false;
  return !(chart->chart_data_source_type() == 0 && (mode == 1 || mode == 2));
}

bool KvCChartsManager::isChangeAllowedToPackDataModeForChart(quint64 mode, const KvCDChart* chart) {
  if (!chart) return false;
  // Chart type 3 and pack mode 5 belong together: type 3 accepts no other mode, and no other type
  // accepts mode 5.
  return chart->chart_type() == 3 ? mode == 5 : mode != 5;
}

// Changes the type and pulls the pack mode along. A chart with pack mode 2 that goes to type 3
// gets mode 5; going back to type 1 gives it mode 0, not its former 2. False means the type was
// already set or there is no chart.
bool KvCChartsManager::changeChartTypeForChart(quint64 type, KvCDChart* chart) {
  if (!chart || quint64(chart->chart_type()) == type) return false;
  chart->setChart_type(qint64(type));
  const qint64 pack = chart->chart_pack_data_modus();
  bool packChanged = false;
  if (type == 3 && pack != 5) {
    chart->setChart_pack_data_modus(5);
    packChanged = true;
  } else if (type != 3 && pack == 5) {
    chart->setChart_pack_data_modus(0);
    packChanged = true;
  }
  // Only a new pack mode makes the data stale. A plain change of type keeps the cached analyser
  // and is announced by its key path alone.
  if (packChanged) {
    updateChart(chart);
    guiUpdateChartKeyPath(chart, QString());
  } else {
    guiUpdateChartKeyPath(chart, QStringLiteral("chart_type"));
  }
  return true;
}

// Switches the data source and adjusts settings that do not fit it. For example, a chart of type 3
// with result mode 1 that goes to source 0 ends with type 0 and result mode 0, and controllers get
// an empty key path because more than one attribute changed.
bool KvCChartsManager::changeChartDatasourceTypeForChart(quint64 type, KvCDChart* chart) {
  if (!chart || quint64(chart->chart_data_source_type()) == type) return false;
  chart->setChart_data_source_type(qint64(type));
  bool others = false;
  if (type == 0) {
    if (chart->chart_type() == 3) {
      chart->setChart_type(0);
      others = true;
    }
    if (chart->chart_result_mode() != 0) {
      chart->setChart_result_mode(0);
      others = true;
    }
  } else if ((type == 3 || type == 6) && chart->chart_type() == 3) {
    // Sources 3 and 6 rule out type 3 as well, but here the chart falls back to type 2 and keeps
    // its result mode.
    chart->setChart_type(2);
    others = true;
  }
  updateChart(chart);
  guiUpdateChartKeyPath(chart, others ? QString() : QStringLiteral("chart_data_source_type"));
  return true;
}

bool KvCChartsManager::changeChartResultModeForChart(quint64 mode, KvCDChart* chart) {
  // An unchanged mode and a forbidden one both return false, with nothing stored and nothing sent.
  if (!chart || quint64(chart->chart_result_mode()) == mode ||
      !isChangeAllowedToResultModeForChart(mode, chart))
    return false;
  chart->setChart_result_mode(qint64(mode));
  updateChart(chart);
  guiUpdateChartKeyPath(chart, QStringLiteral("chart_result_mode"));
  return true;
}

bool KvCChartsManager::changeChartPackDataModeForChart(quint64 mode, KvCDChart* chart) {
  if (!chart || quint64(chart->chart_pack_data_modus()) == mode ||
      !isChangeAllowedToPackDataModeForChart(mode, chart))
    return false;
  chart->setChart_pack_data_modus(qint64(mode));
  updateChart(chart);
  guiUpdateChartKeyPath(chart, QStringLiteral("chart_pack_data_modus"));
  return true;
}

bool KvCChartsManager::changeAutoScaleForChart(bool value, KvCDChart* chart) {
  return changed(changeFlag(chart, "chart_auto_scale", value), chart, "chart_auto_scale");
}

bool KvCChartsManager::changeMergeValuesForChart(bool value, KvCDChart* chart) {
  return changed(changeFlag(chart, "chart_merge_values", value), chart, "chart_merge_values");
}

bool KvCChartsManager::changeMinAmountForChart(const std::optional<kvp::Decimal>& amount,
                                               KvCDChart* chart) {
  // A missing amount or NaN is refused, and an amount equal to the stored one counts as no change.
  if (!chart || !amount || amount->isNaN()) return false;
  const kvp::Decimal stored = chart->chart_min_amount();
  if (!stored.isNaN() && stored.compare(*amount) == 0) return false;
  chart->setChart_min_amount(*amount);
  const kvp::Decimal max = chart->chart_max_amount();
  // The minimum must stay strictly below the maximum. If it does, only the minimum was changed and
  // its own key path is enough.
  if (!max.isNaN() && *amount < max) {
    updateChart(chart);
    guiUpdateChartKeyPath(chart, QStringLiteral("chart_min_amount"));
    return true;
  }
  // Reached when the new minimum is at or above the maximum, or the maximum is NaN. With a maximum
  // of 100, a new minimum of 150 moves the maximum to 160.
  chart->setChart_max_amount(amount->adding(kvp::Decimal(10)));
  updateChart(chart);
  guiUpdateChartKeyPath(chart, QString());
  return true;
}

bool KvCChartsManager::changeMaxAmountForChart(const std::optional<kvp::Decimal>& amount,
                                               KvCDChart* chart) {
  if (!chart || !amount || amount->isNaN()) return false;
  const kvp::Decimal stored = chart->chart_max_amount();
  if (!stored.isNaN() && stored.compare(*amount) == 0) return false;
  chart->setChart_max_amount(*amount);
  const kvp::Decimal min = chart->chart_min_amount();
  if (!min.isNaN() && min < *amount) {
    updateChart(chart);
    guiUpdateChartKeyPath(chart, QStringLiteral("chart_max_amount"));
    return true;
  }
  // The mirror case: with a minimum of 50, a new maximum of 20 moves the minimum to 10. The amount
  // just entered wins and the other limit gives way.
  chart->setChart_min_amount(amount->subtracting(kvp::Decimal(10)));
  updateChart(chart);
  guiUpdateChartKeyPath(chart, QString());
  return true;
}

// ---- Folders.

KvCDAnalysesList* KvCChartsManager::addNewAnalysesListToAnalysesList(KvCDAnalysesList* parent) {
  KvCDAnalysesList* list = KvCAbstractAnalysesManager::addNewAnalysesListToAnalysesList(parent);
  if (list) guiUpdateAnalysesLists();
  return list;
}

bool KvCChartsManager::deleteAnalysesList(KvCDAnalysesList* list) {
  if (!list) return false;
  // Controllers hear of it before the base class deletes, while the folder can still be read; the
  // new lists are announced only if the deletion succeeded.
  guiUpdateForDeletingAnalysesList(list);
  const bool deleted = KvCAbstractAnalysesManager::deleteAnalysesList(list);
  if (deleted) guiUpdateAnalysesLists();
  return deleted;
}

bool KvCChartsManager::moveAnalyserListObjectToIndexInAnalysesList(KvCDAnalyserListObject* object,
                                                                   quint64 index,
                                                                   KvCDAnalysesList* target) {
  const bool moved = KvCAbstractAnalysesManager::moveAnalyserListObjectToIndexInAnalysesList(
      object, index, target);
  if (moved) guiUpdateAnalysesLists();
  return moved;
}

bool KvCChartsManager::changeIsOpenForAnalysesList(bool open, KvCDAnalysesList* list) {
  const bool done = KvCAbstractAnalysesManager::changeIsOpenForAnalysesList(open, list);
  // Opening or closing changes no order or content, so one key path is sent instead of a broadcast
  // for all lists.
  if (done) guiUpdateAnalysesListKeyPath(list, QStringLiteral("is_open"));
  return done;
}

// ---- Periods.

void KvCChartsManager::updateAutoPeriodForChartUpdateChartIfNeeded(KvCDChart* chart, bool update) {
  // Nothing is sent when the period did not move. With update false, controllers learn of the new
  // period but a cached analyser stays as it is.
  if (!moveAutoPeriodOfAnalyserObject(chart)) return;
  if (update) updateChart(chart);
  guiUpdateChartKeyPath(chart, QString());
}

QList<KvCDChart*> KvCChartsManager::fetchCharts(const QString& format,
                                                const QVariantList& arguments,
                                                QString* error) const {
  QList<KvCDChart*> charts;
  KvCOpenDatabaseManager* database = openDatabaseManager();
  kvp::ManagedObjectContext* context = database ? database->managedObjectContext() : nullptr;
  // Without a context the result is empty and error stays untouched; only a failed fetch fills
  // error, which is how a caller tells failure from no match.
  if (!context) return charts;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Chart"));
  request.setPredicate(kvp::Predicate::withFormat(format, arguments));
  kvp::StoreError storeError;
  const auto found = context->executeFetchRequest(request, &storeError);
  if (!found) {
    if (error) *error = storeError.localizedDescription();
    return charts;
  }
  for (kvp::ManagedObject* object : *found)
    if (auto* chart = dynamic_cast<KvCDChart*>(object)) charts << chart;
  return charts;
}

void KvCChartsManager::updateAutoTimeChartsWithChartUpdate(bool update) {
  for (KvCDChart* chart : fetchCharts(QStringLiteral("auto_time_period = YES"), {}, nullptr))
    updateAutoPeriodForChartUpdateChartIfNeeded(chart, update);
}

// Moves the weekly charts onto weeks that begin on the new first weekday. A failed fetch is logged
// and leaves the charts as they were.
void KvCChartsManager::firstWeekdayChanged() {
  QString error;
  const QList<KvCDChart*> weekly =
      fetchCharts(QStringLiteral("time_period_modus == %i"), {QVariant(qint64(2))}, &error);
  if (!error.isEmpty()) {
    qWarning().noquote() << QStringLiteral("error fetching weekly charts: %1").arg(error);
    return;
  }
  const KvHelper* h = KvHelper::helper();
  const QDateTime now = KvHelper::actual_Kv_date();
  for (KvCDChart* chart : weekly) {
    const QDateTime start = chart->start_date();
    const QDateTime end = chart->end_date();
    // Without both ends there is no middle: the week of today.
    QDateTime reference = now;
    // A week that strictly contains this moment stays with today; another one is represented by
    // its middle, which falls in the new week sharing most days with it. Monday to Sunday has its
    // middle at Thursday noon, so with weeks starting on Sunday the chart moves one day back, to
    // Sunday through Saturday.
    if (start.isValid() && end.isValid() && !(now > start && now < end))
      reference = QDateTime::fromMSecsSinceEpoch(
          (start.toMSecsSinceEpoch() + end.toMSecsSinceEpoch()) / 2, start.timeZone());
    chart->setStart_date(h->getFirstDayTimeOfDay(h->getFirstDayOfWeekForDate(reference)));
    chart->setEnd_date(h->getLastDayTimeOfDay(h->getLastDayOfWeekForDate(reference)));
    updateChart(chart);
    guiUpdateChartKeyPath(chart, QString());
  }
}

// ---- The setters.

bool KvCChartsManager::servesAnalyserObject(const KvCDAnalyserObject* object) const {
  // analyserObjectChanged casts without a check and relies on this test having accepted the
  // object.
  return dynamic_cast<const KvCDChart*>(object) != nullptr;
}

// A null keyPath sends no attribute message, while an empty one is still sent. Stale data is
// dropped first, so controllers reacting to the key path do not meet the old analyser.
void KvCChartsManager::analyserObjectChanged(KvCDAnalyserObject* object, bool refresh,
                                             const QString* keyPath) {
  auto* chart = static_cast<KvCDChart*>(object);
  if (refresh) updateChart(chart);
  if (keyPath) guiUpdateChartKeyPath(chart, *keyPath);
}
