/*
 * Keeps an analyser and an information dictionary for a report, built on request and reused until
 * something changes. A change normally runs through updateReport, which first drops both caches
 * and then tells the registered controllers, so a controller asking again gets newly computed
 * data. The manager registers itself as user of the analysers it requests and must deregister when
 * it lets one go. Folder operations are done by the base class, with the GUI messages added here.
 * Deletions announce themselves beforehand, while the object can still be read.
 */
#include "KvCReportsManager.h"

#include "KvCAccountBalanceAnalyser.h"
#include "KvCAnalyserManager.h"
#include "KvCDAnalysesList.h"
#include "KvCDReport.h"
#include "KvCExpensesAnalyser.h"
#include "KvCIncomeAnalyser.h"
#include "KvCIncomeExpensesAnalyser.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCProfitLossAnalyser.h"
#include "KvCReportInfoBuilder.h"
#include "KvCReportsGuiProtocol.h"
#include "KvCTagKeywordManager.h"
#include "KvColor.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"

namespace {

// The view settings of a new report.
QVariantMap newViewSettings() {
  // A new report starts with these as its whole gui_settings_dict; later changes replace or remove
  // single keys in the same dictionary.
  return {{QStringLiteral("show_filter"), true},      {QStringLiteral("show_overview"), true},
          {QStringLiteral("marked_time_objects"), 3}, {QStringLiteral("show_days"), true},
          {QStringLiteral("show_weeks"), true},       {QStringLiteral("show_months"), true},
          {QStringLiteral("show_quarters"), false},   {QStringLiteral("show_years"), false},
          {QStringLiteral("show_cats"), true},        {QStringLiteral("top_cats_count"), 10},
          {QStringLiteral("show_tags"), true},        {QStringLiteral("top_tags_count"), 10},
          {QStringLiteral("show_contacts"), true},    {QStringLiteral("top_contacts_count"), 10}};
}

// Empty text and text that yields no tags both give nullopt, so a caller never receives an empty
// list.
std::optional<QStringList> tagsOf(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  const QStringList tags = KvCTagKeywordManager::tagsFromString(text);
  if (tags.isEmpty()) return std::nullopt;
  return tags;
}

}  // namespace

KvCReportsManager::KvCReportsManager(KvCOpenDatabaseManager* database)
    : KvCAbstractAnalysesManager(database) {}

// The controllers hear of the end while the manager is still whole. The clean-up then takes this
// manager out of the analysers' user lists, which would otherwise keep a pointer to a destroyed
// object.
KvCReportsManager::~KvCReportsManager() {
  m_controllers.forEach([this](KvCReportsGuiProtocol* c) { c->reportManagerWillDeallocate(this); });
  m_controllers.clear();
  cleanUpManagedReports();
}

bool KvCReportsManager::addReportGuiController(KvCReportsGuiProtocol* controller) {
  return m_controllers.add(controller);
}

bool KvCReportsManager::removeReportGuiController(KvCReportsGuiProtocol* controller) {
  // An unknown controller ends here with false and leaves the caches alone; only a real removal
  // that empties the registry drops them.
  if (!m_controllers.remove(controller)) return false;
  if (m_controllers.isEmpty()) cleanUpManagedReports();
  return true;
}

void KvCReportsManager::guiUpdateAnalysesLists() {
  m_controllers.forEach([](KvCReportsGuiProtocol* c) { c->analysesListsUpdated(); });
}

void KvCReportsManager::guiUpdateReportKeyPath(KvCDReport* report, const QString& keyPath) {
  m_controllers.forEach([&](KvCReportsGuiProtocol* c) { c->updateReportKeyPath(report, keyPath); });
}

void KvCReportsManager::guiUpdateReportDataForReport(KvCDReport* report) {
  m_controllers.forEach([&](KvCReportsGuiProtocol* c) { c->dataChangedForReport(report); });
}

void KvCReportsManager::guiUpdateAnalysesListKeyPath(KvCDAnalysesList* list,
                                                     const QString& keyPath) {
  m_controllers.forEach(
      [&](KvCReportsGuiProtocol* c) { c->updateAnalysesListKeyPath(list, keyPath); });
}

void KvCReportsManager::guiUpdateForDeletingReport(KvCDReport* report) {
  m_controllers.forEach([&](KvCReportsGuiProtocol* c) { c->reportWillBeDeleted(report); });
}

void KvCReportsManager::guiUpdateForDeletingAnalysesList(KvCDAnalysesList* list) {
  m_controllers.forEach([&](KvCReportsGuiProtocol* c) { c->analysesListWillBeDeleted(list); });
}

// ---- Caches.

std::shared_ptr<KvCStandardAnalyserObject> KvCReportsManager::analyserObjectForReport(
    KvCDReport* report) {
  if (!report) return nullptr;
  // value() gives a null pointer both for a report never seen and for one whose analyser was
  // dropped, so both cases fall through to a new analyser.
  if (std::shared_ptr<KvCStandardAnalyserObject> cached = m_managed.value(report)) return cached;
  KvCOpenDatabaseManager* database = openDatabaseManager();
  auto* analysers =
      database ? dynamic_cast<KvCAnalyserManager*>(database->analyserManager()) : nullptr;
  // Types outside 0 to 6 get no analyser and nothing is cached for them; callers must be ready for
  // a null result.
  if (!analysers || report->report_type() < 0 || report->report_type() > 6) return nullptr;
  std::shared_ptr<KvCStandardAnalyserObject> analyser;
  switch (report->report_type()) {
    case 0:
      analyser = analysers->addExpensesAnalyserForAnalyserObject(report, this);
      break;
    case 1:
      analyser = analysers->addIncomeAnalyserForAnalyserObject(report, this);
      break;
    case 2:
      analyser = analysers->addIncomeExpensesAnalyserForAnalyserObject(report, this);
      break;
    case 6:
      analyser = analysers->addAccountBalanceAnalyserForAnalyserObject(report, this);
      break;
    // After the range check above, only types 3, 4 and 5 arrive here, and all three share the
    // profit-and-loss analyser.
    default:
      analyser = analysers->addProfitLossAnalyserForAnalyserObject(report, this);
      break;
  }
  if (!analyser) return nullptr;
  m_managed.insert(report, analyser);
  // The report gets a bare pointer that owns nothing. The shared pointer in m_managed keeps the
  // analyser alive, and removedCachedObjectsForReport clears this field before letting go of it.
  report->cachedAnalyserObject = QVariant::fromValue(static_cast<void*>(analyser.get()));
  return analyser;
}

// Does nothing for a report without a live analyser. Otherwise both caches and the report's own
// copies are emptied before the analyser is told, so a call coming back during that step finds no
// half-dropped state.
void KvCReportsManager::removedCachedObjectsForReport(KvCDReport* report) {
  const auto found = m_managed.find(report);
  if (found == m_managed.end() || !found.value()) return;
  // This local reference keeps the analyser alive until the end of the method, even if its manager
  // drops its own reference when the last user leaves.
  const std::shared_ptr<KvCStandardAnalyserObject> analyser = std::move(found.value());
  // Only the pointer is reset; the key stays in the map, so updateAllManagedReports still reaches
  // this report after its caches are gone. deleteReport therefore has to remove the key itself.
  found.value().reset();
  m_infoDicts.remove(report);
  if (report) {
    report->cachedAnalyserObject.clear();
    report->cached_reportInfoDict.clear();
  }
  analyser->removeAnalyserUserObject(this);
}

// The order matters: a controller that reads the report again while being told would otherwise get
// the old dictionary.
void KvCReportsManager::updateReport(KvCDReport* report) {
  removedCachedObjectsForReport(report);
  guiUpdateReportDataForReport(report);
}

void KvCReportsManager::updateAllManagedReports() {
  // keys() returns a separate list, so controllers may request analysers, and thereby insert into
  // m_managed, while the loop runs. Reports whose analyser is currently dropped are included.
  for (KvCDReport* report : m_managed.keys()) updateReport(report);
}

void KvCReportsManager::cleanUpManagedReports() {
  // The map is emptied before any analyser is told, so code called back from the loop below sees
  // no managed reports and cannot disturb the iteration. The local copy keeps the analysers alive
  // meanwhile.
  const QHash<KvCDReport*, std::shared_ptr<KvCStandardAnalyserObject>> managed =
      std::exchange(m_managed, {});
  m_infoDicts.clear();
  for (const auto& analyser : managed)
    if (analyser) analyser->removeAnalyserUserObject(this);
}

QVariantMap KvCReportsManager::reportInfoDictForReport(KvCDReport* report) {
  if (!report) return {};
  const auto cached = m_infoDicts.constFind(report);
  // A stored dictionary counts only while its analyser is alive too; without one, both are built
  // again.
  if (cached != m_infoDicts.constEnd() && m_managed.value(report)) return cached.value();
  const std::shared_ptr<KvCStandardAnalyserObject> analyser = analyserObjectForReport(report);
  if (!analyser) return {};
  QVariantMap info = KvCReportInfoBuilder::reportInfoDictForReportAnalyser(report, analyser.get());
  // Stored even when the dictionary is empty, so a report without results is not computed again on
  // each request.
  m_infoDicts.insert(report, info);
  report->cached_reportInfoDict = info;
  return info;
}

// ---- Reports.

KvCDReport* KvCReportsManager::addNewReportToAnalysesList(KvCDAnalysesList* list) {
  // No list means the main list. Without a list, or with one that has no context, nothing is
  // created.
  if (!list) list = mainAnalysesList();
  if (!list || !list->managedObjectContext()) return nullptr;
  KvCDReport* report = KvCDReport::insertNewObjectInContext(list->managedObjectContext());
  if (!report) return nullptr;
  applyNewAnalyserObjectSettings(report);
  // Type 6 is the account balance kind in analyserObjectForReport, so a new report shows balances
  // until its type is changed.
  report->setReport_type(6);
  report->setList(list);
  report->setColorObject(KvColor::randomColorWithAlpha(1.0));
  report->setGui_settings_dict(newViewSettings());
  // The controllers learn of the new entry in the lists first, and only then that the report's
  // data changed.
  guiUpdateAnalysesLists();
  updateReport(report);
  return report;
}

// The copy is created in the context of the source report, and without a target it goes into the
// source's own list. A source without a context, or without a list when no target is given, yields
// null. duplicateReport adds the list and data messages.
KvCDReport* KvCReportsManager::duplicateReportIntoAnalysesList(KvCDReport* report,
                                                               KvCDAnalysesList* target) {
  if (!report || !report->managedObjectContext()) return nullptr;
  KvCDAnalyserList* parent = target ? target : report->list();
  if (!parent) return nullptr;
  KvCDReport* copy = KvCDReport::insertNewObjectInContext(report->managedObjectContext());
  if (!copy) return nullptr;
  copy->setReport_type(report->report_type());
  transferAnalyserObjectAttributesFromTo(report, copy);
  // Receives both the requested target, which may be null, and the list actually used.
  placeCopy(copy, report, target, parent);
  return copy;
}

KvCDReport* KvCReportsManager::duplicateReport(KvCDReport* report) {
  KvCDReport* copy = duplicateReportIntoAnalysesList(report, nullptr);
  if (!copy) return nullptr;
  guiUpdateAnalysesLists();
  updateReport(copy);
  return copy;
}

bool KvCReportsManager::deleteReport(KvCDReport* report) {
  if (!report) return false;
  // The controllers are told first, while the report still has its list, its caches and its
  // context.
  guiUpdateForDeletingReport(report);
  removedCachedObjectsForReport(report);
  // Dropping the caches leaves the key with a null analyser; without this removal,
  // updateAllManagedReports would later pass on a pointer to a deleted report.
  m_managed.remove(report);
  // The report leaves its list before deletion, so the list message below no longer finds it
  // there. A report without a context is only unlinked.
  report->setList(nullptr);
  if (kvp::ManagedObjectContext* context = report->managedObjectContext())
    context->deleteObject(report);
  guiUpdateAnalysesLists();
  return true;
}

bool KvCReportsManager::changeReportTypeForReport(quint64 type, KvCDReport* report) {
  // Setting the type a report already has returns false and keeps its caches: a report of type 6
  // asked to become 6 is not recomputed.
  if (!report || quint64(report->report_type()) == type) return false;
  report->setReport_type(qint64(type));
  updateReport(report);
  guiUpdateReportKeyPath(report, QStringLiteral("report_type"));
  return true;
}

bool KvCReportsManager::changeReportGuiViewSettingForKeyToValueForReport(const QString& key,
                                                                         const QVariant& value,
                                                                         KvCDReport* report) {
  if (!report || key.isEmpty()) return false;
  // A report that never stored settings starts from an empty map, so the first change creates the
  // dictionary.
  QVariantMap settings = report->gui_settings_dict().value_or(QVariantMap());
  if (value.isValid()) {
    settings.insert(key, value);
  } else {
    // Removing a key that is not there counts as success but returns early, so nothing is stored,
    // no cache is dropped and no controller is told.
    if (!settings.contains(key)) return true;
    settings.remove(key);
  }
  report->setGui_settings_dict(settings);
  updateReport(report);
  guiUpdateReportKeyPath(report, QStringLiteral("gui_settings_dict"));
  return true;
}

// Asks the report's analyser to resolve its settings, so automatic account groups are already
// expanded in the result. This may create the analyser; nullopt comes back when there is none.
std::optional<QList<KvCDAccount*>> KvCReportsManager::accountsOfReport(KvCDReport* report) {
  const std::shared_ptr<KvCStandardAnalyserObject> analyser = analyserObjectForReport(report);
  if (!analyser) return std::nullopt;
  return analyser->relevantAccountsFromAnalyserSettingsObject(
      analyser->analyserSettingsObject().get());
}

std::optional<QList<KvCDCategory*>> KvCReportsManager::categoriesOfReport(KvCDReport* report) {
  const std::shared_ptr<KvCStandardAnalyserObject> analyser = analyserObjectForReport(report);
  if (!analyser) return std::nullopt;
  return analyser->relevantCategoriesFromAnalyserSettingsObject(
      analyser->analyserSettingsObject().get());
}

std::optional<QList<KvCDContact*>> KvCReportsManager::contactsOfReport(KvCDReport* report) {
  const std::shared_ptr<KvCStandardAnalyserObject> analyser = analyserObjectForReport(report);
  if (!analyser) return std::nullopt;
  return analyser->relevantContactsFromAnalyserSettingsObject(
      analyser->analyserSettingsObject().get());
}

// A null report and a report without tags give the same nullopt.
std::optional<QStringList> KvCReportsManager::positiveTagsOfReport(const KvCDReport* report) {
  return report ? tagsOf(report->tags()) : std::nullopt;
}

std::optional<QStringList> KvCReportsManager::negativeTagsOfReport(const KvCDReport* report) {
  return report ? tagsOf(report->tags_negative()) : std::nullopt;
}

// ---- Folders.

KvCDAnalysesList* KvCReportsManager::addNewAnalysesListToAnalysesList(KvCDAnalysesList* parent) {
  KvCDAnalysesList* list = KvCAbstractAnalysesManager::addNewAnalysesListToAnalysesList(parent);
  if (list) guiUpdateAnalysesLists();
  return list;
}

bool KvCReportsManager::deleteAnalysesList(KvCDAnalysesList* list) {
  if (!list) return false;
  // Sent before the base class deletes, so controllers can still read the folder. It goes out even
  // if the deletion then fails; the list update follows only on success.
  guiUpdateForDeletingAnalysesList(list);
  const bool deleted = KvCAbstractAnalysesManager::deleteAnalysesList(list);
  if (deleted) guiUpdateAnalysesLists();
  return deleted;
}

bool KvCReportsManager::moveAnalyserListObjectToIndexInAnalysesList(KvCDAnalyserListObject* object,
                                                                    quint64 index,
                                                                    KvCDAnalysesList* target) {
  const bool moved = KvCAbstractAnalysesManager::moveAnalyserListObjectToIndexInAnalysesList(
      object, index, target);
  if (moved) guiUpdateAnalysesLists();
  return moved;
}

bool KvCReportsManager::changeIsOpenForAnalysesList(bool open, KvCDAnalysesList* list) {
  const bool done = KvCAbstractAnalysesManager::changeIsOpenForAnalysesList(open, list);
  // Opening or closing a folder changes no structure, so only this key path is announced instead
  // of a full list update.
  if (done) guiUpdateAnalysesListKeyPath(list, QStringLiteral("is_open"));
  return done;
}

// ---- Periods.

void KvCReportsManager::updateAutoPeriodForReportUpdateReportIfNeeded(KvCDReport* report,
                                                                      bool update) {
  // A report whose period did not move ends here, with its caches kept and nobody told.
  if (!moveAutoPeriodOfAnalyserObject(report)) return;
  if (update) updateReport(report);
  // The empty key path names no single field. It is sent even when update is false, in which case
  // the caches stay as they are.
  guiUpdateReportKeyPath(report, QString());
}

void KvCReportsManager::updateAutoTimeReportsWithReportUpdate(bool update) {
  KvCOpenDatabaseManager* database = openDatabaseManager();
  kvp::ManagedObjectContext* context = database ? database->managedObjectContext() : nullptr;
  if (!context) return;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Report"));
  // Reports with a fixed period are left out by the fetch. A failed fetch is treated like an empty
  // one.
  request.setPredicate(kvp::Predicate::withFormat(QStringLiteral("auto_time_period = YES"), {}));
  for (kvp::ManagedObject* object :
       context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
    if (auto* report = dynamic_cast<KvCDReport*>(object))
      updateAutoPeriodForReportUpdateReportIfNeeded(report, update);
}

// ---- The setters.

bool KvCReportsManager::servesAnalyserObject(const KvCDAnalyserObject* object) const {
  // Null fails the cast as well and is refused.
  return dynamic_cast<const KvCDReport*>(object) != nullptr;
}

void KvCReportsManager::analyserObjectChanged(KvCDAnalyserObject* object, bool refresh,
                                              const QString* keyPath) {
  // The unchecked cast relies on servesAnalyserObject having accepted the object before.
  auto* report = static_cast<KvCDReport*>(object);
  if (refresh) updateReport(report);
  // A null keyPath means no key path message, whereas a pointer to an empty string still sends
  // one.
  if (keyPath) guiUpdateReportKeyPath(report, *keyPath);
}
