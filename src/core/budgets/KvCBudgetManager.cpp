/*
 * Creates, moves, deletes and edits budgets and their folders, and asks for a new computation
 * whenever a budget's settings or the entries of its accounts change. An edit runs through
 * changeSetting to updateBudgetsFromArray, which resets the shown values, registers the budgets
 * for computing and tells the controllers. Changes of the ledger arrive as notifications of the
 * context, are traced to their accounts and from there to the budgets concerned. Two members,
 * m_requesting and m_requestedAt, keep the manager from answering its own changes. Before the
 * database goes, computations must be cancelled and waited for.
 */
#include "KvCBudgetManager.h"

#include "KvCAccountsManager.h"
#include "KvCBudgetsGuiProtocol.h"
#include "KvCDAccount.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDDayBalance.h"
#include "KvCDBasisEntry.h"
#include "KvCDUser.h"
#include "KvCLeastAnalyserFactory.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"
#include "KvHelper.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "NotificationCenter.h"
#include "UndoManager.h"

#include <QtCore/QDebug>

#include <cmath>

namespace {

const QString kFirstWeekdayChangedNotification = KvHelper::firstWeekdayChangedNotification();

}  // namespace

// A null factory is replaced by the least one, so m_analysers is set from here on. The three
// observers capture this object and therefore have to be removed in the destructor.
KvCBudgetManager::KvCBudgetManager(KvCOpenDatabaseManager* database,
                                   std::shared_ptr<KvCAnalyserFactory> analysers)
    : m_openDatabaseManager(database),
      m_analysers(analysers ? std::move(analysers) : std::make_shared<KvCLeastAnalyserFactory>()) {
  m_firstWeekdayObserver = kvp::NotificationCenter::defaultCenter().addObserver(
      kFirstWeekdayChangedNotification, nullptr,
      [this](const kvp::Notification&) { firstWeekdayChanged(); });
  // No sender is named here or for the save below, so the handlers compare the sender with the
  // main context themselves and drop what comes from another one.
  m_changeObserver = kvp::NotificationCenter::defaultCenter().addObserver(
      kvp::ManagedObjectContext::ObjectsDidChangeNotification, nullptr,
      [this](const kvp::Notification& n) { contextObjectsDidChange(n); });
  m_saveObserver = kvp::NotificationCenter::defaultCenter().addObserver(
      kvp::ManagedObjectContext::DidSaveNotification, nullptr,
      [this](const kvp::Notification& n) { contextDidSave(n); });
}

KvCBudgetManager::~KvCBudgetManager() {
  // The observers go first, because a notification arriving during the steps below would still
  // call into this half-closed manager.
  kvp::NotificationCenter::defaultCenter().removeObserver(m_firstWeekdayObserver);
  kvp::NotificationCenter::defaultCenter().removeObserver(m_changeObserver);
  kvp::NotificationCenter::defaultCenter().removeObserver(m_saveObserver);
  cancelAllRunningAndQueuesBudgetUpdatesAndDoNotStartNewUpdateJobs();
  // A child context's parent must outlive it: the worker ends before the manager (and later
  // the main context) goes.
  waitForWorkerThreads();
  // The worker is detached only after the wait, when no computation needs the way back to the
  // manager any more.
  if (m_worker) m_worker->setBudgetManager(nullptr);
  m_controllers.forEach([this](KvCBudgetsGuiProtocol* c) { c->budgetManagerWillDeallocate(this); });
  m_controllers.clear();
}

// Has to be called while the database manager is still alive, as the wait comes before the pointer
// is cleared. Afterwards managedObjectContext() answers null, so fetches give empty lists and new
// folders or budgets are refused.
void KvCBudgetManager::openDatabaseManagerWillDeallocate() {
  cancelAllRunningAndQueuesBudgetUpdatesAndDoNotStartNewUpdateJobs();
  waitForWorkerThreads();
  m_openDatabaseManager = nullptr;
}

// The one test for an open database: a non-null result also proves that m_openDatabaseManager is
// set, which services() and mainBudgetList() rely on when they use that pointer without a test of
// their own.
kvp::ManagedObjectContext* KvCBudgetManager::managedObjectContext() const {
  if (!m_openDatabaseManager || !m_openDatabaseManager->isManagedObjectContextAvailable())
    return nullptr;
  return m_openDatabaseManager->managedObjectContext();
}

KvCLedgerServicesInterface* KvCBudgetManager::services() const {
  if (!managedObjectContext()) return nullptr;
  auto* accounts = dynamic_cast<KvCAccountsManager*>(m_openDatabaseManager->accountsManager());
  return accounts ? accounts->services() : nullptr;
}

// Sorts out null, deleted objects and objects that have lost their context. The pointer itself
// must still be valid, since the object is asked.
bool KvCBudgetManager::isUsable(const kvp::ManagedObject* object) const {
  return object && !object->isDeleted() && object->managedObjectContext();
}

// An analyser object of another kind fails the cast, becomes null and is refused by the same test
// as a deleted budget.
KvCDBudget* KvCBudgetManager::usableBudget(KvCDAnalyserObject* object) const {
  auto* budget = dynamic_cast<KvCDBudget*>(object);
  return isUsable(budget) ? budget : nullptr;
}

void KvCBudgetManager::withoutUndo(const std::function<void()>& change) {
  kvp::ManagedObjectContext* context = managedObjectContext();
  kvp::UndoManager* undo = context ? context->undoManager() : nullptr;
  if (!undo) {
    change();
    return;
  }
  // What was pending before belongs to the user's edits and is processed while undo still records.
  // The second processing, after the change, has to come before recording is switched on again, or
  // the change made here would end up on the undo stack. Both can announce changes and so lead
  // back into contextObjectsDidChange.
  context->processPendingChanges();
  undo->disableUndoRegistration();
  change();
  context->processPendingChanges();
  undo->enableUndoRegistration();
}

QList<KvCDBudget*> KvCBudgetManager::fetchBudgets(const QString& format,
                                                  const QVariantList& arguments) const {
  QList<KvCDBudget*> result;
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return result;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Budget"));
  // An empty format sets no predicate and so fetches every budget.
  if (!format.isEmpty()) request.setPredicate(kvp::Predicate::withFormat(format, arguments));
  // A failed fetch counts as an empty one; the caller cannot tell it from a database without
  // budgets.
  for (kvp::ManagedObject* object :
       context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
    if (auto* budget = dynamic_cast<KvCDBudget*>(object)) result.append(budget);
  return result;
}

// ---- Registration and callbacks.

bool KvCBudgetManager::addBudgetGuiController(KvCBudgetsGuiProtocol* controller) {
  return m_controllers.add(controller);
}

bool KvCBudgetManager::removeBudgetGuiController(KvCBudgetsGuiProtocol* controller) {
  return m_controllers.remove(controller);
}

void KvCBudgetManager::guiUpdateBudgetLists() {
  m_controllers.forEach([](KvCBudgetsGuiProtocol* c) { c->budgetListsUpdated(); });
}

void KvCBudgetManager::guiUpdateBudgetKeyPath(KvCDBudget* budget, const QString& keyPath) {
  m_controllers.forEach([&](KvCBudgetsGuiProtocol* c) { c->updateBudgetKeyPath(budget, keyPath); });
}

void KvCBudgetManager::guiUpdateBudgetListKeyPath(KvCDBudgetList* list, const QString& keyPath) {
  m_controllers.forEach(
      [&](KvCBudgetsGuiProtocol* c) { c->updateBudgetListKeyPath(list, keyPath); });
}

void KvCBudgetManager::guiUpdateForDeletingBudget(KvCDBudget* budget) {
  m_controllers.forEach([&](KvCBudgetsGuiProtocol* c) { c->budgetWillBeDeleted(budget); });
}

void KvCBudgetManager::guiUpdateForDeletingBudgetList(KvCDBudgetList* list) {
  m_controllers.forEach([&](KvCBudgetsGuiProtocol* c) { c->budgetListWillBeDeleted(list); });
}

// ---- Folders and budgets.

KvCDBudgetList* KvCBudgetManager::mainBudgetList() {
  kvp::ManagedObjectContext* context = managedObjectContext();
  auto* user = context ? dynamic_cast<KvCDUser*>(m_openDatabaseManager->currentUser()) : nullptr;
  if (!user) return nullptr;
  // The root folder is made on the first request and hung on the user, so merely asking for it can
  // insert an object. Null comes back without an open context or a current user.
  if (KvCDBudgetList* root = user->mainBudgetList()) return root;
  KvCDBudgetList* root = KvCDBudgetList::insertNewObjectInContext(context);
  if (root) user->setMainBudgetList(root);
  return root;
}

// Without a folder the budget goes into the root folder. It gets the whole current month, so one
// made on 15 March runs from the start of 1 March to the end of 31 March, and takes in all
// categories and contacts as well as entries without either.
KvCDBudget* KvCBudgetManager::addNewBudgetToBudgetList(KvCDBudgetList* list) {
  if (!list) list = mainBudgetList();
  if (!isUsable(list)) return nullptr;
  KvCDBudget* budget = KvCDBudget::insertNewObjectInContext(list->managedObjectContext());
  if (!budget) return nullptr;
  KvHelper* helper = KvHelper::helper();
  const QDateTime today = KvHelper::actual_Kv_date();
  auto* user = dynamic_cast<KvCDUser*>(m_openDatabaseManager->currentUser());
  const QString mainCurrency = user ? user->main_currency() : QString();
  budget->setBudget_warning_factor(0.7);
  budget->setCurrency(mainCurrency.isEmpty() ? QStringLiteral("USD") : mainCurrency);
  budget->setTime_period_modus(3);
  budget->setStart_date(helper->getFirstDayTimeOfDay(helper->getFirstDayOfMonthForDate(today)));
  budget->setEnd_date(helper->getLastDayTimeOfDay(helper->getLastDayOfMonthForDate(today)));
  budget->setAuto_time_period(false);
  budget->setTransfer_entry_option(2);
  budget->setUse_categories(true);
  budget->setIs_using_no_category_objects(true);
  budget->setIs_all_categories(true);
  budget->setUse_contacts(true);
  budget->setIs_using_no_contact_objects(true);
  budget->setIs_all_contacts(true);
  budget->setBudget_amount(kvp::Decimal(100));
  budget->setColorObject(KvColor::randomColorWithAlpha(1.0));
  budget->setList(list);
  // The controllers hear of the new budget after it is filled in and placed in its folder; the
  // computation is asked for last, when every setting it reads is there.
  guiUpdateBudgetLists();
  updateBudget(budget);
  return budget;
}

KvCDBudgetList* KvCBudgetManager::addNewBudgetListToBudgetList(KvCDBudgetList* list) {
  if (!list) list = mainBudgetList();
  if (!isUsable(list)) return nullptr;
  KvCDBudgetList* folder = KvCDBudgetList::insertNewObjectInContext(list->managedObjectContext());
  if (!folder) return nullptr;
  folder->setColorObject(KvColor::randomColorWithAlpha(1.0));
  folder->setList(list);
  // A folder has no values of its own to compute, so no update is asked for.
  guiUpdateBudgetLists();
  return folder;
}

bool KvCBudgetManager::internalDeleteBudget(KvCDBudget* budget) {
  // Null counts as already done and does not spoil the result of a series, whereas a budget
  // deleted earlier or without a context is reported as a failure.
  if (!budget) return true;
  if (!budget->managedObjectContext() || budget->isDeleted()) return false;
  kvp::ManagedObjectContext* context = budget->managedObjectContext();
  // A queued or running computation of a deleted budget is of no use.
  m_queue.removeAll(budget);
  if (m_runningBudgets.contains(budget)) cancelRunningBudgetUpdateJobForBudget(budget);
  // Announced before anything is taken away, so a controller can still read the budget while it
  // lets go of it.
  guiUpdateForDeletingBudget(budget);
  budget->setAccounts({});
  budget->setContacts({});
  budget->setCategories({});
  budget->clearCachedDetailResults();
  context->deleteObject(budget);
  context->processPendingChanges();
  return true;
}

bool KvCBudgetManager::internalDeleteBudgetList(KvCDBudgetList* list) {
  if (!list) return true;
  if (!list->managedObjectContext() || list->isDeleted()) return false;
  kvp::ManagedObjectContext* context = list->managedObjectContext();
  guiUpdateForDeletingBudgetList(list);
  bool ok = true;
  // The members are copied first, because deleting them below changes the folder's own list.
  const QList<KvCDAnalyserListObject*> members = list->list_objects();
  for (KvCDAnalyserListObject* member : members) {
    // The deletion stands left of the && here and for folders, so one failure does not keep the
    // remaining members from being deleted. The test against the list itself stops a folder that
    // contains itself from recursing without end.
    if (auto* budget = dynamic_cast<KvCDBudget*>(member))
      ok = internalDeleteBudget(budget) && ok;
    else if (auto* folder = dynamic_cast<KvCDBudgetList*>(member); folder && folder != list)
      ok = internalDeleteBudgetList(folder) && ok;
  }
  list->setList(nullptr);
  context->deleteObject(list);
  context->processPendingChanges();
  return ok;
}

bool KvCBudgetManager::deleteBudgets(const QList<kvp::ManagedObject*>& budgets) {
  bool ok = true;
  // Objects that are not budgets are passed over without counting as failures. The lists are
  // announced once after the loop instead of once for each budget.
  for (kvp::ManagedObject* object : budgets)
    if (auto* budget = dynamic_cast<KvCDBudget*>(object)) ok = internalDeleteBudget(budget) && ok;
  guiUpdateBudgetLists();
  return ok;
}

bool KvCBudgetManager::deleteBudgetList(KvCDBudgetList* list) {
  const bool ok = internalDeleteBudgetList(list);
  guiUpdateBudgetLists();
  return ok;
}

bool KvCBudgetManager::moveListObject(qsizetype index, KvCDAnalyserListObject* object,
                                      KvCDBudgetList* list) {
  // The index is the place the object has after the move, and the number of members is also
  // accepted as the end. Nothing is changed when false comes back.
  if (!object || !list || index < 0) return false;
  const QList<KvCDAnalyserListObject*> members = list->list_objects();
  const qsizetype at = members.indexOf(object);
  if (at < 0) {
    if (index > members.size()) return false;
    list->insertObjectInList_objectsAtIndex(object, index);
  } else if (at != index) {
    if (index > members.size()) return false;
    // Once the object is taken out the list is one shorter, so the end moves with it: in A, B, C,
    // moving A to 3 becomes 2, removal leaves B, C and the insertion gives B, C, A.
    if (index == members.size()) --index;
    list->removeList_objectsObject(object);
    list->insertObjectInList_objectsAtIndex(object, index);
  }
  // Also reached when the object already stood at the index, so the controllers are told even
  // though nothing moved.
  guiUpdateBudgetLists();
  return true;
}

bool KvCBudgetManager::setBudgetIndexInBudgetListToIndexForBudgetInBudgetList(
    qsizetype index, KvCDBudget* budget, KvCDBudgetList* list) {
  return moveListObject(index, budget, list);
}

bool KvCBudgetManager::setBudgetListIndexInBudgetListToIndexForBudgetListInBudgetList(
    qsizetype index, KvCDBudgetList* moved, KvCDBudgetList* list) {
  if (!moved || !list) return false;
  // A folder must not go into itself or into a folder below it. The tree would become a ring, and
  // internalDeleteBudgetList would go round it without end.
  if (list == moved || list->isIncludedInAnalyserList(moved)) return false;
  return moveListObject(index, moved, list);
}

// ---- Settings.

bool KvCBudgetManager::changeSetting(KvCDAnalyserObject* object, const char* keyPath,
                                     const std::function<bool(KvCDBudget*)>& equal,
                                     const std::function<void(KvCDBudget*)>& store) {
  // The common way of the settings that need a new computation. True means that the budget now has
  // the value, whether it was stored here or was there before; false means that the object is no
  // usable budget.
  KvCDBudget* budget = usableBudget(object);
  if (!budget) return false;
  // An equal value ends the call early, so a control that writes back what it shows starts no
  // computation.
  if (equal(budget)) return true;
  store(budget);
  // The detail results belong to the old settings.
  budget->clearCachedDetailResults();
  updateBudget(budget);
  // updateBudget has already told the controllers that the budget changed as a whole; this adds
  // the one key. Settings made of several values or of a relation pass null and leave it at the
  // first message.
  if (keyPath) guiUpdateBudgetKeyPath(budget, QString::fromLatin1(keyPath));
  return true;
}

// Makes a setter for one flag out of its getter, setter and key. The key goes to the controllers
// as text, so the compiler does not notice a misspelt one. The lambdas capture by reference, which
// holds because changeSetting calls them before it returns.
#define KV_BOOL_SETTER(Method, getter, setter, key)                       \
  bool KvCBudgetManager::Method(bool value, KvCDAnalyserObject* object) { \
    return changeSetting(                                                 \
        object, key, [&](KvCDBudget* b) { return b->getter() == value; }, \
        [&](KvCDBudget* b) { b->setter(value); });                        \
  }

KV_BOOL_SETTER(changeIsAutoActiveAccountsForAnalyserObject, is_auto_active_accounts,
               setIs_auto_active_accounts, "is_auto_active_accounts")
KV_BOOL_SETTER(changeIsAutoInactiveAccountsForAnalyserObject, is_auto_inactive_accounts,
               setIs_auto_inactive_accounts, "is_auto_inactive_accounts")
KV_BOOL_SETTER(changeIsAutoOldAccountsForAnalyserObject, is_auto_old_accounts,
               setIs_auto_old_accounts, "is_auto_old_accounts")
KV_BOOL_SETTER(changeUseContactsForAnalyserObject, use_contacts, setUse_contacts, "use_contacts")
KV_BOOL_SETTER(changeIsAllContactsForAnalyserObject, is_all_contacts, setIs_all_contacts,
               "is_all_contacts")
KV_BOOL_SETTER(changeIsUsingNoContactObjectsForAnalyserObject, is_using_no_contact_objects,
               setIs_using_no_contact_objects, "is_using_no_contact_objects")
KV_BOOL_SETTER(changeUseCategoriesForAnalyserObject, use_categories, setUse_categories,
               "use_categories")
KV_BOOL_SETTER(changeIsAllCategoriesForAnalyserObject, is_all_categories, setIs_all_categories,
               "is_all_categories")
KV_BOOL_SETTER(changeIsUsingNoCategoryObjectsForAnalyserObject, is_using_no_category_objects,
               setIs_using_no_category_objects, "is_using_no_category_objects")
KV_BOOL_SETTER(changeMergeSubcategoriesForAnalyserObject, is_merge_subcategories,
               setIs_merge_subcategories, "is_merge_subcategories")
KV_BOOL_SETTER(changeUseTagsForAnalyserObject, use_tags, setUse_tags, "use_tags")
KV_BOOL_SETTER(changeUseANDTagsForAnalyserObject, use_AND_tags, setUse_AND_tags, "use_AND_tags")
KV_BOOL_SETTER(setAutoTimePeriodModeToActiveForAnalyserObject, auto_time_period,
               setAuto_time_period, "auto_time_period")
#undef KV_BOOL_SETTER

bool KvCBudgetManager::changeNameForAnalyserObject(const QString& name,
                                                   KvCDAnalyserObject* object) {
  return changeSetting(
      object, "name", [&](KvCDBudget* b) { return b->name() == name; },
      [&](KvCDBudget* b) { b->setName(name); });
}

bool KvCBudgetManager::changeTypeForBudget(quint64 type, KvCDBudget* budget) {
  return changeSetting(
      budget, "budget_type",
      [&](KvCDBudget* b) {
        // A type that was never set is stored even if its getter already answers the wanted
        // number, so a deliberate choice does not stay unset in the entity.
        return !b->valueForKey(QStringLiteral("budget_type")).isNull() &&
               quint64(b->budget_type()) == type;
      },
      [&](KvCDBudget* b) { b->setBudget_type(qint64(type)); });
}

bool KvCBudgetManager::changeAmountForBudget(const kvp::Decimal& amount, KvCDBudget* budget) {
  // NaN is refused because it stands for a value not yet computed, as updateMissingValueBudgets
  // shows for the remaining amount.
  if (amount.isNaN()) return false;
  const kvp::DecimalHandler& cents = KvCNumberFormatter::standardKavaroNumberHandler();
  // The amount is rounded and stripped of its sign before the comparison, so -50 is stored as 50
  // and asking for -50 once more changes nothing.
  kvp::Decimal rounded = amount.roundingAccordingToBehavior(cents);
  if (rounded < kvp::Decimal::zero()) rounded = rounded.multiplyingBy(kvp::Decimal(-1), cents);
  return changeSetting(
      budget, "budget_amount", [&](KvCDBudget* b) { return b->budget_amount() == rounded; },
      [&](KvCDBudget* b) { b->setBudget_amount(rounded); });
}

bool KvCBudgetManager::changeCurrencyForAnalyserObject(const QString& isoCode,
                                                       KvCDAnalyserObject* object) {
  if (isoCode.isEmpty()) return false;
  return changeSetting(
      object, "currency", [&](KvCDBudget* b) { return b->currency() == isoCode; },
      [&](KvCDBudget* b) { b->setCurrency(isoCode); });
}

bool KvCBudgetManager::changeTransferFilterOptionForAnalyserObject(qint64 option,
                                                                   KvCDAnalyserObject* object) {
  return changeSetting(
      object, "transfer_entry_option",
      [&](KvCDBudget* b) {
        // As with the type, an option never set differs from one that was chosen, even where both
        // read as the same number.
        return !b->valueForKey(QStringLiteral("transfer_entry_option")).isNull() &&
               b->transfer_entry_option() == option;
      },
      [&](KvCDBudget* b) { b->setTransfer_entry_option(option); });
}

bool KvCBudgetManager::changeTagsForAnalyserObject(const QString& tags,
                                                   KvCDAnalyserObject* object) {
  return changeSetting(
      object, "tags", [&](KvCDBudget* b) { return b->tags() == tags; },
      [&](KvCDBudget* b) { b->setTags(tags); });
}

bool KvCBudgetManager::changeTagsNegativeForAnalyserObject(const QString& tags,
                                                           KvCDAnalyserObject* object) {
  return changeSetting(
      object, "tags_negative", [&](KvCDBudget* b) { return b->tags_negative() == tags; },
      [&](KvCDBudget* b) { b->setTags_negative(tags); });
}

bool KvCBudgetManager::setTimePeriodStartDateEndDateForAnalyserObject(qint64 mode,
                                                                      const QDateTime& start,
                                                                      const QDateTime& end,
                                                                      KvCDAnalyserObject* object) {
  // One invalid date refuses the whole request. Mode, start and end are stored together, so the
  // budget is computed once for all three and never with a mix of the old and the new range.
  if (!start.isValid() || !end.isValid()) return false;
  return changeSetting(
      object, nullptr,
      [&](KvCDBudget* b) {
        return !b->valueForKey(QStringLiteral("time_period_modus")).isNull() &&
               b->time_period_modus() == mode && b->start_date() == start && b->end_date() == end;
      },
      [&](KvCDBudget* b) {
        b->setTime_period_modus(mode);
        b->setStart_date(start);
        b->setEnd_date(end);
      });
}

bool KvCBudgetManager::addAccountToAnalyserObject(KvCDAccount* account,
                                                  KvCDAnalyserObject* object) {
  if (!account) return false;
  // Being a member already takes the place of the equal value: adding an account twice answers
  // true and computes nothing, and so does removing one that is not there. Contacts and categories
  // below work the same way.
  return changeSetting(
      object, nullptr, [&](KvCDBudget* b) { return b->accounts().contains(account); },
      [&](KvCDBudget* b) { b->addAccountsObject(account); });
}

bool KvCBudgetManager::removeAccountFromAnalyserObject(KvCDAccount* account,
                                                       KvCDAnalyserObject* object) {
  if (!account) return false;
  return changeSetting(
      object, nullptr, [&](KvCDBudget* b) { return !b->accounts().contains(account); },
      [&](KvCDBudget* b) { b->removeAccountsObject(account); });
}

bool KvCBudgetManager::addContactToAnalyserObject(KvCDContact* contact,
                                                  KvCDAnalyserObject* object) {
  if (!contact) return false;
  return changeSetting(
      object, nullptr, [&](KvCDBudget* b) { return b->contacts().contains(contact); },
      [&](KvCDBudget* b) { b->addContactsObject(contact); });
}

bool KvCBudgetManager::removeContactFromAnalyserObject(KvCDContact* contact,
                                                       KvCDAnalyserObject* object) {
  if (!contact) return false;
  return changeSetting(
      object, nullptr, [&](KvCDBudget* b) { return !b->contacts().contains(contact); },
      [&](KvCDBudget* b) { b->removeContactsObject(contact); });
}

bool KvCBudgetManager::addCategoryToAnalyserObject(KvCDCategory* category,
                                                   KvCDAnalyserObject* object) {
  if (!category) return false;
  return changeSetting(
      object, nullptr, [&](KvCDBudget* b) { return b->categories().contains(category); },
      [&](KvCDBudget* b) { b->addCategoriesObject(category); });
}

bool KvCBudgetManager::removeCategoryFromAnalyserObject(KvCDCategory* category,
                                                        KvCDAnalyserObject* object) {
  if (!category) return false;
  return changeSetting(
      object, nullptr, [&](KvCDBudget* b) { return !b->categories().contains(category); },
      [&](KvCDBudget* b) { b->removeCategoriesObject(category); });
}

bool KvCBudgetManager::changeWarningFactorForBudget(float factor, KvCDBudget* budget) {
  // NaN has to be caught here, since both comparisons of the clamp are false for it and it would
  // pass through unchanged.
  if (!isUsable(budget) || std::isnan(factor)) return false;
  const float clamped = factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
  // Compared as floats: 0.7 as a double and 0.7 as a float are different numbers, and without
  // narrowing the stored one, the factor a new budget starts with would look changed.
  if (!budget->valueForKey(QStringLiteral("budget_warning_factor")).isNull() &&
      float(budget->budget_warning_factor()) == clamped)
    return true;
  budget->setBudget_warning_factor(clamped);
  // The factor does not go through changeSetting: it leaves the computed amounts alone, so the
  // status is worked out again without a new computation and the detail results are kept.
  updateBudgetStatusForBudget(budget);
  guiUpdateBudgetKeyPath(budget, QStringLiteral("budget_warning_factor"));
  return true;
}

bool KvCBudgetManager::changeNameForAnalyserListObject(const QString& name,
                                                       KvCDAnalyserListObject* object) {
  // Takes folders only; a budget fails the cast and gets its name through
  // changeNameForAnalyserObject, which also recomputes it.
  auto* list = dynamic_cast<KvCDBudgetList*>(object);
  if (!isUsable(list)) return false;
  if (list->name() == name) return true;
  list->setName(name);
  guiUpdateBudgetListKeyPath(list, QStringLiteral("name"));
  return true;
}

bool KvCBudgetManager::changeIsOpenForBudgetList(bool open, KvCDBudgetList* list) {
  if (!isUsable(list)) return false;
  if (!list->valueForKey(QStringLiteral("is_open")).isNull() && list->is_open() == open)
    return true;
  list->setIs_open(open);
  guiUpdateBudgetListKeyPath(list, QStringLiteral("is_open"));
  return true;
}

bool KvCBudgetManager::changeColorForAnalyserListObject(const std::optional<KvColor>& color,
                                                        KvCDAnalyserListObject* object) {
  // The color has no part in the results, so no computation follows. It is stored and announced
  // without a comparison, even when it is the one the object already has.
  if (!color || !isUsable(object)) return false;
  if (auto* budget = dynamic_cast<KvCDBudget*>(object)) {
    budget->setColorObject(color);
    guiUpdateBudgetKeyPath(budget, QStringLiteral("color"));
    return true;
  }
  if (auto* list = dynamic_cast<KvCDBudgetList*>(object)) {
    list->setColorObject(color);
    guiUpdateBudgetListKeyPath(list, QStringLiteral("color"));
    return true;
  }
  return false;
}

bool KvCBudgetManager::changeColorMarkedForAnalyserListObject(bool marked,
                                                              KvCDAnalyserListObject* object) {
  if (!isUsable(object)) return false;
  if (auto* budget = dynamic_cast<KvCDBudget*>(object)) {
    budget->setColor_marked(marked);
    guiUpdateBudgetKeyPath(budget, QStringLiteral("color_marked"));
    return true;
  }
  if (auto* list = dynamic_cast<KvCDBudgetList*>(object)) {
    list->setColor_marked(marked);
    guiUpdateBudgetListKeyPath(list, QStringLiteral("color_marked"));
    return true;
  }
  return false;
}

// ---- Recomputation requests.

void KvCBudgetManager::updateBudget(KvCDBudget* budget) { updateBudgetsFromArray({budget}); }

// Takes budgets in any state: null, deleted and repeated ones are dropped, and an empty rest ends
// the call. The values are reset before the budgets are registered, so a reset cannot overwrite
// what a computation delivers.
void KvCBudgetManager::updateBudgetsFromArray(const QList<KvCDBudget*>& budgets) {
  QList<KvCDBudget*> usable;
  for (KvCDBudget* budget : budgets)
    if (isUsable(budget) && !usable.contains(budget)) usable.append(budget);
  if (usable.isEmpty()) return;
  // The pending changes processed below need not ask for these budgets again.
  const QSet<KvCDBudget*> outer = m_requesting;
  for (KvCDBudget* budget : usable) m_requesting.insert(budget);
  // The reset writes to the entities and runs outside undo, so that an undo step takes back the
  // user's edit and not the state of a computation.
  withoutUndo([&] {
    for (KvCDBudget* budget : usable) budget->setValuesToComputationStart();
  });
  // The earlier set is put back as a whole instead of taking these budgets out, because the call
  // can be nested in another one whose marks must stay.
  m_requesting = outer;
  // Taken after the reset, so that the count includes the reset's own changes.
  // contextObjectsDidChange compares it with the count at the time of the announcement.
  if (kvp::ManagedObjectContext* context = managedObjectContext())
    for (KvCDBudget* budget : usable) m_requestedAt.insert(budget, context->changeCount());
  if (usable.size() == 1)
    registerBudgetForUpdate(usable.first());
  else
    registerBudgetsForUpdate(usable);
  // An empty key path names no single value: the whole budget has to be shown anew.
  for (KvCDBudget* budget : usable) guiUpdateBudgetKeyPath(budget, QString());
}

void KvCBudgetManager::updateAllBudgets() {
  // Every budget is computed now, so the accounts put aside during a batch have nothing left to
  // ask for.
  m_accountsAwaitingBatchEnd.clear();
  updateBudgetsFromArray(fetchBudgets());
}

void KvCBudgetManager::updateMissingValueBudgets() {
  QList<KvCDBudget*> missing;
  for (KvCDBudget* budget : fetchBudgets())
    if (budget->budget_remaining_amount().isNaN() || !budget->budget_status().isValid())
      missing.append(budget);
  updateBudgetsFromArray(missing);
}

std::optional<QList<KvCDBudget*>> KvCBudgetManager::budgetsWithRelationsToAccounts(
    const QList<KvCDAccount*>& accounts) {
  // No accounts or no budgets at all gives none, while an empty list says that there are budgets
  // but none of them is concerned. The callers here treat both alike.
  if (accounts.isEmpty()) return std::nullopt;
  bool active = false, inactive = false, old = false;
  for (const KvCDAccount* account : accounts) {
    if (!account) continue;
    // Each account falls into one group, and old is tested first: an old account that is still
    // included in the funds counts as old, so it does not touch a budget that takes in only the
    // active accounts.
    if (account->old_account())
      old = true;
    else if (account->included_in_funds())
      active = true;
    else
      inactive = true;
    // With all three groups found, further accounts cannot change the flags.
    if (active && inactive && old) break;
  }
  const QList<KvCDBudget*> all = fetchBudgets();
  if (all.isEmpty()) return std::nullopt;
  const QSet<KvCDAccount*> given(accounts.begin(), accounts.end());
  QList<KvCDBudget*> concerned;
  for (KvCDBudget* budget : all) {
    bool hit = (budget->is_auto_active_accounts() && active) ||
               (budget->is_auto_inactive_accounts() && inactive) ||
               (budget->is_auto_old_accounts() && old);
    // The chosen accounts are searched only if no automatic group has matched, and one match is
    // enough.
    if (!hit)
      for (KvCDAccount* account : budget->accounts())
        if (given.contains(account)) {
          hit = true;
          break;
        }
    if (hit) concerned.append(budget);
  }
  return concerned;
}

void KvCBudgetManager::updateBudgetsWithRelationsToAccounts(const QList<KvCDAccount*>& accounts) {
  // The ledger asks at the end of its batch: the accounts changed in the batch come along.
  QSet<KvCDAccount*> all = std::exchange(m_accountsAwaitingBatchEnd, {});
  all.unite(QSet<KvCDAccount*>(accounts.cbegin(), accounts.cend()));
  updateBudgetsFromArray(
      budgetsWithRelationsToAccounts(QList<KvCDAccount*>(all.cbegin(), all.cend()))
          .value_or(QList<KvCDBudget*>()));
}

void KvCBudgetManager::updateBudgetsWithTagsAndRelationsToAccounts(
    const QList<KvCDAccount*>& accounts) {
  QList<KvCDBudget*> tagged =
      budgetsWithRelationsToAccounts(accounts).value_or(QList<KvCDBudget*>());
  // Budgets that do not filter by tags are left out, as a change of tags cannot alter what they
  // take in. Accounts waiting for the end of a batch are not touched here and stay noted.
  tagged.removeIf([](KvCDBudget* budget) { return !budget->use_tags(); });
  updateBudgetsFromArray(tagged);
}

bool KvCBudgetManager::isLedgerInBatchMode() const {
  auto* accounts = m_openDatabaseManager
                       ? dynamic_cast<KvCAccountsManager*>(m_openDatabaseManager->accountsManager())
                       : nullptr;
  auto* ledger =
      accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager()) : nullptr;
  // A missing link on the way to the ledger counts as no batch, so changes are then computed at
  // once instead of being put aside.
  return ledger && ledger->isBatchImportActive();
}

void KvCBudgetManager::contextObjectsDidChange(const kvp::Notification& notification) {
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context || notification.sender != context) return;
  // A budget requested after the last of the changes announced has seen them.
  const QHash<KvCDBudget*, quint64> requestedAt = std::exchange(m_requestedAt, {});
  const quint64 count = context->changeCount();
  const kvp::ObjectsDidChangeInfo info =
      kvp::ManagedObjectContext::changeInfoFromUserInfo(notification.userInfo);
  QSet<KvCDAccount*> accounts;
  // Deleted objects count too, since an entry that is gone changes the sums as much as a new one.
  // Entries, day balances and accounts are all reduced to accounts, so a hundred changed entries
  // of one account lead to a single search for budgets.
  for (const QSet<kvp::ManagedObject*>* objects : {&info.inserted, &info.updated, &info.deleted})
    for (kvp::ManagedObject* object : *objects) {
      KvCDAccount* account = nullptr;
      if (auto* entry = dynamic_cast<KvCDBasisEntry*>(object))
        account = KvCTransactionsManager::accountOf(entry);
      else if (auto* day = dynamic_cast<KvCDDayBalance*>(object))
        account = day->account();
      else
        account = dynamic_cast<KvCDAccount*>(object);
      if (account) accounts.insert(account);
    }
  // Budgets and folders have no account in the loop above. The values a computation writes into a
  // budget therefore end here and do not start the next computation.
  if (accounts.isEmpty()) return;
  // Computed once when the batch ends: each computation reads every entry of the budget and all
  // unsaved changes, so one per turn of a long import would grow with the square of its size.
  if (isLedgerInBatchMode()) {
    m_accountsAwaitingBatchEnd.unite(accounts);
    return;
  }
  // Accounts left over from a batch that ended without asking are taken along with the first
  // change after it.
  accounts.unite(std::exchange(m_accountsAwaitingBatchEnd, {}));
  QList<KvCDBudget*> concerned =
      budgetsWithRelationsToAccounts(QList<KvCDAccount*>(accounts.cbegin(), accounts.cend()))
          .value_or(QList<KvCDBudget*>());
  // Budgets being reset right now are left out, and so are those requested at the present count.
  // Requested at 41 and announced at 41, a budget has seen everything; if an entry changed in
  // between, the count is 42 and it is asked for again. A budget without a record gets count + 1,
  // which never matches.
  concerned.removeIf([&](KvCDBudget* budget) {
    return m_requesting.contains(budget) || requestedAt.value(budget, count + 1) == count;
  });
  updateBudgetsFromArray(concerned);
}

void KvCBudgetManager::contextDidSave(const kvp::Notification& notification) {
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context || notification.sender != context) return;
  ++m_saveCount;
  // A worker computing with a snapshot of changes that are now saved may read both.
  QList<KvCDBudget*> stale;
  for (const auto& record : m_updateThreads) {
    // A computation without such a snapshot reads only what is saved and cannot count a change
    // twice.
    if (!record->pendingChanges || record->pendingChanges->isEmpty()) continue;
    if (auto* budget =
            dynamic_cast<KvCDBudget*>(context->objectRegisteredForID(record->budgetObjectID)))
      if (m_runningBudgets.contains(budget)) stale.append(budget);
  }
  // Registered after the loop, because registering may change the records it runs over. The way
  // through updateBudgetsFromArray is left out, so the shown values are not reset while the
  // computation is repeated.
  for (KvCDBudget* budget : stale) registerBudgetForUpdate(budget);
}

// ---- Open and close.

void KvCBudgetManager::finalizeAllBudgetsForClosingDatabase() {
  // Cancelling and waiting come before the fetch, so that no computation delivers values while
  // they are being transferred. The transfer runs outside undo, like the other writes of computed
  // values. Without an open context the list is empty and nothing is written, so this has to be
  // called before the database closes.
  cancelAllRunningAndQueuesBudgetUpdatesAndDoNotStartNewUpdateJobs();
  waitForWorkerThreads();
  const QList<KvCDBudget*> budgets = fetchBudgets();
  withoutUndo([&] {
    for (KvCDBudget* budget : budgets) budget->transferCurrentBudgetValuesToDatabase();
  });
}
