// The main view's layout and the bottom bar's marking of the current section.
#include "DatabaseWindowTestSupport.h"
#include "KvButton.h"
#include "KvColorableBar.h"
#include "KvContentSelectionBottomBar.h"
#include "KvOpenDatabaseMainView.h"
#include "KvOsxDBWindow.h"
#include "KvOsxSplitView.h"
#include "SVGData.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>

#include <cstdlib>

namespace {

using dbwintest::DatabaseWindowFixture;

// Reads the frame held by the view object behind the widget; the widget must have one, as the
// result is dereferenced unchecked.
QRectF frameOf(const QWidget* widget) { return kvp::ViewInterface::viewOf(widget)->frame(); }

// The expected numbers follow from the width and height. At 1024 the 464 wide info container is
// centred at (1024 - 464) / 2 = 280; the content bar starts 4 after its end, 280 + 464 + 4 = 748,
// and stops 4 before the edge, leaving 272. The main area begins under both title bars, 22 + 32 =
// 54, and ends above the 64 high bottom bar: 768 - 54 - 64 = 650. In full screen the title bar
// starts at 2, so the area begins at 34 and is 670 high.
TEST(OpenDatabaseMainView, LayoutFollowsWidthHeightAndFullScreen) {
  const struct {
    QSizeF size;
    bool fullScreen;
    double infoX, barX, barWidth, mainY, mainHeight;
  } rows[] = {
      {QSizeF(1024, 768), false, 280, 748, 272, 54, 650},
      {QSizeF(900, 768), false, 218, 686, 210, 54, 650},
      {QSizeF(1024, 768), true, 280, 748, 272, 34, 670},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.size.width() << " full screen " << row.fullScreen);
    // Starts at a size none of the rows use, so the expected frames can only come from the resize
    // below.
    KvOpenDatabaseMainView view(QRectF(0, 0, 720, 300), nullptr);
    view.setIsFullScreen(row.fullScreen);
    view.setFrameSize(row.size);
    EXPECT_EQ(frameOf(view.infoContainerView()), QRectF(row.infoX, 2, 464, 28));
    EXPECT_EQ(frameOf(view.contentBarContainerView()), QRectF(row.barX, 2, row.barWidth, 28));
    EXPECT_EQ(frameOf(view.titleBar()), QRectF(0, row.fullScreen ? 2 : 22, row.size.width(), 32));
    EXPECT_EQ(view.mainAreaFrame(), QRectF(0, row.mainY, row.size.width(), row.mainHeight));
    EXPECT_EQ(frameOf(view.splitView()), view.mainAreaFrame());
    EXPECT_EQ(frameOf(view.bottomBar()), QRectF(0, row.size.height() - 64, row.size.width(), 64));
    // In full screen the section title bar moves up to y = 2, into the strip the window title bar
    // otherwise takes, so that bar's frame is checked only outside it.
    if (!row.fullScreen) {
      EXPECT_EQ(frameOf(view.windowTitleBar()), QRectF(0, 0, row.size.width(), 22));
    }
    // The organizer column starts at the split view's maximum width.
    EXPECT_EQ(view.splitView()->frameOfSubview(0).width(), 300);
  }
}

TEST(OpenDatabaseMainView, BottomBarHasTheSixSectionButtonsInOrder) {
  KvOpenDatabaseMainView view(QRectF(0, 0, 1024, 768), nullptr);
  QStringList titles;
  for (KvButton* button : view.sectionButtons()) {
    // Stops before a null button is dereferenced.
    ASSERT_TRUE(button);
    titles << button->text();
  }
  EXPECT_EQ(titles, QStringList({"Overview", "Finances", "Analyses", "Contacts", "Categories",
                                 "Database"}));
  EXPECT_EQ(view.bottomBar()->buttons().size(), 6u);
  EXPECT_TRUE(view.hasContentSection());
}

// Opens the sections one after another in the same window and checks all six buttons each time, so
// a mark left on the previous section fails as well. After openAnalysesGui, button 2 must have tag
// 1 and analyses_on.svg, while the others have tag 0 and their _off icon.
TEST_F(DatabaseWindowFixture, BottomBarMarksTheCurrentSectionWithTagIconAndColour) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  KvOpenDatabaseMainView* view = controller->mainContentView();
  const struct {
    void (KvOpenDatabaseGuiCtrl::*open)(QObject*);
    int selected;
  } rows[] = {
      {&KvOpenDatabaseGuiCtrl::openOverviewGui, 0},
      {&KvOpenDatabaseGuiCtrl::openAccountGui, 1},
      {&KvOpenDatabaseGuiCtrl::openAnalysesGui, 2},
      {&KvOpenDatabaseGuiCtrl::openContactsGui, 3},
      {&KvOpenDatabaseGuiCtrl::openCategoriesGui, 4},
      {&KvOpenDatabaseGuiCtrl::openDatabaseSettingsGui, 5},
  };
  // Indexed by button position, so the order must match sectionButtons() and the `selected`
  // numbers above.
  const char* icons[] = {"overview", "finances", "analyses", "contact", "categories", "dbsettings"};
  const KvColor on = KvColor::colorWithName("kavaroBottomBarSelectionColor");
  const KvColor off = KvColor::kavaroDBWinBootomBarFontColor();
  for (const auto& row : rows) {
    (controller->*row.open)(nullptr);
    const QList<KvButton*> buttons = view->sectionButtons();
    for (int i = 0; i < buttons.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "selected " << row.selected << ", button " << i);
      const bool selected = i == row.selected;
      EXPECT_EQ(buttons[i]->tag(), selected ? 1 : 0);
      EXPECT_EQ(buttons[i]->titleColor(), selected ? on : off);
      ASSERT_TRUE(buttons[i]->svgData());
      EXPECT_EQ(buttons[i]->svgData()->fileURL().fileName(),
                QStringLiteral("%1_%2.svg").arg(icons[i], selected ? "on" : "off"));
      // The file name alone would also match an icon that could not be read; the empty error rules
      // that out.
      EXPECT_TRUE(buttons[i]->svgData()->readingError().isEmpty());
    }
  }
}

// Only the y of the proposed rectangle is replaced; x, width and height come back unchanged. For a
// widget other than the controller's own window the whole proposal is returned as it was.
TEST_F(DatabaseWindowFixture, SheetsHangFromTheSectionTitleBar) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  QWidget* window = controller->mainWindow();
  const QRectF proposed(40, 500, 400, 200);
  const QRectF placed = controller->windowWillPositionSheetUsingRect(window, proposed);
  // The info container's lower edge (22 + 2 + 28 = 52 below the view's top) plus 2.
  const int viewTop = controller->mainContentView()->mapTo(window, QPoint(0, 0)).y();
  EXPECT_EQ(placed, QRectF(40, viewTop + 54, 400, 200));
  QWidget other;
  EXPECT_EQ(controller->windowWillPositionSheetUsingRect(&other, proposed), proposed);
}

// A file dialog of the window is one of its sheets: it hangs from the title bar centred across
// the window, not at the screen's left edge where it stood before anything placed it.
TEST_F(DatabaseWindowFixture, AFileDialogSheetStandsCentredOverTheWindow) {
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  QWidget* window = controller->mainWindow();
  // The window has to be on screen before it is moved, and the move may take effect only some
  // turns later, hence the second wait.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  window->move(300, 120);
  ASSERT_TRUE(kvtest::waitUntil([&] { return window->pos() == QPoint(300, 120); }));
  controller->importCSVFile(nullptr);
  // Guarded, because the dialog could be deleted while the wait below runs the event loop.
  QPointer<QFileDialog> panel = qobject_cast<QFileDialog*>(controller->importPanel());
  ASSERT_TRUE(panel);
  ASSERT_TRUE(kvtest::waitUntil([&] { return panel && panel->isVisible(); }));
  // The centring check means something only if the dialog is narrower than the window.
  ASSERT_LT(panel->frameGeometry().width(), window->width());
  const QRect frame = panel->frameGeometry();
  const int centre = window->mapToGlobal(QPoint(window->width() / 2, 0)).x();
  // One pixel of tolerance covers integer rounding: QRect::center() of a 400 wide frame at x = 0
  // is 199, while half of the width is 200.
  EXPECT_LE(std::abs(frame.center().x() - centre), 1) << frame.x() << " for " << centre;
  // The expected y is taken from the controller's own placement, which is relative to the window,
  // and is then mapped to the screen for comparison with the dialog's frame.
  const int titleBar = int(
      controller
          ->windowWillPositionSheetUsingRect(window, QRectF(0, 0, frame.width(), frame.height()))
          .y());
  EXPECT_EQ(frame.y(), window->mapToGlobal(QPoint(0, titleBar)).y());
  // Closes the dialog before the fixture tears the window down.
  panel->reject();
}

}  // namespace
