/*
 * Maintains the tree of folders, charts and reports and applies single setting changes to what
 * hangs in it. A typical setter checks that this manager serves the object, compares the new value
 * with the stored one, writes on a difference and ends in changed(), which calls the subclass hook
 * analyserObjectChanged(). Folder work that reaches a chart or report is passed to the manager of
 * that kind, found through the shared open database manager, so the sibling managers cooperate on
 * one tree. That back pointer can be cleared by forgetOpenDatabaseManager(), so lookups through it
 * test for null.
 */
#include "KvCAbstractAnalysesManager.h"

#include "KvCChartsManagerInterface.h"
#include "KvCReportsManagerInterface.h"

#include "KvCDAccount.h"
#include "KvCDAnalysesList.h"
#include "KvCDCategory.h"
#include "KvCDChart.h"
#include "KvCDContact.h"
#include "KvCDReport.h"
#include "KvCDUser.h"
#include "KvCOpenDatabaseManager.h"
#include "KvColor.h"
#include "KvHelper.h"

#include "ManagedObjectContext.h"

#include <QtCore/QSet>

namespace {

const QString kFirstWeekdayChangedNotification = KvHelper::firstWeekdayChangedNotification();

using Object = KvCDAnalyserObjectBase;

// A non-null pointer is not enough: the object may be marked deleted or belong to no context, and
// a rename must then neither write to it nor announce it.
bool usable(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

// Common add and remove for the account, contact and category sets. The three member pointers must
// name the same relation: `members` reads it to test membership, the other two alter it. The
// answer is true only when membership really changed, so a repeated add causes no recomputation.
template <class Item>
bool changeSet(KvCDAnalyserObject* object, Item* item, bool add,
               QList<Item*> (Object::*members)() const, void (KvCDAnalyserObject::*addOne)(Item*),
               void (KvCDAnalyserObject::*removeOne)(Item*)) {
  if (!object || !item) return false;
  const bool member = (object->*members)().contains(item);
  // Both true means the item to add is already in, both false means the item to remove is already
  // out; either way nothing is to be done.
  if (member == add) return false;
  (object->*(add ? addOne : removeOne))(item);
  return true;
}

// The place of a copy without target: right after the original in its folder.
void insertAfter(KvCDAnalyserListObject* copy, KvCDAnalyserListObject* original,
                 KvCDAnalyserList* parent) {
  // An original at index 2 gets its copy at 3. If the original is not among the parent's children
  // the index is -1, and the copy goes to the end instead of to index 0.
  const qsizetype at = parent->list_objects().indexOf(original);
  if (at < 0)
    parent->addList_objectsObject(copy);
  else
    parent->insertObjectInList_objectsAtIndex(copy, at + 1);
}

}  // namespace

KvCAbstractAnalysesManager::KvCAbstractAnalysesManager(KvCOpenDatabaseManager* database)
    : m_openDatabaseManager(database) {
  // The callback captures `this`, so the token must be kept for the destructor. The virtual call
  // runs when the notification arrives, not here, and so reaches the subclass's version.
  m_firstWeekdayObserver = kvp::NotificationCenter::defaultCenter().addObserver(
      kFirstWeekdayChangedNotification, nullptr,
      [this](const kvp::Notification&) { firstWeekdayChanged(); });
}

KvCAbstractAnalysesManager::~KvCAbstractAnalysesManager() {
  // Without this the notification center would keep a callback holding a dangling pointer to this
  // manager.
  kvp::NotificationCenter::defaultCenter().removeObserver(m_firstWeekdayObserver);
}

// Null without a database or when its manager is of another class; callers test the result and
// skip the child concerned.
KvCAbstractAnalysesManager* KvCAbstractAnalysesManager::chartsManager() const {
  return m_openDatabaseManager
             ? dynamic_cast<KvCAbstractAnalysesManager*>(m_openDatabaseManager->chartsManager())
             : nullptr;
}

KvCAbstractAnalysesManager* KvCAbstractAnalysesManager::reportsManager() const {
  return m_openDatabaseManager
             ? dynamic_cast<KvCAbstractAnalysesManager*>(m_openDatabaseManager->reportsManager())
             : nullptr;
}

// Although const, this can insert a new root folder and link it to the user, so even a plain read
// may change the database.
KvCDAnalysesList* KvCAbstractAnalysesManager::mainAnalysesList() const {
  auto* user = m_openDatabaseManager ? dynamic_cast<KvCDUser*>(m_openDatabaseManager->currentUser())
                                     : nullptr;
  // The context is required because a missing root is created in the user's own context.
  if (!user || !user->managedObjectContext()) return nullptr;
  if (KvCDAnalysesList* root = user->mainAnalysesList()) return root;
  KvCDAnalysesList* root = KvCDAnalysesList::insertNewObjectInContext(user->managedObjectContext());
  if (root) user->setMainAnalysesList(root);
  return root;
}

KvCDAnalysesList* KvCAbstractAnalysesManager::addNewAnalysesListToAnalysesList(
    KvCDAnalysesList* parent) {
  // Falling back to the root may itself create the root first.
  if (!parent) parent = mainAnalysesList();
  if (!parent || !parent->managedObjectContext()) return nullptr;
  KvCDAnalysesList* list =
      KvCDAnalysesList::insertNewObjectInContext(parent->managedObjectContext());
  if (!list) return nullptr;
  list->setList(parent);
  // The random color is fully opaque (alpha 1.0). This base version tells no GUI about the new
  // folder.
  list->setColorObject(KvColor::randomColorWithAlpha(1.0));
  return list;
}

// Works from the leaves up: charts and reports are deleted by their own managers, subfolders by
// recursion through the charts manager, and the emptied folder goes last.
bool KvCAbstractAnalysesManager::deleteAnalysesList(KvCDAnalysesList* list) {
  if (!list) return false;
  // A separate list is iterated because deleting a child can take it out of the folder's own list
  // during the loop.
  const QList<KvCDAnalyserListObject*> children = list->list_objects();
  for (KvCDAnalyserListObject* child : children) {
    if (auto* chart = dynamic_cast<KvCDChart*>(child)) {
      if (KvCAbstractAnalysesManager* charts = chartsManager()) charts->deleteChart(chart);
    } else if (auto* report = dynamic_cast<KvCDReport*>(child)) {
      if (KvCAbstractAnalysesManager* reports = reportsManager()) reports->deleteReport(report);
    } else if (auto* folder = dynamic_cast<KvCDAnalysesList*>(child)) {
      if (KvCAbstractAnalysesManager* charts = chartsManager()) charts->deleteAnalysesList(folder);
    }
  }
  // Unlinks the children still listed. Going from the last index to 0 keeps the remaining indexes
  // valid; counting upwards would skip a child after each removal.
  for (qsizetype i = list->countOfList_objects(); i > 0; --i)
    list->removeObjectFromList_objectsAtIndex(i - 1);
  // The folder leaves its parent before it is deleted, so the parent no longer lists it.
  list->setList(nullptr);
  if (kvp::ManagedObjectContext* context = list->managedObjectContext())
    context->deleteObject(list);
  return true;
}

// Copies the folder's own attributes, then its children in order, recursing for subfolders. The
// new folder is linked into the tree only at the end, so `target` may even be the folder being
// copied: the loop over its children is over before the copy appears among them.
KvCDAnalysesList* KvCAbstractAnalysesManager::duplicateAnalysesListWithContentIntoAnalysesList(
    KvCDAnalysesList* list, KvCDAnalysesList* target) {
  if (!list || !list->managedObjectContext()) return nullptr;
  KvCDAnalyserList* parent = target ? target : list->list();
  // The root has no parent, so without a target there is no place beside it and the result is
  // null.
  if (!parent) return nullptr;
  KvCDAnalysesList* copy = KvCDAnalysesList::insertNewObjectInContext(list->managedObjectContext());
  if (!copy) return nullptr;
  copy->setName(list->name());
  copy->setColor(list->color());
  copy->setColor_marked(list->color_marked());
  copy->setIs_open(list->is_open());
  // Passing `copy` as the target makes each child's copy go to the end of it, which keeps the
  // original order.
  for (KvCDAnalyserListObject* child : list->list_objects()) {
    if (auto* folder = dynamic_cast<KvCDAnalysesList*>(child)) {
      duplicateAnalysesListWithContentIntoAnalysesList(folder, copy);
    } else if (auto* report = dynamic_cast<KvCDReport*>(child)) {
      if (KvCAbstractAnalysesManager* reports = reportsManager())
        reports->duplicateReportIntoAnalysesList(report, copy);
    } else if (auto* chart = dynamic_cast<KvCDChart*>(child)) {
      if (KvCAbstractAnalysesManager* charts = chartsManager())
        charts->duplicateChartIntoAnalysesList(chart, copy);
    }
  }
  if (target)
    target->addList_objectsObject(copy);
  else
    insertAfter(copy, list, parent);
  return copy;
}

KvCDAnalysesList* KvCAbstractAnalysesManager::duplicateAnalysesListWithContent(
    KvCDAnalysesList* list) {
  // The recursion uses the variant without a GUI update, so the lists are refreshed once for the
  // whole copied tree and not once per subfolder.
  KvCDAnalysesList* copy = duplicateAnalysesListWithContentIntoAnalysesList(list, nullptr);
  if (copy) guiUpdateAnalysesLists();
  return copy;
}

void KvCAbstractAnalysesManager::transferAnalyserObjectAttributesFromTo(KvCDAnalyserObject* from,
                                                                        KvCDAnalyserObject* to) {
  if (!from || !to) return;
  // The raw values are passed on by key, so an absent value is handed over as absent, where a
  // typed getter would turn it into false or 0. A new shared attribute has to be added here, or
  // copies silently lack it.
  for (const char* key : {"name",
                          "auto_time_period",
                          "currency",
                          "end_date",
                          "start_date",
                          "gui_settings",
                          "is_all_categories",
                          "is_all_contacts",
                          "is_auto_active_accounts",
                          "is_auto_inactive_accounts",
                          "is_auto_old_accounts",
                          "is_merge_subcategories",
                          "is_using_no_category_objects",
                          "is_using_no_contact_objects",
                          "tags",
                          "tags_negative",
                          "time_period_modus",
                          "transfer_entry_option",
                          "use_AND_tags",
                          "use_categories",
                          "use_contacts",
                          "use_tags",
                          "color_marked"}) {
    const QString name = QString::fromLatin1(key);
    to->setValueForKey(from->valueForKey(name), name);
  }
  to->setColor(from->color());
  to->setAccounts(from->accounts());
  to->setCategories(from->categories());
  to->setContacts(from->contacts());
  to->setTag_objects(from->tag_objects());
}

// Computes the wanted order first and then makes at most one removal and one insertion. For
// children A, B, C, D, moving A to index 2 gives B, A, C, D: the index refers to the list as it
// stood before the move, so A lands in front of C.
bool KvCAbstractAnalysesManager::moveAnalyserListObjectToIndexInAnalysesList(
    KvCDAnalyserListObject* object, quint64 index, KvCDAnalysesList* target) {
  if (!object || !target) return false;
  if (auto* folder = dynamic_cast<KvCDAnalyserList*>(object)) {
    // Not into itself nor below itself; `seen` guards against a damaged tree with a cycle.
    QSet<const KvCDAnalyserList*> seen;
    for (const KvCDAnalyserList* up = target; up && !seen.contains(up); up = up->list()) {
      if (up == folder) return false;
      seen.insert(up);
    }
  }
  const QList<KvCDAnalyserListObject*> children = target->list_objects();
  // The index is unsigned, so a very large value simply counts as past the end.
  const bool inside = index < quint64(children.size());
  // An empty target, or an index past the end for an object that is not yet a child, needs no
  // ordering: linking the object already puts it last.
  if (children.isEmpty() || !(inside || children.contains(object))) {
    object->setList(target);  // appended; removed from its old folder
    return true;
  }
  // In front of the child that stood at the index, its old place dropped; past the end: last.
  QList<KvCDAnalyserListObject*> order;
  // The object is inserted at the index and skipped at its old place, so it occurs once. Moving B
  // to its own index 1 in A, B, C yields A, B, C again, and nothing is moved below.
  for (qsizetype i = 0; i < children.size(); ++i) {
    if (inside && quint64(i) == index) order << object;
    if (children[i] != object) order << children[i];
  }
  if (!inside) order << object;
  // An object from another folder is first appended, so that `from` is valid. With children A, B
  // and X going to index 0, the list becomes A, B, X, then `from` is 2 and `to` is 0.
  if (object->list() != target) object->setList(target);
  const qsizetype from = target->list_objects().indexOf(object);
  const qsizetype to = order.indexOf(object);
  if (from != to) {
    // Removal comes first because `to` counts positions without the old place: A, B, C, D loses A,
    // and inserting at 1 then gives B, A, C, D.
    target->removeObjectFromList_objectsAtIndex(from);
    target->insertObjectInList_objectsAtIndex(object, to);
  }
  return true;
}

bool KvCAbstractAnalysesManager::changeIsOpenForAnalysesList(bool open, KvCDAnalysesList* list) {
  if (!list) return false;
  // An equal value is not written, which spares the folder a needless modification.
  if (list->is_open() != open) list->setIs_open(open);
  return true;
}

bool KvCAbstractAnalysesManager::changeFlag(KvCDAnalyserObject* object, const char* key,
                                            bool value) {
  if (!object) return false;
  const QString name = QString::fromLatin1(key);
  const QVariant stored = object->valueForKey(name);
  // Setting an absent flag to false is therefore no change, and the attribute stays absent.
  const bool current = stored.isValid() && !stored.isNull() && stored.toBool();
  if (current == value) return false;
  object->setValueForKey(QVariant(value), name);
  return true;
}

// Setters pass the result of their store as `stored`. Arguments are evaluated before the call, so
// the hook already sees the new value.
bool KvCAbstractAnalysesManager::changed(bool stored, KvCDAnalyserObject* object, bool refresh,
                                         const QString* keyPath) {
  if (!stored) return false;
  analyserObjectChanged(object, refresh, keyPath);
  return true;
}

bool KvCAbstractAnalysesManager::changed(bool stored, KvCDAnalyserObject* object, const char* key) {
  // Without a key the hook gets a null pointer: computed data is dropped but no key path is
  // announced. The string lives only for this call, so a hook must not keep its address.
  const QString keyPath = key ? QString::fromLatin1(key) : QString();
  return changed(stored, object, true, key ? &keyPath : nullptr);
}

void KvCAbstractAnalysesManager::listObjectChanged(KvCDAnalyserListObject* object,
                                                   const QString& keyPath) {
  if (auto* analyser = dynamic_cast<KvCDAnalyserObject*>(object)) {
    // Passes refresh as false because names, colors and marks do not affect computed results. An
    // object of the other kind gets no announcement.
    if (servesAnalyserObject(analyser)) analyserObjectChanged(analyser, false, &keyPath);
  } else if (auto* list = dynamic_cast<KvCDAnalysesList*>(object)) {
    guiUpdateAnalysesListKeyPath(list, keyPath);
  }
}

bool KvCAbstractAnalysesManager::servesListObject(const KvCDAnalyserListObject* object) const {
  if (auto* analyser = dynamic_cast<const KvCDAnalyserObject*>(object))
    return servesAnalyserObject(analyser);
  // Folders hold both kinds, so either manager accepts them.
  return dynamic_cast<const KvCDAnalysesList*>(object) != nullptr;
}

bool KvCAbstractAnalysesManager::changeNameForAnalyserObject(const QString& name,
                                                             KvCDAnalyserObject* object) {
  if (!usable(object) || !servesAnalyserObject(object)) return false;
  const QString stored = object->name();
  // A null and an empty name count as equal here, unlike in the tag setters.
  if (name.isEmpty() && stored.isEmpty()) return false;
  if (name == stored) return false;
  object->setName(name);
  const QString keyPath = QStringLiteral("name");
  return changed(true, object, false, &keyPath);
}

// Any list object is renamed (the folder tree is shared by both kinds); only served ones and
// folders are announced.
bool KvCAbstractAnalysesManager::changeNameForAnalyserListObject(const QString& name,
                                                                 KvCDAnalyserListObject* object) {
  if (!object) return false;
  const QString stored = object->name();
  if (!stored.isNull() && !name.isNull() && stored == name) return false;
  object->setName(name);
  listObjectChanged(object, QStringLiteral("name"));
  return true;
}

bool KvCAbstractAnalysesManager::changeColorForAnalyserListObject(
    const std::optional<KvColor>& color, KvCDAnalyserListObject* object) {
  // An empty optional is refused, so a color cannot be cleared this way. The stored color is not
  // compared: setting the same one again still returns true and is announced.
  if (!color || !object || !servesListObject(object)) return false;
  object->setColorObject(color);
  listObjectChanged(object, QStringLiteral("color"));
  return true;
}

bool KvCAbstractAnalysesManager::changeColorMarkedForAnalyserListObject(
    bool marked, KvCDAnalyserListObject* object) {
  if (!object || !servesListObject(object)) return false;
  object->setColor_marked(marked);
  listObjectChanged(object, QStringLiteral("color_marked"));
  return true;
}

bool KvCAbstractAnalysesManager::changeCurrencyForAnalyserObject(const QString& isoCode,
                                                                 KvCDAnalyserObject* object) {
  // An empty code is refused, so a currency can be replaced but not removed.
  if (isoCode.isEmpty() || !object || !servesAnalyserObject(object)) return false;
  if (object->currency() == isoCode) return false;
  object->setCurrency(isoCode);
  return changed(true, object, "currency");
}

bool KvCAbstractAnalysesManager::changeTransferFilterOptionForAnalyserObject(
    qint64 option, KvCDAnalyserObject* object) {
  if (!object || !servesAnalyserObject(object) || object->transfer_entry_option() == option)
    return false;
  object->setTransfer_entry_option(option);
  return changed(true, object, "transfer_entry_option");
}

// Generates one flag setter per use. The && chain stops before changeFlag() for a null or unserved
// object, and the same key serves for storing and for announcing.
#define KV_FLAG(method, key)                                                        \
  bool KvCAbstractAnalysesManager::method(bool value, KvCDAnalyserObject* object) { \
    return object && servesAnalyserObject(object) &&                                \
           changed(changeFlag(object, key, value), object, key);                    \
  }
// The key must be the attribute's exact name, since the compiler cannot check it. The last entry
// stores just the auto_time_period flag; the dates are moved by moveAutoPeriodOfAnalyserObject().
KV_FLAG(changeIsAutoActiveAccountsForAnalyserObject, "is_auto_active_accounts")
KV_FLAG(changeIsAutoInactiveAccountsForAnalyserObject, "is_auto_inactive_accounts")
KV_FLAG(changeIsAutoOldAccountsForAnalyserObject, "is_auto_old_accounts")
KV_FLAG(changeUseContactsForAnalyserObject, "use_contacts")
KV_FLAG(changeIsAllContactsForAnalyserObject, "is_all_contacts")
KV_FLAG(changeIsUsingNoContactObjectsForAnalyserObject, "is_using_no_contact_objects")
KV_FLAG(changeUseCategoriesForAnalyserObject, "use_categories")
KV_FLAG(changeIsAllCategoriesForAnalyserObject, "is_all_categories")
KV_FLAG(changeIsUsingNoCategoryObjectsForAnalyserObject, "is_using_no_category_objects")
KV_FLAG(changeMergeSubcategoriesForAnalyserObject, "is_merge_subcategories")
KV_FLAG(changeUseTagsForAnalyserObject, "use_tags")
KV_FLAG(changeUseANDTagsForAnalyserObject, "use_AND_tags")
KV_FLAG(setAutoTimePeriodModeToActiveForAnalyserObject, "auto_time_period")
#undef KV_FLAG

bool KvCAbstractAnalysesManager::addAccountToAnalyserObject(KvCDAccount* account,
                                                            KvCDAnalyserObject* object) {
  if (!object || !servesAnalyserObject(object)) return false;
  // The null key selects the overload that drops computed data without announcing a key path. The
  // other set changes below work the same way.
  return changed(
      changeSet(object, account, true, &Object::accounts, &KvCDAnalyserObject::addAccountsObject,
                &KvCDAnalyserObject::removeAccountsObject),
      object, nullptr);
}

bool KvCAbstractAnalysesManager::removeAccountFromAnalyserObject(KvCDAccount* account,
                                                                 KvCDAnalyserObject* object) {
  if (!object || !servesAnalyserObject(object)) return false;
  return changed(
      changeSet(object, account, false, &Object::accounts, &KvCDAnalyserObject::addAccountsObject,
                &KvCDAnalyserObject::removeAccountsObject),
      object, nullptr);
}

bool KvCAbstractAnalysesManager::addContactToAnalyserObject(KvCDContact* contact,
                                                            KvCDAnalyserObject* object) {
  if (!object || !servesAnalyserObject(object)) return false;
  return changed(
      changeSet(object, contact, true, &Object::contacts, &KvCDAnalyserObject::addContactsObject,
                &KvCDAnalyserObject::removeContactsObject),
      object, nullptr);
}

bool KvCAbstractAnalysesManager::removeContactFromAnalyserObject(KvCDContact* contact,
                                                                 KvCDAnalyserObject* object) {
  if (!object || !servesAnalyserObject(object)) return false;
  // Removing a contact that is not linked returns false and leaves the computed data in place.
  return changed(
      changeSet(object, contact, false, &Object::contacts, &KvCDAnalyserObject::addContactsObject,
                &KvCDAnalyserObject::removeContactsObject),
      object, nullptr);
}

bool KvCAbstractAnalysesManager::addCategoryToAnalyserObject(KvCDCategory* category,
                                                             KvCDAnalyserObject* object) {
  if (!object || !servesAnalyserObject(object)) return false;
  // Only the relation changes; use_categories keeps its value and has its own setter.
  return changed(changeSet(object, category, true, &Object::categories,
                           &KvCDAnalyserObject::addCategoriesObject,
                           &KvCDAnalyserObject::removeCategoriesObject),
                 object, nullptr);
}

bool KvCAbstractAnalysesManager::removeCategoryFromAnalyserObject(KvCDCategory* category,
                                                                  KvCDAnalyserObject* object) {
  if (!object || !servesAnalyserObject(object)) return false;
  return changed(changeSet(object, category, false, &Object::categories,
                           &KvCDAnalyserObject::addCategoriesObject,
                           &KvCDAnalyserObject::removeCategoriesObject),
                 object, nullptr);
}

bool KvCAbstractAnalysesManager::changeTagsForAnalyserObject(const QString& tags,
                                                             KvCDAnalyserObject* object) {
  if (!object || !servesAnalyserObject(object)) return false;
  const QString stored = object->tags();
  // In Qt a null string equals an empty one, so the null states are compared too. Replacing null
  // by an empty string is thus stored and announced as a change.
  if (stored.isNull() == tags.isNull() && stored == tags) return false;
  object->setTags(tags);
  return changed(true, object, "tags");
}

bool KvCAbstractAnalysesManager::changeTagsNegativeForAnalyserObject(const QString& tags,
                                                                     KvCDAnalyserObject* object) {
  if (!object || !servesAnalyserObject(object)) return false;
  const QString stored = object->tags_negative();
  if (stored.isNull() == tags.isNull() && stored == tags) return false;
  object->setTags_negative(tags);
  return changed(true, object, "tags_negative");
}

bool KvCAbstractAnalysesManager::setTimePeriodStartDateEndDateForAnalyserObject(
    qint64 mode, const QDateTime& start, const QDateTime& end, KvCDAnalyserObject* object) {
  if (!object || !servesAnalyserObject(object) || !start.isValid() || !end.isValid()) return false;
  // A difference in one of the three is enough to write them all, so mode and dates stay a
  // matching set.
  if (object->start_date() == start && object->end_date() == end &&
      object->time_period_modus() == mode)
    return false;
  object->setTime_period_modus(mode);
  object->setStart_date(start);
  object->setEnd_date(end);
  // An empty key path, as opposed to a null pointer, stands for everything, so one announcement
  // covers mode, start and end.
  const QString everything;
  return changed(true, object, true, &everything);
}

// Recomputes the period around today and writes the dates whose day differs. In mode 3 a period of
// 1 to 30 April becomes 1 to 31 May once May has begun. It calls no hook, so the caller must act
// on a true result.
bool KvCAbstractAnalysesManager::moveAutoPeriodOfAnalyserObject(KvCDAnalyserObject* chart) {
  if (!chart || !chart->auto_time_period()) return false;
  const KvHelper* h = KvHelper::helper();
  // Read once, so that start and end refer to the same day even if midnight passes meanwhile.
  const QDateTime now = KvHelper::actual_Kv_date();
  QDateTime start, end;
  switch (chart->time_period_modus()) {
    case 1:
      start = h->getFirstDayTimeOfDay(now);
      end = h->getLastDayTimeOfDay(now);
      break;
    case 3:
      start = h->getFirstDayTimeOfDay(h->getFirstDayOfMonthForDate(now));
      end = h->getLastDayTimeOfDay(h->getLastDayOfMonthForDate(now));
      break;
    case 4:
      start = h->getFirstDayTimeOfDay(h->getFirstDayOfQuarterForDate(now));
      end = h->getLastDayTimeOfDay(h->getLastDayOfQuarterForDate(now));
      break;
    case 5:
      start = h->getFirstDayTimeOfDay(h->getFirstDayOfYearForDate(now));
      end = h->getLastDayTimeOfDay(h->getLastDayOfYearForDate(now));
      break;
    // Keeps the custom length: if the helper reports 9 days between the stored dates and today is
    // 20 March, the period becomes 11 to 20 March. Without two valid dates there is no length to
    // keep.
    case -1: {
      const QDateTime storedStart = chart->start_date();
      const QDateTime storedEnd = chart->end_date();
      if (!storedStart.isValid() || !storedEnd.isValid()) return false;
      const qint64 days = h->getDaysBeetweenDate1AndDate2(storedStart, storedEnd);
      end = h->getLastDayTimeOfDay(now);
      start = h->getFirstDayTimeOfDay(now.addDays(-days));
      break;
    }
    // Modes without a case of their own, such as 2, use the current week.
    default:
      start = h->getFirstDayTimeOfDay(h->getFirstDayOfWeekForDate(now));
      end = h->getLastDayTimeOfDay(h->getLastDayOfWeekForDate(now));
      break;
  }
  // Tested before the first write, so a failed calculation cannot leave a half-moved period.
  if (!start.isValid() || !end.isValid()) return false;
  bool replaced = false;
  // Days are compared, not times, and each end separately. A second call on the same day therefore
  // writes nothing and returns false.
  if (!chart->start_date().isValid() || !h->sameDateDate2(chart->start_date(), start)) {
    chart->setStart_date(start);
    replaced = true;
  }
  if (!chart->end_date().isValid() || !h->sameDateDate2(chart->end_date(), end)) {
    chart->setEnd_date(end);
    replaced = true;
  }
  return replaced;
}

// Expects a non-null object and uses the plain setters, so no change hook runs.
void KvCAbstractAnalysesManager::applyNewAnalyserObjectSettings(KvCDAnalyserObject* object) const {
  const KvHelper* h = KvHelper::helper();
  const QDateTime now = KvHelper::actual_Kv_date();
  // Mode 3 and the two dates must agree: they match the month case of
  // moveAutoPeriodOfAnalyserObject(), so a move within the same month finds nothing to replace.
  object->setTime_period_modus(3);
  object->setStart_date(h->getFirstDayTimeOfDay(h->getFirstDayOfMonthForDate(now)));
  object->setEnd_date(h->getLastDayTimeOfDay(h->getLastDayOfMonthForDate(now)));
  object->setAuto_time_period(true);
  object->setTransfer_entry_option(2);
  // The filters are off but their inclusive flags are on, so turning on the category filter later,
  // or the contact filter set likewise below, starts from everything.
  object->setUse_categories(false);
  object->setIs_using_no_category_objects(true);
  object->setIs_all_categories(true);
  object->setUse_contacts(false);
  object->setIs_using_no_contact_objects(true);
  object->setIs_all_contacts(true);
  QString currency;
  if (KvCOpenDatabaseManager* database = openDatabaseManager())
    if (auto* user = dynamic_cast<KvCDUser*>(database->currentUser()))
      currency = user->main_currency();
  // The fallback covers a missing database, a missing user and a user without a main currency.
  object->setCurrency(currency.isEmpty() ? QStringLiteral("USD") : currency);
}

// Follows the placement rule of folder copies. `parent` is used only without a target and must
// then be non-null, because insertAfter() dereferences it.
void KvCAbstractAnalysesManager::placeCopy(KvCDAnalyserListObject* copy,
                                           KvCDAnalyserListObject* original,
                                           KvCDAnalyserList* target, KvCDAnalyserList* parent) {
  if (target)
    target->addList_objectsObject(copy);
  else
    insertAfter(copy, original, parent);
}
