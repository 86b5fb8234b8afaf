// The category and reconcile-state menus of the entry inspector, shared with the list's context
// menu and cells, and the icon queue that fills category icons while a menu is open.
#include <QtCore/QTimer>

#include "KvCCategoryManager.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCategorySymbolView.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvEntryPaneTexts.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTransactionListDrawing.h"

namespace {

// Menu items hold their category without owning it: the category lives in the context, which
// outlives every menu of the window.
std::shared_ptr<const void> menuCategoryHandle(KvCDCategory* category) {
  // The handle is only an address, and dropping its last copy deletes nothing. Its type is erased
  // to void and loadCategoryImage casts it back to KvCDCategory, so no other class may be stored
  // in the items it queues.
  return std::shared_ptr<const void>(category, [](const void*) {});
}

QString menuCategoryTitle(const KvCDCategory* category) {
  const QString name = category->name();
  return name.isEmpty() ? KvEntryPaneTexts::core("_CATEGORY_WITHOUT_TITLE") : name;
}

// Whether the categories of the objects are not all the same object (no category counting as a
// value of its own), and the common category when they are.
template <typename T>
bool menuCategoriesDiffer(const QList<T*>& objects, KvCDCategory** common) {
  // This is the first object's category even when others differ from it, so the result has to be
  // checked before common is used.
  if (common) *common = objects.isEmpty() ? nullptr : objects.first()->category();
  // Categories are compared by address, so two with the same name still differ. For an empty list
  // the loop does not run, first() is not called and the answer is false.
  for (const T* object : objects)
    if (object->category() != objects.first()->category()) return true;
  return false;
}

}  // namespace

// Builds one row per entry of the state table, tagged 0, 1 or 2, and hands the menu to the caller.
// Target and action come from outside, so the same rows can serve the inspector and other users.
std::unique_ptr<KvMenu> KvEntryInspectorGuiCtrl::createReconcileMenuWithDifferentValuesTargetAction(
    bool differs, const QObject* target, std::function<void(KvMenuItem&)> action) {
  struct State {
    qint64 tag;
    const char* title;
    const char* icon;
    // A function and not a colour, because the table is filled once while the colour is asked for
    // again at each build of the menu.
    KvColor (*color)();
  };
  static const State states[] = {
      {0, "_RECONCILE_STATE_UNRESOLVED", "reconcile_open.svg", &KvColor::kavaroNegativeColor},
      {1, "_RECONCILE_STATE_PENDING", "reconcile_pending.svg", &KvColor::kavaroWarningColor},
      {2, "_RECONCILE_STATE_RESOLVED", "reconcile_reconciled.svg", &KvColor::kavaroPositiveColor}};
  auto menu = std::make_unique<KvMenu>();
  for (const State& state : states) {
    const KvColor color = state.color();
    auto* item =
        new KvMenuItem(KvEntryPaneTexts::core(state.title), QImage(),
                       QStringLiteral("reconcileStateChanged:"), target, action, menu.get());
    item->setTag(state.tag);
    item->setImage(KvTransactionListDrawing::symbolImage(
        QStringLiteral("svg/") + QString::fromLatin1(state.icon), color, QSizeF(16, 16), 2.0,
        color.shadow2WithLevel(0.2)));
    menu->addItem(item);
  }
  if (differs) {
    // This row stands for a mixed selection: it gets no target and no action, and its tag lies
    // outside the states 0 to 2.
    auto* item = new KvMenuItem(KvEntryPaneTexts::core("_ENTRY_MULTIPLE_VALUES"), menu.get());
    item->setTag(-1000);
    menu->addItem(item);
  }
  return menu;
}

std::unique_ptr<KvMenu> KvEntryInspectorGuiCtrl::createReconcileMenuWithDifferentValues(
    bool differs) {
  return createReconcileMenuWithDifferentValuesTargetAction(
      differs, this, [this](KvMenuItem& item) { reconcileStateChanged(&item); });
}

// Returns null without a manager or category manager. The fixed rows are known by negative tags
// (-10, -100, -20), the category rows by their represented object. The category rows start without
// an icon and are queued in categoryImagesToLoad_, so loadCategoryImages has to run afterwards for
// this menu to be watched and its icons filled.
std::unique_ptr<KvMenu> KvEntryInspectorGuiCtrl::createCategoryMenu(
    bool differs, std::function<void(KvMenuItem&)> choose, std::function<void(KvMenuItem&)> remove,
    std::function<void(KvMenuItem&)> create, bool showDiffValue, bool showCategoryCreation,
    const QObject* target) {
  KvCCategoryManager* categories = databaseCategoryManager();
  if (!manager_ || !categories) return nullptr;
  auto menu = std::make_unique<KvMenu>();
  auto* none = new KvMenuItem(KvEntryPaneTexts::core("_NO_CATEGORY"), QImage(),
                              QStringLiteral("removeCategory"), target, remove, menu.get());
  none->setTag(-10);
  menu->addItem(none);
  menu->addSeparator();
  if (differs && showDiffValue) {
    auto* different =
        new KvMenuItem(KvEntryPaneTexts::core("_DIFFERENT_CATEGORIES"), QImage(),
                       QStringLiteral("changeCategoryFromMenu:"), target, choose, menu.get());
    // updateCategoryPopUpButton selects this row by the same number. The row runs choose like a
    // category row but carries no represented object, so choose has to cope with that.
    different->setTag(-100);
    menu->addItem(different);
    menu->addSeparator();
  }
  for (KvCDCategory* category : categories->sortedRootCategories()) {
    auto* item =
        new KvMenuItem(menuCategoryTitle(category), QImage(),
                       QStringLiteral("changeCategoryFromMenu:"), target, choose, menu.get());
    // The queue can outlive the menu. A QPointer turns null when its item is deleted, and such
    // entries are removed before the next icon is made.
    categoryImagesToLoad_ << QPointer<KvMenuItem>(item);
    item->setRepresentedObject(menuCategoryHandle(category));
    if (KvMenu* sub = createSubCatsMenuForCategory(category->sub_categories(), choose, target))
      item->setSubmenu(sub);
    menu->addItem(item);
  }
  if (showCategoryCreation) {
    menu->addSeparator();
    auto* add = new KvMenuItem(KvEntryPaneTexts::core("_CATEGORY_CREATE_NEW"), QImage(),
                               QStringLiteral("changeToNewCategory:"), target, create, menu.get());
    add->setTag(-20);
    menu->addItem(add);
  }
  return menu;
}

std::unique_ptr<KvMenu> KvEntryInspectorGuiCtrl::createCategoryMenuWithDifferntValueEntry(
    bool differs) {
  return createCategoryMenu(
      differs, [this](KvMenuItem& item) { changeCategoryFromMenu(&item); },
      [this](KvMenuItem&) { removeCategory(); }, [this](KvMenuItem&) { changeToNewCategory(); },
      true, true, this);
}

// Returns null for an empty list. The categories are compared only if showDiffValue is set, since
// the result is used for that row alone. The new items are queued for icons here, but the menu is
// not yet watched.
std::unique_ptr<KvMenu> KvEntryInspectorGuiCtrl::categoryMenuForEntries(
    const QList<KvCDBasisEntry*>& objects, std::function<void(KvMenuItem&)> choose,
    std::function<void(KvMenuItem&)> remove, std::function<void(KvMenuItem&)> create,
    bool showDiffValue, bool showCategoryCreation, const QObject* target) {
  if (objects.isEmpty()) return nullptr;
  bool differs = false;
  if (showDiffValue)
    for (const KvCDBasisEntry* object : objects)
      if (object->category() != objects.first()->category()) differs = true;
  return createCategoryMenu(differs, std::move(choose), std::move(remove), std::move(create),
                            showDiffValue, showCategoryCreation, target);
}

// Calls itself for each child until a category has no children; the null returned then leaves that
// item without a submenu. The children are sorted in a copy, so the caller's list keeps its order.
KvMenu* KvEntryInspectorGuiCtrl::createSubCatsMenuForCategory(
    const QList<KvCDCategory*>& categories, std::function<void(KvMenuItem&)> choose,
    const QObject* target) {
  if (categories.isEmpty()) return nullptr;
  QList<KvCDCategory*> sorted = categories;
  std::sort(sorted.begin(), sorted.end(), KvCCategoryManager::sortComperatorBlockForCategories());
  auto* menu = new KvMenu();  // owned by the item it is set on
  for (KvCDCategory* category : sorted) {
    auto* item = new KvMenuItem(menuCategoryTitle(category), QImage(),
                                QStringLiteral("changeCategoryFromMenu:"), target, choose, menu);
    categoryImagesToLoad_ << QPointer<KvMenuItem>(item);
    item->setRepresentedObject(menuCategoryHandle(category));
    if (KvMenu* sub = createSubCatsMenuForCategory(category->sub_categories(), choose, target))
      item->setSubmenu(sub);
    menu->addItem(item);
  }
  return menu;
}

// Makes no icon itself: it connects the menus of the queued items, and the pop-up's menu, to the
// timer. Call it after the menu is built and, for the pop-up, after it is set on the button.
void KvEntryInspectorGuiCtrl::loadCategoryImages() {
  // The menus' aboutToShow and aboutToHide run the timer only while one is open.
  auto watch = [this](KvMenu* menu) {
    // Many queued items share one menu and this method runs repeatedly, so the property keeps a
    // menu from being connected twice and listed twice when it opens.
    if (!menu || menu->property("kvIconQueueWatched").toBool()) return;
    menu->setProperty("kvIconQueueWatched", true);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
      openCategoryMenus_ << QPointer<QMenu>(menu);
      restartCategoryImageLoadingTimer();
    });
    // Icons not made by now stay in the queue, and the next aboutToShow carries on with them.
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
      openCategoryMenus_.removeAll(QPointer<QMenu>(menu));
      if (categoryImageLoadingTimer_) categoryImageLoadingTimer_->stop();
    });
  };
  for (const QPointer<KvMenuItem>& item : categoryImagesToLoad_) {
    if (!item) continue;
    watch(item->kvMenu());
    if (auto* parentMenu = dynamic_cast<KvMenu*>(item->parent())) watch(parentMenu);
  }
  if (categoryPopUp_) watch(categoryPopUp_->menu());
  restartCategoryImageLoadingTimer();
}

void KvEntryInspectorGuiCtrl::restartCategoryImageLoadingTimer() {
  if (categoryImageLoadingTimer_) categoryImageLoadingTimer_->stop();
  // A null QPointer equals those whose item was deleted, so this removes the dead entries before
  // the queue is tested for being empty.
  categoryImagesToLoad_.removeAll(QPointer<KvMenuItem>());
  if (categoryImagesToLoad_.isEmpty()) return;
  // Fire only while a menu of the queue is open: the timer runs between aboutToShow and
  // aboutToHide of the menus, with the inspector as its context.
  openCategoryMenus_.removeAll(QPointer<QMenu>());
  if (openCategoryMenus_.isEmpty()) return;
  if (!categoryImageLoadingTimer_) {
    categoryImageLoadingTimer_ = new QTimer(this);
    categoryImageLoadingTimer_->setSingleShot(true);
    // A single shot with no delay makes one icon per turn of the event loop, so the open menu can
    // react to the mouse in between. loadCategoryImage starts the timer again.
    categoryImageLoadingTimer_->setInterval(0);
    connect(categoryImageLoadingTimer_, &QTimer::timeout, this, [this] { loadCategoryImage(); });
  }
  categoryImageLoadingTimer_->start();
}

// Makes the icon of the first queued item, keeps it in categoryImagesLoaded_ and starts the timer
// for the next one. Icons reach the menu in batches, not singly.
void KvEntryInspectorGuiCtrl::loadCategoryImage() {
  if (categoryImageLoadingTimer_) categoryImageLoadingTimer_->stop();
  categoryImagesToLoad_.removeAll(QPointer<KvMenuItem>());
  if (categoryImagesToLoad_.isEmpty()) {
    assignLoadedImagesToMenuItems();
    return;
  }
  const QPointer<KvMenuItem> item = categoryImagesToLoad_.takeFirst();
  if (item && item->representedObject()) {
    auto* category = const_cast<KvCDCategory*>(
        static_cast<const KvCDCategory*>(item->representedObject().get()));
    categoryImagesLoaded_.append(
        {item, KvCategorySymbolView::categoryImageWithWidthHeightScaleFactorForIOSForCategory(
                   16, 16, 1.0, category)});
    // The list grows by one and is emptied on assignment, so testing for equality is enough. With
    // a threshold of 10, 23 icons would arrive as 10, 10 and 3, the last 3 through the check for
    // an empty queue below.
    if (categoryImagesLoaded_.size() == minCountToAssignImages_) assignLoadedImagesToMenuItems();
  }
  if (categoryImagesToLoad_.isEmpty()) assignLoadedImagesToMenuItems();
  restartCategoryImageLoadingTimer();
}

// An item may have been deleted after its icon was made. It is skipped and not counted, and a
// batch that reached no item is not recorded.
void KvEntryInspectorGuiCtrl::assignLoadedImagesToMenuItems() {
  int assigned = 0;
  for (const auto& [item, image] : categoryImagesLoaded_) {
    if (!item) continue;
    item->setImage(image);
    ++assigned;
  }
  if (assigned > 0) categoryImageBatches_ << assigned;
  categoryImagesLoaded_.clear();
}

void KvEntryInspectorGuiCtrl::setCategoryPopUpMenu(bool differs) {
  if (!categoryPopUp_) return;
  if (std::unique_ptr<KvMenu> menu = createCategoryMenuWithDifferntValueEntry(differs)) {
    // The menu must be on the button before loadCategoryImages runs, which asks the button for it.
    // If no menu could be built, the button keeps the one it has.
    categoryPopUp_->setMenu(menu.release());
    loadCategoryImages();  // watches the new menu, whose icons then fill while it is open
  }
}

void KvEntryInspectorGuiCtrl::updateCategoryPopUpButton() {
  if (!categoryPopUp_) return;
  KvCDCategory* common = nullptr;
  const bool entriesDiffer = menuCategoriesDiffer(entries_, &common);
  if (entries_.isEmpty()) common = nullptr;
  if (!entriesDiffer && !splits_.isEmpty()) {
    KvCDCategory* splitCommon = nullptr;
    if (menuCategoriesDiffer(splits_, &splitCommon)) {
      setCategoryPopUpMenu(true);
      categoryPopUp_->selectItemWithTag(-100);
      return;
    }
  }
  // The menu is replaced before a row is selected: the -100 row exists only in a menu built with
  // differs set, and a selection made earlier would belong to the old menu.
  setCategoryPopUpMenu(entriesDiffer);
  if (entriesDiffer) {
    categoryPopUp_->selectItemWithTag(-100);
  } else if (common && categoryPopUp_->menu()) {
    if (KvMenuItem* item = categoryPopUp_->menu()->itemWithRepresentedObject(common))
      categoryPopUp_->selectItem(item);
  }
}
