// The category and reconcile-state menus of the entry inspector and the icon queue that fills
// category icons only while a menu is open.
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include "EntryPaneTestSupport.h"
#include "KvCategorySymbolView.h"
#include "KvEntryPaneTexts.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"

using namespace inspectortest;

namespace {

// Adds two helpers to the shared inspector fixture: one empties the database of categories so that
// whole tag lists can be compared, the other counts the icons a menu has so far.
class InspectorMenus : public InspectorFixture {
 protected:
  // Removes the database's starting categories so a case knows every category there is.
  void clearCategories() {
    categories->deleteCategoriesUseSuperCatForEntriesIfPossible(categories->sortedRootCategories(),
                                                                false);
    // A fatal assertion returns from the function it stands in, so this helper has to be void, and
    // the calling test runs on even when the check fails here.
    ASSERT_TRUE(categories->sortedRootCategories().isEmpty());
  }
  // Descends into submenus, so a nested category counts as well as the parent item it hangs from.
  static int itemsWithImages(const KvMenu& menu) {
    int count = 0;
    for (KvMenuItem* item : menu.items()) {
      if (!item->image().isNull()) ++count;
      if (item->submenu()) count += itemsWithImages(*item->submenu());
    }
    return count;
  }
};

// Reads the top level in menu order and does not enter submenus, so nested categories are missing
// from the lists compared below.
QList<qint64> menuTags(const KvMenu& menu) {
  QList<qint64> tags;
  for (KvMenuItem* item : menu.items()) tags << item->tag();
  return tags;
}

}  // namespace

TEST_F(InspectorMenus, ReconcileMenuHasThreeStatesAndTheDifferingItemOnRequest) {
  // -1 is not the tag of an item in either menu, so an action that never ran can be told from one
  // that did.
  int chosen = -1;
  auto plain = KvEntryInspectorGuiCtrl::createReconcileMenuWithDifferentValuesTargetAction(
      false, inspector.get(), [&](KvMenuItem& item) { chosen = int(item.tag()); });
  EXPECT_EQ(menuTags(*plain), (QList<qint64>{0, 1, 2}));
  for (KvMenuItem* item : plain->items()) EXPECT_FALSE(item->image().isNull());
  plain->items().at(1)->trigger();
  EXPECT_EQ(chosen, 1);
  auto differing = KvEntryInspectorGuiCtrl::createReconcileMenuWithDifferentValuesTargetAction(
      true, inspector.get(), [&](KvMenuItem& item) { chosen = int(item.tag()); });
  EXPECT_EQ(menuTags(*differing), (QList<qint64>{0, 1, 2, -1000}));
  // The earlier trigger left 1 here; it has to be cleared before silence can be checked.
  chosen = -1;
  differing->items().back()->trigger();
  EXPECT_EQ(chosen, -1) << "the differing item does nothing";
}

TEST_F(InspectorMenus, CategoryMenusByTheirFlags) {
  clearCategories();
  KvCDCategory* nameless = category(QString());
  KvCDCategory* home = category(QStringLiteral("Home"));
  KvCDCategory* garden = category(QStringLiteral("Garden"), home);
  auto noop = [](KvMenuItem&) {};
  auto full = inspector->createCategoryMenu(true, noop, noop, noop, true, true, nullptr);
  ASSERT_NE(full, nullptr);
  // The two zeros are the root categories, the nameless one and Home. Garden sits in Home's
  // submenu, where menuTags does not look.
  EXPECT_EQ(menuTags(*full), (QList<qint64>{-10, -100, 0, 0, -20}));
  EXPECT_NE(full->itemWithTitle(KvEntryPaneTexts::core("_CATEGORY_WITHOUT_TITLE")), nullptr);
  EXPECT_EQ(full->itemWithRepresentedObject(nameless)->text(),
            KvEntryPaneTexts::core("_CATEGORY_WITHOUT_TITLE"));
  KvMenuItem* homeItem = full->itemWithRepresentedObject(home);
  ASSERT_NE(homeItem, nullptr);
  ASSERT_NE(homeItem->submenu(), nullptr);
  EXPECT_EQ(homeItem->submenu()->itemWithRepresentedObject(garden)->text(),
            QStringLiteral("Garden"));

  KvCDEntry* a = add(giro, 3, "1");
  KvCDEntry* b = add(giro, 3, "2");
  KvCDEntry* c = add(giro, 3, "3");
  // Now b has Home while a and c have no category, which makes {a, b} a mixed selection and {a, c}
  // an agreeing one.
  b->setCategory(home);
  const auto built = [&](const QList<KvCDBasisEntry*>& objects, bool showDiff) {
    auto menu =
        inspector->categoryMenuForEntries(objects, noop, noop, noop, showDiff, false, nullptr);
    // 999 stands for a null menu; an empty list would look the same as a menu without items.
    return menu ? menuTags(*menu) : QList<qint64>{999};
  };
  EXPECT_EQ(built({}, true), (QList<qint64>{999})) << "none for no entries";
  // -100 is the item for differing values. It takes both disagreeing entries and the flag, as the
  // two checks after this one show.
  EXPECT_EQ(built({a, b}, true), (QList<qint64>{-10, -100, 0, 0})) << "none and one differ";
  EXPECT_EQ(built({a, c}, true), (QList<qint64>{-10, 0, 0})) << "two without category agree";
  EXPECT_EQ(built({a, b}, false), (QList<qint64>{-10, 0, 0})) << "never differs without the flag";
}

TEST_F(InspectorMenus, IconsArriveInBatchesOnlyWhileTheMenuIsOpen) {
  clearCategories();
  // 23 categories make two full batches of ten and a rest of three. The names are padded to two
  // digits, "Category 00" to "Category 22".
  for (int i = 0; i < 23; ++i) category(QStringLiteral("Category %1").arg(i, 2, 10, QChar(u'0')));
  // The inspector's own pop-up: its menu was rebuilt with every new category; the replaced
  // menus go on the next turn.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Fetched after the deferred deletions, so the pointer is the current menu and not one about to
  // be destroyed.
  KvMenu* menu = inspector->categoryPopUp()->menu();
  ASSERT_NE(menu, nullptr);
  inspector->loadCategoryImages();
  QApplication::processEvents();
  EXPECT_EQ(itemsWithImages(*menu), 0) << "nothing is drawn for a menu that is not open";
  // The requested icons stay queued while the menu is closed; opening it below lets the same 23
  // through.
  EXPECT_EQ(inspector->pendingCategoryImages(), 23);

  menu->popup(QPoint(0, 0));
  ASSERT_TRUE(spinUntil([&] { return itemsWithImages(*menu) == 23; }));
  EXPECT_EQ(inspector->categoryImageBatches(), (QList<int>{10, 10, 3}));
  ASSERT_NE(inspector->categoryImageLoadingTimer(), nullptr);
  // As a child of the inspector the timer is destroyed with it and cannot fire into a dead object.
  EXPECT_EQ(inspector->categoryImageLoadingTimer()->parent(), inspector.get());

  // A new menu while none is open: its queue waits.
  auto noop = [](KvMenuItem&) {};
  auto second = inspector->createCategoryMenu(false, noop, noop, noop, false, false, nullptr);
  // The first menu has to be closed before loading is requested again, or a menu would still be
  // open.
  menu->hide();
  inspector->loadCategoryImages();
  // Several turns of the event loop give a wrongly started timer the chance to fire before the
  // count is checked.
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(itemsWithImages(*second), 0);
  EXPECT_FALSE(inspector->categoryImageLoadingTimer()->isActive());
}

TEST_F(InspectorMenus, CategoryPopUpKeepsTheCommonCategoryAfterARename) {
  KvCDCategory* home = category(QStringLiteral("Home"));
  KvCDEntry* a = add(giro, 3, "1");
  KvCDEntry* b = add(giro, 3, "2");
  a->setCategory(home);
  b->setCategory(home);
  inspect({a, b});
  home->setName(QStringLiteral("House"));
  inspector->categoryListUpdated();
  // Looked up by the category object rather than by title, so the search itself does not depend on
  // the rename.
  KvMenuItem* selected = inspector->categoryPopUp()->menu()->itemWithRepresentedObject(home);
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->text(), QStringLiteral("House"));
  EXPECT_EQ(selected->state(), 1);
}

TEST_F(InspectorMenus, CategoryIconIsTheSymbolOfTheCategory) {
  KvCDCategory* home = category(QStringLiteral("Home"));
  home->setColorObject(KvColor(0.9, 0.1, 0.1, 1));
  const QImage icon =
      KvCategorySymbolView::categoryImageWithWidthHeightScaleFactorForIOSForCategory(16, 16, 2.0,
                                                                                     home);
  // 16 points at scale 2.0 give 32 pixels a side.
  EXPECT_EQ(icon.size(), QSize(32, 32));
  // The pixel lies at half the width, three pixels below the top. A red part of 0.9 is about 230
  // of 255, so 150 leaves room for blending.
  EXPECT_GT(qRed(icon.pixel(16, 3)), 150) << "the disc in the category colour";
  EXPECT_TRUE(KvCategorySymbolView::categoryImageWithWidthHeightScaleFactorForIOSForCategory(
                  16, 16, 1.0, nullptr)
                  .isNull());
}
