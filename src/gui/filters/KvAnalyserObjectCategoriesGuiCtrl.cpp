/*
 * Fills and drives the popover content that chooses which categories an analyser object uses.
 * updateFromCurrentAnalyserObject reads the object's flags, has updateCategories build
 * objectsArray_ from a search or the open part of the category tree, reloads the table and sets
 * the wanted height; cellForRow then draws the rows. Two caches save work: treeRows_ with its
 * snapshot holds while treeValid_ is set, and chosenCategories_ holds while chosenValid_ is set.
 * Clicks on checkboxes go to the manager, while opening a branch changes only this controller's
 * openCats_ and asks for a refresh.
 */
#include "KvAnalyserObjectCategoriesGuiCtrl.h"

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "KvAnalyserDialogGuiSettings.h"
#include "KvAnalyserObjectAccountsTitleCell.h"
#include "KvAnalyserObjectCategoryCell.h"
#include "KvAnalyserOpenDatabase.h"
#include "KvCAnalyserObjectManagerProtocol.h"
#include "KvCCategoryManager.h"
#include "KvCDAnalyserObject.h"
#include "KvCDCategory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCheckbox.h"
#include "KvSearchField.h"
#include "KvTableView.h"
#include "KvView.h"
#include "KvViewBorderedContainerView.h"
#include "Localization.h"
#include "ManagedObjectContext.h"

namespace {

const KvAnalyserDialogGuiSettings& settings() {
  return KvAnalyserDialogGuiSettings::defaultSettings();
}

QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

// Both faces fall back to the same bold system font, which leaves the colour to tell chosen from
// unchosen categories.
QFont categoryFont(const char* name) {
  if (std::optional<QFont> font = kvp::FontTable::fontWithName(QString::fromLatin1(name), 14))
    return *font;
  return kvp::FontTable::boldSystemFont(14);
}

// Two section keys and two row types. cellForRow compares them to choose a row's state and action,
// since the visible titles are translated.
const QString kNoCategorySection = QStringLiteral("noCategorySection");
const QString kCategorySection = QStringLiteral("categorySection");
const QString kNoCategories = QStringLiteral("noCategories");
const QString kIncludeSubcats = QStringLiteral("includeSubcats");
const QString kCategoryCellIdentifier = QStringLiteral("AnalyserObjectCategoryCell");

// A pointer can outlast the object's use in its context, so lists that were built earlier are
// filtered with this before their entries are shown.
bool isLive(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

}  // namespace

KvAnalyserObjectCategoriesGuiCtrl::KvAnalyserObjectCategoriesGuiCtrl() = default;

// Closes while this class's overrides can still be reached, so that unloadGui can drop the context
// connection and the caches.
KvAnalyserObjectCategoriesGuiCtrl::~KvAnalyserObjectCategoriesGuiCtrl() { closeSettings(); }

// Rounded up so that the title is not cut by a fraction of a point, and zero when no GUI is
// loaded. Both the layout and the wanted height use it, so they agree on the checkbox's share.
double KvAnalyserObjectCategoriesGuiCtrl::checkboxHeight() const {
  return useCategoriesCheckbox_
             ? std::ceil(useCategoriesCheckbox_->neededSizeForWidth(kWidth).height())
             : 0;
}

// Open branches are remembered by object ID and not by pointer, so the set holds no pointer to a
// category that may go away.
bool KvAnalyserObjectCategoriesGuiCtrl::isOpen(const KvCDCategory* category) const {
  return category && openCats_.count(category->objectID()) > 0;
}

std::unique_ptr<KvView> KvAnalyserObjectCategoriesGuiCtrl::loadGui() {
  const QRectF frame(0, 0, kWidth, kOpenHeight);
  auto content = std::make_unique<KvView>(frame);
  assignedCategoryFont_ = categoryFont("HelveticaNeue-Medium");
  unassignedCategoryFont_ = categoryFont("Helvetica-Light");
  useCategoriesCheckbox_ = new KvCheckbox(QRectF(0, 0, kWidth, 22), content.get());
  useCategoriesCheckbox_->setTitle(text("_ANALYSER_USE_CATEGORIES"));
  useCategoriesCheckbox_->setTitleFont(settings().checkboxFont());
  useCategoriesCheckbox_->setTitleColor(settings().checkBoxFontColor());
  useCategoriesCheckbox_->setTargetAction(
      this, [this](KvCheckbox& sender) { changeUseCategories(&sender); });
  loadSearchField(content.get());
  loadTable(content.get());
  layoutContent(frame);
  // The open part of the tree is walked again only when categories come, go, move or are
  // renamed (or a branch opens or closes): a click in the list changes none of them.
  treeValid_ = false;
  // Changes made before this connection went unseen, which is why the tree starts out invalid. If
  // there is no object or no context, no connection is made.
  if (KvCDAnalyserObject* object = currentAnalyserObject())
    if (kvp::ManagedObjectContext* context = object->managedObjectContext())
      contextConnection_ = QObject::connect(
          context, &kvp::ManagedObjectContext::objectsDidChange, this,
          [this](const kvp::ObjectsDidChangeInfo& info) { categoriesMayHaveChanged(info); });
  return content;
}

// Ends the change notifications first, then drops the cached category pointers. openCats_ is left
// as it is here; rebuildTree removes entries that are no longer live.
void KvAnalyserObjectCategoriesGuiCtrl::unloadGui() {
  QObject::disconnect(contextConnection_);
  treeValid_ = false;
  treeRows_.clear();
  treeSnapshot_.clear();
  unloadTable();
  useCategoriesCheckbox_ = nullptr;
}

// Places the checkbox, the search field and the table from top to bottom. With bounds 400 high,
// border 10, checkbox 22, section distance 8 and search field 24, the field starts at 40 and the
// border view at 72 with a height of 318.
void KvAnalyserObjectCategoriesGuiCtrl::layoutContent(const QRectF& bounds) {
  if (!useCategoriesCheckbox_ || !borderView()) return;
  const double b = settings().borderDistance(), d = settings().sectionDistance();
  const double x = bounds.x(), y = bounds.y(), w = bounds.width() - 2 * b;
  const double c = checkboxHeight(), sh = settings().searchFieldHeight();
  useCategoriesCheckbox_->setFrame(QRectF(x + b, y + b, w, c));
  // The field takes whole-pixel geometry, so its rectangle is rounded, while the other frames keep
  // their fractions.
  searchField()->setGeometry(QRectF(x + b, y + b + c + d, w, sh).toRect());
  const double top = y + b + c + 2 * d + sh;
  borderView()->setFrame(QRectF(x + b, top, w, y + bounds.height() - b - top));
}

// Rebuilds the rows but does not reload the table; the caller does that. An early return leaves
// the list empty.
void KvAnalyserObjectCategoriesGuiCtrl::updateCategories() {
  objectsArray_.clear();
  KvCDAnalyserObject* object = currentAnalyserObject();
  if (!object) return;
  // These copies are what cellForRow reads for each row, so they have to be refreshed together
  // with the list.
  showCategoriesCheckboxes_ = !object->is_all_categories();
  includeSubcategories_ = object->is_merge_subcategories();
  searchModus_ = false;
  KvCOpenDatabaseManager* database = KvAnalyserOpenDatabase::of(analyserObjectMgr());
  auto* categories =
      database ? dynamic_cast<KvCCategoryManager*>(database->categoryManager()) : nullptr;
  if (!categories) return;
  QList<KvCDCategory*> listed;
  const QString noCategoriesTitle = text("_TRANSACTIONS_WITHOUT_ASSIGNED_CATEGORIES");
  const QString includeTitle = text("_INCLUDE_SUBCATEGORIES");
  bool showNoCategories = true, showInclude = true;
  if (!searchString_.isEmpty()) {
    searchModus_ = true;
    // A search that gives no result value counts as an empty list. The cached tree is not touched,
    // so clearing the search can show it again without a new walk.
    listed = categories->searchCategoriesWithSort(searchString_, true).value_or(listed);
    // The two special rows are not categories, so the manager's search does not cover them. They
    // match here when their translated title contains the search text, ignoring case.
    const QString search = searchString_.toLower();
    showNoCategories = noCategoriesTitle.toLower().contains(search);
    showInclude = includeTitle.toLower().contains(search);
  } else {
    if (!treeValid_) rebuildTree(*categories);
    // Shared, not copied: a category deleted since the walk is skipped below.
    listed = treeRows_;
  }
  const auto gone = [](const KvCDCategory* category) { return !isLive(category); };
  // The first pass only reads, so the list shared with treeRows_ is not copied in the usual case.
  // If something has to go, the removal works on a copy and treeRows_ keeps its content.
  if (std::any_of(listed.cbegin(), listed.cend(), gone)) listed.removeIf(gone);
  if (showNoCategories || showInclude) {
    KvAnalyserObjectRow title;
    title.kind = KvAnalyserObjectRow::Kind::Title;
    title.title = text("_SPECIAL_FEATURES");
    title.section = kNoCategorySection;
    objectsArray_.push_back(title);
    for (const auto& [shown, type, rowTitle] :
         {std::tuple{showNoCategories, kNoCategories, noCategoriesTitle},
          std::tuple{showInclude, kIncludeSubcats, includeTitle}}) {
      if (!shown) continue;
      KvAnalyserObjectRow special;
      special.kind = KvAnalyserObjectRow::Kind::Special;
      special.title = rowTitle;
      special.type = type;
      objectsArray_.push_back(special);
    }
    // The gap separates the special rows from the categories and is left out when none follow.
    if (!listed.isEmpty()) objectsArray_.push_back(KvAnalyserObjectRow());
  }
  // Room for the categories and their title. With both special rows and three categories, four
  // rows exist at this point and the list ends with eight.
  objectsArray_.reserve(objectsArray_.size() + size_t(listed.size()) + 1);
  if (!listed.isEmpty()) {
    KvAnalyserObjectRow title;
    title.kind = KvAnalyserObjectRow::Kind::Title;
    title.title = text("_CATEGORIES");
    title.section = kCategorySection;
    objectsArray_.push_back(title);
    for (KvCDCategory* category : listed) {
      // The reference is good only until the vector grows again, so it is used within this one
      // pass and not kept.
      KvAnalyserObjectRow& row = objectsArray_.emplace_back();
      row.kind = KvAnalyserObjectRow::Kind::Object;
      row.object = category;
    }
  }
}

// Fills treeRows_ and treeSnapshot_ together, so that the snapshot describes just the categories
// that are listed. Only the open part of the tree is visited, which keeps the cost in line with
// what is shown.
void KvAnalyserObjectCategoriesGuiCtrl::rebuildTree(KvCCategoryManager& categories) {
  // Categories deleted since they were opened drop out of the open set.
  kvp::ManagedObjectContext* context =
      currentAnalyserObject() ? currentAnalyserObject()->managedObjectContext() : nullptr;
  for (auto it = openCats_.begin(); it != openCats_.end();) {
    // With no context this is null for each entry, and the whole open set is emptied.
    kvp::ManagedObject* opened = context ? context->objectRegisteredForID(*it) : nullptr;
    // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
    it = isLive(opened) ? std::next(it) : openCats_.erase(it);
  }
  treeRows_.clear();
  treeSnapshot_.clear();
  const KvCCategoryManager::CategoryComparator less =
      KvCCategoryManager::sortComperatorBlockForCategories();
  // The depth-first walk of the open part of the tree.
  std::function<void(const QList<KvCDCategory*>&)> walk = [&](const QList<KvCDCategory*>& level) {
    // A category is added before its children, so each open branch follows its parent directly. If
    // A is open with children A1 and A2 and B is closed, the rows are A, A1, A2, B.
    for (KvCDCategory* category : level) {
      if (!isLive(category)) continue;
      treeRows_ << category;
      // The name and parent are recorded for closed categories too, because they are listed and a
      // rename or move must be noticed.
      treeSnapshot_.insert(category, {category->name(), category->super_category()});
      QList<KvCDCategory*> children = category->sub_categories();
      if (children.isEmpty() || !isOpen(category)) continue;
      // Roots arrive sorted from the manager, but children do not come with that promise, so each
      // level is sorted here. Equal entries keep their order.
      std::stable_sort(children.begin(), children.end(), less);
      walk(children);
    }
  };
  walk(categories.sortedRootCategories());
  treeValid_ = true;
}

// Only marks the tree as stale; it neither rebuilds nor redraws. The next updateCategories without
// a search text does the walk, so many notifications in a row cost one rebuild.
void KvAnalyserObjectCategoriesGuiCtrl::categoriesMayHaveChanged(
    const kvp::ObjectsDidChangeInfo& info) {
  if (!treeValid_) return;
  auto anyCategory = [](const QSet<kvp::ManagedObject*>& objects) {
    return std::any_of(objects.begin(), objects.end(), [](kvp::ManagedObject* object) {
      return dynamic_cast<KvCDCategory*>(object) != nullptr;
    });
  };
  // A category's filter relationship changes with every click: only a new or gone category, a
  // new name or a new parent changes the list.
  auto movedOrRenamed = [this](const QSet<kvp::ManagedObject*>& objects) {
    return std::any_of(objects.begin(), objects.end(), [this](kvp::ManagedObject* object) {
      auto* category = dynamic_cast<KvCDCategory*>(object);
      if (!category) return false;
      const auto known = treeSnapshot_.constFind(category);
      // A category outside the snapshot matters only if it is now a root or sits directly below a
      // listed one. A child of a closed but listed category passes this test as well, which costs
      // one extra walk; a grandchild below that closed branch is ignored.
      if (known == treeSnapshot_.constEnd())
        return category->super_category() == nullptr ||
               treeSnapshot_.contains(category->super_category());
      return known->first != category->name() || known->second != category->super_category();
    });
  };
  // For inserted and deleted objects the type alone decides, so no property of a deleted category
  // is read here.
  if (anyCategory(info.inserted) || anyCategory(info.deleted) || movedOrRenamed(info.updated) ||
      movedOrRenamed(info.refreshed))
    treeValid_ = false;
}

// Builds the set on first use after a refresh and then serves each row from it. Rows look up their
// ancestors as well as themselves, so a hash lookup pays off against searching the object's own
// collection each time.
const QSet<const KvCDCategory*>& KvAnalyserObjectCategoriesGuiCtrl::chosenCategories() {
  if (!chosenValid_) {
    chosenCategories_.clear();
    if (KvCDAnalyserObject* object = currentAnalyserObject())
      for (KvCDCategory* category : object->categories()) chosenCategories_.insert(category);
    chosenValid_ = true;
  }
  return chosenCategories_;
}

// Drops the cached choice first, because the reload below draws cells that read it. The height
// comes last.
void KvAnalyserObjectCategoriesGuiCtrl::updateFromCurrentAnalyserObject() {
  chosenValid_ = false;
  KvCDAnalyserObject* object = currentAnalyserObject();
  if (object && useCategoriesCheckbox_) {
    const bool use = object->use_categories();
    useCategoriesCheckbox_->setIsON(use);
    if (use)
      updateCategories();
    else
      objectsArray_.clear();
    searchField()->setHidden(!use);
    borderView()->setHidden(!use);
  }
  reloadTable();
  // With categories off, only the checkbox and the two borders remain: a border of 10 and a
  // checkbox of 22 give a height of 42.
  if (useCategoriesCheckbox_ && object)
    applyWantedHeight(object->use_categories()
                          ? kOpenHeight
                          : 2 * settings().borderDistance() + checkboxHeight());
}

QWidget* KvAnalyserObjectCategoriesGuiCtrl::cellForRow(KvTableView& table,
                                                       const KvAnalyserObjectRow& row) {
  KvCDAnalyserObject* object = currentAnalyserObject();
  if (row.kind == KvAnalyserObjectRow::Kind::Title) {
    KvAnalyserObjectAccountsTitleCell* cell = reusableTitleCell(table, row.title);
    KvCheckbox* all = cell->allCheckbox();
    // Only the category section has an all-checkbox with an effect. In the special section it is
    // hidden, and without an object it shows as off and does nothing.
    if (row.section == kCategorySection && object) {
      all->show();
      all->setIsON(object->is_all_categories());
      all->setTargetAction(this, [this](KvCheckbox& sender) { changeIsAllCategories(&sender); });
    } else {
      all->setHidden(row.section == kNoCategorySection);
      all->setIsON(false);
      all->setTargetAction(nullptr, nullptr);
    }
    return cell;
  }
  auto* cell =
      dynamic_cast<KvAnalyserObjectCategoryCell*>(reusableCell(table, kCategoryCellIdentifier));
  if (!cell) {
    cell = new KvAnalyserObjectCategoryCell(QRectF(0, 0, kWidth, kRowHeight));
    cell->setObjectName(kCategoryCellIdentifier);
  }
  // One place for state, colour and font, so special rows and category rows show on and off in the
  // same way.
  auto styleByState = [this, cell](bool on) {
    cell->setIsOn(on);
    cell->setCellColor(on ? KvColor::blackColor() : KvColor::grayColor());
    cell->setTitleFont(on ? assignedCategoryFont_ : unassignedCategoryFont_);
  };
  if (row.kind == KvAnalyserObjectRow::Kind::Special) {
    cell->setSearchMode(true);
    // The cell may have shown a category before, so its category and the indicator action are both
    // replaced.
    cell->setCategoryToNilAndTitleTo(row.title);
    cell->setIndicatorTargetAndAction(nullptr, nullptr);
    cell->setShowCheckbox(true);
    const bool noCategories = row.type == kNoCategories;
    cell->setShowSymbol(noCategories);
    // The two special rows read different flags: the first asks the object directly, the second
    // uses the copy made by updateCategories.
    styleByState(noCategories ? object && object->is_using_no_category_objects()
                              : includeSubcategories_);
    if (noCategories)
      cell->setCheckboxTargetAndAction(
          this, [this](KvCheckbox& sender) { changeUseNoCategoryObjects(&sender); });
    else
      cell->setCheckboxTargetAndAction(
          this, [this](KvCheckbox& sender) { changeMergeSubcategories(&sender); });
    return cell;
  }
  // Unchecked cast: rows that get this far were filled by updateCategories, which stores
  // categories in them.
  auto* category = static_cast<KvCDCategory*>(row.object);
  cell->setSearchMode(searchModus_);
  cell->setCategory(category);
  cell->setShowSymbol(true);
  const QSet<const KvCDCategory*>& chosen = chosenCategories();
  bool throughAncestor = false;
  // When subcategories are included, a chosen ancestor already covers this category. The walk
  // starts at the parent, so the chosen category keeps its own checkbox. If a category is chosen,
  // its child and grandchild both lose theirs.
  if (includeSubcategories_)
    for (KvCDCategory* up = category->super_category(); up && !throughAncestor;
         up = up->super_category())
      throughAncestor = chosen.contains(up);
  // A covered row is drawn like a chosen one but without a checkbox, since a click could not
  // change whether it counts.
  if (!showCategoriesCheckboxes_ || throughAncestor) {
    cell->setShowCheckbox(false);
    cell->setCellColor(KvColor::blackColor());
    cell->setTitleFont(assignedCategoryFont_);
    cell->setCheckboxTargetAndAction(nullptr, nullptr);
  } else {
    cell->setShowCheckbox(true);
    styleByState(chosen.contains(category));
    cell->setCheckboxTargetAndAction(
        this, [this, category](KvCheckbox&) { toggleConntectionToCategory(category); });
  }
  // Set in search mode too. The action gets the category from the cell instead of capturing it
  // here.
  cell->setIndicatorTargetAndAction(
      this, [this](KvCDCategory* target, QObject*) { toggleIndicatorForCategory(target); });
  cell->setIndicatorIsOpen(isOpen(category));
  return cell;
}

// Accepts only the checkbox at the top. The new state decides on the next update whether the
// search field and the list are shown or the popover shrinks to the checkbox.
void KvAnalyserObjectCategoriesGuiCtrl::changeUseCategories(QObject* sender) {
  if (!useCategoriesCheckbox_ || sender != useCategoriesCheckbox_) return;
  const bool on = useCategoriesCheckbox_->isON();
  applyChange([on](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
    return manager.changeUseCategoriesForAnalyserObject(on, object);
  });
}

// The member pointer names the manager call, so no closure is written here. With the flag on, the
// next updateCategories takes the checkboxes off the category rows.
void KvAnalyserObjectCategoriesGuiCtrl::changeIsAllCategories(QObject* sender) {
  applyCheckboxChange(sender,
                      &KvCAnalyserObjectManagerProtocol::changeIsAllCategoriesForAnalyserObject);
}

// Belongs to the first special row, which stands for transactions without a category.
void KvAnalyserObjectCategoriesGuiCtrl::changeUseNoCategoryObjects(QObject* sender) {
  applyCheckboxChange(
      sender, &KvCAnalyserObjectManagerProtocol::changeIsUsingNoCategoryObjectsForAnalyserObject);
}

// Belongs to the second special row. Turning it on makes cellForRow treat everything below a
// chosen category as included.
void KvAnalyserObjectCategoriesGuiCtrl::changeMergeSubcategories(QObject* sender) {
  applyCheckboxChange(sender,
                      &KvCAnalyserObjectManagerProtocol::changeMergeSubcategoriesForAnalyserObject);
}

void KvAnalyserObjectCategoriesGuiCtrl::toggleConntectionToCategory(KvCDCategory* category) {
  KvCDAnalyserObject* current = currentAnalyserObject();
  if (!category || !current) return;
  // Asks the object itself and not chosenCategories(), which may date from before the last change.
  const bool contained = current->categories().contains(category);
  applyChange(
      [category, contained](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        return contained ? manager.removeCategoryFromAnalyserObject(category, object)
                         : manager.addCategoryToAnalyserObject(category, object);
      });
}

void KvAnalyserObjectCategoriesGuiCtrl::toggleIndicatorForCategory(KvCDCategory* category) {
  if (!category) return;
  // erase returns the number of removed entries, so zero means the branch was closed and is now
  // opened. Otherwise the call has already closed it.
  if (!openCats_.erase(category->objectID())) openCats_.insert(category->objectID());
  // Must come before the refresh, which would reuse the old rows while the tree still counts as
  // valid.
  treeValid_ = false;
  refresh();
}
