// The multi-column table: columns, intercell spacing, header cells and menu, horizontal
// scrolling, reloading single cells, and editing text cells with the field editor.
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

#include <map>

#include "KvLabel.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxTableHeaderView.h"
#include "KvOsxTableView.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvTableColumn.h"
#include "KvTableView.h"
#include "KvTextFieldCellView.h"
#include "KvView.h"
#include "ToolkitTestSupport.h"

namespace {

const QColor kCellColor(200, 30, 30);

// Cells of column "solid" are red views; the other columns show editable texts.
struct Grid : KvTableViewDataSource {
  int count = 6;
  std::map<std::pair<int, int>, int> asked;  // (column index, row) → views made
  std::map<std::pair<QString, int>, QString> texts;
  std::vector<std::tuple<QString, int, QString>> stored;
  int numberOfRowsInTableView(KvTableView&) override { return count; }
  std::optional<double> heightOfRow(KvTableView&, int) override { return 20; }
  QWidget* viewForTableColumnRow(KvTableView& table, KvTableColumn& column, int row) override {
    // Counted before the column is looked at, so requests answered with nullptr count too. The
    // tests compare these counts to see which cells a change made the table ask for again.
    ++asked[{table.osxTableView()->columnWithIdentifier(column.identifier()), row}];
    // With nullptr the table shows a text cell of its own, filled from
    // objectValueForTableColumnRow.
    if (column.identifier() != QLatin1String("solid")) return nullptr;
    auto* view = new KvView(QRectF(0, 0, 10, 10));
    view->setBackgroundColor(KvColor::colorWithSystemColor(kCellColor));
    return view;
  }
  QVariant objectValueForTableColumnRow(KvTableView&, KvTableColumn& column, int row) override {
    const auto it = texts.find({column.identifier(), row});
    // Until a text has been stored, a cell shows its identifier and row, such as "name 2".
    return it == texts.end() ? QVariant(QStringLiteral("%1 %2").arg(column.identifier()).arg(row))
                             : QVariant(it->second);
  }
  void setObjectValueForTableColumnRow(KvTableView& table, const QVariant& value,
                                       KvTableColumn& column, int row) override {
    // The text is saved before the optional reload, so a reload started from here already reads
    // back the new value.
    texts[{column.identifier(), row}] = value.toString();
    stored.emplace_back(column.identifier(), row, value.toString());
    if (reloadOnStore) table.reloadData();
  }
  bool reloadOnStore = false;
};

// A multi-column table 300 × 200 with columns "solid" (100), "name" (50, editable) and "fixed"
// (80, not editable).
struct GridTable {
  // Declared before the table, and so destroyed after it: the table is given a pointer to this
  // data source.
  Grid grid;
  std::unique_ptr<KvTableView> table =
      KvTableView::initForMultiColumnWithFrame(QRectF(0, 0, 300, 200));
  // The order of adding gives the column indexes the tests use: 0 for "solid", 1 for "name", 2 for
  // "fixed".
  GridTable() {
    table->setDataSource(&grid);
    auto solid = std::make_unique<KvTableColumn>(QStringLiteral("solid"), 100);
    solid->setTitle(QStringLiteral("Solid"));
    table->addTableColumn(std::move(solid));
    auto name = std::make_unique<KvTableColumn>(QStringLiteral("name"), 50);
    name->setTitle(QStringLiteral("Name"));
    table->addTableColumn(std::move(name));
    auto fixed = std::make_unique<KvTableColumn>(QStringLiteral("fixed"), 80);
    fixed->setEditable(false);
    table->addTableColumn(std::move(fixed));
    table->reloadData();
  }
  KvOsxTableView& inner() const { return *table->osxTableView(); }
};

TEST(KvTableViewForms, SingleAndMultiColumnSetUp) {
  KvTableView single(QRectF(0, 0, 200, 100));
  ASSERT_EQ(single.osxTableView()->numberOfColumns(), 1);
  // The reference is kept across the setFrame call below, so the later width check also shows that
  // the same column object was resized and not replaced.
  const KvTableColumn& main = *single.osxTableView()->tableColumns().front();
  EXPECT_EQ(main.identifier(), QStringLiteral("mainColumn"));
  EXPECT_FALSE(main.isEditable());
  EXPECT_EQ(main.width(), 200);  // the only column follows the width
  EXPECT_EQ(single.headerView(), nullptr);
  EXPECT_EQ(single.intercellSpacing(), QSizeF(0, 0));
  EXPECT_FALSE(single.osxTableView()->allowsColumnResizing());
  EXPECT_FALSE(single.osxTableView()->allowsColumnReordering());
  EXPECT_EQ(single.osxTableView()->columnAutoresizingStyle(), 5);
  EXPECT_EQ(single.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  single.setFrame(QRectF(0, 0, 260, 100));
  EXPECT_EQ(main.width(), 260);

  auto multi = KvTableView::initForMultiColumnWithFrame(QRectF(0, 0, 300, 200));
  ASSERT_NE(multi->headerView(), nullptr);
  EXPECT_EQ(multi->headerView()->frame(), QRectF(0, 0, 300, 16));
  EXPECT_EQ(multi->osxTableView()->headerView(), multi->headerView());
  EXPECT_EQ(multi->osxTableView()->numberOfColumns(), 0);  // the caller adds its columns
  EXPECT_EQ(multi->intercellSpacing(), QSizeF(1, 1));
  EXPECT_EQ(multi->osxTableView()->columnAutoresizingStyle(), 0);
  EXPECT_EQ(multi->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  // The rows begin under the 16-point header, so a y in the viewport is 16 less than the same y in
  // the whole table.
  EXPECT_EQ(multi->viewport()->geometry().top(), 16);
}

// Columns 100, 50, 80 with spacing (1, 1) and rows of 20: columns start at 0, 101, 152; rows
// at 0, 21, 42; a cell is its column's width and its row's height from those starts.
TEST(KvTableViewForms, ColumnAndCellGeometry) {
  GridTable t;
  KvOsxTableView& inner = t.inner();
  struct Case {
    int column, row;
    QRectF cell;
  };
  const Case cases[] = {{0, 0, QRectF(0, 0, 100, 20)},
                        {1, 0, QRectF(101, 0, 50, 20)},
                        {2, 2, QRectF(152, 42, 80, 20)},
                        {1, 5, QRectF(101, 105, 50, 20)}};
  for (const Case& c : cases) {
    EXPECT_EQ(inner.frameOfCellAtColumnRow(c.column, c.row), c.cell) << c.column << "," << c.row;
  }
  // A column's rectangle takes in the gap after it, unlike a cell's frame: 50 + 1 wide, and six
  // rows of 20 + 1 high.
  EXPECT_EQ(inner.rectOfColumn(1), QRectF(101, 0, 51, 6 * 21));
  // Each column counts with its gap, the last one too: 101 + 51 + 81 = 233. That makes x = 233 the
  // first point beyond the columns.
  EXPECT_EQ(inner.contentWidth(), 233);
  EXPECT_EQ(inner.columnAtPoint(QPointF(100.5, 5)), 0);  // the gap belongs to its column
  EXPECT_EQ(inner.columnAtPoint(QPointF(101, 5)), 1);
  EXPECT_EQ(inner.columnAtPoint(QPointF(233, 5)), -1);
  EXPECT_EQ(inner.rowAtPoint(QPointF(5, 20.5)), 0);
  EXPECT_EQ(inner.rowAtPoint(QPointF(5, 21)), 1);
  EXPECT_EQ(inner.columnWithIdentifier(QStringLiteral("fixed")), 2);
  // The live cell views sit where their frames say.
  t.table->show();
  QApplication::processEvents();
  for (const Case& c : cases) {
    QWidget* view = inner.viewAtColumnRow(c.column, c.row);
    ASSERT_NE(view, nullptr);
    // The position is mapped to the inner table because a cell's own geometry is relative to its
    // parent. It can be compared with the frame directly only because nothing is scrolled yet.
    EXPECT_EQ(QRectF(view->mapTo(&inner, QPoint(0, 0)), QSizeF(view->size())), c.cell);
  }
  // A spacing change moves every row without asking the data source again.
  const int asked = (t.grid.asked[{0, 3}]);
  inner.setIntercellSpacing(QSizeF(3, 5));
  // Rows now repeat every 20 + 5 = 25 points, so row 3 starts at 75. The row spans the table's 300
  // points, not just the 233 or so of its columns.
  EXPECT_EQ(inner.rectOfRow(3), QRectF(0, 75, 300, 25));
  // Column 1 now starts at 100 + 3 = 103. The cell sits half the spacing further in, rounded down:
  // 1 to the right and 2 down, giving 104 and 77. With a spacing of 1 that half is 0, so the cells
  // above began exactly at their column and row.
  EXPECT_EQ(inner.frameOfCellAtColumnRow(1, 3), QRectF(104, 77, 50, 20));
  // The extra parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the comma inside the braces.
  EXPECT_EQ((t.grid.asked[{0, 3}]), asked);
}

TEST(KvTableViewForms, HorizontalScrollingMovesRowsAndHeader) {
  GridTable t;
  // Narrower than the 233 points of the columns, so there is something to scroll.
  t.table->resize(150, 200);
  t.table->show();
  QApplication::processEvents();
  QScrollBar* bar = t.table->horizontalScrollBar();
  const int visibleWidth = t.table->viewport()->width();
  EXPECT_EQ(bar->maximum(), 233 - visibleWidth);
  bar->setValue(40);
  EXPECT_EQ(t.inner().horizontalOffset(), 40);
  EXPECT_EQ(t.table->headerView()->headerRectOfColumn(1).x(), 101 - 40);
  // The header takes points as seen on screen: 70 + 40 = 110 in the content, which lies in column
  // 1 (101 up to 152).
  EXPECT_EQ(t.table->headerView()->columnAtPoint(QPointF(70, 5)), 1);
  QWidget* cell = t.inner().viewAtColumnRow(1, 0);
  ASSERT_NE(cell, nullptr);
  // The inner table itself stays put and its cells move inside it, so the live view's x drops by
  // the same 40 as the header's.
  EXPECT_EQ(cell->mapTo(&t.inner(), QPoint(0, 0)).x(), 101 - 40);
  bar->setValue(bar->maximum());
  EXPECT_EQ(t.inner().horizontalOffset(), 233 - visibleWidth);
}

TEST(KvTableViewForms, ReloadsOnlyTheNamedCells) {
  GridTable t;
  t.table->show();
  QApplication::processEvents();
  // A copy taken after the table is shown, so the requests for the first display are already in it
  // and only those of the reload make a difference.
  const auto before = t.grid.asked;
  QWidget* kept = t.inner().viewAtColumnRow(0, 1);
  // Row 500 and column 7 don't exist in this table of six rows and three columns. They must be
  // skipped without a request and without spoiling the valid indexes beside them.
  t.table->reloadDataForRowIndexesColumnIndexes({1, 4, 500}, {0, 7});
  for (const auto& [cell, count] : t.grid.asked) {
    const bool named = cell.first == 0 && (cell.second == 1 || cell.second == 4);
    // at() throws for a cell that was not asked for before, so a request for a new cell fails the
    // test as surely as a wrong count does.
    EXPECT_EQ(count, before.at(cell) + (named ? 1 : 0)) << cell.first << "," << cell.second;
  }
  EXPECT_NE(t.inner().viewAtColumnRow(0, 1), nullptr);
  EXPECT_NE(t.inner().viewAtColumnRow(0, 1), kept);
  // count() is used because operator[] would itself insert the entry being looked for.
  EXPECT_EQ((t.grid.asked.count({0, 500})), 0u);
}

TEST(KvTableViewForms, HeaderMenuComesFromItsTarget) {
  auto table = KvTableView::initForMultiColumnWithFrame(QRectF(0, 0, 200, 100));
  KvOsxTableHeaderView& header = *table->headerView();
  EXPECT_EQ(header.menuForEvent(nullptr), nullptr);  // nothing set: the header's own (none)
  KvOsxTableHeaderView* argument = nullptr;
  // Held by a pointer so that the target can be destroyed in the middle of the test while the
  // header still has the action.
  auto target = std::make_unique<QObject>();
  header.setMenuTargetAction(target.get(), [&argument](KvOsxTableHeaderView& sender) {
    argument = &sender;
    auto menu = std::make_unique<QMenu>();
    menu->addAction(QStringLiteral("Columns"));
    return menu;
  });
  // The caller owns the menu it gets, and each request runs the action again with the header as
  // its argument.
  const std::unique_ptr<QMenu> menu = header.menuForEvent(nullptr);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(argument, &header);
  target.reset();  // a gone target answers nothing
  EXPECT_EQ(header.menuForEvent(nullptr), nullptr);
  header.setMenuTargetAction(nullptr, nullptr);
  EXPECT_EQ(header.rightClickMenuTarget(), nullptr);
}

TEST(KvTableViewForms, DraggingAHeaderEdgeResizesTheColumn) {
  GridTable t;
  t.table->show();
  QApplication::processEvents();
  KvOsxTableHeaderView* header = t.table->headerView();
  QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, QPoint(100, 8));  // column 0's edge
  // Built by hand so that the event says the left button is held: a move has no button of its own,
  // hence NoButton first and LeftButton as the state.
  QMouseEvent move(QEvent::MouseMove, QPointF(130, 8), header->mapToGlobal(QPointF(130, 8)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(header, &move);
  QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, QPoint(130, 8));
  // The edge was dragged from 100 to 130, so the width grows by those 30 points. Column 1 then
  // starts one gap later, at 131.
  EXPECT_EQ(t.inner().tableColumns()[0]->width(), 130);
  EXPECT_EQ(t.inner().frameOfCellAtColumnRow(1, 0).x(), 131);
  // The same 30-point drag is repeated from the edge's new place. Were resizing still allowed, the
  // width would become 160.
  t.inner().setAllowsColumnResizing(false);
  QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, QPoint(130, 8));
  QMouseEvent again(QEvent::MouseMove, QPointF(160, 8), header->mapToGlobal(QPointF(160, 8)),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(header, &again);
  QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, QPoint(160, 8));
  EXPECT_EQ(t.inner().tableColumns()[0]->width(), 130);
}

// The parameter is the device pixel ratio at which the table is rendered.
class MultiColumnPixels : public ::testing::TestWithParam<double> {};

// In the facade (header 16 pt on top): cells red, the 1-pt gaps after each cell show the
// table's background, the header's separators stand over the gaps and its bottom line on y = 15.
TEST_P(MultiColumnPixels, CellsGapsAndHeaderLines) {
  const double ratio = GetParam();
  GridTable t;
  t.table->show();
  QApplication::processEvents();
  const QImage image = renderAtRatio(*t.table, ratio);
  const QColor background = KvColor::kavaroTransactionListBackgroundColor().systemColor();
  const QColor line = KvColor::kavaroBorderColor().systemColor();
  struct Probe {
    double x, y;
    QColor want;
    const char* what;
  };
  // Probes are in points, aimed at the middle of a point so that both ratios hit it: x = 99.5
  // becomes pixel 99 at ratio 1 and 199 at ratio 2, the last pixel of column 0. One point further,
  // 100.5 gives 100 and 201, both in the gap.
  const Probe probes[] = {
      {50, 16 + 10, kCellColor, "cell (0, 0)"},
      {99.5, 16 + 19.5, kCellColor, "cell (0, 0) bottom right point"},
      {100.5, 16 + 10, background, "gap after column 0"},
      {50, 16 + 20.5, background, "gap after row 0"},
      {50, 16 + 21.5, kCellColor, "cell (0, 1)"},
      {100.5, 8, line, "header separator of column 0"},
      {151.5, 8, line, "header separator of column 1"},
      {151.5, 16 + 10, background, "gap after column 1"},
      {20, 15.5, line, "header bottom line"},
      {240, 16 + 10, background, "right of the last column"},
  };
  for (const Probe& p : probes) {
    const QColor seen = image.pixelColor(int(p.x * ratio), int(p.y * ratio));
    EXPECT_TRUE(near(seen, p.want, 2))
        << p.what << ": " << seen.name().toStdString() << " ratio " << ratio;
  }
  // The header's titles are inked inside their cells' title rectangles only.
  int ink = 0;
  // The scanned area stops short of the bottom line at y = 15 and of the separator at x = 100, so
  // neither is counted as ink of the title "Solid".
  for (int y = 0; y < int(15 * ratio); ++y) {
    for (int x = int(4 * ratio); x < int(96 * ratio); ++x) {
      if (!near(image.pixelColor(x, y), background, 24)) ++ink;
    }
  }
  // Only a low bound is asked for, because the number of inked pixels depends on the font and the
  // ratio.
  EXPECT_GT(ink, 10);
}

INSTANTIATE_TEST_SUITE_P(Ratios, MultiColumnPixels, ::testing::Values(1.0, 2.0));

// A table in an active window, as the editing tests need: without one, QApplication::focusWidget()
// reports no widget and the focus checks can't hold.
struct ActiveGrid : GridTable {
  ActiveGrid() {
    table->show();
    QApplication::setActiveWindow(table.get());
    // EXPECT and not ASSERT, since a fatal assertion returns from the function and can't be used
    // in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowActive(table.get(), 2000));
  }
  // The point in the inner table over a cell's middle.
  QPoint centre(int column, int row) const {
    // For column 1, row 2 the frame is (101, 42, 50, 20), so the click lands at (126, 52).
    return inner().frameOfCellAtColumnRow(column, row).center().toPoint();
  }
};

TEST(KvTableViewEditing, DoubleClickPutsAFocusedFieldEditorOverTheText) {
  ActiveGrid t;
  QTest::mouseDClick(&t.inner(), Qt::LeftButton, Qt::NoModifier, t.centre(1, 2));
  // The cast yields null for a view of another type, such as the red views of "solid", so the
  // assertion after it also checks the kind of cell.
  auto* cell = dynamic_cast<KvTextFieldCellView*>(t.inner().viewAtColumnRow(1, 2));
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(cell->isEditing());
  KvOsxFieldEditor* editor = cell->fieldEditor();
  ASSERT_NE(editor, nullptr);
  // As a child of the cell the editor has its geometry in cell coordinates, which is why it can be
  // compared with the title rectangle directly. Its width is 50 - 2 * 2 = 46.
  EXPECT_EQ(editor->parentWidget(), cell);
  EXPECT_EQ(QApplication::focusWidget(), editor);
  // Over the cell's text rectangle: inset 2 at the sides, one text line centred vertically.
  EXPECT_EQ(QRectF(editor->geometry()),
            cell->cell().titleRectForBounds(cell->bounds()).toAlignedRect());
  EXPECT_EQ(editor->geometry().left(), 2);
  EXPECT_EQ(editor->geometry().width(), 46);
  EXPECT_EQ(editor->text(), QStringLiteral("name 2"));
  // The whole text is selected, so the typing below replaces it. Otherwise "Rent" would be added
  // to "name 2".
  EXPECT_EQ(editor->selectedText(), QStringLiteral("name 2"));
  QTest::keyClicks(editor, QStringLiteral("Rent"));
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_FALSE(cell->isEditing());
  // Return must store the text exactly once, although the editor also loses the focus as it
  // closes.
  ASSERT_EQ(t.grid.stored.size(), 1u);
  EXPECT_EQ(t.grid.stored[0], std::make_tuple(QStringLiteral("name"), 2, QStringLiteral("Rent")));
  EXPECT_EQ(cell->text(), QStringLiteral("Rent"));
  EXPECT_EQ(QApplication::focusWidget(), &t.inner());  // the table has the focus again
}

TEST(KvTableViewEditing, EscapeRestoresAndOnlyEditableTextCellsEdit) {
  ActiveGrid t;
  ASSERT_TRUE(t.inner().editColumnRow(1, 0, false));
  auto* cell = dynamic_cast<KvTextFieldCellView*>(t.inner().viewAtColumnRow(1, 0));
  ASSERT_NE(cell, nullptr);
  QTest::keyClicks(cell->fieldEditor(), QStringLiteral("xyz"));
  QTest::keyClick(cell->fieldEditor(), Qt::Key_Escape);
  EXPECT_FALSE(cell->isEditing());
  // Escape ends the edit without the data source hearing of it, and the cell goes back to its
  // former text.
  EXPECT_TRUE(t.grid.stored.empty());
  EXPECT_EQ(cell->text(), QStringLiteral("name 0"));
  EXPECT_FALSE(t.inner().editColumnRow(2, 0, true));  // column not editable
  EXPECT_FALSE(t.inner().editColumnRow(0, 0, true));  // a view of its own, not a text cell
  QTest::mouseDClick(&t.inner(), Qt::LeftButton, Qt::NoModifier, t.centre(2, 1));
  // A column that isn't editable still uses text cells. They just don't open an editor on a double
  // click.
  EXPECT_FALSE(dynamic_cast<KvTextFieldCellView*>(t.inner().viewAtColumnRow(2, 1))->isEditing());
  EXPECT_EQ(t.inner().selectedRow(), 1);  // the double click still selects
  // A selected row's text cells take the selected font colour, and drop it when deselected.
  auto* selectedText = dynamic_cast<KvTextFieldCellView*>(t.inner().viewAtColumnRow(1, 1));
  ASSERT_NE(selectedText, nullptr);
  EXPECT_EQ(selectedText->cell().textColor(),
            std::optional<KvColor>(KvColor::kavaroOrganizerSelectedFontColor()));
  t.inner().deselectAll();
  // No value means the cell has no colour of its own set, so deselecting must clear the colour and
  // not merely set another.
  EXPECT_EQ(selectedText->cell().textColor(), std::nullopt);
}

TEST(KvTableViewEditing, AnEditScrolledAwayKeepsItsText) {
  ActiveGrid t;
  // The count changes after the constructor has loaded six rows, so the table must be reloaded to
  // learn of it. 200 rows of 21 points are 4200 high, which puts row 199 far out of sight of row
  // 0.
  t.grid.count = 200;
  t.grid.reloadOnStore = true;  // a data source that reloads must not upset the scrolling
  t.table->reloadData();
  ASSERT_TRUE(t.inner().editColumnRow(1, 0, true));
  auto* cell = dynamic_cast<KvTextFieldCellView*>(t.inner().viewAtColumnRow(1, 0));
  QTest::keyClicks(cell->fieldEditor(), QStringLiteral("Kept"));
  t.inner().scrollRowToVisible(199);
  // Storing makes this data source reload the table. Done at once, that would rebuild the rows in
  // the middle of the scroll, so the text is held back until the event loop runs.
  EXPECT_TRUE(t.grid.stored.empty());  // stored once the scrolling is done
  QApplication::processEvents();
  ASSERT_EQ(t.grid.stored.size(), 1u);
  EXPECT_EQ(std::get<2>(t.grid.stored[0]), QStringLiteral("Kept"));
  // The reload set off by the store must not lose the scroll position: the last row still has its
  // view.
  EXPECT_NE(t.inner().viewAtColumnRow(1, 199), nullptr);
  // processEvents() doesn't carry out deferred deletions by itself. Sending them here runs them
  // while the table still exists.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

namespace {

// A table built and scrolled without ever being shown (rendered offscreen, as printing and the
// benchmarks do) draws every visible row's content: each 44-pt band holds ink of its title.
TEST(KvTableViewForms, AHiddenTableScrolledAPageDrawsEveryRow) {
  struct Titles : KvTableViewDataSource {
    int numberOfRowsInTableView(KvTableView&) override { return 1000; }
    // Ten rows of 44 points fill the table's height of 440 exactly, which gives the ten bands
    // checked below.
    std::optional<double> heightOfRow(KvTableView&, int) override { return 44; }
    QWidget* viewForRow(KvTableView&, int row) override {
      auto* label = new KvLabel(QRectF(0, 0, 100, 44));
      label->setTextColor(KvColor(0, 0, 0, 1));
      label->setText(QStringLiteral("Row %1").arg(row));
      return label;
    }
  } titles;
  KvTableView table(QRectF(0, 0, 300, 440));
  table.setDataSource(&titles);
  table.reloadData();
  // The first rendering creates the views of the top page, so the second has to show other rows
  // after a scroll, without a show event ever having arrived.
  QImage image = renderAtRatio(table, 1);
  QScrollBar* bar = table.verticalScrollBar();
  bar->setValue(bar->pageStep());
  image = renderAtRatio(table, 1);
  for (int band = 0; band < 10; ++band) {
    int ink = 0;
    for (int y = band * 44; y < band * 44 + 44; ++y) {
      // The text is black, so a pixel in the darker half of the lightness range counts as ink. The
      // scan covers the 100 points of the label's width.
      for (int x = 0; x < 100; ++x) ink += image.pixelColor(x, y).lightness() < 128 ? 1 : 0;
    }
    EXPECT_GT(ink, 5) << "band " << band;
  }
}

}  // namespace
