/*
 * Keeps the category tree as a flat list, rows_, with one entry per shown row, each open category
 * followed directly by its descendants, and serves the table, bar and editor from it. Opening or
 * closing a branch splices rows in or out; where that does not fit, rebuildData reads the tree
 * from the manager again. Selection changes are found by comparing with lastSelection_ and then
 * passed to the editor, the bar and the cache. Edits go to the category manager, whose callbacks
 * bring the rows up to date.
 */
#include "KvCategoryDataSource.h"

#include <QtCore/QSet>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>
#include <functional>

#include "BreloraStats.h"
#include "KvCCategoryManager.h"
#include "KvCDCategory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCategoryCellView.h"
#include "KvCategoryEditView.h"
#include "KvCategoryEditViewCtrl.h"
#include "KvCategoryRowView.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvView.h"
#include "Localization.h"
#include "SVGData.h"
#include "StringMatching.h"

namespace {

constexpr double kCategoryRowHeight = 40;
const QString kCachedCatsKey = QStringLiteral("cachedCats");

// Asked again where a stored pointer is used later, as in a question's button or at a drop,
// because the category may have been deleted or undone in the meantime.
bool treeCategoryIsUsable(const KvCDCategory* category) {
  return category && !category->isDeleted() && category->managedObjectContext();
}

void countStat(const char* key) {
  BreloraStats::sharedStats().incrementCounterForStatsKey(QString::fromLatin1(key));
}

QString nameForQuestion(const KvCDCategory* category) {
  const QString name = category ? category->name() : QString();
  return name.isEmpty() ? kvp::tr("_CATEGORY_WITHOUT_TITLE") : name;
}

// Fills "%@" placeholders in one pass, so a name holding "%@" or "%1" shows as typed.
QString fillCategoryFormat(const QString& format, const QStringList& values) {
  QString out;
  qsizetype next = 0;
  for (qsizetype i = 0; i < format.size(); ++i) {
    if (format.at(i) == QLatin1Char('%') && i + 1 < format.size() &&
        format.at(i + 1) == QLatin1Char('@')) {
      // With "Merge %@ into %@" and the names "50%@" and "Home" the result is "Merge 50%@ into
      // Home", as inserted text is not scanned again. A placeholder without a value becomes empty.
      out += next < values.size() ? values.at(next) : QString();
      ++next;
      ++i;
    } else {
      out += format.at(i);
    }
  }
  return out;
}

std::shared_ptr<SVGData> categoryBarIcon(const char* name) {
  std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/") + QLatin1String(name));
  if (svg)
    svg->setMainColor(
        KvColor::colorWithName(QStringLiteral("kavaroCategoryFontColor")).systemColor());
  return svg;
}

// Element by element: QList's own comparison hands empty lists' null data to memcmp.
bool sameCategories(const QList<KvCDCategory*>& a, const QList<KvCDCategory*>& b) {
  // The order counts too: the same categories in a different sequence are reported as different.
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a.at(i) != b.at(i)) return false;
  return true;
}

// The manager's order (named before nameless, names compared folded for case and diacritics),
// with each name folded once instead of at every comparison.
QList<KvCDCategory*> sortedLikeTheManager(const QList<KvCDCategory*>& categories) {
  struct Keyed {
    QString key;
    bool named;
    KvCDCategory* category;
  };
  constexpr int kCaseAndDiacritics = 3;
  std::vector<Keyed> keyed;
  keyed.reserve(size_t(categories.size()));
  for (KvCDCategory* category : categories) {
    const QString name = category->name();
    keyed.push_back(
        {name.isEmpty() ? QString() : kvp::StringMatching::fold(name, kCaseAndDiacritics),
         !name.isEmpty(), category});
  }
  // Two nameless categories compare as equal, and the stable sort then keeps their incoming order.
  // For example "b", a nameless one and "A" come out as "A", "b" and the nameless one.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.named != b.named) return a.named;
    return a.named && QString::compare(a.key, b.key) < 0;
  });
  QList<KvCDCategory*> sorted;
  sorted.reserve(categories.size());
  for (const Keyed& k : keyed) sorted << k.category;
  return sorted;
}

// How many rows a category's shown descendants take.
// The descendants shown below an open category, in no order; a damaged tree whose children
// lead back to a collected category is not walked again.
void collectShownDescendants(const KvCDCategory* category, QSet<const KvCDCategory*>& shown) {
  for (const KvCDCategory* child : category->sub_categories()) {
    if (shown.contains(child)) continue;
    // Entered before going deeper; this is what stops the recursion when a child leads back up.
    shown.insert(child);
    if (child->shows_subcategories() && child->countOfSub_categories() > 0)
      collectShownDescendants(child, shown);
  }
}

// A root has depth 0, its child 1. The bound of 1000 ends the loop should the chain of parents be
// circular.
int depthOf(const KvCDCategory* category) {
  int depth = 0;
  for (const KvCDCategory* parent = category->super_category(); parent && depth < 1000;
       parent = parent->super_category())
    ++depth;
  return depth;
}

}  // namespace

const QString& KvCategoryDataSource::dragType() {
  static const QString type = QStringLiteral("application/x-kavaro-category");
  return type;
}

KvCategoryDataSource::KvCategoryDataSource(KvCategoriesSectionGuiCtrl* guiCtrl)
    : KvTableRowDragAndDrop(dragType(), QByteArrayLiteral("Categories")),
      guiCtrl_(guiCtrl),
      editViewCtrl_(std::make_unique<KvCategoryEditViewCtrl>()) {
  editViewCtrl_->setLoadGuiForSimpleModus(false);
  rebuildData();
}

// The table and the manager both refer to this object, so it is taken out of both before its
// members go.
KvCategoryDataSource::~KvCategoryDataSource() {
  setCategoryTableView(nullptr);
  if (categoryMgr_) categoryMgr_->removeCategoryGuiController(this);
  editViewCtrl_.reset();
}

void KvCategoryDataSource::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  if (manager == openDatabaseManager_) return;
  if (categoryMgr_) categoryMgr_->removeCategoryGuiController(this);
  openDatabaseManager_ = manager;
  // The cast leaves null if there is no category manager of this class. The list is then empty and
  // the editing commands return without doing anything.
  categoryMgr_ = manager ? dynamic_cast<KvCCategoryManager*>(manager->categoryManager()) : nullptr;
  if (categoryMgr_) categoryMgr_->addCategoryGuiController(this);
  // These lists point to categories of the previous database, so they are emptied, and the editor
  // lets go of its category before it gets the new manager.
  dragged_.clear();
  lastSelection_.clear();
  editViewCtrl_->setCategory(nullptr);
  editViewCtrl_->setOpenDatabaseManager(manager);
  rebuildData();
}

// Unhooks the old table completely before taking the new one, so events and row requests from a
// replaced table no longer arrive here. rows_ is independent of the table and stays as it is; the
// new table only loads it.
void KvCategoryDataSource::setCategoryTableView(KvTableView* table) {
  if (table == table_) return;
  if (table_) {
    table_->setKvTableViewDelegate(nullptr);
    table_->setDataSource(nullptr);
    if (KvOsxTableView* inner = table_->osxTableView()) {
      inner->removeEventFilter(this);
      inner->setAcceptDrops(false);
    }
  }
  table_ = table;
  if (!table) return;
  table->setDataSource(this);
  table->setKvTableViewDelegate(this);
  if (KvOsxTableView* inner = table->osxTableView()) {
    inner->setDefaultRowHeight(kCategoryRowHeight);
    inner->installEventFilter(this);
    inner->setAcceptDrops(true);
  }
  table->reloadData();
  // The new table's selection is merely the starting point for later comparisons; the editor is
  // not told about it.
  lastSelection_ = selectedCategories();
}

void KvCategoryDataSource::setFunctionBar(KvFunctionBar* bar) {
  if (bar == bar_) return;
  bar_ = bar;
  // The buttons belong to the bar that is being replaced, so the pointers are dropped even when no
  // new bar follows.
  addButton_ = addSubButton_ = deleteButton_ = mergeButton_ = nullptr;
  if (!bar) return;
  addButton_ =
      bar->addLeftBarButtonWithSVGData(categoryBarIcon("add.svg"), this, addCategoryCommand(),
                                       [this](const QVariant&) { addCategory(); });
  addSubButton_ = bar->addLeftBarButtonWithSVGData(categoryBarIcon("add_subcat.svg"), this,
                                                   addSubCategoryCommand(),
                                                   [this](const QVariant&) { addSubCategory(); });
  deleteButton_ = bar->addLeftBarButtonWithSVGData(
      categoryBarIcon("delete.svg"), this, deleteCategoriesCommand(),
      [this](const QVariant&) { deleteSelectedCategories(); });
  mergeButton_ = bar->addRightBarButtonWithSVGData(
      categoryBarIcon("merge_category.svg"), this, mergeCategoriesCommand(),
      [this](const QVariant&) { mergeIntoSuperCategory(); });
  if (addButton_) addButton_->setToolTip(kvp::tr("ADD_NEW_CATEGORY", "KvTooltipsLocalizable"));
  if (addSubButton_)
    addSubButton_->setToolTip(kvp::tr("ADD_NEW_SUBCATEGORY", "KvTooltipsLocalizable"));
  if (deleteButton_)
    deleteButton_->setToolTip(kvp::tr("DELETE_SELECTED_CATEGORIES", "KvTooltipsLocalizable"));
  if (mergeButton_) {
    mergeButton_->setToolTip(kvp::tr("MERGE_SUBCAT_INTO_SUPERCAT", "KvTooltipsLocalizable"));
    mergeButton_->setVisible(false);
  }
  // With nothing selected this leaves only the add button visible.
  updateFunctionBar();
}

KvCategoryEditView* KvCategoryDataSource::categoryEditView() { return editViewCtrl_->editView(); }

// Translates the table's row numbers through the current rows_. Code that changes rows_ therefore
// has to take this list first, since afterwards the same numbers stand for other categories.
// Numbers outside rows_ are skipped.
QList<KvCDCategory*> KvCategoryDataSource::selectedCategories() const {
  QList<KvCDCategory*> selected;
  if (!table_ || rows_.isEmpty()) return selected;
  for (int row : table_->osxTableView()->selectedRowIndexes())
    if (row >= 0 && row < rows_.size()) selected << rows_.at(row);
  return selected;
}

// ---- Rows ----------------------------------------------------------------------------------

void KvCategoryDataSource::rebuildData() {
  const QList<KvCDCategory*> before = selectedCategories();
  rows_.clear();
  sortedChildren_.clear();
  if (categoryMgr_) {
    rows_ = categoryMgr_->sortedRootCategories();
    // The list grows while it is walked: children are put right behind their parent and visited
    // next, which gives the tree order without recursion. Roots Car and Home, with Car open over
    // Fuel and Tax, become Car, Fuel, Tax, Home after the first round, and the second round looks
    // at Fuel.
    for (qsizetype i = 0; i < rows_.size(); ++i) {
      KvCDCategory* category = rows_.at(i);
      if (!category->shows_subcategories() || category->countOfSub_categories() == 0) continue;
      const QList<KvCDCategory*>& children = sortedChildrenOf(category);
      // Inserting all places at once moves the rest of the list a single time; the copy then
      // overwrites every null placeholder.
      rows_.insert(i + 1, children.size(), nullptr);
      std::copy(children.begin(), children.end(), rows_.begin() + i + 1);
    }
  }
  if (table_) table_->reloadData();
  // Taken and cleared together, so the wish to select a parent holds for one rebuild only, whether
  // or not that parent has a row.
  KvCDCategory* superCat = superCatToSelect_;
  superCatToSelect_ = nullptr;
  if (superCat && rows_.contains(superCat)) {
    if (before.isEmpty()) {
      if (table_) table_->osxTableView()->deselectAll();
    } else if (std::any_of(before.begin(), before.end(),
                           [this](KvCDCategory* c) { return rows_.contains(c); })) {
      restoreTableViewSelectionForCatgories(before);
    } else {
      // No selected category has survived. After Fuel was merged into Car, for example, the old
      // selection held only Fuel, so Car is selected in its place. If another selected category
      // were still there, the branch above would have kept that one.
      restoreTableViewSelectionForCatgories({superCat});
    }
  } else if (!before.isEmpty()) {
    restoreTableViewSelectionForCatgories(before);
  }
  // Restoring the selection only sets rows in the table; this comparison is what informs the
  // editor, the bar and the cache.
  checkSelectionChange();
}

// Gives the descendants in the order rebuildData would place them, going deeper only below open
// children. The open flag of the category itself is not looked at; the caller checks it.
QList<KvCDCategory*> KvCategoryDataSource::sortedSubCategoriesRespectingOpenStatesForCategory(
    KvCDCategory* category) const {
  QList<KvCDCategory*> result;
  if (!category) return result;
  for (KvCDCategory* child : sortedChildrenOf(category)) {
    result << child;
    if (child->shows_subcategories() && child->countOfSub_categories() > 0)
      result << sortedSubCategoriesRespectingOpenStatesForCategory(child);
  }
  return result;
}

// Sorts a category's children on first use and keeps the result, so closing and reopening a branch
// does not sort again. rebuildData empties this store, and a changed name or category list leads
// there, which keeps the order current.
const QList<KvCDCategory*>& KvCategoryDataSource::sortedChildrenOf(KvCDCategory* category) const {
  auto found = sortedChildren_.constFind(category);
  if (found == sortedChildren_.constEnd())
    found = sortedChildren_.insert(category, sortedLikeTheManager(category->sub_categories()));
  return *found;
}

// Returns false without having touched rows_ when the category has no row, is not open, has no
// children or already shows them. The caller then has to rebuild.
bool KvCategoryDataSource::insertSubCategoriesFor(KvCDCategory* category) {
  if (!table_) return false;
  const qsizetype row = rows_.indexOf(category);
  if (row < 0) return false;
  // A child directly below means the branch is already in the list; inserting again would show its
  // rows twice.
  if (row + 1 < rows_.size() && rows_.at(row + 1)->super_category() == category) return false;
  if (!category->shows_subcategories() || category->countOfSub_categories() == 0) return false;
  const QList<KvCDCategory*> shown = sortedSubCategoriesRespectingOpenStatesForCategory(category);
  const QList<KvCDCategory*> before = selectedCategories();
  // For a category in row 2 with three shown descendants, these take rows 3 to 5 and the former
  // row 3 moves to 6.
  rows_.insert(row + 1, shown.size(), nullptr);
  std::copy(shown.begin(), shown.end(), rows_.begin() + row + 1);
  table_->reloadData();
  // The selected categories keep their selection in their new rows.
  if (!before.isEmpty()) restoreTableViewSelectionForCatgories(before);
  return true;
}

// Expects the open flag to be off already. As in the counterpart above, false means that rows_ is
// unchanged.
bool KvCategoryDataSource::removeSubCategoriesFor(KvCDCategory* category) {
  if (!table_) return false;
  const qsizetype row = rows_.indexOf(category);
  if (row < 0) return false;
  if (row + 1 < rows_.size() && rows_.at(row + 1)->super_category() != category) return false;
  if (category->shows_subcategories() || category->countOfSub_categories() == 0) return false;
  // The rows below must be exactly the category's shown descendants; else the caller rebuilds.
  QSet<const KvCDCategory*> descendants;
  // Works although the category is already marked closed, because only the flags of the categories
  // below it are looked at.
  collectShownDescendants(category, descendants);
  const qsizetype shown = descendants.size();
  // With the category in row 4 and three descendants, rows 5 to 7 must exist, so a list of fewer
  // than 8 rows does not match.
  if (row + 1 + shown > rows_.size()) return false;
  for (qsizetype k = 0; k < shown; ++k)
    if (!descendants.contains(rows_.at(row + 1 + k))) return false;
  // A further descendant behind the block means that more rows are shown than the flags suggest.
  // Removing only the counted ones would leave it standing without its parent's branch.
  if (row + 1 + shown < rows_.size() && rows_.at(row + 1 + shown)->hasSupercategory(category))
    return false;
  const QList<KvCDCategory*> before = selectedCategories();
  rows_.remove(row + 1, shown);
  table_->reloadData();
  // Selected rows that are gone with the branch leave the selection.
  if (!before.isEmpty()) restoreTableViewSelectionForCatgories(before);
  // Needed here and not after an insertion: closing a branch can take selected rows away, and the
  // editor must not keep a category that is no longer selected.
  checkSelectionChange();
  return true;
}

// The flag is changed before the rows, since insertion requires an open category and removal a
// closed one. If the splice is refused, the flag already has its new value and the rebuild shows
// it.
void KvCategoryDataSource::changeCategoryOpenStateFor(KvCDCategory* category) {
  if (!treeCategoryIsUsable(category)) return;
  bool done;
  if (category->shows_subcategories()) {
    category->setShows_subcategories(false);
    done = removeSubCategoriesFor(category);
  } else {
    category->setShows_subcategories(true);
    done = insertSubCategoriesFor(category);
  }
  if (!done) {
    rebuildData();
    return;
  }
  const qsizetype row = rows_.indexOf(category);
  if (table_ && row >= 0)
    if (auto* cell = dynamic_cast<KvCategoryCellView*>(table_->osxTableView()->viewAtRow(int(row))))
      cell->updateFromRepresentedCategory();
}

// ---- Selection -----------------------------------------------------------------------------

void KvCategoryDataSource::restoreTableViewSelectionForCatgories(
    const QList<KvCDCategory*>& categories) {
  if (!table_) return;
  std::set<int> indexes;
  for (KvCDCategory* category : categories)
    if (const qsizetype row = rows_.indexOf(category); row >= 0) indexes.insert(int(row));
  // None of the categories has a row any more, so the selection is cleared by way of
  // selectCategory, which also updates the editor and the buttons. In the other case the table
  // alone changes, and a caller that may have altered the selection has to call
  // checkSelectionChange.
  if (indexes.empty()) {
    selectCategory(nullptr);
    return;
  }
  table_->osxTableView()->selectRowIndexes(indexes, false);
}

void KvCategoryDataSource::selectCategory(KvCDCategory* category) {
  if (!table_) return;
  if (!category) {
    if (table_->osxTableView()->selectedRowIndexes().empty()) {
      // Nothing changes, yet the editor and the buttons follow.
      tableViewSelectionDidChange();
    } else {
      table_->osxTableView()->deselectAll();
      checkSelectionChange();
    }
    return;
  }
  const qsizetype row = rows_.indexOf(category);
  // A category without a row, such as one inside a closed branch, leaves the present selection as
  // it is. Its parents have to be opened first.
  if (row < 0) return;
  selectRowOnly(int(row));
}

void KvCategoryDataSource::selectRowOnly(int row) {
  if (!table_) return;
  table_->osxTableView()->selectRowIndexes({row}, false);
  table_->osxTableView()->scrollRowToVisible(row);
  checkSelectionChange();
}

void KvCategoryDataSource::scrollCategoryVisible(KvCDCategory* category) {
  const qsizetype row = rows_.indexOf(category);
  if (table_ && row >= 0) table_->osxTableView()->scrollRowToVisible(int(row));
}

// Can be called after any step that might have changed the selection. An unchanged one ends here,
// so a plain reload does not hand the editor its category again.
void KvCategoryDataSource::checkSelectionChange() {
  const QList<KvCDCategory*> now = selectedCategories();
  if (sameCategories(now, lastSelection_)) return;
  lastSelection_ = now;
  tableViewSelectionDidChange();
}

void KvCategoryDataSource::tableViewSelectionDidChange() {
  const QList<KvCDCategory*> selected = selectedCategories();
  // Stored here as well because selectCategory can call this method directly; the next comparison
  // then starts from the right list.
  lastSelection_ = selected;
  // The editor works on exactly one category, so with none or several selected it is emptied.
  if (selected.size() == 1) {
    editViewCtrl_->setCategory(selected.first());
  } else {
    editViewCtrl_->setCategory(nullptr);
  }
  if (table_) table_->osxTableView()->update();
  updateFunctionBar();
  storeSelectionCache();
}

void KvCategoryDataSource::storeSelectionCache() {
  if (!openDatabaseManager_) return;
  // Object IDs are stored instead of pointers, so a later restore can find the categories among
  // newly built rows. An empty selection removes the key, and the restore then changes nothing.
  QVariantList ids;
  for (KvCDCategory* category : lastSelection_)
    if (category) ids << QVariant::fromValue(category->objectID());
  if (ids.isEmpty())
    openDatabaseManager_->cacheDictionary().remove(kCachedCatsKey);
  else
    openDatabaseManager_->cacheDictionary().insert(kCachedCatsKey, ids);
}

void KvCategoryDataSource::restoreCachedCategories() {
  if (!openDatabaseManager_ || !table_) return;
  const QVariantList ids = openDatabaseManager_->cacheDictionary().value(kCachedCatsKey).toList();
  if (ids.isEmpty()) return;
  // Only categories that have a row now can match, so one inside a closed branch is not selected
  // again.
  QList<KvCDCategory*> categories;
  for (const QVariant& id : ids) {
    const kvp::ObjectID objectID = id.value<kvp::ObjectID>();
    // Deleted or undone categories are no rows any more and are skipped.
    for (KvCDCategory* category : rows_)
      if (category->objectID() == objectID && treeCategoryIsUsable(category))
        categories << category;
  }
  // Passing an empty list on would clear the current selection, so it ends here.
  if (categories.isEmpty()) return;
  restoreTableViewSelectionForCatgories(categories);
  scrollCategoryVisible(categories.first());
  checkSelectionChange();
}

void KvCategoryDataSource::updateFunctionBar() {
  const QList<KvCDCategory*> selected = selectedCategories();
  const bool one = selected.size() == 1;
  if (addSubButton_) addSubButton_->setVisible(one);
  if (deleteButton_) deleteButton_->setVisible(!selected.isEmpty());
  // first() is reached only when exactly one category is selected, never on an empty list. A root
  // has no parent to merge into, so the button stays hidden for it.
  if (mergeButton_) mergeButton_->setVisible(one && selected.first()->super_category());
}

// ---- Adding, deleting, merging -------------------------------------------------------------

void KvCategoryDataSource::present(const KvErrorPtr& question) const {
  if (openDatabaseManager_ && question) openDatabaseManager_->presentError(question);
}

void KvCategoryDataSource::addCategory() {
  if (!categoryMgr_) return;
  // If a text edit running in the window cannot be finished, no category is added and nothing is
  // counted.
  if (!KvView::finishTextEditingInWindowOf(addCategoryButton())) return;
  countStat("cat_add_manual");
  KvCDCategory* category = categoryMgr_->addNewCategoryWithNameSuperCategory(QString(), nullptr);
  if (!category) return;
  selectCategory(category);
  // selectCategory does nothing for a category without a row. This check then keeps the typed name
  // from landing in the title of another category.
  if (editViewCtrl_->category() == category) editViewCtrl_->makeTitleFieldFirstResponder();
}

void KvCategoryDataSource::addSubCategory() {
  if (!categoryMgr_ || !table_) return;
  countStat("subcat_add_manual");
  const int row = table_->osxTableView()->selectedRow();
  if (row < 0 || row >= rows_.size()) return;
  KvCDCategory* parent = rows_.at(row);
  KvCDCategory* category = categoryMgr_->addNewCategoryWithNameSuperCategory(QString(), parent);
  if (!category) return;
  // The new category gets a row only below an open parent, so the parent is opened before
  // selecting. The call toggles, which is why it must not be made for a parent that is already
  // open.
  if (!parent->shows_subcategories()) changeCategoryOpenStateFor(parent);
  selectCategory(category);
  // The name typed right after the click names the new sub-category, as for a new category.
  if (editViewCtrl_->category() == category) editViewCtrl_->makeTitleFieldFirstResponder();
}

// Only builds the question; nothing is deleted until one of its buttons runs. An empty list gives
// null, which present ignores.
KvErrorPtr KvCategoryDataSource::deleteQuestionForCategories(
    const QList<KvCDCategory*>& categories) {
  if (categories.isEmpty()) return nullptr;
  const bool one = categories.size() == 1;
  // A single category with a parent is enough for the additional paragraph and the second delete
  // button.
  const bool withParent = std::any_of(categories.begin(), categories.end(),
                                      [](KvCDCategory* c) { return c->super_category(); });
  const QString title = one ? fillCategoryFormat(kvp::tr("_CATEGORY_DELETE_QUESTION"),
                                                 {nameForQuestion(categories.first())})
                            : kvp::tr("_CATEGORIES_DELETE_QUESTION");
  QString text =
      fillCategoryFormat(kvp::tr("_CATEGORY_DELETE_QUESTION_DESC"), {kvp::tr("_NO_CATEGORY")});
  if (withParent)
    text += QStringLiteral("\n\n") +
            fillCategoryFormat(kvp::tr("_CATEGORY_DELETE_QUESTION_DESC_SUPERCAT"),
                               {kvp::tr("_DELETE_CATEGORY_AND_USE_SUPERCAT")});
  KvErrorPtr question = KvError::questionWithInfoText(title, text);
  if (one) {
    KvCDCategory* category = categories.first();
    // The button keeps the category's pointer, not the selection, so a selection changed in the
    // meantime does not redirect the deletion. The method it calls checks that the category is
    // still usable.
    question->addButtonWithNameTargetActionParameterObject(
        kvp::tr("_DELETE"), this,
        [category](QObject* target, const QVariant&) {
          if (auto* source = dynamic_cast<KvCategoryDataSource*>(target))
            source->deleteCategoryWithoutQuestion(category);
        },
        QVariant(), KvErrorButtonDefinition::Destructive);
    if (withParent)
      question->addButtonWithNameShortNameTargetActionParameterObject(
          kvp::tr("_DELETE_CATEGORY_AND_USE_SUPERCAT"),
          kvp::tr("_DELETE_CATEGORY_AND_USE_SUPERCAT_SHORT"), this,
          [category](QObject* target, const QVariant&) {
            if (auto* source = dynamic_cast<KvCategoryDataSource*>(target))
              source->deleteCategoryAndUseSuperCategoryForTransactionsWithoutQuestion(category);
          },
          QVariant(), KvErrorButtonDefinition::Destructive);
  } else {
    question->addButtonWithNameTargetActionParameterObject(
        kvp::tr("_DELETE"), this,
        [categories](QObject* target, const QVariant&) {
          if (auto* source = dynamic_cast<KvCategoryDataSource*>(target))
            source->deleteCategoriesWithoutQuestion(categories);
        },
        QVariant(), KvErrorButtonDefinition::Destructive);
    if (withParent)
      question->addButtonWithNameTargetActionParameterObject(
          kvp::tr("_DELETE_CATEGORY_AND_USE_SUPERCAT"), this,
          [categories](QObject* target, const QVariant&) {
            if (auto* source = dynamic_cast<KvCategoryDataSource*>(target))
              source->deleteCategoriesAndUseSuperCategoryForTransactionsWithoutQuestion(categories);
          },
          QVariant(), KvErrorButtonDefinition::Destructive);
  }
  question->addCancelButton();
  return question;
}

void KvCategoryDataSource::deleteSelectedCategories() {
  if (!categoryMgr_) return;
  present(deleteQuestionForCategories(selectedCategories()));
}

void KvCategoryDataSource::deleteCategoryWithoutQuestion(KvCDCategory* category) {
  // Counted before the checks, so a confirmed question counts even if there is nothing left to
  // delete. The related methods below do the same.
  countStat("cat_delete_manual");
  if (!categoryMgr_ || !treeCategoryIsUsable(category)) return;
  categoryMgr_->deleteCategoryUseSuperCatForEntriesIfPossible(category, false);
}

void KvCategoryDataSource::deleteCategoryAndUseSuperCategoryForTransactionsWithoutQuestion(
    KvCDCategory* category) {
  countStat("cat_delete_manual_merge_into_super");
  if (!categoryMgr_ || !treeCategoryIsUsable(category)) return;
  // The parent has to be read before the deletion, which may cut the link to it. The rebuild
  // selects it if no other selected category remains.
  superCatToSelect_ = category->super_category();
  categoryMgr_->deleteCategoryUseSuperCatForEntriesIfPossible(category, true);
}

void KvCategoryDataSource::deleteCategoriesWithoutQuestion(const QList<KvCDCategory*>& categories) {
  countStat("cats_delete_manual");
  if (!categoryMgr_) return;
  // Categories that became unusable while the question was open are left out, and the others are
  // still deleted.
  QList<KvCDCategory*> usable;
  for (KvCDCategory* category : categories)
    if (treeCategoryIsUsable(category)) usable << category;
  categoryMgr_->deleteCategoriesUseSuperCatForEntriesIfPossible(usable, false);
}

// Does not note a parent for the selection, as the single deletion does: the list can have several
// parents. After the rebuild the surviving selected categories stay selected, or none.
void KvCategoryDataSource::deleteCategoriesAndUseSuperCategoryForTransactionsWithoutQuestion(
    const QList<KvCDCategory*>& categories) {
  countStat("cats_delete_manual_merge_into_super");
  if (!categoryMgr_) return;
  QList<KvCDCategory*> usable;
  for (KvCDCategory* category : categories)
    if (treeCategoryIsUsable(category)) usable << category;
  categoryMgr_->deleteCategoriesUseSuperCatForEntriesIfPossible(usable, true);
}

KvErrorPtr KvCategoryDataSource::mergeQuestionForCategory(KvCDCategory* category) {
  // A root gives no question, so there is nothing to present for it.
  if (!treeCategoryIsUsable(category) || !category->super_category()) return nullptr;
  KvErrorPtr question = KvError::questionWithInfoText(
      fillCategoryFormat(kvp::tr("_CATEGORY_MERGE_QUESTION"),
                         {nameForQuestion(category), nameForQuestion(category->super_category())}),
      kvp::tr("_CATEGORY_MERGE_QUESTION_DESC"));
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_MERGE_GUI_BUTTONTITLE_MERGE"), this,
      [category](QObject* target, const QVariant&) {
        if (auto* source = dynamic_cast<KvCategoryDataSource*>(target))
          source->mergeCategoryIntoSuperCategoryWithoutQuestion(category);
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  question->addCancelButton();
  return question;
}

void KvCategoryDataSource::mergeIntoSuperCategory() {
  if (!categoryMgr_) return;
  const QList<KvCDCategory*> selected = selectedCategories();
  if (selected.size() != 1) return;
  present(mergeQuestionForCategory(selected.first()));
}

void KvCategoryDataSource::mergeCategoryIntoSuperCategoryWithoutQuestion(KvCDCategory* category) {
  countStat("merge_sub_into_super_cat");
  if (!categoryMgr_ || !treeCategoryIsUsable(category)) return;
  superCatToSelect_ = category->super_category();
  categoryMgr_->mergeCategoryAndSubCategorysIntoSupercategory(category);
}

KvCDCategory* KvCategoryDataSource::rowCategoryOfMenuItem(const KvMenuItem& item) const {
  auto* category =
      const_cast<KvCDCategory*>(static_cast<const KvCDCategory*>(item.representedObject().get()));
  // contains compares only the pointer's value and does not read the object. A category that has
  // left the rows since the menu was opened is thus rejected without being touched.
  return category && rows_.contains(category) ? category : nullptr;
}

void KvCategoryDataSource::mergeWithSuperCategoryFromMenuItem(KvMenuItem& item) {
  if (KvCDCategory* category = rowCategoryOfMenuItem(item)) {
    // mergeIntoSuperCategory works on the selection, so the clicked row has to be selected alone
    // first. The other menu commands follow the same pattern.
    selectRowOnly(int(rows_.indexOf(category)));
    mergeIntoSuperCategory();
  }
}

void KvCategoryDataSource::addSubCategoryForCategoryFromMenuItem(KvMenuItem& item) {
  if (KvCDCategory* category = rowCategoryOfMenuItem(item)) {
    selectRowOnly(int(rows_.indexOf(category)));
    addSubCategory();
  }
}

void KvCategoryDataSource::deleteCategoryFromMenuItem(KvMenuItem& item) {
  if (KvCDCategory* category = rowCategoryOfMenuItem(item)) {
    // Replaces a multiple selection by the clicked row, so the menu command asks about this
    // category alone.
    selectRowOnly(int(rows_.indexOf(category)));
    deleteSelectedCategories();
  }
}

// ---- Table ---------------------------------------------------------------------------------

int KvCategoryDataSource::numberOfRowsInTableView(KvTableView& table) {
  return &table == table_ ? int(rows_.size()) : 0;
}

std::optional<double> KvCategoryDataSource::heightOfRow(KvTableView&, int) {
  return kCategoryRowHeight;
}

QWidget* KvCategoryDataSource::viewForRow(KvTableView& table, int row) {
  if (row < 0 || row >= rows_.size()) return nullptr;
  auto* cell = dynamic_cast<KvCategoryCellView*>(
      table.osxTableView()->makeViewWithIdentifier(QStringLiteral("CategoryCellView")));
  if (!cell) cell = new KvCategoryCellView(QRectF(0, 0, 200, kCategoryRowHeight));
  KvCDCategory* category = rows_.at(row);
  // A reused cell still holds the delegate, indent and category of its former row, so all three
  // are set each time.
  cell->setEditDelegate(this);
  // A root is not indented, a grandchild by 40. The cell limits this to half its width, so in one
  // 200 wide everything from depth 5 down starts at 100.
  cell->setShifting(20.0 * depthOf(category));
  cell->setCategory(category);
  return cell;
}

QWidget* KvCategoryDataSource::rowViewForRow(KvTableView& table, int) {
  KvTableRowView* view =
      table.osxTableView()->makeRowViewWithIdentifier(QStringLiteral("CategoryRowView"));
  if (dynamic_cast<KvCategoryRowView*>(view)) return view;
  return new KvCategoryRowView();
}

void KvCategoryDataSource::deleteSelectedRows(KvTableView& table) {
  // The delete key asks the same question as the bar's delete button.
  if (&table == table_) deleteSelectedCategories();
}

std::unique_ptr<QMenu> KvCategoryDataSource::contextMenuForTableView(KvTableView& table,
                                                                     QMouseEvent* event) {
  if (&table != table_ || !event) return nullptr;
  KvOsxTableView* inner = table.osxTableView();
  // The event's position is relative to the visible part. A click at y 30 with the table scrolled
  // by 400 means 430 in the content, which for rows packed 40 high is row 10, counted from 0.
  const int row = inner->rowAtPoint(
      QPointF(event->position().x(), event->position().y() + inner->scrollOffset()));
  return contextMenuForRow(row);
}

std::unique_ptr<QMenu> KvCategoryDataSource::contextMenuForRow(int row) {
  if (row < 0 || row >= rows_.size()) return nullptr;
  KvCDCategory* category = rows_.at(row);
  auto menu = std::make_unique<KvMenu>();
  // The deleter does nothing: the handle only carries the pointer to the menu actions and must not
  // delete the category.
  const std::shared_ptr<const void> handle(category, [](const void*) {});
  auto add = [&](const char* key, const QString& action, KvMenuItem::Action run) {
    auto* item = new KvMenuItem(kvp::tr(key), QImage(), action, this, std::move(run), menu.get());
    item->setRepresentedObject(handle);
    menu->addItem(item);
  };
  if (category->super_category())
    add("_CATEGORY_MENU_MERGE_WITH_SUPERCATEGORY_TITLE",
        QStringLiteral("mergeWithSuperCategoryFromMenuItem:"),
        [this](KvMenuItem& item) { mergeWithSuperCategoryFromMenuItem(item); });
  add("_CATEGORY_MENU_ADD_SUBCATEGORY_TITLE",
      QStringLiteral("addSubCategoryForCategoryFromMenuItem:"),
      [this](KvMenuItem& item) { addSubCategoryForCategoryFromMenuItem(item); });
  menu->addSeparator();
  add("_DELETE", QStringLiteral("deleteCategoryFromMenuItem:"),
      [this](KvMenuItem& item) { deleteCategoryFromMenuItem(item); });
  return menu;
}

// ---- Drag and drop -------------------------------------------------------------------------

bool KvCategoryDataSource::writeRowsWithIndexes(const QList<int>& indexes) {
  if (!table_ || indexes.isEmpty()) return false;
  QList<KvCDCategory*> collected;
  for (int row : indexes) {
    // The first number outside the list ends the collection; the rows gathered before it are kept.
    if (row < 0 || row >= rows_.size()) break;
    collected << rows_.at(row);
  }
  QList<KvCDCategory*> list;
  for (KvCDCategory* category : collected) {
    // A category inside another dragged one moves along with it. Dragging Car, its child Fuel and
    // Home keeps Car and Home; with Fuel in the list it would be torn out of Car and placed beside
    // it.
    const bool insideAnother =
        std::any_of(collected.begin(), collected.end(), [category](KvCDCategory* other) {
          return other != category && category->hasSupercategory(other);
        });
    if (!insideAnother) list << category;
  }
  if (list.isEmpty()) return false;
  dragged_ = list;
  return true;
}

// A drop decides only the new parent, never a position, because the rows are sorted by name. On a
// row that category becomes the parent, above a row the new parent is the one this row has, and
// behind the last row the category becomes a root. A drop on the place behind the last row is
// refused.
bool KvCategoryDataSource::targetForDrop(int row, DropOperation operation,
                                         KvCDCategory** parent) const {
  if (row >= 0 && row < rows_.size()) {
    *parent = operation == DropOn ? rows_.at(row) : rows_.at(row)->super_category();
    return true;
  }
  if (row == rows_.size() && operation == DropAbove) {
    *parent = nullptr;
    return true;
  }
  return false;
}

bool KvCategoryDataSource::validateDrop(const QObject* source, int row,
                                        DropOperation operation) const {
  // The dragged categories are remembered in this object, so they mean something only for a drag
  // that started in this very table.
  if (dragged_.isEmpty() || !categoryMgr_ || !table_ || source != table_->osxTableView())
    return false;
  KvCDCategory* parent = nullptr;
  if (!targetForDrop(row, operation, &parent)) return false;
  bool allSame = true;
  for (KvCDCategory* category : dragged_) {
    if (!treeCategoryIsUsable(category) ||
        !categoryMgr_->isChangeFromSupercategoryAllowedForTo(category, parent))
      return false;
    if (category->super_category() != parent) allSame = false;
  }
  // One category that would get a new parent is enough; a drop that leaves all parents as they are
  // is refused.
  return !allSame;
}

bool KvCategoryDataSource::acceptDrop(const QObject* source, int row, DropOperation operation) {
  const QList<KvCDCategory*> dragged = dragged_;
  // Cleared before anything else, so the list is used up whether the drop succeeds or not, and
  // manager callbacks during the move find no drag pending.
  dragged_.clear();
  if (dragged.isEmpty() || !categoryMgr_ || !table_ || source != table_->osxTableView())
    return false;
  KvCDCategory* parent = nullptr;
  if (!targetForDrop(row, operation, &parent)) return false;
  // All categories are checked before the first is moved; otherwise a refusal halfway would leave
  // the drag partly done.
  for (KvCDCategory* category : dragged)
    if (!treeCategoryIsUsable(category) ||
        !categoryMgr_->isChangeFromSupercategoryAllowedForTo(category, parent))
      return false;
  for (KvCDCategory* category : dragged)
    categoryMgr_->changeSupercategoryForCategoryTo(category, parent);
  return true;
}

void KvCategoryDataSource::dragEnded() { dragged_.clear(); }

KvOsxTableView* KvCategoryDataSource::rowDragTable() const {
  return table_ ? table_->osxTableView() : nullptr;
}

bool KvCategoryDataSource::eventFilter(QObject* watched, QEvent* event) {
  KvOsxTableView* inner = table_ ? table_->osxTableView() : nullptr;
  if (!inner || watched != inner) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress: {
      if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Remembers the row under a left press as the possible start of a drag. Other buttons
        // store -1, so they cannot start one.
        dragStart_.press(
            mouse->button() == Qt::LeftButton
                ? inner->rowAtPoint(
                      QPointF(mouse->position().x(), mouse->position().y() + inner->scrollOffset()))
                : -1,
            mouse->position().toPoint());
      }
      // The table acts first; the editor and the bar then follow its selection.
      const QPointer<KvOsxTableView> alive(inner);
      // Calling event directly bypasses the event filters, so this does not come back here, and
      // returning true keeps the table from getting the event twice. The table could be destroyed
      // while it handles the event, hence the guarded pointer.
      watched->event(event);
      if (alive) checkSelectionChange();
      return true;
    }
    case QEvent::MouseMove: {
      const int row = dragStart_.rowStartingDrag(*static_cast<QMouseEvent*>(event));
      // As long as the move does not start a drag, it goes on to the table as usual.
      if (row < 0) break;
      startDrag(row);
      return true;
    }
    case QEvent::MouseButtonRelease:
      dragStart_.release();
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return answerDragEvent(*inner, event);
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// ---- Manager callbacks ---------------------------------------------------------------------

void KvCategoryDataSource::categoryListUpdated() {
  // Undone insertions and deletions leave categories without context; they are no rows.
  rebuildData();
}

void KvCategoryDataSource::updateCategoryKeyPath(KvCDCategory*, const QString& keyPath) {
  // A changed name can alter the sort order, and an empty key path does not say what changed, so
  // both need a full rebuild. For other properties the list of rows stays valid and a reload is
  // enough.
  if (keyPath.isEmpty() || keyPath == QLatin1String("name")) {
    rebuildData();
    return;
  }
  const QList<KvCDCategory*> selected = selectedCategories();
  if (table_) table_->reloadData();
  if (!selected.isEmpty()) restoreTableViewSelectionForCatgories(selected);
}

void KvCategoryDataSource::categoryWillBeDeleted(KvCDCategory*) {}

void KvCategoryDataSource::categoryManagerWillDeallocate(KvCCategoryManager* manager) {
  // A message from a manager that has already been replaced is ignored. For the current one,
  // clearing the pointer keeps later calls, including the one in the destructor, from reaching an
  // object that is gone.
  if (manager != categoryMgr_) return;
  categoryMgr_ = nullptr;
  sortedChildren_.clear();
}

KvTableView* KvCategoryDataSource::categoryTableView() const { return table_; }
KvFunctionBar* KvCategoryDataSource::functionBar() const { return bar_; }
KvFunctionBarButton* KvCategoryDataSource::addCategoryButton() const { return addButton_; }
KvFunctionBarButton* KvCategoryDataSource::addSubCategoryButton() const { return addSubButton_; }
KvFunctionBarButton* KvCategoryDataSource::deleteCategoriesButton() const { return deleteButton_; }
KvFunctionBarButton* KvCategoryDataSource::mergeCategoryButton() const { return mergeButton_; }
