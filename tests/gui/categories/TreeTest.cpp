// The category tree over a real store: rows in pre-order from the open states, opening and
// closing, the bar's buttons, deleting and merging through the questions, drag and drop,
// the context menu, renaming, undo and redo, and the section around it.
#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QMenu>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "CategoriesGuiTestSupport.h"
#include "DatabaseTestSupport.h"
#include "KvCategoriesSectionGuiCtrl.h"
#include "KvCategoryDataSource.h"
#include "KvCategoryEditView.h"
#include "KvCategoryEditViewCtrl.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvOsxFieldEditor.h"
#include "KvTextField.h"
#include "TestEnvironment.h"
#include "UndoManager.h"

namespace {

using namespace categoriesgui;

class CategoryTree : public CategoriesFixture {
 protected:
  void SetUp() override {
    CategoriesFixture::SetUp();
    section = std::make_unique<KvCategoriesSectionGuiCtrl>(nullptr);
    section->setOpenDatabaseManager(db.get());
    section->loadOrganizerGuiElements();
    section->loadContentGuiElements();
    window = std::make_unique<QWidget>();
    window->resize(700, 500);
    section->currentOrganizerView()->setParent(window.get());
    section->currentOrganizerView()->setGeometry(0, 0, 300, 500);
    section->currentContentView()->setParent(window.get());
    section->currentContentView()->setGeometry(300, 0, 400, 500);
    window->show();
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), 2000));
    source = section->categoryDatasource();
  }
  void TearDown() override {
    section.reset();
    window.reset();
    CategoriesFixture::TearDown();
  }
  QStringList rowNames() const { return names(source->rootCategories()); }
  KvOsxTableView* inner() const { return section->categoryTableView()->osxTableView(); }
  bool visible(KvFunctionBarButton* button) const { return button && !button->isHidden(); }
  // Presses the question's button named by `key`.
  static void answer(const KvErrorPtr& question, const char* key) {
    ASSERT_TRUE(question);
    for (const auto& button : question->buttonDefinitions())
      if (button->name() == kvp::tr(key)) {
        button->perform();
        return;
      }
    FAIL() << "no button " << key;
  }
  // A tree: A (B (C, D), E), F, in the open states given.
  void threeLevels(bool openA, bool openB) {
    a = add(QStringLiteral("A"));
    b = add(QStringLiteral("B"), a);
    c = add(QStringLiteral("C"), b);
    d = add(QStringLiteral("D"), b);
    e = add(QStringLiteral("E"), a);
    f = add(QStringLiteral("F"));
    a->setShows_subcategories(openA);
    b->setShows_subcategories(openB);
    source->rebuildData();
  }
  std::unique_ptr<KvCategoriesSectionGuiCtrl> section;
  std::unique_ptr<QWidget> window;
  KvCategoryDataSource* source = nullptr;
  KvCDCategory *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr, *f = nullptr;
};

TEST_F(CategoryTree, EmptyDatabaseShowsOnlyTheAddButton) {
  EXPECT_TRUE(source->rootCategories().isEmpty());
  EXPECT_TRUE(visible(source->addCategoryButton()));
  EXPECT_FALSE(visible(source->addSubCategoryButton()));
  EXPECT_FALSE(visible(source->deleteCategoriesButton()));
  EXPECT_FALSE(visible(source->mergeCategoryButton()));
  // Selecting none when nothing is selected still empties the editor.
  source->selectCategory(nullptr);
  EXPECT_TRUE(source->categoryEditView()->showNoSelection());
  // Adding selects the new category and puts the cursor into its title.
  source->addCategory();
  ASSERT_EQ(source->rootCategories().size(), 1);
  EXPECT_EQ(source->selectedCategories(), source->rootCategories());
  EXPECT_TRUE(
      kvtest::waitUntil([&] { return source->categoryEditView()->titleTextField()->isEditing(); }));
}

TEST_F(CategoryTree, AddingASubCategoryPutsTheCursorIntoItsTitle) {
  threeLevels(true, false);
  source->selectCategory(f);
  inner()->setFocus();
  ASSERT_FALSE(source->categoryEditView()->titleTextField()->isEditing());
  source->addSubCategory();
  ASSERT_EQ(source->selectedCategories().size(), 1);
  EXPECT_TRUE(source->selectedCategories().first()->hasSupercategory(f));
  EXPECT_TRUE(
      kvtest::waitUntil([&] { return source->categoryEditView()->titleTextField()->isEditing(); }));
}

TEST_F(CategoryTree, OpenStatesGivePreOrderAndCloseAndReopenKeepInnerStates) {
  threeLevels(true, true);
  EXPECT_EQ(rowNames(), (QStringList{"A", "B", "C", "D", "E", "F"}));
  source->changeCategoryOpenStateFor(a);
  EXPECT_EQ(rowNames(), (QStringList{"A", "F"}));
  EXPECT_TRUE(b->shows_subcategories()) << "the inner state stays";
  source->changeCategoryOpenStateFor(a);
  EXPECT_EQ(rowNames(), (QStringList{"A", "B", "C", "D", "E", "F"}));
  source->changeCategoryOpenStateFor(b);
  EXPECT_EQ(rowNames(), (QStringList{"A", "B", "E", "F"}));
  // A child renamed while its parent is closed takes its new place when the parent reopens.
  source->changeCategoryOpenStateFor(a);
  cm->changeNameForCategory(QStringLiteral("0 E"), e);
  source->changeCategoryOpenStateFor(a);
  EXPECT_EQ(rowNames(), (QStringList{"A", "0 E", "B", "F"}));
  cm->changeNameForCategory(QStringLiteral("E"), e);
  // The open states live in the user defaults: a fresh tree opens as left.
  const QString key = a->open_state_key();
  ASSERT_FALSE(key.isEmpty());
  KvCategoryDataSource other(nullptr);
  other.setOpenDatabaseManager(db.get());
  EXPECT_EQ(names(other.rootCategories()), (QStringList{"A", "B", "E", "F"}));
}

TEST_F(CategoryTree, SelectionDrivesEditorButtonsAndCache) {
  threeLevels(true, false);
  source->selectCategory(b);
  EXPECT_EQ(source->editViewCtrl()->category(), b);
  EXPECT_TRUE(visible(source->addSubCategoryButton()));
  EXPECT_TRUE(visible(source->deleteCategoriesButton()));
  EXPECT_TRUE(visible(source->mergeCategoryButton()));
  source->selectCategory(a);
  EXPECT_FALSE(visible(source->mergeCategoryButton())) << "a root has no parent";
  inner()->selectRowIndexes({0, 1}, false);
  source->tableViewSelectionDidChange();
  EXPECT_EQ(source->editViewCtrl()->category(), nullptr);
  EXPECT_FALSE(visible(source->addSubCategoryButton()));
  EXPECT_TRUE(visible(source->deleteCategoriesButton()));
  // The selection is remembered per database and restored, without deleted categories.
  source->selectCategory(e);
  source->selectCategory(nullptr);
  EXPECT_TRUE(source->selectedCategories().isEmpty());
  source->selectCategory(f);
  section->unloadContentGuiElements();
  section->unloadOrganizerGuiElements();
  section->loadOrganizerGuiElements();
  section->loadContentGuiElements();
  section->restoreCachedCategories();
  EXPECT_EQ(source->selectedCategories(), QList<KvCDCategory*>{f});
  // A category inside a closed parent is no row: selecting it changes nothing.
  source->selectCategory(c);
  EXPECT_EQ(source->selectedCategories(), QList<KvCDCategory*>{f});
}

TEST_F(CategoryTree, DeletingAndMergingThroughTheQuestions) {
  threeLevels(true, true);
  KvCDEntry* inC = entry(c, QStringLiteral("in C"));
  source->selectCategory(c);
  // With the parent: the entries go to B and B is selected afterwards.
  const KvErrorPtr one = source->deleteQuestionForCategories({c});
  ASSERT_EQ(one->buttonDefinitions().size(), 3);
  answer(one, "_DELETE_CATEGORY_AND_USE_SUPERCAT");
  EXPECT_EQ(inC->category(), b);
  EXPECT_EQ(rowNames(), (QStringList{"A", "B", "D", "E", "F"}));
  EXPECT_EQ(source->selectedCategories(), QList<KvCDCategory*>{b});
  // Without: nothing is selected when nothing else was.
  source->selectCategory(d);
  answer(source->deleteQuestionForCategories({d}), "_DELETE");
  EXPECT_TRUE(source->selectedCategories().isEmpty());
  EXPECT_TRUE(source->categoryEditView()->showNoSelection());
  // A root has no "use the parent" answer.
  EXPECT_EQ(source->deleteQuestionForCategories({f})->buttonDefinitions().size(), 2);
  // Names are arguments: a name with format signs shows as typed.
  cm->changeNameForCategory(QStringLiteral("50%@ %1"), f);
  EXPECT_TRUE(
      source->deleteQuestionForCategories({f})->error_description().contains(
          QStringLiteral("50%@ %1")) ||
      source->deleteQuestionForCategories({f})->title().contains(QStringLiteral("50%@ %1")));
  // Merging: key words appended to the parent, the parent selected.
  cm->changeKeywordsForCategory(QStringLiteral("alpha"), a);
  cm->changeKeywordsForCategory(QStringLiteral("beta"), e);
  source->selectCategory(e);
  source->mergeIntoSuperCategory();
  answer(source->mergeQuestionForCategory(e), "_MERGE_GUI_BUTTONTITLE_MERGE");
  EXPECT_TRUE(e->isDeleted() || !e->managedObjectContext());
  EXPECT_TRUE(a->key_words().contains(QStringLiteral("alpha")));
  EXPECT_TRUE(a->key_words().contains(QStringLiteral("beta")));
  EXPECT_EQ(source->selectedCategories(), QList<KvCDCategory*>{a});
  // The delete key asks the delete question.
  source->selectCategory(b);
  EXPECT_NE(source->deleteQuestionForCategories(source->selectedCategories()), nullptr);
}

TEST_F(CategoryTree, DragAndDropTable) {
  threeLevels(true, true);
  const QObject* own = inner();
  QWidget elsewhere;
  auto rowOf = [&](KvCDCategory* category) {
    return int(source->rootCategories().indexOf(category));
  };
  using Op = KvCategoryDataSource::DropOperation;
  // Parent with its child moves the parent only.
  ASSERT_TRUE(source->writeRowsWithIndexes({rowOf(b), rowOf(c)}));
  EXPECT_EQ(source->dragAndDropCategories(), QList<KvCDCategory*>{b});
  EXPECT_TRUE(source->validateDrop(own, rowOf(f), KvCategoryDataSource::DropOn));
  EXPECT_FALSE(source->validateDrop(&elsewhere, rowOf(f), KvCategoryDataSource::DropOn))
      << "a drag from another window";
  EXPECT_FALSE(source->validateDrop(own, rowOf(c), KvCategoryDataSource::DropOn))
      << "onto a descendant";
  EXPECT_FALSE(source->validateDrop(own, rowOf(b), KvCategoryDataSource::DropOn)) << "onto itself";
  EXPECT_FALSE(source->validateDrop(own, rowOf(e), KvCategoryDataSource::DropAbove))
      << "above a sibling: already has that parent";
  EXPECT_FALSE(source->validateDrop(own, 99, KvCategoryDataSource::DropAbove));
  ASSERT_TRUE(source->acceptDrop(own, rowOf(f), KvCategoryDataSource::DropOn));
  EXPECT_EQ(b->super_category(), f);
  EXPECT_EQ(c->super_category(), b);
  EXPECT_TRUE(source->dragAndDropCategories().isEmpty());
  // After the last row: roots, unless all are roots already.
  ASSERT_TRUE(source->writeRowsWithIndexes({rowOf(e)}));
  const int end = int(source->rootCategories().size());
  EXPECT_TRUE(source->validateDrop(own, end, KvCategoryDataSource::DropAbove));
  ASSERT_TRUE(source->acceptDrop(own, end, KvCategoryDataSource::DropAbove));
  EXPECT_EQ(e->super_category(), nullptr);
  ASSERT_TRUE(source->writeRowsWithIndexes({rowOf(a), rowOf(e)}));
  EXPECT_FALSE(source->validateDrop(own, int(source->rootCategories().size()),
                                    KvCategoryDataSource::DropAbove));
  // A cancelled drag leaves nothing for a later drop from elsewhere.
  source->dragEnded();
  EXPECT_FALSE(source->acceptDrop(own, rowOf(f), KvCategoryDataSource::DropOn));
  EXPECT_EQ(a->super_category(), nullptr);
  EXPECT_FALSE(source->acceptDrop(&elsewhere, rowOf(f), KvCategoryDataSource::DropOn));
  // Drop targets from points: upper quarter above, lower quarter above the next, else on.
  EXPECT_EQ(source->dropTargetAtPoint(QPointF(50, 45)), std::make_pair(1, Op::DropAbove));
  EXPECT_EQ(source->dropTargetAtPoint(QPointF(50, 60)), std::make_pair(1, Op::DropOn));
  EXPECT_EQ(source->dropTargetAtPoint(QPointF(50, 78)), std::make_pair(2, Op::DropAbove));
  EXPECT_EQ(source->dropTargetAtPoint(QPointF(50, 4000)).first,
            int(source->rootCategories().size()));
}

TEST_F(CategoryTree, ContextMenuRenameAndUndo) {
  threeLevels(true, true);
  // The menu of a root has no merge item.
  auto menuTitles = [&](int row) {
    QStringList titles;
    std::unique_ptr<QMenu> menu = source->contextMenuForRow(row);
    if (menu)
      for (QAction* action : menu->actions())
        if (!action->isSeparator()) titles << action->text();
    return titles;
  };
  EXPECT_EQ(menuTitles(0),
            (QStringList{kvp::tr("_CATEGORY_MENU_ADD_SUBCATEGORY_TITLE"), kvp::tr("_DELETE")}));
  EXPECT_EQ(menuTitles(1).size(), 3);
  EXPECT_TRUE(menuTitles(99).isEmpty());
  // Adding a sub-category from the menu of a closed category opens it.
  source->changeCategoryOpenStateFor(a);
  std::unique_ptr<QMenu> menu = source->contextMenuForRow(0);
  auto* item = dynamic_cast<KvMenuItem*>(menu->actions().at(0));
  ASSERT_NE(item, nullptr);
  item->trigger();
  EXPECT_TRUE(a->shows_subcategories());
  ASSERT_EQ(source->selectedCategories().size(), 1);
  KvCDCategory* added = source->selectedCategories().first();
  EXPECT_EQ(added->super_category(), a);
  // Renaming re-sorts and keeps the selection.
  source->selectCategory(f);
  cm->changeNameForCategory(QStringLiteral("0 First"), f);
  EXPECT_EQ(rowNames().first(), QStringLiteral("0 First"));
  EXPECT_EQ(source->selectedCategories(), QList<KvCDCategory*>{f});
  // Deleting the selected category, undo and redo.
  context()->undoManager()->setGroupsByEvent(false);
  context()->processPendingChanges();
  context()->undoManager()->removeAllActions();
  context()->undoManager()->beginUndoGrouping();
  answer(source->deleteQuestionForCategories({f}), "_DELETE");
  context()->undoManager()->endUndoGrouping();
  EXPECT_FALSE(rowNames().contains(QStringLiteral("0 First")));
  context()->undoManager()->undo();
  context()->processPendingChanges();
  EXPECT_TRUE(rowNames().contains(QStringLiteral("0 First")));
  context()->undoManager()->redo();
  context()->processPendingChanges();
  EXPECT_FALSE(rowNames().contains(QStringLiteral("0 First")));
  EXPECT_EQ(source->editViewCtrl()->category(), nullptr);
}

TEST_F(CategoryTree, SectionEndsEditsOnLeavingAndPassesTheDatabaseOnce) {
  threeLevels(false, false);
  source->selectCategory(f);
  KvTextField* field = source->categoryEditView()->titleTextField();
  ASSERT_TRUE(field->becomeFirstResponder());
  ASSERT_TRUE(kvtest::waitUntil([&] { return field->isEditing(); }));
  QWidget* editor = nullptr;
  if (KvOsxFieldEditor* fieldEditor = field->currentEditor()) editor = fieldEditor;
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, QStringLiteral("Leisure"));
  section->fireFirstResponderActionsBeforeUnload();
  EXPECT_EQ(f->name(), QStringLiteral("Leisure"));
  // The same manager again changes nothing (the selection stays).
  section->setOpenDatabaseManager(db.get());
  EXPECT_EQ(source->selectedCategories(), QList<KvCDCategory*>{f});
  EXPECT_EQ(section->sectionBorderColor(),
            KvColor::colorWithName(QStringLiteral("kavaroCategoryBorderColor")));
  // The delete key of the tree asks (through the window's dialogs) like the delete button.
  source->deleteSelectedRows(*section->categoryTableView());
  EXPECT_FALSE(f->isDeleted());
  auto recorder = std::make_shared<dbtest::RecordingWindow>();
  db->setOpenDatabaseGuiCtrl(recorder);
  QTest::keyClick(inner(), Qt::Key_Delete);
  ASSERT_EQ(recorder->errors.size(), 1) << "the key reaches the tree's question";
  EXPECT_EQ(recorder->errors.first()->buttonDefinitions().size(),
            source->deleteQuestionForCategories({f})->buttonDefinitions().size());
  EXPECT_TRUE(recorder->errors.first()->title().contains(QStringLiteral("Leisure")));
  EXPECT_FALSE(f->isDeleted()) << "asked, not yet answered";
  db->setOpenDatabaseGuiCtrl(nullptr);
  // Leaving the section closes an open symbol chooser.
  source->editViewCtrl()->popoverAction();
  ASSERT_NE(source->editViewCtrl()->symbolPopover(), nullptr);
  section->unloadContentGuiElements();
  EXPECT_EQ(source->editViewCtrl()->symbolPopover(), nullptr);
}

// Drags begun by the mouse, run by a stand-in for the platform's drag loop (the offscreen
// platform ends every drag at once): a drop within the tree moves, a drag from another window's
// tree is refused, and a cancelled drag leaves nothing that a later drop could move.
TEST_F(CategoryTree, MouseDragsMoveOnlyWithinTheirOwnTree) {
  threeLevels(true, true);
  KvCategoriesSectionGuiCtrl second(nullptr);
  second.setOpenDatabaseManager(db.get());
  second.loadOrganizerGuiElements();
  QWidget otherWindow;
  otherWindow.resize(300, 500);
  second.currentOrganizerView()->setParent(&otherWindow);
  second.currentOrganizerView()->setGeometry(0, 0, 300, 500);
  otherWindow.show();
  KvCategoryDataSource* otherSource = second.categoryDatasource();
  KvOsxTableView* own = inner();

  const auto centre = [](KvCategoryDataSource* tree, KvCDCategory* category) {
    KvOsxTableView* table = tree->categoryTableView()->osxTableView();
    const QRectF rect = table->rectOfRow(int(tree->rootCategories().indexOf(category)));
    return QPointF(rect.center().x(), rect.center().y() - table->scrollOffset());
  };
  const auto mouse = [](KvOsxTableView* table, QEvent::Type type, const QPointF& at,
                        Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, table->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &event);
  };
  // Presses on the category's row and moves past the drag distance; `loop` runs the drag.
  const auto dragByMouse = [&](KvCategoryDataSource* tree, KvCDCategory* category,
                               std::function<void(QDrag&)> loop) {
    KvOsxTableView* table = tree->categoryTableView()->osxTableView();
    int begun = 0;
    tree->setDragBeginHandler([&](QDrag& drag) {
      ++begun;
      EXPECT_EQ(drag.source(), table);
      EXPECT_TRUE(drag.mimeData()->hasFormat(KvCategoryDataSource::dragType()));
      loop(drag);
    });
    const QPointF start = centre(tree, category);
    mouse(table, QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(table, QEvent::MouseMove, start + QPointF(0, QApplication::startDragDistance() + 1),
          Qt::LeftButton);
    mouse(table, QEvent::MouseButtonRelease, start, Qt::NoButton);
    tree->setDragBeginHandler(nullptr);
    EXPECT_EQ(begun, 1);
    EXPECT_TRUE(tree->dragAndDropCategories().isEmpty()) << "the list goes with the drag";
  };
  // Enters the table with the data and drops it at the point; whether the drop was taken.
  const auto dropOn = [](KvOsxTableView* table, const QPointF& at, const QMimeData* data) {
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &enter);
    QDropEvent drop(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &drop);
    EXPECT_EQ(enter.isAccepted(), drop.isAccepted());
    return drop.isAccepted();
  };

  dragByMouse(source, d, [&](QDrag& drag) {
    EXPECT_EQ(source->dragAndDropCategories(), QList<KvCDCategory*>{d});
    EXPECT_TRUE(dropOn(own, centre(source, f), drag.mimeData()));
  });
  EXPECT_EQ(d->super_category(), f);

  dragByMouse(otherSource, c, [&](QDrag& drag) {
    EXPECT_FALSE(dropOn(own, centre(source, e), drag.mimeData())) << "from another window";
  });
  EXPECT_EQ(c->super_category(), b);

  QMimeData kept;
  dragByMouse(source, c, [&](QDrag& drag) {
    kept.setData(KvCategoryDataSource::dragType(),
                 drag.mimeData()->data(KvCategoryDataSource::dragType()));
  });
  EXPECT_FALSE(dropOn(own, centre(source, e), &kept)) << "after a cancelled drag";
  EXPECT_EQ(c->super_category(), b);
}

// The window's own routing, as the platform drives a drag: the drag enters the table where it
// begins, over the dragged row itself (no place to drop), moves over another row and is let go
// there. Qt hands the moves and the drop only to a table that took the entry.
TEST_F(CategoryTree, ADragBegunOverItsOwnRowDropsOnTheRowItIsLetGoOver) {
  threeLevels(true, true);
  KvOsxTableView* table = inner();
  QWindow* handle = window->windowHandle();
  ASSERT_TRUE(handle);
  const auto centre = [&](KvCDCategory* category) {
    const QRectF rect = table->rectOfRow(int(source->rootCategories().indexOf(category)));
    return QPointF(rect.center().x(), rect.center().y() - table->scrollOffset());
  };
  const auto inWindow = [&](const QPointF& at) { return table->mapTo(window.get(), at.toPoint()); };
  const QPointF start = centre(f);
  const QPointF target = centre(b);
  bool dropped = false;
  source->setDragBeginHandler([&](QDrag& drag) {
    const QMimeData* data = drag.mimeData();
    QDragEnterEvent enter(inWindow(start), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    for (const QPointF& at : {start, (start + target) / 2, target}) {
      QDragMoveEvent move(inWindow(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(handle, &move);
    }
    QDropEvent drop(QPointF(inWindow(target)), Qt::MoveAction, data, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    dropped = drop.isAccepted();
  });
  QTest::mousePress(table, Qt::LeftButton, Qt::NoModifier, start.toPoint());
  QTest::mouseMove(table, (start + QPointF(0, QApplication::startDragDistance() + 2)).toPoint());
  QTest::mouseRelease(table, Qt::LeftButton, Qt::NoModifier, start.toPoint());
  source->setDragBeginHandler(nullptr);
  EXPECT_TRUE(dropped);
  EXPECT_EQ(f->super_category(), b);
}

}  // namespace
