// The analyses list: rows flattened from the tree with their indentation, the selection and its
// cache entry, drag and drop (validation and moves, by the data source and by real drops on the
// table), the context menu, the delete questions and duplicating.
#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <functional>

#include "AnalysesGuiTestSupport.h"
#include "KvAnalysesContentPaneProtocol.h"
#include "KvAnalysesFolderContentGuiCtrl.h"
#include "KvAnalysesNoSelectionContentCtrl.h"
#include "KvErrorButtonDefinition.h"
#include "KvMenuItem.h"
#include "Localization.h"

namespace {

using analysesgui::SectionFixture;
using Objects = QList<KvCDAnalyserListObject*>;

// Drives the analyses list through clicks, key presses, direct data source calls and synthetic
// mouse and drop events, then compares what the list shows with the tree stored under root.
// Objects are created in the tree first. The expectations then look at the visible rows, the
// selection, the kind of content pane and the selection's entry in the database's cache
// dictionary, which have to change together. The drop tests build a fixed tree with named objects
// again for each case, because an accepted drop changes it. The later tests cover the delete
// questions, the delete keys and duplicating, by the section and by the context menu.
class AnalysesListTest : public SectionFixture {
 protected:
  // Deletes the whole tree through the list.
  void clearTree() {
    // Only the root's direct children are handed over, so their contents have to go with them. A
    // failed ASSERT in the next line leaves this helper only; the calling test runs on.
    list().deleteElementsWithoutQuestion(root->list_objects());
    ASSERT_EQ(root->countOfList_objects(), 0);
  }
  KvAnalysesSectionGuiCtrl::PaneKind paneKind() const { return section->currentPaneKind(); }
  // Turns the cache entry into readable text: "-" for no entry, the object's name if its id
  // belongs to a visible row, and "?" if an id is stored but no visible row has it, as for an
  // object in a closed folder.
  QString cached() const {
    const QVariantList entry =
        db->cacheDictionary().value(KvAnalysesListDatasource::cacheKey()).toList();
    // A missing key yields an invalid QVariant, whose toList() is empty, so a removed entry and an
    // empty one both count as nothing cached.
    if (entry.isEmpty()) return QStringLiteral("-");
    for (KvCDAnalyserListObject* object : list().visibleObjects())
      if (object->sync_unique_id() == entry.first().toString()) return object->name();
    return QStringLiteral("?");
  }
};

TEST_F(AnalysesListTest, RowsAreTheTreeFlattenedByOpenFoldersWithTwentyPointsPerLevel) {
  struct Case {
    const char* name;
    // Stored as a function so that a case creates its objects only when the loop reaches it;
    // filling the table of cases creates nothing.
    std::function<void()> build;
    QStringList rows;
  };
  const std::vector<Case> cases = {
      {"empty tree", [] {}, {}},
      {"objects in the root",
       [&] {
         chart(QStringLiteral("c1"));
         report(QStringLiteral("r1"));
       },
       {"c1@0", "r1@0"}},
      {"nested open folders",
       [&] {
         // A, c1 and B make the levels 0, 1 and 1. r2 inside B is at level 2 and so at 40, c3 goes
         // back to 20 because it lies in A again, and r1 in the root is at 0.
         KvCDAnalysesList* a = folder(QStringLiteral("A"));
         chart(QStringLiteral("c1"), a);
         KvCDAnalysesList* b = folder(QStringLiteral("B"), a);
         report(QStringLiteral("r2"), b);
         chart(QStringLiteral("c3"), a);
         report(QStringLiteral("r1"));
       },
       {"A@0", "c1@20", "B@20", "r2@40", "c3@20", "r1@0"}},
      {"closed folders show only their own row",
       [&] {
         // The false makes the folder closed. A hides c1; C is itself visible in the open B at 20
         // but hides c2, so c3 follows it directly.
         KvCDAnalysesList* a = folder(QStringLiteral("A"), nullptr, false);
         chart(QStringLiteral("c1"), a);
         KvCDAnalysesList* b = folder(QStringLiteral("B"));
         KvCDAnalysesList* inner = folder(QStringLiteral("C"), b, false);
         chart(QStringLiteral("c2"), inner);
         chart(QStringLiteral("c3"), b);
       },
       {"A@0", "B@0", "C@20", "c3@20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before the build, or the rows of the previous case would be counted in this one.
    clearTree();
    c.build();
    EXPECT_EQ(rows(), c.rows);
    // The table keeps its own row count, which has to follow the data source after each change of
    // the tree.
    EXPECT_EQ(table().numberOfRows(), c.rows.size());
  }
  clearTree();
  EXPECT_TRUE(list().selectedObjects().isEmpty());
  EXPECT_EQ(paneKind(), KvAnalysesSectionGuiCtrl::PaneKind::NoSelection);
  // Without a database there is nothing to list.
  section->setOpenDatabaseManager(nullptr);
  // The chart is still created in the tree; only the list, which has lost its database, has to
  // stay empty.
  chart(QStringLiteral("c9"));
  EXPECT_TRUE(list().visibleObjects().isEmpty());
}

TEST_F(AnalysesListTest, OpeningAFolderInsertsItsContentAndClosingItOverTheSelectionClearsIt) {
  KvCDAnalysesList* a = folder(QStringLiteral("A"), nullptr, false);
  KvCDChart* inside = chart(QStringLiteral("inside"), a);
  chart(QStringLiteral("after"));
  EXPECT_EQ(rows(), (QStringList{"A@0", "after@0"}));
  // The change goes through the charts manager and not through a click in the list, so the list
  // has to notice it by itself and put the new row between A and after.
  charts->changeIsOpenForAnalysesList(true, a);
  EXPECT_EQ(rows(), (QStringList{"A@0", "inside@20", "after@0"}));

  clickRow(rowOf(inside));
  EXPECT_EQ(selectedNames(), QStringList{"inside"});
  EXPECT_EQ(paneKind(), KvAnalysesSectionGuiCtrl::PaneKind::Chart);
  EXPECT_EQ(cached(), QStringLiteral("inside"));

  // The selected row disappears with its folder. The selection, the pane and the cache entry all
  // have to be given up, or the pane would go on showing a chart that has no row.
  charts->changeIsOpenForAnalysesList(false, a);
  EXPECT_EQ(rows(), (QStringList{"A@0", "after@0"}));
  EXPECT_TRUE(list().selectedObjects().isEmpty());
  EXPECT_EQ(paneKind(), KvAnalysesSectionGuiCtrl::PaneKind::NoSelection);
  EXPECT_EQ(cached(), QStringLiteral("-"));
}

TEST_F(AnalysesListTest, TheSelectionIsCachedAndRestoredAfterReenteringTheSection) {
  KvCDAnalysesList* a = folder(QStringLiteral("A"));
  KvCDChart* one = chart(QStringLiteral("one"), a);
  KvCDReport* two = report(QStringLiteral("two"));
  clickRow(rowOf(one));
  EXPECT_EQ(cached(), QStringLiteral("one"));
  // The control key adds the row to the selection. With two objects there is neither a single one
  // to cache nor one to show, so the entry goes and the pane falls back to NoSelection.
  clickRow(rowOf(two), Qt::ControlModifier);
  EXPECT_EQ(selectedNames(), (QStringList{"one", "two"}));
  EXPECT_EQ(cached(), QStringLiteral("-")) << "several objects are not cached";
  EXPECT_EQ(paneKind(), KvAnalysesSectionGuiCtrl::PaneKind::NoSelection);
  clickRow(rowOf(one));
  EXPECT_EQ(cached(), QStringLiteral("one"));

  // Leaving and entering the section again (a new section, the same open database).
  makeSection();
  // A new section starts without a selection; the cached one comes back only with the call of
  // restoreCachedObjects.
  EXPECT_TRUE(list().selectedObjects().isEmpty());
  section->restoreCachedObjects();
  EXPECT_EQ(selectedNames(), QStringList{"one"});
  EXPECT_EQ(paneKind(), KvAnalysesSectionGuiCtrl::PaneKind::Chart);

  // The cached chart now lies in a closed folder: nothing is selected.
  charts->changeIsOpenForAnalysesList(false, a);
  // Written by hand, since closing the folder over the selected chart clears the entry. It has the
  // form the list uses, a list with the object's id in first place, and must be there before the
  // restore.
  db->cacheDictionary().insert(KvAnalysesListDatasource::cacheKey(),
                               QVariantList{one->sync_unique_id()});
  makeSection();
  section->restoreCachedObjects();
  EXPECT_TRUE(list().selectedObjects().isEmpty());
  EXPECT_EQ(paneKind(), KvAnalysesSectionGuiCtrl::PaneKind::NoSelection);
}

// The drop cases: the tree is root [F1 {a b c d e G {g}} F2 {h} x y], every folder open.
class AnalysesDropTest : public AnalysesListTest {
 protected:
  // The order of creation is the stored order that the cases compare with. Each call sets f1, f2,
  // g and every key of the map again, because clearTree has deleted the objects they pointed to.
  void build() {
    clearTree();
    f1 = folder(QStringLiteral("F1"));
    for (const char* name : {"a", "b", "c", "d", "e"})
      named[name] = chart(QString::fromLatin1(name), f1);
    g = folder(QStringLiteral("G"), f1);
    named["g"] = chart(QStringLiteral("g"), g);
    f2 = folder(QStringLiteral("F2"));
    named["h"] = report(QStringLiteral("h"), f2);
    named["x"] = chart(QStringLiteral("x"));
    named["y"] = report(QStringLiteral("y"));
    named["F1"] = f1;
    named["F2"] = f2;
    named["G"] = g;
  }
  // Starts a drag as the data source sees it, without mouse events. The names become row indexes
  // in the order given, so each object must be visible; an unknown name makes at() throw.
  bool drag(const QStringList& names) {
    QList<int> indexes;
    for (const QString& name : names) indexes << rowOf(named.at(name.toStdString()));
    return list().writeRowsWithIndexes(indexes);
  }
  // "end" is the row after the last one. The full tree shows twelve rows, 0 to 11, so it gives 12.
  int rowNamed(const QString& name) {
    return name == QLatin1String("end") ? int(list().visibleObjects().size())
                                        : rowOf(named.at(name.toStdString()));
  }
  // The stored tree, folder by folder.
  QString tree() const {
    return QStringLiteral("root[%1] F1[%2] G[%3] F2[%4]")
        .arg(namesIn(root).join(' '), namesIn(f1).join(' '), namesIn(g).join(' '),
             namesIn(f2).join(' '));
  }

  KvCDAnalysesList *f1 = nullptr, *f2 = nullptr, *g = nullptr;
  std::map<std::string, KvCDAnalyserListObject*> named;
};

TEST_F(AnalysesDropTest, DropsAreValidatedAndMovesKeepTheOrderOfTheDraggedObjects) {
  using Op = KvAnalysesListDatasource::DropOperation;
  constexpr Op on = KvAnalysesListDatasource::DropOn, above = KvAnalysesListDatasource::DropAbove;
  struct Case {
    const char* name;
    QStringList dragged;
    const char* target;  // a row's object, or "end" for below the last row
    Op operation;
    const char* tree;  // nullptr: refused, the tree unchanged
  };
  const QString start = QStringLiteral("root[F1 F2 x y] F1[a b c d e G] G[g] F2[h]");
  // A drop above a row puts the objects directly before that row's object, counted after they have
  // been taken out. For a and b above d, F1 without them is c d e G, and the result is c a b d e
  // G. A drop above "end" appends to the root, so x gives F1 F2 y x. In the last case g stays
  // inside G and is not moved a second time.
  const std::vector<Case> cases = {
      {"a folder above a row inside it", {"F1"}, "c", above, nullptr},
      {"a folder onto its own sub-folder", {"F1"}, "G", on, nullptr},
      {"onto a row that is no folder", {"x"}, "a", on, nullptr},
      {"onto the folder it lies in", {"a"}, "F1", on, nullptr},
      {"onto a folder above the folder it lies in", {"g"}, "F1", on, nullptr},
      {"above its own row", {"b"}, "b", above, nullptr},
      {"onto a dragged folder", {"x", "F2"}, "F2", on, nullptr},
      {"above the next row of its folder", {"a"}, "b", above, nullptr},
      {"below the last row, several objects", {"x", "y"}, "end", above, nullptr},
      {"below the last row, the root's last object", {"y"}, "end", above, nullptr},
      {"below the last row, onto nothing", {"x"}, "end", on, nullptr},
      {"below the last row, one object",
       {"x"},
       "end",
       above,
       "root[F1 F2 y x] F1[a b c d e G] G[g] F2[h]"},
      {"below the last row, from a folder",
       {"h"},
       "end",
       above,
       "root[F1 F2 x y h] F1[a b c d e G] G[g] F2[]"},
      {"onto a folder with its own report",
       {"x"},
       "F2",
       on,
       "root[F1 F2 y] F1[a b c d e G] G[g] F2[h x]"},
      {"two from the root onto a folder",
       {"x", "y"},
       "G",
       on,
       "root[F1 F2] F1[a b c d e G] G[g x y] F2[h]"},
      {"two above a later row of the same folder",
       {"a", "b"},
       "d",
       above,
       "root[F1 F2 x y] F1[c a b d e G] G[g] F2[h]"},
      {"three above a later row of the same folder",
       {"a", "b", "c"},
       "e",
       above,
       "root[F1 F2 x y] F1[d a b c e G] G[g] F2[h]"},
      {"two above an earlier row of the same folder",
       {"d", "e"},
       "b",
       above,
       "root[F1 F2 x y] F1[a d e b c G] G[g] F2[h]"},
      {"three above an earlier row of the same folder",
       {"c", "d", "e"},
       "a",
       above,
       "root[F1 F2 x y] F1[c d e a b G] G[g] F2[h]"},
      {"two from elsewhere above a row",
       {"x", "y"},
       "a",
       above,
       "root[F1 F2] F1[x y a b c d e G] G[g] F2[h]"},
      {"a folder with its own chart travels once",
       {"G", "g"},
       "x",
       above,
       "root[F1 F2 G x y] F1[a b c d e] G[g] F2[h]"},
  };
  const QObject* own = &table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    // Each expected tree is written from this starting point, so a wrong start ends the test here
    // and does not show up as a wrong move.
    ASSERT_EQ(tree(), start);
    ASSERT_TRUE(drag(c.dragged));
    const int row = rowNamed(QString::fromLatin1(c.target));
    // Validation runs first and must leave the dragged objects in place, since acceptDrop still
    // needs them. Both have to give the same answer for each case.
    EXPECT_EQ(list().validateDrop(own, row, c.operation), c.tree != nullptr);
    EXPECT_EQ(list().acceptDrop(own, row, c.operation), c.tree != nullptr);
    EXPECT_EQ(tree(), c.tree ? QString::fromLatin1(c.tree) : start);
    EXPECT_TRUE(list().dragAndDropObjects().isEmpty()) << "forgotten after every drop";
  }
  // Nothing dragged, or a drag from elsewhere: refused.
  build();
  // The last acceptDrop has emptied the dragged objects and build starts no new drag, so even a
  // move that would otherwise be possible is refused.
  EXPECT_FALSE(list().validateDrop(own, rowNamed("x"), above));
  ASSERT_TRUE(drag({"x"}));
  // x is being dragged now, so only the source decides: another widget and no source at all are
  // both refused.
  EXPECT_FALSE(list().validateDrop(window.get(), rowNamed("a"), above));
  EXPECT_FALSE(list().acceptDrop(nullptr, rowNamed("a"), above));
  EXPECT_EQ(tree(), start);
}

TEST_F(AnalysesDropTest, RealDropsOnTheTableComeOnlyFromThisListsOwnDrag) {
  build();
  // A second section in another window on the same database.
  KvAnalysesSectionGuiCtrl second(nullptr);
  // Both sections show the same objects of the same database, but each has its own data source and
  // so its own dragged objects.
  second.setOpenDatabaseManager(db.get());
  second.loadOrganizerGuiElements();
  QWidget otherWindow;
  otherWindow.resize(260, 520);
  second.currentOrganizerView()->setParent(&otherWindow);
  second.currentOrganizerView()->setGeometry(0, 0, 260, 520);
  otherWindow.show();
  KvAnalysesListDatasource* other = second.analysesListDatasource();
  KvOsxTableView* own = &table();

  // Row rectangles are in content coordinates, so the scroll offset is taken off to get a point in
  // the widget: a row centre at 130 with an offset of 20 is hit at 110.
  const auto centre = [](KvAnalysesListDatasource* source, KvCDAnalyserListObject* object) {
    KvOsxTableView* t = source->tableViewToManage()->tableViewImplementation();
    const QRectF rect = t->rectOfRow(int(source->visibleObjects().indexOf(object)));
    return QPointF(rect.center().x(), rect.center().y() - t->scrollOffset());
  };
  // Three points below the row's upper edge, so that the drop aims above the row and not onto it
  // as the centre does.
  const auto top = [](KvAnalysesListDatasource* source, KvCDAnalyserListObject* object) {
    KvOsxTableView* t = source->tableViewToManage()->tableViewImplementation();
    const QRectF rect = t->rectOfRow(int(source->visibleObjects().indexOf(object)));
    return QPointF(rect.center().x(), rect.top() + 3 - t->scrollOffset());
  };
  const auto mouse = [](KvOsxTableView* t, QEvent::Type type, const QPointF& at,
                        Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {}) {
    QMouseEvent event(type, at, t->mapToGlobal(at), Qt::LeftButton, buttons, modifiers);
    QCoreApplication::sendEvent(t, &event);
  };
  // Presses on the object's row, moves far enough to begin a drag and releases. The loop passed in
  // runs inside the begin handler, while the drag and its mime data still exist, and plays the
  // part of the user's drop.
  const auto dragByMouse = [&](KvAnalysesListDatasource* source, KvCDAnalyserListObject* object,
                               std::function<void(QDrag&)> loop) {
    KvOsxTableView* t = source->tableViewToManage()->tableViewImplementation();
    int begun = 0;
    source->setDragBeginHandler([&](QDrag& drag) {
      ++begun;
      EXPECT_EQ(drag.source(), t);
      EXPECT_EQ(drag.mimeData()->data(KvAnalysesListDatasource::dragType()),
                QByteArray("AnalyserListObject"));
      loop(drag);
    });
    const QPointF start = centre(source, object);
    mouse(t, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // One point more than Qt's start distance, so with the usual 10 the pointer moves 11 points
    // down and the press becomes a drag.
    mouse(t, QEvent::MouseMove, start + QPointF(0, QApplication::startDragDistance() + 1),
          Qt::LeftButton);
    mouse(t, QEvent::MouseButtonRelease, start, Qt::NoButton);
    // The handler holds references to begun and loop, which end with this call, so it must not
    // stay installed.
    source->setDragBeginHandler(nullptr);
    // Without this check, a drag that never began would skip the expectations inside loop and the
    // test would still pass.
    EXPECT_EQ(begun, 1);
    EXPECT_TRUE(source->dragAndDropObjects().isEmpty()) << "the objects go with the drag";
  };
  // Sends the enter event and then the drop, as Qt does, but sends the drop even after a refused
  // enter, so that both answers can be compared.
  const auto dropAt = [](KvOsxTableView* t, const QPointF& at, const QMimeData* data) {
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(t, &enter);
    QDropEvent drop(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(t, &drop);
    EXPECT_EQ(enter.isAccepted(), drop.isAccepted());
    return drop.isAccepted();
  };

  // Two selected charts dragged onto a folder keep their order.
  clickRow(rowNamed("b"));
  // b and d are both selected before the drag starts on d. Dragging a selected row has to take the
  // whole selection along, in list order.
  clickRow(rowNamed("d"), Qt::ControlModifier);
  dragByMouse(&list(), named["d"], [&](QDrag& drag) {
    EXPECT_EQ(list().dragAndDropObjects().size(), 2);
    EXPECT_TRUE(dropAt(own, centre(&list(), f2), drag.mimeData()));
  });
  EXPECT_EQ(namesIn(f2), (QStringList{"h", "b", "d"}));

  // Dropped above a row of this list from the other window: refused.
  dragByMouse(other, named["x"], [&](QDrag& drag) {
    // x is a known object of the same database and the mime type is the right one; the drop fails
    // because the drag belongs to the other section's list.
    EXPECT_FALSE(dropAt(own, top(&list(), named["a"]), drag.mimeData())) << "another window";
  });
  EXPECT_EQ(namesIn(root), (QStringList{"F1", "F2", "x", "y"}));

  // A drag that ends without a drop leaves nothing behind for a later foreign drop.
  dragByMouse(&list(), named["x"], [](QDrag&) {});
  QMimeData foreign;
  // Same type and same bytes as the list's own drag, so the mime data alone must not be enough for
  // a drop to be accepted.
  foreign.setData(KvAnalysesListDatasource::dragType(), QByteArrayLiteral("AnalyserListObject"));
  EXPECT_FALSE(dropAt(own, top(&list(), named["a"]), &foreign));
  EXPECT_EQ(namesIn(root), (QStringList{"F1", "F2", "x", "y"}));
  EXPECT_EQ(namesIn(f1), (QStringList{"a", "c", "e", "G"}));
  // otherWindow is declared after second and is therefore destroyed first, together with its child
  // widgets. The section lets go of its elements and of the database while all of them still
  // exist.
  second.unloadOrganizerGuiElements();
  second.setOpenDatabaseManager(nullptr);
}

TEST_F(AnalysesListTest, DeleteQuestionsNameTheObjectsAndTheDeleteButtonDeletes) {
  KvCDAnalysesList* folderA = folder(QStringLiteral("Trips"));
  KvCDChart* inner = chart(QStringLiteral("Fuel"), folderA);
  KvCDChart* first = chart(QStringLiteral("Food"));
  KvCDChart* second = chart(QString());
  KvCDReport* year = report(QStringLiteral("Year"));
  struct Case {
    const char* name;
    Objects objects;
    QString title;
    QString info;
  };
  // One object is asked about by its kind and name, several by their number. The additional text
  // appears only where a folder is among them, because its contents are deleted too.
  const std::vector<Case> cases = {
      {"chart", {first}, kvp::tr("_CHART_DELETE_QUESTION").arg("Food"), QString()},
      {"chart without name",
       {second},
       kvp::tr("_CHART_DELETE_QUESTION").arg(kvp::tr("_NO_TITLE")),
       QString()},
      {"report", {year}, kvp::tr("_REPORT_DELETE_QUESTION").arg("Year"), QString()},
      {"folder",
       {folderA},
       kvp::tr("_ANALYSES_FOLDER_DELETE_QUESTION").arg("Trips"),
       kvp::tr("_ANALYSES_FOLDER_DELETE_DESC")},
      {"folder and chart",
       {folderA, first},
       kvp::tr("_MULTIBLE_DELETE_QUESTION").arg(2),
       kvp::tr("_MULTIBLE_FOLDER_DELETE_DESC")},
      {"two charts", {first, second}, kvp::tr("_MULTIBLE_DELETE_QUESTION").arg(2), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvErrorPtr question = list().deleteQuestionForObjects(c.objects);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->type(), KvError::Question);
    EXPECT_EQ(question->title(), c.title);
    EXPECT_EQ(question->error_description(), c.info);
    const auto buttons = question->buttonDefinitions();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->name(), kvp::tr("_DELETE"));
    EXPECT_EQ(buttons[1]->mode(), KvErrorButtonDefinition::CancelButton);
  }
  // For no objects there is no question: the returned pointer is null.
  EXPECT_FALSE(list().deleteQuestionForObjects({}));
  // Cancelling deletes nothing; the delete button deletes the folder with its chart and the
  // chart elsewhere.
  const KvErrorPtr question = list().deleteQuestionForObjects({folderA, first});
  // Trips, Food, the chart without a name and Year are the four; Fuel lies in Trips and does not
  // count. Asking alone has changed nothing.
  EXPECT_EQ(root->countOfList_objects(), 4);
  ASSERT_TRUE(question->buttonDefinitions()[0]->perform());
  // Fuel was not in the list passed in and goes only because its folder does. Being marked as
  // deleted or having lost its context both count as gone.
  EXPECT_TRUE(inner->isDeleted() || !inner->managedObjectContext());
  EXPECT_EQ(namesIn(root), (QStringList{"", "Year"}));
}

// The open database without a window only logs what it would ask: the log shows the question.
QStringList* loggedMessages = nullptr;
// Qt takes a plain function as message handler, which cannot capture anything, so the target list
// is reached through the global pointer. While that is null, messages are dropped.
void logInto(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (loggedMessages) *loggedMessages << message;
}

TEST_F(AnalysesListTest, TheDeleteKeysAskToDeleteTheSelection) {
  KvCDChart* food = chart(QStringLiteral("Food"));
  KvCDReport* year = report(QStringLiteral("Year"));
  QStringList logged;
  loggedMessages = &logged;
  const QtMessageHandler previous = qInstallMessageHandler(logInto);
  clickRow(rowOf(food));
  QTest::keyClick(&table(), Qt::Key_Backspace);
  clickRow(rowOf(year), Qt::ControlModifier);
  QTest::keyClick(&table(), Qt::Key_Delete);
  // The old handler comes back before the pointer is cleared, and both happen before the ASSERT
  // below, which may leave the test and end the life of logged.
  qInstallMessageHandler(previous);
  loggedMessages = nullptr;
  // Exactly two: selecting rows must not log anything. It also guards the two indexed accesses
  // that follow.
  ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
  EXPECT_TRUE(logged[0].contains(kvp::tr("_CHART_DELETE_QUESTION").arg("Food")));
  EXPECT_TRUE(logged[1].contains(kvp::tr("_MULTIBLE_DELETE_QUESTION").arg(2)));
  EXPECT_EQ(root->countOfList_objects(), 2) << "asking deletes nothing";
}

TEST_F(AnalysesListTest, DuplicatingAFolderWithItsChartCopiesItOnceAndSelectsTheCopy) {
  KvCDAnalysesList* trips = folder(QStringLiteral("Trips"));
  chart(QStringLiteral("Fuel"), trips);
  chart(QStringLiteral("Food"));
  clickRow(rowOf(trips));
  // The row after an open folder is its first child, here Fuel, so the selection holds a folder
  // together with something inside it.
  clickRow(rowOf(trips) + 1, Qt::ControlModifier);
  ASSERT_EQ(selectedNames(), (QStringList{"Trips", "Fuel"}));
  EXPECT_TRUE(section->isDuplicateAvailable());
  section->kavaroDuplicate(nullptr);
  // The copy stands directly after its original, which is why it is found at index 1 below. A
  // separate copy of Fuel must not appear here.
  EXPECT_EQ(namesIn(root), (QStringList{"Trips", "Trips", "Food"}));
  auto* copy = dynamic_cast<KvCDAnalysesList*>(root->list_objects().at(1));
  ASSERT_TRUE(copy);
  EXPECT_EQ(namesIn(copy), QStringList{"Fuel"});
  EXPECT_EQ(list().selectedObjects(), Objects{copy});
  EXPECT_EQ(paneKind(), KvAnalysesSectionGuiCtrl::PaneKind::Folder);

  // The context menu on one of two selected rows acts on both.
  clickRow(rowOf(copy));
  // The last visible row is Food, so the selection is the copied folder and a chart next to it in
  // the root.
  clickRow(int(list().visibleObjects().size()) - 1, Qt::ControlModifier);
  std::unique_ptr<QMenu> menu = list().contextMenuForRow(rowOf(copy));
  ASSERT_TRUE(menu);
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), kvp::tr("_DUPLICATE"));
  EXPECT_EQ(actions[1]->text(), kvp::tr("_DELETE"));
  // Though the menu was opened on the folder's row, Food is copied as well. Each copy follows its
  // own original, which makes three Trips and two Food.
  actions[0]->trigger();
  EXPECT_EQ(namesIn(root), (QStringList{"Trips", "Trips", "Trips", "Food", "Food"}));
  EXPECT_EQ(selectedNames(), (QStringList{"Trips", "Food"})) << "the copies are selected";

  // Nothing selected: no duplicate.
  list().selectObject(nullptr);
  EXPECT_FALSE(section->isDuplicateAvailable());
}

}  // namespace
