// The look under a dark theme: every area the theme colours takes the theme's colour, and
// what scrolls shows where it is.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtGui/QFontInfo>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

#include "Bundle.h"
#include "FontTable.h"
#include "KvLabel.h"
#include "KvOsxAutoResponderScrollView.h"
#include "KvPopover.h"
#include "KvPopoverFrame.h"
#include "KvTitleLabel.h"
#include "KvColor.h"
#include "KvOsxScroller.h"
#include "KvOsxTableView.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableColumn.h"
#include "KvTableView.h"
#include "KvView.h"
#include "ToolkitTestSupport.h"
#include "UserDefaults.h"

namespace {

// Plain opaque colours, the first two far apart, so a pixel shows which one was used even with the
// small tolerances below.
const QColor kListBackground(30, 34, 40);
const QColor kText(230, 230, 220);
const QColor kPopUp(50, 60, 70);

// A dark theme with the few colours these views read.
class DarkTheme : public ::testing::TestWithParam<double> {
 protected:
  // The order matters: the file must be written and closed before anything reads it, and the
  // colours are reloaded last, once the folder and the theme's name both point to it.
  void SetUp() override {
    ASSERT_TRUE(QDir(resources.path()).mkpath(QStringLiteral("themes")));
    QFile theme(resources.filePath(QStringLiteral("themes/Dark.theme")));
    ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
    // Writes one colour as an element with fractions from 0 to 1, so a channel of 30 becomes 30 /
    // 255, about 0.118. The alpha is fixed at 1.
    const auto entry = [](const char* key, const QColor& c) {
      return QStringLiteral("<%1 Red=\"%2\" Green=\"%3\" Blue=\"%4\" Alpha=\"1\"/>")
          .arg(QString::fromLatin1(key))
          .arg(c.redF())
          .arg(c.greenF())
          .arg(c.blueF());
    };
    const QString text =
        QStringLiteral("<Dark><Colors><General>") +
        entry("kavaroTransactionListBackgroundColor", kListBackground) +
        entry("kavaroMainFontColor", kText) + entry("kavaroNormalTextColor", kText) +
        entry("kavaroPopUpBGColor", kPopUp) + entry("kavaroPopUpBorderColor", kText) +
        QStringLiteral("</General></Colors></Dark>");
    theme.write(text.toUtf8());
    theme.close();
    kvp::Bundle::setResourcesFolderForTesting(resources.path());
    // The same name appears three times and has to agree: here, in the file name Dark.theme and in
    // the root element.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("Dark"),
                                                              QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
  }
  // The folder, the setting and the loaded colours outlive the fixture, so they are undone for the
  // tests that follow. The reload comes last again, and all of it happens before the temporary
  // folder is deleted with the fixture.
  void TearDown() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
    kvp::Bundle::setResourcesFolderForTesting(QString());
    KvColor::reloadKavaroColors();
  }
  double ratio() const { return GetParam(); }
  // Takes a position in points and cuts it to a pixel: at ratio 2, the point 7, 195 reads the
  // pixel 14, 390.
  QColor at(const QImage& image, double x, double y) const {
    return image.pixelColor(int(x * ratio()), int(y * ratio()));
  }
  // Created anew for each test and deleted with its contents when the fixture goes, so no theme
  // file is left behind.
  QTemporaryDir resources;
};

// Serves both the empty and the scrolling tables: count starts at 0 and is raised where rows are
// wanted. It must outlive the reload, as the table is given its address.
struct ManyRows : KvTableViewDataSource {
  int count = 0;
  int numberOfRowsInTableView(KvTableView&) override { return count; }
  std::optional<double> heightOfRow(KvTableView&, int) override { return 20; }
  // Makes a new cell without a parent on every call. Its height of 20 equals heightOfRow, and its
  // long title gives the narrowing test content that wants room.
  QWidget* viewForRow(KvTableView&, int row) override {
    auto* cell = new KvSimpleTableViewCellView(QRectF(0, 0, 100, 20));
    cell->setTitle(QStringLiteral("DE89 3704 0044 0532 0130 00 %1").arg(row));
    return cell;
  }
  QVariant objectValueForTableColumnRow(KvTableView&, KvTableColumn&, int row) override {
    return QString::number(row);
  }
};

TEST_P(DarkTheme, TablesFillWithTheThemesListBackground) {
  ManyRows rows;  // no rows: only the background shows
  KvTableView single(QRectF(0, 0, 120, 80));
  single.setDataSource(&rows);
  // The tag argument selects the constructor for several columns; without it the table has a
  // single one.
  KvTableView multi(KvTableView::MultiColumn{}, QRectF(0, 0, 120, 80));
  multi.setDataSource(&rows);
  multi.addTableColumn(std::make_unique<KvTableColumn>(QStringLiteral("a"), 50));
  for (KvTableView* table : {&single, &multi}) {
    table->reloadData();
    table->show();
    QApplication::processEvents();
    // In the second table the sampled point, x = 60, lies past the only column, which is 50 wide,
    // so the fill must reach beyond the columns too.
    const QImage image = renderAtRatio(*table, ratio());
    EXPECT_TRUE(near(at(image, 60, 60), kListBackground, 2))
        << at(image, 60, 60).name().toStdString();
  }
}

// Runs the same checks with the axes swapped, so a knob laid out for the vertical case only would
// fail in the horizontal one.
TEST_P(DarkTheme, ScrollerKnobsShowInTheThemesTextColourAlongEitherAxis) {
  const QColor slot = kListBackground;
  for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
    KvOsxScroller scroller(orientation);
    scroller.resize(orientation == Qt::Vertical ? QSize(15, 200) : QSize(200, 15));
    scroller.setBackgroundColor(std::nullopt);  // the list background
    scroller.setRange(0, 100);
    // The knob's share of the track is the page over range plus page: 100 / (100 + 100) is one
    // half, about 100 of the 200 points, starting at value 0.
    scroller.setPageStep(100);  // the knob covers the first half of the track
    const QRectF knob = scroller.knobRect();
    // Guards the sampling: the centre of an empty rectangle would be no place on the knob.
    ASSERT_FALSE(knob.isEmpty()) << orientation;
    const QImage image = renderAtRatio(scroller, ratio());
    // The knob: the text colour, half transparent over the slot.
    const QColor expected = QColor::fromRgbF(float(0.45 * kText.redF() + 0.55 * slot.redF()),
                                             float(0.45 * kText.greenF() + 0.55 * slot.greenF()),
                                             float(0.45 * kText.blueF() + 0.55 * slot.blueF()));
    // Worked for red: 0.45 * 230 + 0.55 * 30 = 120. The blend is about 120, 122, 121, far from
    // both the slot and the full text colour, so a knob that is missing or opaque fails.
    const QPointF middle = knob.center();
    EXPECT_TRUE(near(at(image, middle.x(), middle.y()), expected, 3))
        << orientation << " " << at(image, middle.x(), middle.y()).name().toStdString();
    // Past the knob: the slot alone.
    const QPointF past = orientation == Qt::Vertical ? QPointF(7, 195) : QPointF(195, 7);
    // The point at 195 of 200 is well past the half that the knob covers.
    EXPECT_TRUE(near(at(image, past.x(), past.y()), slot, 2)) << orientation;
  }
  // A range from 0 to 0 means there is nowhere to scroll, so the knob rectangle must be empty
  // rather than fill the track.
  KvOsxScroller everything(Qt::Horizontal);
  everything.resize(200, 15);
  everything.setRange(0, 0);
  EXPECT_TRUE(everything.knobRect().isEmpty());  // all shows: no knob
}

// Fifty rows of 20 points make 1000 points of content in a table 100 high, so the vertical
// scroller has to appear and take width from the only column.
TEST_P(DarkTheme, TheOnlyColumnNarrowsWhenTheScrollerAppears) {
  ManyRows rows;
  rows.count = 50;
  KvTableView table(QRectF(0, 0, 200, 100));
  table.setDataSource(&rows);
  table.reloadData();
  table.show();
  // Lets the pending show and layout events run; the widths below are only final after that.
  QApplication::processEvents();
  ASSERT_TRUE(table.verticalScrollBar()->isVisible());
  const double visible = table.viewport()->width();
  EXPECT_LT(visible, 200);
  // The inner table must follow the viewport exactly; if it kept the full 200, the right end of
  // the rows would lie outside what is visible.
  EXPECT_EQ(table.osxTableView()->frame().width(), visible);
  QWidget* cell = table.osxTableView()->viewAtColumnRow(0, 0);
  ASSERT_NE(cell, nullptr);
  // QRect::right() is x + width - 1, so 1 is added to get the real edge: a cell at 0 with width
  // 180 gives 179 + 1 = 180.
  EXPECT_LE(cell->geometry().right() + 1, visible)
      << cell->geometry().x() << " " << cell->geometry().width() << " parent "
      << cell->parentWidget()->geometry().width() << " content "
      << table.osxTableView()->contentWidth();
}

// Applies to the whole fixture, including the tests defined further down, since GoogleTest expands
// the parameters only after all tests are registered.
INSTANTIATE_TEST_SUITE_P(Ratios, DarkTheme, ::testing::Values(1.0, 2.0));

}  // namespace

namespace {

// No theme is loaded here: the ground is set directly on the parent, and the scroller gets no
// colour of its own.
TEST(KvOsxScrollers, AClearSlotLeavesWhatLiesBehindIt) {
  KvView behind(QRectF(0, 0, 40, 100));
  behind.setBackgroundColor(KvColor::colorWithSystemColor(kListBackground));
  auto* scroller = new KvOsxScroller(Qt::Vertical, &behind);
  scroller->setGeometry(10, 0, 15, 100);
  scroller->setRange(0, 0);  // no knob
  for (double ratio : {1.0, 2.0}) {
    // Renders the parent, not the scroller, so both are composed. The scroller spans x from 10 to
    // 25, so the point at 17, 50 lies inside it, and only a slot that paints nothing there shows
    // the parent's colour.
    const QImage image = renderAtRatio(behind, ratio);
    EXPECT_TRUE(near(image.pixelColor(int(17 * ratio), int(50 * ratio)), kListBackground, 2))
        << ratio;
  }
}

// The reconcile list tints its slot faintly: the tint lies over the list's ground, and the slot
// stays as opaque as the ground (a window's backing store shows a see-through slot black).
TEST(KvOsxScrollers, AFaintTintLiesOverWhatLiesBehindIt) {
  KvView behind(QRectF(0, 0, 40, 100));
  behind.setBackgroundColor(KvColor::colorWithSystemColor(kListBackground));
  auto* scroller = new KvOsxScroller(Qt::Vertical, &behind);
  scroller->setGeometry(10, 0, 15, 100);
  scroller->setRange(0, 0);  // no knob
  // At an alpha of 0.05 the tint can move a channel only a little: red goes from 30 to at most
  // 0.95 * 30 + 0.05 * 255, about 41. The tolerance of 16 below covers that for any tint colour.
  const KvColor tint = KvColor::kavaroNegativeColor().colorWithNewAlpha(0.05);
  scroller->setBackgroundColor(tint);
  for (double ratio : {1.0, 2.0}) {
    const QColor slot = renderAtRatio(behind, ratio).pixelColor(int(17 * ratio), int(50 * ratio));
    // Blending over an opaque ground keeps the alpha at 255. If the tint replaced the ground
    // instead, about 0.05 * 255 = 13 would be left.
    EXPECT_EQ(slot.alpha(), 255) << ratio;
    EXPECT_TRUE(near(slot, kListBackground, 16)) << ratio << " " << slot.name().toStdString();
  }
}

}  // namespace

namespace {

// QFontInfo tells which family Qt really matched, while QFont would only repeat the name asked
// for. That makes it possible to compare the different names by the face they end up with.
TEST(HelveticaFaces, EveryHelveticaNameDrawsInOneFamily) {
  const QString family =
      QFontInfo(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica"), 13)).family();
  EXPECT_NE(family, QFontInfo(kvp::FontTable::systemFont(13)).family());  // not the system face
  for (const char* name :
       {"HelveticaNeue", "HelveticaNeue-Medium", "HelveticaNeue-Bold", "Helvetica-Bold"}) {
    const QFont font = kvp::FontTable::fontWithNameOrSystem(QString::fromLatin1(name), 12);
    EXPECT_EQ(QFontInfo(font).family(), family) << name;
    // Passes the font through a label as well, so that setFont() is shown to keep the resolved
    // family.
    KvLabel label(QRectF(0, 0, 100, 20));
    label.setFont(font);
    EXPECT_EQ(QFontInfo(label.font()).family(), family) << name;
  }
  KvTitleLabel title(QRectF(0, 0, 100, 30));  // "HelveticaNeue-Medium" by default
  EXPECT_EQ(QFontInfo(title.font()).family(), family);
}

TEST_P(DarkTheme, PopoversAreBubblesInThePopUpColoursWithAnArrowAtTheRectangle) {
  KvView window(QRectF(0, 0, 300, 200));
  window.show();
  auto popover = std::make_shared<KvPopover>(new KvView(QRectF(0, 0, 100, 60)));
  // The rectangle is in the window's coordinates and ends at y = 20 + 20 = 40, which leaves room
  // for the popover below it. The last argument turns the animation off, so the frame can be
  // examined at once.
  popover->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(100, 20, 40, 20), &window, 1,
                                                          false);
  KvPopoverFrame* frame = popover->popupFrame();
  // The samples below assume an arrow on the top edge; with it on another side they would read
  // unrelated places, so the test stops here.
  ASSERT_EQ(frame->arrowSide(), KvPopoverFrame::ArrowSide::Top);  // below the rectangle
  const QImage image = renderAtRatio(*frame, ratio());
  const QPointF tip = frame->arrowTip();
  // Inside the arrow just below its tip, and in the bubble beside the content: the pop-up colour.
  const QColor expected = kPopUp;
  // Six points below the tip, the arrow is wide enough for the sample to miss its smoothed edges.
  // The next sample, 2 points in from the left at half height, lies in the margin beside the
  // content.
  EXPECT_TRUE(near(at(image, tip.x(), tip.y() + 6), expected, 6))
      << at(image, tip.x(), tip.y() + 6).name().toStdString();
  EXPECT_TRUE(near(at(image, 2, frame->height() / 2.0), expected, 6));
  // Beside the arrow and at the corners: nothing, the window is a bubble, not a rectangle.
  EXPECT_EQ(at(image, 1, 1).alpha(), 0);
  // Twelve points left of the tip and 2 down is outside the slanting side of the arrow but above
  // the bubble, so it must stay fully transparent.
  EXPECT_EQ(at(image, tip.x() - 12, 2).alpha(), 0);
  EXPECT_EQ(at(image, frame->width() - 1, frame->height() - 1).alpha(), 0);
  popover->close();
}

}  // namespace

namespace {

// Checks the palettes without rendering. Neither colour is among the entries that SetUp writes, so
// the expected values are asked from KvColor instead of being given as constants.
TEST_P(DarkTheme, SystemScrollersTakeTheThemesColours) {
  KvOsxAutoResponderScrollView scroll(QRectF(0, 0, 100, 100));
  for (QScrollBar* bar : {scroll.verticalScrollBar(), scroll.horizontalScrollBar()}) {
    EXPECT_EQ(bar->palette().color(QPalette::Window),
              KvColor::kavaroBackgroundColor().systemColor());
    EXPECT_EQ(bar->palette().color(QPalette::Button),
              KvColor::kavaroButtonBackgroundColor().systemColor());
  }
}

}  // namespace
