// The symbol selector: grid layout, sections, colours, choosing, and the renderer thread across
// re-showing and destruction.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <condition_variable>

#include "Bundle.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvScrollView.h"
#include "KvSymbolSelectorPopOver.h"
#include "KvSymbolSelectorView.h"
#include "KvView.h"
#include "SVGData.h"
#include "TestEnvironment.h"

namespace {

// A resources folder whose symbols (in "svg/", where the chooser looks them up) are plain squares
// in the main colour with a border, beside the real localisation and themes.
class SymbolResources {
 public:
  // The links and square symbols are in place before the bundle is redirected at the end, so the
  // first lookup through the override already finds everything.
  SymbolResources() {
    const QString real = kvp::Bundle::resourcesFolder();
    for (const char* folder : {"/images", "/localization", "/themes"})
      QFile::link(real + QLatin1String(folder), folder_.path() + QLatin1String(folder));
    QDir(folder_.path()).mkdir(QStringLiteral("svg"));
    QStringList names = KvSymbolSelectorView::accountSymbols();
    names += KvSymbolSelectorView::categorySymbols();
    for (const QString& name : names) {
      QFile file(folder_.path() + QStringLiteral("/svg/") + name);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      // The square spans 2 to 22 of the 24-unit box, so the middle pixel read by iconCentre lies
      // in the fill, well away from the border. Both colours start out black: a red or blue centre
      // can only come from recolouring.
      file.write(
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" "
          "height=\"24\">\n"
          "<solidColor xml:id=\"main_color\" solid-color=\"#000000\"/>\n"
          "<solidColor xml:id=\"border_color\" solid-color=\"#000000\"/>\n"
          "<rect x=\"2\" y=\"2\" width=\"20\" height=\"20\" fill=\"url(#main_color)\" "
          "stroke=\"url(#border_color)\" stroke-width=\"2\"/>\n</svg>\n");
    }
    kvp::Bundle::setResourcesFolderForTesting(folder_.path());
  }
  // The override is lifted in the destructor body, which runs before folder_ is destroyed and
  // deletes the directory. The bundle therefore doesn't point at a removed folder.
  ~SymbolResources() { kvp::Bundle::setResourcesFolderForTesting(QString()); }

 private:
  QTemporaryDir folder_;
};

// The colour at the middle of a delivered icon.
QColor iconCentre(const KvButton& button) {
  const QImage image = button.image();
  // With no image yet, an invalid colour is returned. It compares unequal to the red or blue
  // expected below, so the test fails instead of reading a pixel of a null image.
  if (image.isNull()) return QColor();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

class KvSymbolSelectorViews : public ::testing::Test {
 protected:
  // A fixture member is built anew for each test and outlives the test body, so the symbol files
  // are still there while a view in that body is being destroyed.
  SymbolResources resources;
};

TEST_F(KvSymbolSelectorViews, The300PointGridHasFourSymbolsPerRowIn71PointCells) {
  KvSymbolSelectorView view(QRectF(0, 0, 300, 300));
  // Only geometry is checked here, so the 80 icons needn't be drawn.
  view.setRendererEnabled(false);
  view.setShowingSymbols(1);
  view.loadGui();
  EXPECT_EQ(view.scrollView()->frame(), QRectF(8, 30, 284, 270));
  ASSERT_EQ(view.symbolButtons().size(), 80);
  // The grid is 300 - 2 * 8 = 284 points wide, and 284 / 4 gives cells of 71. Button 3 starts at 3
  // * 71 = 213, and button 4 wraps to the next row at 8 + 71 = 79.
  EXPECT_EQ(view.symbolButtons().at(0)->frame(), QRectF(0, 8, 71, 71));
  EXPECT_EQ(view.symbolButtons().at(3)->frame(), QRectF(213, 8, 71, 71));
  EXPECT_EQ(view.symbolButtons().at(4)->frame(), QRectF(0, 79, 71, 71));
  EXPECT_EQ(view.symbolButtons().at(79)->frame().y(), 8 + 19 * 71);
  // 80 symbols in fours make 20 rows: 8 + 20 * 71 = 1428, with a margin above the grid but none
  // below it.
  EXPECT_EQ(view.scrollView()->contentSizeOfScrollableContent().height(), 1428);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(view.symbolButtons().at(i)->tag(), i);
  // System-look buttons grow to the bezel's 24 points, 6 to each side.
  EXPECT_EQ(view.choosePixelImageButton()->frame(), QRectF(8 - 6, 8, 284 + 12, 24));
  // A delete button shortens the picture button by its width + 8; the grid keeps its width.
  view.showDeleteButtonWithAction([] {});
  // The frame includes the bezel's 6 points on each side, so d is the delete button's width
  // without them. The sums below lay out the bare widths and add the bezel back last.
  const double d = view.deleteButton()->frame().width() - 12;
  EXPECT_EQ(view.choosePixelImageButton()->frame().width(), 284 - d - 8 + 12);
  EXPECT_EQ(view.deleteButton()->frame().x(), 8 + 284 - d - 8 + 8 - 6);
  EXPECT_EQ(view.scrollView()->frame().width(), 284);
}

TEST_F(KvSymbolSelectorViews, SectionsGiveTheirListsAndSectionTwoStartsNoRenderer) {
  struct Case {
    unsigned section;
    int buttons;
  };
  for (const Case& c : {Case{0, 3}, Case{1, 80}, Case{2, 0}, Case{9, 0}}) {
    SCOPED_TRACE(c.section);
    KvSymbolSelectorView view(QRectF(0, 0, 300, 300));
    view.setShowingSymbols(c.section);
    view.loadGui();
    EXPECT_EQ(view.symbolButtons().size(), c.buttons);
    // The renderer may have finished by the time this is checked, so either a running thread or a
    // delivered icon counts as proof that it was started.
    EXPECT_EQ(view.isRendering() || view.deliveredIcons() > 0, c.buttons > 0);
    if (c.section == 0) {
      EXPECT_EQ(view.symbolFileNames(), (QStringList{"bank.svg", "coins.svg", "creditcard.svg"}));
      for (int i = 0; i < 3; ++i) EXPECT_EQ(view.symbolButtons().at(i)->frame().y(), 8);
    }
    EXPECT_TRUE(kvtest::waitUntil([&] { return view.deliveredIcons() == c.buttons; },
                                  std::chrono::seconds(60)))
        << view.deliveredIcons() << " rendering " << view.isRendering();
  }
}

TEST_F(KvSymbolSelectorViews, IconsComeInRedAndGreenByDefaultAndFollowNewColours) {
  KvSymbolSelectorView view(QRectF(0, 0, 300, 300));
  view.setShowingSymbols(0);
  view.loadGui();
  EXPECT_EQ(view.symbolColor(), KvColor::redColor());
  EXPECT_EQ(view.symbolBorderColor(), KvColor::greenColor());
  ASSERT_TRUE(kvtest::waitUntil([&] { return view.deliveredIcons() == 3; }));
  const QColor red = KvColor::redColor().systemColor();
  EXPECT_EQ(iconCentre(*view.symbolButtons().at(1)).rgb(), red.rgb());
  // Recolouring the icons already shown.
  view.setSymbolColorWithBorderColor(KvColor::blueColor(), KvColor::blackColor());
  // There is no wait here: the shown icons must have their new colour by the time the setter
  // returns.
  EXPECT_EQ(iconCentre(*view.symbolButtons().at(1)).rgb(),
            KvColor::blueColor().systemColor().rgb());
  // A missing colour is ignored.
  view.setSymbolColorWithBorderColor(std::nullopt, KvColor::whiteColor());
  EXPECT_EQ(view.symbolColor(), KvColor::blueColor());
}

TEST_F(KvSymbolSelectorViews, ChoosingSendsTheNameAndClosesThePopover) {
  KvView anchor(QRectF(0, 0, 200, 200));
  anchor.show();
  QStringList chosen;
  // A weak pointer watches the popover's lifetime without prolonging it.
  std::weak_ptr<KvPopover> watch;
  {
    auto popover = std::make_shared<KvSymbolSelectorPopOver>(0);
    popover->setSymbolAction([&](const QString& name) { chosen << name; });
    popover->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(10, 10, 20, 20), &anchor, 1,
                                                            false);
    ASSERT_TRUE(popover->isOpen());
    EXPECT_EQ(popover->contentSize(), QSizeF(300, 300));
    watch = popover;
    popover->symbolSelectorView()->symbolButtons().at(1)->click();
    EXPECT_FALSE(popover->isOpen());
  }
  EXPECT_EQ(chosen, QStringList{QStringLiteral("coins.svg")});
  // The block's end dropped the test's own pointer, so expiry shows that nothing else keeps the
  // closed popover alive. The wait allows for a last reference released from the event loop.
  EXPECT_TRUE(kvtest::waitUntil([&] { return watch.expired(); }));
}

TEST_F(KvSymbolSelectorViews, ReShowingWhileRenderingGetsNoIconOfTheOldShowing) {
  KvSymbolSelectorView view(QRectF(0, 0, 300, 300));
  view.setShowingSymbols(1);
  // The first showing renders slowly: each icon waits until the test lets it go.
  std::mutex mutex;
  std::condition_variable wake;
  // Guarded by mutex. Since the hook waits on this flag and not on the bare notification, a
  // spurious wake-up doesn't let it through, and a call arriving after the release doesn't block.
  bool release = false;
  std::atomic_int started{0};
  view.setRenderHook([&](int) {
    ++started;
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return release; });
  });
  view.loadGui();
  // From here on the renderer has entered the hook and is held there, so the second showing is
  // certain to begin while the first is unfinished.
  ASSERT_TRUE(kvtest::waitUntil([&] { return started.load() >= 1; }));
  const uint64_t firstGeneration = view.generation();
  // The second showing is of the account section, without the slow hook.
  view.setRenderHook(nullptr);
  view.setShowingSymbols(0);
  view.loadGui();
  EXPECT_GT(view.generation(), firstGeneration);
  {
    // Setting the flag under the lock keeps the change from falling between the hook's check and
    // its sleep, where the notification would be lost.
    std::lock_guard lock(mutex);
    release = true;
  }
  wake.notify_all();
  ASSERT_TRUE(kvtest::waitUntil([&] { return view.deliveredIcons() == 3; }));
  // Let any late icon of the first showing arrive: none may land.
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(view.deliveredIcons(), 3);
  EXPECT_EQ(view.symbolButtons().size(), 3);
}

TEST_F(KvSymbolSelectorViews, DestroyingWhileRenderingJoinsTheRenderer) {
  // Declared outside the block so that it outlives the view, whose renderer increments it through
  // the hook.
  std::atomic_int started{0};
  {
    KvSymbolSelectorView view(QRectF(0, 0, 300, 300));
    view.setShowingSymbols(1);
    view.setRenderHook([&](int) { ++started; });
    view.loadGui();
    // When the second icon starts, the first has been drawn, so its delivery may already be queued
    // when the view is destroyed.
    ASSERT_TRUE(kvtest::waitUntil([&] { return started.load() >= 2; }));
  }
  // Queued icons for the freed view must not run (ASan would see a use after free).
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  SUCCEED();
}

}  // namespace
