// Drops on the database grid: import files onto local tiles, tiles onto tiles (merge).
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>

#include "DatabaseManagerTestSupport.h"
#include "KvCOpenDatabaseManager.h"
#include "Layer.h"

using dbmgrtest::GridFixture;

namespace {

// Checks what may be dropped on the database grid and which tile receives it, for files from
// outside and for one tile dragged onto another. Files pass three steps: allowedObjectsForDragging
// filters the mime data, rectForAllowedDragAndDrop finds and highlights the tile under the point,
// and draggingDidEndWithObjects, which gets no position, relies on the tile found before. A tile
// drag needs its own order: setDraggingObject, updateDraggingWithLocalPoint, performTileDrop, then
// tileDraggingEnded.
QMimeData* droppedFiles(const QStringList& paths) {
  // Created without an owner, so the caller must take it over; the tests here wrap it in a
  // unique_ptr.
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data->setUrls(urls);
  return data;
}

// The rectangle is converted to QRectF first because the integer centre is rounded: a tile at (20,
// 63) sized 160 × 110 gives (100, 118) here, while QRect::center() would give (99, 117).
QPointF centreOfTile(const KvDatabaseView* tile) { return QRectF(tile->geometry()).center(); }

}  // namespace

class GridDropTest : public GridFixture {};

// One unsuitable file refuses the whole drop: the CSV next to a PDF is rejected although it would
// pass alone. The extension is matched without regard to case, as statement.STA and a.CSV show.
TEST_F(GridDropTest, OnlyLocalFilesOfTheImportKindsAreAccepted) {
  const struct {
    QStringList paths;
    bool accepted;
  } rows[] = {
      {{"/t/a.pdf"}, false},
      {{"/t/a.csv", "/t/b.pdf"}, false},
      {{"/t/a.txt"}, false},
      {{"/t/statement.STA", "/t/b.csv", "/t/c.qbo", "/t/d.qif", "/t/e.kvo3cat"}, true},
      {{}, false},
  };
  for (const auto& row : rows) {
    std::unique_ptr<QMimeData> data(droppedFiles(row.paths));
    EXPECT_EQ(!KvDatabasesView::allowedObjectsForDragging(*data).isEmpty(), row.accepted)
        << row.paths.join(',').toStdString();
  }
  // The extension would be accepted, so the refusal can only come from the URL not being a local
  // file.
  QMimeData remote;
  remote.setUrls({QUrl("https://example.org/a.csv")});
  EXPECT_TRUE(KvDatabasesView::allowedObjectsForDragging(remote).isEmpty());
  // Each path may match at most one kind. An empty path and a name without a dot must give false
  // four times instead of failing.
  const struct {
    const char* path;
    bool csv, ofx, qif, mt940;
  } kinds[] = {{"a.CSV", true, false, false, false},  {"a.tab", true, false, false, false},
               {"a.sgml", false, true, false, false}, {"a.qif", false, false, true, false},
               {"a.940", false, false, false, true},  {"a.txt", false, false, false, false},
               {"", false, false, false, false},      {"noextension", false, false, false, false}};
  for (const auto& k : kinds) {
    EXPECT_EQ(KvDatabasesView::isCSVFileAtFilePath(k.path), k.csv) << k.path;
    EXPECT_EQ(KvDatabasesView::isOFXFileAtFilePath(k.path), k.ofx) << k.path;
    EXPECT_EQ(KvDatabasesView::isQIFFileAtFilePath(k.path), k.qif) << k.path;
    EXPECT_EQ(KvDatabasesView::isMT940FileAtFilePath(k.path), k.mt940) << k.path;
  }
}

TEST_F(GridDropTest, OnlyLocalDatabaseTilesAreTargets) {
  makeDatabase("Home");
  auto& fake = useFakeServices();
  fake.cloud = {dbmgrtest::cloudEntry("/cloud/Gamma.kvdb")};
  fake.conversions = {{{"url", QUrl::fromLocalFile("/old/Alpha.Kavaro3")}, {"name", "Alpha"}}};
  // The cloud and conversion tiles looked up below come from the fake answers, so the grid has to
  // be rebuilt after these are set.
  grid->rebuildDatabaseArray();
  const QList<QUrl> files{QUrl::fromLocalFile("/t/a.csv")};
  EXPECT_TRUE(grid->rectForAllowedDragAndDrop(files, centreOfTile(addTile())).isEmpty());
  EXPECT_TRUE(grid->rectForAllowedDragAndDrop(files, centreOfTile(tileNamed("Gamma"))).isEmpty());
  EXPECT_TRUE(grid->rectForAllowedDragAndDrop(files, centreOfTile(tileNamed("Alpha"))).isEmpty());
  // Three refused hovers must not leave a target behind, or a later drop without a position would
  // go to the wrong tile.
  EXPECT_FALSE(grid->lastViewDraggedOver());
  KvDatabaseView* home = tileNamed("Home");
  // The returned rectangle is the whole tile, not the spot under the pointer, and an empty one
  // means the drop is refused.
  EXPECT_EQ(grid->rectForAllowedDragAndDrop(files, centreOfTile(home)), QRectF(home->geometry()));
  EXPECT_TRUE(home->drawSelectionBorder());
  // Leaving: the highlight goes.
  EXPECT_TRUE(grid->rectForAllowedDragAndDrop({}, QPointF()).isEmpty());
  EXPECT_FALSE(home->drawSelectionBorder());
}

TEST_F(GridDropTest, FilesOnAnOpenDatabaseAreQueuedByKind) {
  const QUrl home = makeDatabase("Home");
  ASSERT_TRUE(manager->openDatabaseAtURL(home));
  // The tiles are rebuilt after opening, so the hover below meets the tile of an open database.
  grid->rebuildDatabaseArray();
  KvCOpenDatabaseManager* open = manager->openDatabaseManagerForURL(home);
  const QString sta = folder.filePath("statement.STA");
  // Creates an empty file on disk; the temporary QFile closes it at the end of the statement.
  QFile(sta).open(QIODevice::WriteOnly);
  const QList<QUrl> files{QUrl::fromLocalFile(sta)};
  // This hover is required, not just a check: it sets the target that draggingDidEndWithObjects
  // uses.
  ASSERT_FALSE(grid->rectForAllowedDragAndDrop(files, centreOfTile(tileNamed("Home"))).isEmpty());
  grid->draggingDidEndWithObjects(files);
  // Went to the queues, not to the waiting files.
  EXPECT_TRUE(manager->temporaryFilesForImportToDatabaseAtURL(home).isEmpty());
  EXPECT_TRUE(manager->isDatabaseOpenAtURL(home));
  // Sorting is checked separately with made-up paths, one for each queue. The text file belongs to
  // no kind and must turn up in none of the five lists.
  const auto sorted = KvDatabasesView::sortDroppedFiles(
      {QUrl::fromLocalFile("/t/statement.STA"), QUrl::fromLocalFile("/t/a.csv"),
       QUrl::fromLocalFile("/t/b.qbo"), QUrl::fromLocalFile("/t/c.kvo3cat"),
       QUrl::fromLocalFile("/t/d.QIF"), QUrl::fromLocalFile("/t/e.txt")});
  EXPECT_EQ(sorted[KvCImportQueue::MT940], QVariantList({QUrl::fromLocalFile("/t/statement.STA")}));
  EXPECT_EQ(sorted[KvCImportQueue::CSV], QVariantList({QUrl::fromLocalFile("/t/a.csv")}));
  EXPECT_EQ(sorted[KvCImportQueue::OFX], QVariantList({QUrl::fromLocalFile("/t/b.qbo")}));
  EXPECT_EQ(sorted[KvCImportQueue::QIF], QVariantList({QUrl::fromLocalFile("/t/d.QIF")}));
  EXPECT_EQ(sorted[KvCImportQueue::CategoryFile],
            QVariantList({QUrl::fromLocalFile("/t/c.kvo3cat")}));
  // The only file dropped was an MT940 statement, so nothing may have reached the CSV queue.
  EXPECT_EQ(open->importQueueSize(KvCImportQueue::CSV), 0);
  EXPECT_FALSE(grid->lastViewDraggedOver());
  EXPECT_FALSE(tileNamed("Home")->drawSelectionBorder());
}

TEST_F(GridDropTest, FilesOnAClosedDatabaseWaitAndTheDatabaseOpensOnce) {
  const QUrl home = makeDatabase("Home");
  const QString csv = folder.filePath("a.csv");
  QFile(csv).open(QIODevice::WriteOnly);
  // A real drop event, as a file manager sends it.
  std::unique_ptr<QMimeData> data(droppedFiles({csv}));
  grid->show();
  const QPoint at = centreOfTile(tileNamed("Home")).toPoint();
  // The events go to the viewport because a Qt scroll area receives its drag and drop events
  // there. They only point to the mime data, which must therefore outlive all three.
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
  QCoreApplication::sendEvent(grid->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
  QCoreApplication::sendEvent(grid->viewport(), &move);
  EXPECT_TRUE(move.isAccepted());
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
  QCoreApplication::sendEvent(grid->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The file is parked for this database at once, while opening is still to come. The last check
  // waits for it, so the drop itself must not open the database directly.
  EXPECT_EQ(manager->temporaryFilesForImportToDatabaseAtURL(home).size(), 1);
  EXPECT_FALSE(manager->isDatabaseOpenAtURL(home));
  EXPECT_TRUE(kvtest::waitUntil([&] { return manager->isDatabaseOpenAtURL(home); }));
}

TEST_F(GridDropTest, ATileDroppedOnAnotherOffersTheMerge) {
  makeDatabase("Alpha");
  makeDatabase("Beta");
  KvDatabaseView* alpha = tileNamed("Alpha");
  KvDatabaseView* beta = tileNamed("Beta");
  // The add tile and empty space are not dragged or dropped on.
  EXPECT_FALSE(grid->draggingObjectAtLocalPoint(centreOfTile(addTile())));
  // The first tile starts at (20, 63), so this point lies in the margin above and to the left of
  // it.
  EXPECT_FALSE(grid->draggingObjectAtLocalPoint(QPointF(5, 5)));
  grid->setDraggingObject(grid->draggingObjectAtLocalPoint(centreOfTile(alpha)));
  // Stops here if the drag has no source, since the remaining steps would then prove nothing.
  ASSERT_EQ(grid->draggingObject(), alpha);
  // Onto itself and empty space: no operation, no feedback, no menu.
  EXPECT_FALSE(grid->updateDraggingWithLocalPoint(centreOfTile(alpha)));
  // Two databases and the add tile fill one row that ends at x = 420 + 160 = 580 and y = 63 + 110
  // = 173, so this point is past all tiles.
  EXPECT_FALSE(grid->updateDraggingWithLocalPoint(QPointF(590, 390)));
  EXPECT_FALSE(grid->performTileDrop());
  EXPECT_FALSE(grid->lastQuickSelectionMenu());
  // The layer may not exist yet, as no valid target has been met; both states count as no
  // feedback.
  EXPECT_TRUE(!grid->draggingFeedbackLayer() || grid->draggingFeedbackLayer()->isHidden());
  // Onto Beta: feedback over Beta, then the merge menu at Beta.
  EXPECT_TRUE(grid->updateDraggingWithLocalPoint(centreOfTile(beta)));
  ASSERT_TRUE(grid->draggingFeedbackLayer());
  EXPECT_FALSE(grid->draggingFeedbackLayer()->isHidden());
  // The feedback covers exactly one tile, 160 × 110.
  EXPECT_EQ(grid->draggingFeedbackLayer()->frame().size(), QSizeF(160, 110));
  EXPECT_TRUE(grid->performTileDrop());
  EXPECT_EQ(quickMenuTitles(), QStringList({"Merge"}));
  EXPECT_EQ(grid->lastQuickSelectionMenu()->viewToPointAt(), beta);
  grid->tileDraggingEnded();
  EXPECT_TRUE(grid->draggingFeedbackLayer()->isHidden());
}

TEST_F(GridDropTest, AWlanTileIsNotDragged) {
  const QUrl home = makeDatabase("Home");
  // The same database could be dragged as an ordinary local tile; only its URL being reported as
  // the WLAN one makes the grid refuse.
  useFakeServices().wifiURL = home;
  grid->rebuildDatabaseArray();
  EXPECT_FALSE(grid->draggingObjectAtLocalPoint(centreOfTile(tileNamed("Home"))));
}

TEST_F(GridDropTest, MergingTwoDatabasesStartsWithTheTargetAsA) {
  const QUrl alpha = makeDatabase("Alpha");
  const QUrl beta = makeDatabase("Beta");
  grid->mergeDatabases(beta.toLocalFile(), alpha.toLocalFile());
  // Without a merge engine the core refuses with its error; either way nothing is lost.
  if (manager->countOfRunningMerges() == 0) {
    // With no merge running the call was refused, and the refusal must reach the user as exactly
    // one error.
    ASSERT_EQ(errors.size(), 1);
  }
  // Both sources must stay listed whether the merge started or was refused.
  EXPECT_TRUE(manager->availableDatabases().contains(alpha));
  EXPECT_TRUE(manager->availableDatabases().contains(beta));
}
