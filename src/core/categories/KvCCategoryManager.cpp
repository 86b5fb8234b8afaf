/*
 * Edits, deletes, merges and searches the categories held as managed objects in one database's
 * context. A change goes first to the objects, then to what is derived from them (the kept
 * key-word walk, managed reports, budgets), and last to the registered controllers, so that these
 * read finished data. Deleting reduces the given list to its topmost categories and removes their
 * subtrees bottom-up inside one batch. Searches and lists share one fetch helper. The key-word
 * walk is built on demand and dropped either by the methods here or by the context's change
 * notice.
 */
#include "KvCCategoryManager.h"

#include "KvCResourceFilesSliceCollector.h"

#include "KvCAccountsManager.h"
#include "KvCAutoCategoryManager.h"
#include "KvCBudgetManagerInterface.h"
#include "KvCCategoryGuiProtocol.h"
#include "KvCDBasisEntry.h"
#include "KvCDCategory.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCNSCharacterSetAdditions.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTagKeywordManager.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "StringMatching.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>

namespace {

QString categoryEntity() { return QStringLiteral("Category"); }

// No value means that there was no context or that the fetch failed; an empty list means that the
// fetch worked and found nothing. Callers turn the first case into their own answer with value_or
// or a test.
std::optional<QList<KvCDCategory*>> fetchCategories(kvp::ManagedObjectContext* context,
                                                    kvp::PredicatePtr predicate, qint64 limit = 0) {
  if (!context) return std::nullopt;
  kvp::FetchRequest request;
  request.setEntityName(categoryEntity());
  request.setPredicate(std::move(predicate));
  request.setFetchLimit(limit);
  kvp::StoreError error;
  const std::optional<QList<kvp::ManagedObject*>> found =
      context->executeFetchRequest(request, &error);
  if (!found) return std::nullopt;
  QList<KvCDCategory*> result;
  // Objects that are not a KvCDCategory are left out by the cast below, so the result can be
  // shorter than what was fetched.
  result.reserve(found->size());
  for (kvp::ManagedObject* object : *found)
    if (auto* category = dynamic_cast<KvCDCategory*>(object)) result.append(category);
  return result;
}

bool isSeparator(QChar c) {
  return KvCNSCharacterSetAdditions::manySpacesAndNewLineCharaterSet().contains(c.unicode());
}

// The merge uses this to decide whether a key word must be quoted when it is written back into a
// text whose words are divided by separators.
bool containsSeparator(const QString& word) {
  for (QChar c : word)
    if (isSeparator(c)) return true;
  return false;
}

}  // namespace

// Both lambdas look up the folder and the context when they are called, not here, so a context
// that becomes available later is still found. They capture this, which holds because the
// collector is owned by the manager.
KvCCategoryManager::KvCCategoryManager(KvCOpenDatabaseManager* database)
    : m_openDatabaseManager(database),
      m_imagesCollector(std::make_unique<KvCResourceFilesSliceCollector>(
          QStringLiteral("Category"), QStringLiteral("image_name"),
          [this] {
            return KvCResourceFilesSliceCollector::pictureFolders(
                m_openDatabaseManager,
                m_openDatabaseManager
                    ? m_openDatabaseManager->databaseCategoryImagesURL().toLocalFile()
                    : QString(),
                QStringLiteral("category"));
          },
          [this] { return managedObjectContext(); })) {}

KvCCategoryManager::~KvCCategoryManager() {
  // The lambdas behind these two connections capture this and have no receiver object that would
  // end them, so they must be cut here or a later notice would reach a destroyed manager.
  QObject::disconnect(m_walkContextChanged);
  QObject::disconnect(m_walkContextGone);
  m_controllers.forEach(
      [this](KvCCategoryGuiProtocol* c) { c->categoryManagerWillDeallocate(this); });
  m_controllers.clear();
}

// Null covers both a missing database and one whose context is not available at the moment. The
// answer can change between calls, so it is asked for anew instead of being stored.
kvp::ManagedObjectContext* KvCCategoryManager::managedObjectContext() const {
  if (!m_openDatabaseManager || !m_openDatabaseManager->isManagedObjectContextAvailable())
    return nullptr;
  return m_openDatabaseManager->managedObjectContext();
}

KvCTransactionsManager* KvCCategoryManager::transactionsManager() const {
  // A context implies a database manager, so the next line may use the pointer without testing it
  // again. Either cast gives null when the object is missing or of another type.
  if (!managedObjectContext()) return nullptr;
  auto* accounts = dynamic_cast<KvCAccountsManager*>(m_openDatabaseManager->accountsManager());
  return accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager())
                  : nullptr;
}

// The test reads the object itself, so the pointer must still refer to an existing one. It catches
// categories that are marked deleted or have left their context, not pointers to freed memory.
bool KvCCategoryManager::isUsable(const KvCDCategory* category) const {
  return category && !category->isDeleted() && category->managedObjectContext();
}

// ---- Registration and callbacks.

bool KvCCategoryManager::addCategoryGuiController(KvCCategoryGuiProtocol* controller) {
  return m_controllers.add(controller);
}

bool KvCCategoryManager::removeCategoryGuiController(KvCCategoryGuiProtocol* controller) {
  return m_controllers.remove(controller);
}

void KvCCategoryManager::guiUpdateCategoriesList() {
  m_controllers.forEach([](KvCCategoryGuiProtocol* c) { c->categoryListUpdated(); });
}

void KvCCategoryManager::guiUpdateCategoryKeyPath(KvCDCategory* category, const QString& keyPath) {
  m_controllers.forEach(
      [&](KvCCategoryGuiProtocol* c) { c->updateCategoryKeyPath(category, keyPath); });
}

// Must run before the object is deleted, while controllers can still read the category and let go
// of it.
void KvCCategoryManager::guiUpdateWillDeleteCategory(KvCDCategory* category) {
  m_controllers.forEach([&](KvCCategoryGuiProtocol* c) { c->categoryWillBeDeleted(category); });
}

// ---- Creating and changing.

KvCDCategory* KvCCategoryManager::addNewCategoryWithNameSuperCategory(const QString& name,
                                                                      KvCDCategory* parent) {
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return nullptr;
  KvCDCategory* category = KvCDCategory::insertNewObjectInContext(context);
  if (!category) return nullptr;
  // Dropped at once rather than when the context reports the insertion, so that a walk asked for
  // in between contains the new category.
  forgetKeyWordWalk();
  // A null name is stored as an empty string, so a category created here starts with a name that
  // is not null.
  category->setName(name.isNull() ? QStringLiteral("") : name);
  if (parent) {
    category->setSuper_category(parent);
    category->setColorObject(parent->colorObject());
    // A parent symbol such as "#cart" is copied; an image name without the leading '#' belongs to
    // a custom picture and stays with the parent.
    const QString imageName = parent->image_name();
    if (imageName.startsWith(u'#')) category->setImage_name(imageName);
  } else {
    category->setColorObject(KvColor::randomColorWithAlpha(1.0));
  }
  guiUpdateCategoriesList();
  return category;
}

bool KvCCategoryManager::changeNameForCategory(const QString& name, KvCDCategory* category) {
  if (!isUsable(category)) return false;
  const QString current = category->name();
  if (name.isEmpty() && current.isEmpty()) return true;
  if (name == current) return true;
  category->setName(name);
  guiUpdateCategoryKeyPath(category, QStringLiteral("name"));
  // Transaction rows, their category groups and the inspectors name the category: they follow
  // at once, as they do when an undo renames it.
  if (KvCTransactionsManager* tm = transactionsManager()) tm->guiUpdateTransactionList();
  return true;
}

bool KvCCategoryManager::changeKeywordsForCategory(const QString& keyWords,
                                                   KvCDCategory* category) {
  if (!isUsable(category)) return false;
  const QString current = category->key_words();
  // Qt's == treats a null and an empty string as equal, so nullness is compared separately: going
  // from null to "" still counts as a change and is stored.
  if (keyWords == current && keyWords.isNull() == current.isNull()) return true;
  category->setKey_words(keyWords);
  // Comes before the notification, so that a controller asking for the walk in its callback gets
  // one made from the new key words.
  forgetKeyWordWalk();
  guiUpdateCategoryKeyPath(category, QStringLiteral("key_words"));
  return true;
}

bool KvCCategoryManager::changeColorForCategory(const std::optional<KvColor>& color,
                                                KvCDCategory* category) {
  if (!isUsable(category)) return false;
  category->setColorObject(color);
  guiUpdateCategoryKeyPath(category, QStringLiteral("color"));
  return true;
}

bool KvCCategoryManager::changeSymbolToFileNameForCategory(const QString& fileName,
                                                           KvCDCategory* category) {
  if (!isUsable(category)) return false;
  const QString current = category->image_name();
  // The custom picture has to go before the new symbol is set: storing a null image also removes
  // the symbol, so in the other order it would wipe out the name just written.
  if (!current.isEmpty() && !current.startsWith(u'#')) category->setImage(QImage());
  if (!fileName.isEmpty()) {
    // The last component without its extension ("symbols/cart.svg" gives "cart"; ".svg" nothing).
    QString base = QFileInfo(fileName).fileName();
    // Only the part after the last dot is cut: "a.b.svg" gives "a.b", stored as "#a.b". A name
    // without a dot is kept whole.
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot >= 0) base.truncate(dot);
    if (base.isEmpty()) return false;
    category->setImage_name(u'#' + base);
  } else {
    category->setImage_name(QString());
  }
  guiUpdateCategoryKeyPath(category, QStringLiteral("image"));
  return true;
}

bool KvCCategoryManager::setImageForCategory(const QImage& image, KvCDCategory* category) {
  if (!isUsable(category)) return false;
  category->setImage(image);
  guiUpdateCategoryKeyPath(category, QStringLiteral("image"));
  return true;
}

// ---- Moving.

bool KvCCategoryManager::isChangeFromSupercategoryAllowedForTo(KvCDCategory* category,
                                                               KvCDCategory* parent) const {
  // These cases need no walk: a missing category or itself as parent is refused, and a null
  // parent, which makes the category a root, is accepted.
  if (!category || category == parent) return false;
  if (!parent) return true;
  // Walk up from the new parent; a visited set keeps a damaged (cyclic) tree from looping.
  QSet<const KvCDCategory*> seen;
  // With Food > Bread > Rye, moving Food below Rye visits Rye, Bread and then Food, which is the
  // category itself, so it is refused. Moving Rye directly below Food visits Food alone and is
  // allowed.
  for (const KvCDCategory* up = parent; up && !seen.contains(up); up = up->super_category()) {
    if (up == category) return false;
    seen.insert(up);
  }
  return true;
}

bool KvCCategoryManager::changeSupercategoryForCategoryTo(KvCDCategory* category,
                                                          KvCDCategory* parent) {
  if (!isChangeFromSupercategoryAllowedForTo(category, parent)) return false;
  if (!isUsable(category) || (parent && !isUsable(parent))) return false;
  // A move to the present parent counts as done: the walk stays, and neither reports, budgets nor
  // controllers are touched.
  if (category->super_category() == parent) return true;
  category->setSuper_category(parent);
  forgetKeyWordWalk();
  // Reports and budgets are brought up to date before the controllers hear of the move, so that
  // they do not redraw with figures from the old tree.
  if (auto* accounts = m_openDatabaseManager ? dynamic_cast<KvCAccountsManager*>(
                                                   m_openDatabaseManager->accountsManager())
                                             : nullptr)
    accounts->services()->cleanUpManagedReports();
  if (m_openDatabaseManager) m_openDatabaseManager->budgetManager()->updateAllBudgets();
  guiUpdateCategoriesList();
  return true;
}

// ---- Deleting and merging.

void KvCCategoryManager::afterTreeChange(kvp::ManagedObjectContext* context) {
  // Done even without a context, whereas the steps below need one. The context is passed in
  // because the deleted categories can no longer be relied on to supply it.
  forgetKeyWordWalk();
  if (m_openDatabaseManager && context) {
    if (auto* accounts =
            dynamic_cast<KvCAccountsManager*>(m_openDatabaseManager->accountsManager()))
      accounts->services()->cleanUpManagedReports();
    m_openDatabaseManager->budgetManager()->updateAllBudgets();
  }
  if (context) context->processPendingChanges();
}

bool KvCCategoryManager::internalDeleteOfCategoryReplacementCategoryForEntries(
    KvCDCategory* category, KvCDCategory* replacement) {
  if (!isUsable(category)) return false;
  bool ok = true;
  // Works on a list of its own, since deleting the children changes the relation it was read from.
  // Children go first, so a parent is deleted after its whole subtree.
  const QList<KvCDCategory*> children = category->sub_categories();
  for (KvCDCategory* child : children) {
    if (child == category) continue;  // a damaged self-parent must not recurse for ever
    // A failure below is remembered but does not stop the work: the remaining children, the
    // entries and the category itself are still handled. False therefore does not mean that
    // nothing was changed.
    if (!internalDeleteOfCategoryReplacementCategoryForEntries(child, replacement)) ok = false;
  }
  guiUpdateWillDeleteCategory(category);
  const QList<KvCDBasisEntry*> entries = category->entries();
  if (!entries.isEmpty()) {
    // Tested again at each level of the recursion; a replacement that is itself deleted or without
    // context leaves the entries with no category.
    KvCDCategory* target = replacement && isUsable(replacement) ? replacement : nullptr;
    // The transactions manager is preferred, as it takes the entries in one call and reports
    // failure. Without one, the category is set directly on each entry.
    if (KvCTransactionsManager* tm = transactionsManager()) {
      if (!tm->changeCategoryToForTransactionsAndSplits(target, entries)) ok = false;
    } else {
      for (KvCDBasisEntry* entry : entries) entry->setCategory(target);
    }
  }
  // Last step, after controllers were warned and the entries were handed on, because both still
  // need the category.
  category->managedObjectContext()->deleteObject(category);
  return ok;
}

bool KvCCategoryManager::deleteCategoryUseSuperCatForEntriesIfPossible(KvCDCategory* category,
                                                                       bool useSuperCategory) {
  if (!category) return true;
  return deleteCategoriesUseSuperCatForEntriesIfPossible({category}, useSuperCategory);
}

bool KvCCategoryManager::deleteCategoriesUseSuperCatForEntriesIfPossible(
    const QList<KvCDCategory*>& categories, bool useSuperCategory) {
  QList<KvCDCategory*> tops;
  // Drops nulls and repeated categories while keeping the order of the list. A second mention
  // would otherwise be handled after its category was already deleted and turn the result to
  // false.
  for (KvCDCategory* category : categories)
    if (category && !tops.contains(category)) tops.append(category);
  if (tops.isEmpty()) return true;
  // Only categories without an ancestor in the list: the others go with that ancestor's subtree.
  const QSet<KvCDCategory*> listed(tops.begin(), tops.end());
  // Given Food, its descendant Rye and an unrelated Car, Rye finds Food among its ancestors and is
  // removed, leaving Food and Car. It also means that a replacement parent is not itself part of a
  // subtree being deleted in the same call.
  tops.removeIf([&](KvCDCategory* category) {
    QSet<const KvCDCategory*> seen;
    for (KvCDCategory* up = category->super_category(); up && !seen.contains(up);
         up = up->super_category()) {
      if (listed.contains(up)) return true;
      seen.insert(up);
    }
    return false;
  });
  // Read before the loop, since it is needed after the categories have been deleted.
  kvp::ManagedObjectContext* context = tops.first()->managedObjectContext();
  KvCTransactionsManager* tm = transactionsManager();
  // One batch spans all top categories. It must be closed before afterTreeChange, and the loop has
  // no early exit that could leave it open.
  if (tm) tm->beginBatchImport();
  bool ok = true;
  for (KvCDCategory* category : tops) {
    // The parent of the top category serves its whole subtree: deleting Bread from Food > Bread >
    // Rye sends the entries of both Bread and Rye to Food, not those of Rye to Bread.
    KvCDCategory* replacement = useSuperCategory ? category->super_category() : nullptr;
    if (!internalDeleteOfCategoryReplacementCategoryForEntries(category, replacement)) ok = false;
  }
  // Budgets are not updated here because afterTreeChange does so once, when the reports have been
  // cleaned up too.
  if (tm) tm->endBatchImportWithUpdatingBudgets(false);
  afterTreeChange(context);
  guiUpdateCategoriesList();
  return ok;
}

bool KvCCategoryManager::mergeCategoryAndSubCategorysIntoSupercategory(KvCDCategory* category) {
  if (!isUsable(category)) return false;
  KvCDCategory* parent = category->super_category();
  if (!parent) return true;
  kvp::ManagedObjectContext* context = category->managedObjectContext();

  // Kept beyond the loop: after the category is deleted, this list still tells the transactions
  // manager which entries need a refresh.
  const QList<KvCDBasisEntry*> moved = category->entries();
  for (KvCDBasisEntry* entry : moved) entry->setCategory(parent);
  // The direct children move up one level with their own subtrees intact; nothing below them is
  // changed.
  const QList<KvCDCategory*> children = category->sub_categories();
  for (KvCDCategory* child : children) child->setSuper_category(parent);

  const QString own = category->key_words();
  if (!own.isEmpty()) {
    const QString parentText = parent->key_words();
    // With nothing to merge into, the text is taken over as written, without being split and put
    // together again.
    if (parentText.isEmpty()) {
      parent->setKey_words(own);
    } else {
      const QStringList ownWords = KvCTagKeywordManager::tagsFromString(own);
      if (!ownWords.isEmpty()) {
        const QStringList parentWords = KvCTagKeywordManager::tagsFromString(parentText);
        // New words are appended to the parent's text, so its existing wording, order and quoting
        // stay as they were.
        QString merged = parentText;
        QStringList added;
        for (const QString& word : ownWords) {
          // The comparison is exact, including case: with parent words milk and bread, own words
          // bread, eggs, eggs add just eggs, while Bread would be added as a further word.
          if (word.isEmpty() || parentWords.contains(word) || added.contains(word)) continue;
          added.append(word);
          merged += u' ';
          // A word with a space must be quoted or it would later be read as several. Quotes inside
          // it are doubled: the word 5" pipe is written as "5"" pipe".
          if (containsSeparator(word))
            merged += u'"' + QString(word).replace(u'"', QStringLiteral("\"\"")) + u'"';
          else
            merged += word;
        }
        // Words that the parent already had leave its text equal, and then nothing is stored.
        if (merged != parentText) parent->setKey_words(merged);
      }
    }
  }

  // Entries and children already belong to the parent, so cutting this last link leaves the
  // category detached before it is deleted.
  category->setSuper_category(nullptr);
  context->deleteObject(category);
  // This method does not drop the key-word walk itself; it relies on the context's change notice,
  // in which the deleted category is enough for changesKeyWordWalk to answer true.
  context->processPendingChanges();
  if (m_openDatabaseManager) {
    if (auto* accounts =
            dynamic_cast<KvCAccountsManager*>(m_openDatabaseManager->accountsManager()))
      accounts->services()->cleanUpManagedReports();
    m_openDatabaseManager->budgetManager()->updateAllBudgets();
  }
  // Entries were set directly on the objects above, so the transaction rows have to be told
  // separately that their category changed.
  if (!moved.isEmpty())
    if (KvCTransactionsManager* tm = transactionsManager())
      tm->guiUpdateTransactionsKeyPath(moved, QStringLiteral("category"));
  guiUpdateCategoriesList();
  return true;
}

// ---- Queries.

QList<KvCDCategory*> KvCCategoryManager::rootCategories() const {
  return fetchCategories(managedObjectContext(),
                         kvp::Predicate::format(QStringLiteral("super_category == nil")))
      .value_or(QList<KvCDCategory*>());
}

int KvCCategoryManager::compareCategories(const KvCDCategory* a, const KvCDCategory* b) {
  const QString nameA = a ? a->name() : QString();
  const QString nameB = b ? b->name() : QString();
  const bool hasA = !nameA.isEmpty();
  const bool hasB = !nameB.isEmpty();
  // Names are folded first, so "Épicerie" and "epicerie" compare as equal. Two categories without
  // a name are equal as well, and a named one comes before an unnamed one.
  if (hasA && hasB) {
    constexpr int kCaseAndDiacritics = 3;
    return QString::compare(kvp::StringMatching::fold(nameA, kCaseAndDiacritics),
                            kvp::StringMatching::fold(nameB, kCaseAndDiacritics));
  }
  if (hasA) return -1;
  if (hasB) return 1;
  return 0;
}

bool KvCCategoryManager::categoryLessThan(const KvCDCategory* a, const KvCDCategory* b) {
  // Equal names give false in both directions, as the standard sorts require; returning true for a
  // tie would break them.
  return compareCategories(a, b) < 0;
}

KvCCategoryManager::CategoryComparator KvCCategoryManager::sortComperatorBlockForCategories() {
  return &KvCCategoryManager::categoryLessThan;
}

QList<KvCDCategory*> KvCCategoryManager::sortedRootCategories() const {
  QList<KvCDCategory*> roots = rootCategories();
  // The stable sort keeps categories with equal or missing names in the order in which the fetch
  // returned them.
  std::stable_sort(roots.begin(), roots.end(), &KvCCategoryManager::categoryLessThan);
  return roots;
}

std::optional<QList<KvCDCategory*>> KvCCategoryManager::allCategoriesForManagedObjectContext(
    kvp::ManagedObjectContext* context) {
  // A null context gives no value, but a failed fetch gives an empty list, so the two can be told
  // apart by the caller.
  if (!context) return std::nullopt;
  return fetchCategories(context, nullptr).value_or(QList<KvCDCategory*>());
}

std::optional<QList<KvCDCategory*>> KvCCategoryManager::allCategories() const {
  return allCategoriesForManagedObjectContext(managedObjectContext());
}

std::optional<QList<KvCDCategory*>> KvCCategoryManager::searchCategoriesWithSort(
    const QString& text, bool sort) const {
  if (text.isEmpty()) return std::nullopt;
  std::optional<QList<KvCDCategory*>> found = fetchCategories(
      managedObjectContext(),
      kvp::Predicate::format(QStringLiteral("name contains[cd] %@ OR key_words contains[cd] %@"),
                             text, text));
  // Failed fetch, missing context and no hit all end in the same answer, so a returned list has at
  // least one category.
  if (!found || found->isEmpty()) return std::nullopt;
  if (sort && found->size() > 1)
    std::stable_sort(found->begin(), found->end(), &KvCCategoryManager::categoryLessThan);
  return found;
}

std::optional<QSet<KvCDCategory*>>
KvCCategoryManager::categoriesInDatabaseForOneWordInManagedContext(
    const QString& word, kvp::ManagedObjectContext* context) {
  if (word.isEmpty()) return std::nullopt;
  const std::optional<QList<KvCDCategory*>> found = fetchCategories(
      context, kvp::Predicate::format(QStringLiteral("SELF.name contains[cd] %@"), word));
  // A null context or failed fetch counts as no hit. No value is kept for an empty word, which is
  // a question that was not asked.
  if (!found) return QSet<KvCDCategory*>();
  return QSet<KvCDCategory*>(found->begin(), found->end());
}

std::optional<QList<KvCDCategory*>> KvCCategoryManager::searchDatabaseCategories(
    const QString& text) const {
  if (text.isEmpty()) return std::nullopt;
  kvp::ManagedObjectContext* context = managedObjectContext();
  // Stays without value until the first word has been looked up. Starting from an empty set
  // instead would make every intersection empty.
  std::optional<QSet<KvCDCategory*>> result;
  for (const QString& word :
       text.split(QRegularExpression(QStringLiteral("\\s")), Qt::SkipEmptyParts)) {
    // For "car fuel", hits {Car fuel, Car wash} and {Car fuel, Fuel oil} leave {Car fuel}. Words
    // may stand anywhere in the name and in any order; a word without a hit empties the result for
    // good.
    const QSet<KvCDCategory*> hits = categoriesInDatabaseForOneWordInManagedContext(word, context)
                                         .value_or(QSet<KvCDCategory*>());
    if (!result)
      result = hits;
    else
      result->intersect(hits);
  }
  // Text made of white space alone has no words, so the result never gets a value and the answer
  // is none.
  if (!result || result->isEmpty()) return std::nullopt;
  // The order comes from a hash set and is not fixed; a caller that shows the list has to sort it.
  return QList<KvCDCategory*>(result->begin(), result->end());
}

// ---- Key-word assignment.

bool KvCCategoryManager::autoCategoryForTransactionsError(const QList<KvCDBasisEntry*>& objects,
                                                          KvErrorPtr* error) {
  // False says that there was nothing to run on. True says that a run was made, not that each
  // object received a category; that is what error is for.
  if (objects.isEmpty()) return false;
  KvCAutoCategoryManager run(objects, this);
  run.doAutoCategoryAssignWithError(error);
  return true;
}

std::shared_ptr<const KvCCategoryManager::KeyWordWalk> KvCCategoryManager::keyWordWalk() {
  // Has to come first: if the database now has another context, this drops the walk made from the
  // old one before the test below could reuse it.
  watchContextForKeyWordWalk(managedObjectContext());
  if (!m_keyWordWalk) {
    // A run without entries, used just to read the tree and split the key words.
    KvCAutoCategoryManager walk({}, this);
    walk.createKeywordsArray();
    auto made = std::make_shared<KeyWordWalk>(KeyWordWalk{walk.categories(), walk.keys(), {}});
    made->sources.reserve(made->categories.size());
    // Records the raw key words and the parent of each category in the walk, which
    // changesKeyWordWalk later compares with the current values.
    for (const KvCDCategory* category : made->categories)
      made->sources.insert(category, {category->key_words(), category->super_category()});
    m_keyWordWalk = std::move(made);
  }
  // The caller shares ownership, so a walk in use survives forgetKeyWordWalk, which releases the
  // manager's share alone. The category pointers inside it are plain ones and do not keep the
  // categories alive.
  return m_keyWordWalk;
}

void KvCCategoryManager::watchContextForKeyWordWalk(kvp::ManagedObjectContext* context) {
  // The usual case, as this runs on each request for the walk. Without this test the connections
  // would be made again and the walk thrown away every time.
  if (context == m_walkContext) return;
  // On the first call these are empty connections, for which disconnecting does nothing.
  QObject::disconnect(m_walkContextChanged);
  QObject::disconnect(m_walkContextGone);
  forgetKeyWordWalk();
  m_walkContext = context;
  if (!context) return;
  // Changes of categories made anywhere (undo, a merge, a setter on the object) reach the walk
  // through the context's notice.
  m_walkContextChanged = QObject::connect(context, &kvp::ManagedObjectContext::objectsDidChange,
                                          [this](const kvp::ObjectsDidChangeInfo& info) {
                                            if (changesKeyWordWalk(info)) forgetKeyWordWalk();
                                          });
  // The pointer is cleared as well, because a new context could be created at the same address; it
  // would pass for the one already watched and get no connections.
  m_walkContextGone = QObject::connect(context, &QObject::destroyed, [this] {
    forgetKeyWordWalk();
    m_walkContext = nullptr;
  });
}

bool KvCCategoryManager::changesKeyWordWalk(const kvp::ObjectsDidChangeInfo& info) const {
  // With no walk kept there is nothing to drop, which spares the search through the notice during
  // large imports.
  if (!m_keyWordWalk) return false;
  // One inserted, deleted or refreshed category is enough, without comparing values: the set of
  // categories differs, or their contents may have been read anew.
  for (const QSet<kvp::ManagedObject*>* objects : {&info.inserted, &info.deleted, &info.refreshed})
    for (kvp::ManagedObject* object : *objects)
      if (dynamic_cast<KvCDCategory*>(object)) return true;
  // A category is also updated when an entry joins or leaves it: that keeps the walk.
  for (kvp::ManagedObject* object : info.updated)
    if (const auto* category = dynamic_cast<KvCDCategory*>(object)) {
      // Booking an entry to Food lists Food as updated, but its key words and parent match the
      // record, so the walk stays. A renamed category keeps it too, as the name is not compared. A
      // category missing from the record drops it; that test comes first because the others read
      // through the iterator.
      const auto source = m_keyWordWalk->sources.constFind(category);
      if (source == m_keyWordWalk->sources.cend() || source->keyWords != category->key_words() ||
          source->parent != category->super_category())
        return true;
    }
  return false;
}

// ---- Picture clean-up.

void KvCCategoryManager::clearCategoryImagesGarbageCollectorCache() { m_imagesCollector->clear(); }

// Does one slice of work per call, so the caller repeats it until the answer is true.
bool KvCCategoryManager::runCategoryImagesGarbageCollector() {
  return m_imagesCollector->runSlice();
}
