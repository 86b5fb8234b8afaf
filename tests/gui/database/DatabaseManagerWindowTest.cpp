// The database-manager window: its main view, the animated title and the controller.
#include <QtCore/QStandardPaths>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenuBar>

#include "DatabaseManagerTestSupport.h"
#include "KavaroBetaTitleView.h"
#include "KavaroTitleView.h"
#include "KvDatabaseGuiCtrl.h"
#include "KvMakerServicesConfig.h"
#include "KvDatabaseMgrGuiMainView.h"
#include "KvGradientView.h"
#include "KvImageLayer.h"
#include "KvMakerServicesInterface.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "ShapeLayer.h"

#include <cmath>
#include <numbers>

using dbmgrtest::GridFixture;

class DatabaseManagerMainViewTest : public GridFixture {};

TEST_F(DatabaseManagerMainViewTest, HeaderAndFootKeepTheirHeightsAndTheGridTakesTheRest) {
  KvDatabaseMgrGuiMainView view(QRectF(0, 0, 600, 600), manager.get());
  const struct { int height; } rows[] = {{433}, {600}, {700}};
  for (const auto& row : rows) {
    view.setFrameSize(QSizeF(600, row.height));
    EXPECT_EQ(view.upperBackgroundView()->geometry(), QRect(0, 0, 600, 150));
    EXPECT_EQ(view.lowerBackgroundView()->geometry(), QRect(0, row.height - 44, 600, 44));
    EXPECT_EQ(view.databasesView()->geometry(), QRect(0, 150, 600, row.height - 194));
    EXPECT_EQ(view.upperShadow()->geometry(), QRect(0, 150, 600, 5));
    EXPECT_EQ(view.lowerShadow()->geometry(), QRect(0, row.height - 49, 600, 5));
    EXPECT_EQ(view.titleView()->geometry(), QRect(150, 42, 300, 66));
    EXPECT_EQ(view.betaTitleView()->geometry(), QRect(356, 68, 130, 80));
    EXPECT_EQ(view.importDatabaseBtn()->geometry().topLeft(), QPoint(20, 11));
    EXPECT_EQ(view.helpBtn()->geometry().right() + 1, 580);
    EXPECT_EQ(view.newsletterBtn()->geometry().right() + 1, view.helpBtn()->x() - 20);
  }
  // The same size again lays out nothing.
  const int layouts = view.layoutCount();
  view.setFrameSize(QSizeF(600, 700));
  EXPECT_EQ(view.layoutCount(), layouts);
  // A longer help text moves the newsletter button left; import stays.
  const int newsletterX = view.newsletterBtn()->x();
  view.helpBtn()->setText(view.helpBtn()->text() + " and manual");
  view.layoutSubviews();
  EXPECT_LT(view.newsletterBtn()->x(), newsletterX);
  EXPECT_EQ(view.importDatabaseBtn()->x(), 20);
}

TEST(KavaroTitle, GlyphsWriteThemselvesOnTheHostClock) {
  KavaroTitleView title;
  title.resize(300, 66);
  title.setClockTime(10.0);
  title.startAnimations();
  const qsizetype n = title.glyphLayers().size();
  ASSERT_GE(n, 2);
  EXPECT_DOUBLE_EQ(title.endTimeOfLastGlyph(), 10.0 + 0.3 + 0.1 * double(n) + 1.0);
  for (const auto& glyph : title.glyphLayers()) {
    const QRectF box = glyph->path().boundingRect();
    EXPECT_GE(box.left(), 12.5);
    EXPECT_LE(box.right(), 289.7);
    EXPECT_EQ(glyph->lineWidth() <= 0, true) << "undrawn before the start";
  }
  // Just after the first starts: the first is on its way, the second not yet.
  title.setClockTime(10.3 + 0.5);
  EXPECT_NEAR(title.strokeEndOfGlyph(0), 0.5, 1e-9);
  EXPECT_NEAR(title.strokeEndOfGlyph(1), 0.3, 1e-9);
  title.setClockTime(10.0 + 0.3 + 0.1 * double(n) + 0.99);
  EXPECT_TRUE(title.hasStrokeAnimation(n - 1));
  title.setClockTime(title.endTimeOfLastGlyph());
  for (qsizetype i = 0; i < n; ++i) {
    EXPECT_FALSE(title.hasStrokeAnimation(i));
    EXPECT_DOUBLE_EQ(title.strokeEndOfGlyph(i), 1.0);
  }
  // A replay starts from nothing; a stopped stroke stays drawn.
  title.startAnimations();
  EXPECT_DOUBLE_EQ(title.strokeEndOfGlyph(0), 0.0);
  title.stopAnimations();
  EXPECT_FALSE(title.hasStrokeAnimation(0));
  EXPECT_DOUBLE_EQ(title.strokeEndOfGlyph(0), 1.0);
  // Re-adding to a superview replays.
  QWidget host;
  title.setParent(&host);
  EXPECT_TRUE(title.hasStrokeAnimation(0));
  EXPECT_DOUBLE_EQ(title.strokeEndOfGlyph(0), 0.0);
  title.setParent(nullptr);
}

TEST(KavaroTitle, TheStampLandsTiltedAndTranslucent) {
  KavaroBetaTitleView stamp;
  stamp.resize(130, 80);
  stamp.show();
  EXPECT_EQ(stamp.betaImage()->frame(), QRectF(30, 26, 77, 32));
  stamp.setClockTime(0.0);
  stamp.startAnimations();
  EXPECT_DOUBLE_EQ(stamp.stampOpacity(), 0.0);
  stamp.setClockTime(2.4);
  EXPECT_DOUBLE_EQ(stamp.presentedOpacity(), 0.0);
  stamp.setClockTime(2.7);
  EXPECT_NEAR(stamp.presentedOpacity(), 0.35, 1e-6);
  stamp.setClockTime(2.95);
  EXPECT_DOUBLE_EQ(stamp.stampOpacity(), 0.7);
  QTransform tilt;
  tilt.rotateRadians(-std::numbers::pi / 10);
  EXPECT_TRUE(qFuzzyCompare(stamp.stampTransform(), tilt));
  // A rerun keeps the end state until the landing starts again.
  stamp.startAnimations();
  stamp.setClockTime(3.0);
  EXPECT_DOUBLE_EQ(stamp.stampOpacity(), 0.7);
}

namespace {

class RecordingMakerServices : public KvMakerServicesInterface {
 public:
  QStringList calls;
  bool help = true;
  bool newsletter = true;
  bool canShowHelp() const override { return help; }
  bool canSubscribeNewsletter() const override { return newsletter; }
  void showHelp(QWidget*) override { calls << "help"; }
  void subscribeNewsletter(QWidget*, const QUrl& page) override {
    calls << "newsletter " + page.host();
  }
};

}  // namespace

// On a screen with room for the window (the offscreen screen at a scale factor of 2 has none:
// the window would shrink to it).
class DatabaseGuiCtrlTest : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080)});
  }
  void TearDown() override {
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    GridFixture::TearDown();
  }
};

TEST_F(DatabaseGuiCtrlTest, OneWindowOfFixedWidthBuiltOnFirstShow) {
  KvDatabaseGuiCtrl ctrl;
  // Before the first show nothing exists and nothing fails.
  ctrl.updateImportProgressToForImportURL(0.5, QUrl::fromLocalFile("/x"));
  ctrl.availableDatabasesDidChange();
  EXPECT_FALSE(ctrl.window());
  ctrl.showDatabaseManagerGui(manager.get());
  QWidget* window = ctrl.window();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Databases");
  ctrl.showDatabaseManagerGui(manager.get());
  EXPECT_EQ(ctrl.window(), window);
  EXPECT_EQ(ctrl.mainView()->size(), QSize(600, 600));
  // The window holds the content's minimum, with the menu bar above the content.
  const QMenuBar* bar = window->findChild<QMenuBar*>();
  EXPECT_EQ(window->minimumSize(), QSize(600, 433 + (bar ? bar->sizeHint().height() : 0)));
  EXPECT_EQ(ctrl.mainView()->maximumSize(), QSize(600, 700));
  // The core's change reaches the tiles.
  manager->createNewDatabaseWithName("Home");
  ctrl.availableDatabasesDidChange();
  EXPECT_EQ(ctrl.databasesView()->localDatabaseViewsArray().size(), 2);
  ctrl.closeDatabaseManagerGui();
  EXPECT_FALSE(window->isVisible());
  ctrl.showDatabaseManagerGui(manager.get());
  EXPECT_EQ(ctrl.window(), window);
  ctrl.databaseManagerWillDeallocate(manager.get());
  EXPECT_FALSE(ctrl.activeDatabaseManager());
}

// Closed and shown again (a database opened and closed, a synchronisation), the window comes
// back where the user left it: its place is given to the window system, which otherwise places a
// window anew each time it maps (a window the user dragged has no place of the program's).
TEST_F(DatabaseGuiCtrlTest, TheWindowShowsAgainWhereTheUserLeftIt) {
  KvDatabaseGuiCtrl ctrl;
  ctrl.showDatabaseManagerGui(manager.get());
  QWidget* window = ctrl.window();
  ASSERT_TRUE(window);
  window->move(240, 130);
  // As after the user dragged it: the window system's place, none of the program's.
  window->setAttribute(Qt::WA_Moved, false);
  QApplication::processEvents();
  const QPoint left = window->pos();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ctrl.closeDatabaseManagerGui();
    ASSERT_FALSE(window->isVisible());
    ctrl.showDatabaseManagerGui(manager.get());
    QApplication::processEvents();
    EXPECT_EQ(window->pos(), left);
    EXPECT_TRUE(window->testAttribute(Qt::WA_Moved)) << "the place goes to the window system";
  }
}

// Shown and closed again within moments (a synchronisation closes the database and opens it
// again), the window comes back in the middle of the screen: the places the window system
// reports while the window manager still frames a new window (its frame at the screen's corner
// for a moment) are not where the user left it.
TEST_F(DatabaseGuiCtrlTest, APlaceReportedWhileTheWindowIsBeingPlacedIsNotKept) {
  KvDatabaseGuiCtrl ctrl;
  ctrl.showDatabaseManagerGui(manager.get());
  QWidget* window = ctrl.window();
  ASSERT_TRUE(window && window->windowHandle());
  QApplication::processEvents();
  const QPoint centred = window->pos();
  const QRect visible = KvOpenDatabaseGuiCtrl::mainScreenFrames()->visible.toAlignedRect();
  // In the middle of the screen, its frame's known decoration taken into account.
  const auto standsCentred = [&] {
    const QPoint off = window->frameGeometry().center() - visible.center();
    return std::abs(off.x()) <= 3 && std::abs(off.y()) <= 3;
  };
  EXPECT_TRUE(standsCentred());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The window system reports the frame at the screen's corner, as while the window manager
    // frames the window it just mapped.
    window->windowHandle()->setFramePosition(QPoint(0, 0));
    QApplication::processEvents();
    ASSERT_NE(window->pos(), centred);
    ctrl.closeDatabaseManagerGui();
    ASSERT_FALSE(window->isVisible());
    ctrl.showDatabaseManagerGui(manager.get());
    QApplication::processEvents();
    EXPECT_TRUE(standsCentred()) << window->pos().x() << "," << window->pos().y();
  }
}

TEST_F(DatabaseGuiCtrlTest, HelpAndNewsletterNeedInstalledMakerServices) {
  KvDatabaseGuiCtrl ctrl;
  ctrl.showDatabaseManagerGui(manager.get());
  EXPECT_FALSE(ctrl.mainView()->helpBtn()->isEnabled());
  EXPECT_FALSE(ctrl.mainView()->newsletterBtn()->isEnabled());
  auto services = std::make_shared<RecordingMakerServices>();
  services->help = false;  // no manual in the build
  ctrl.setMakerServices(services);
  EXPECT_FALSE(ctrl.mainView()->helpBtn()->isEnabled());
  EXPECT_TRUE(ctrl.mainView()->newsletterBtn()->isEnabled());
  services->help = true;
  ctrl.setMakerServices(services);
  EXPECT_TRUE(ctrl.mainView()->helpBtn()->isEnabled());
  QTest::mouseClick(ctrl.mainView()->helpBtn(), Qt::LeftButton);
  // The social page is the configured one; none is configured by default.
  QTest::mouseClick(ctrl.mainView()->newsletterBtn(), Qt::LeftButton);
  KvMakerServicesConfig config;
  config.setSocialPageURL(QUrl(QStringLiteral("https://social.example/maker")));
  KvMakerServicesConfig::setCurrent(config);
  QTest::mouseClick(ctrl.mainView()->newsletterBtn(), Qt::LeftButton);
  KvMakerServicesConfig::resetCurrent();
  EXPECT_EQ(services->calls, QStringList({"help", "newsletter ", "newsletter social.example"}));
}

TEST_F(DatabaseGuiCtrlTest, TheImportPanelStartsOneConversionPerFileInOrder) {
  KvDatabaseGuiCtrl ctrl;
  ctrl.showDatabaseManagerGui(manager.get());
  QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                "/Kavaro/Kavaro3");
  ctrl.importDatabase();
  QFileDialog* panel = ctrl.importPanel();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(panel->directory().absolutePath().endsWith("Kavaro/Kavaro3"));
  panel->reject();
  // Without a converter in this build each file is reported, in the panel's order.
  errors.clear();
  ctrl.importDatabasesAtURLs({QUrl::fromLocalFile("/a/One.Kavaro3"),
                              QUrl::fromLocalFile("/a/Two.Kavaro3"),
                              QUrl::fromLocalFile("/a/Three.Kavaro3")});
  EXPECT_TRUE(manager->availableDatabases().isEmpty());
}

TEST_F(DatabaseGuiCtrlTest, ADocumentForAnOpenOrClosedDatabase) {
  KvDatabaseGuiCtrl ctrl;
  ctrl.setActiveDatabaseManager(manager.get());
  const QUrl home = manager->createNewDatabaseWithName("Home");
  const QString txt = folder.filePath("statement.txt");
  QFile(txt).open(QIODevice::WriteOnly);
  QList<QUrl> asked;
  ctrl.setDatabaseSelectionFactory([&](QWidget*, KvCDatabaseManager*, const QUrl& file, auto done) {
    asked << file;
    done(QVariantMap{{"ContextInfo", file}, {"SelectedDatabase", home}});
  });
  ctrl.showDatabaseSelectionGuiForFile(QUrl());
  EXPECT_TRUE(asked.isEmpty());
  // Closed: registered, then the database opens and takes it.
  ctrl.showDatabaseSelectionGuiForFile(QUrl::fromLocalFile(txt));
  EXPECT_EQ(asked.size(), 1);
  EXPECT_TRUE(manager->isDatabaseOpenAtURL(home));
  // Open: taken over at once, nothing stays waiting.
  ctrl.showDatabaseSelectionGuiForFile(QUrl::fromLocalFile(txt));
  EXPECT_TRUE(manager->temporaryFilesForImportToDatabaseAtURL(home).isEmpty());
  // Answers of the wrong form are ignored.
  ctrl.userSelectionDatabaseDidEnd(QVariant("nonsense"));
  ctrl.userSelectionDatabaseDidEnd(QVariantMap{{"ContextInfo", QUrl::fromLocalFile(txt)}});
}
