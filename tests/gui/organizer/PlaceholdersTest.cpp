// The content placeholders of the finances section: the picture-and-hint layout at two heights,
// no layout for an unchanged size, and the empty-folder controller's view lifecycle.
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include "KvColor.h"
#include "KvDatabaseSettingsNoSelectionCtrl.h"
#include "KvImageView.h"
#include "KvOrganizerEmptyFolderContentView.h"
#include "KvOrganizerEmptyFolderCtrl.h"
#include "KvOrganizerNoSelectionContentView.h"
#include "KvOrganizerNoSelectionCtrl.h"
#include "KvTitleLabel.h"
#include "KvView.h"
#include "NotificationCenter.h"

namespace {

// Pins down where the placeholders put their picture and hint, and how long their views live. Each
// test builds a controller, takes its content view, changes the frame or the container, and
// compares exact rectangles. The picture's lower edge lies 20 below the view's middle and the hint
// fills the space beneath it, so one height settles both. The view belongs to the controller's
// load and unload calls, and pointers taken from it hold just as long.
TEST(OrganizerPlaceholders, PictureAndHintFollowTheHeight) {
  KvOrganizerNoSelectionCtrl ctrl;
  KvOrganizerNoSelectionContentView* view = ctrl.contentView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->frame(), QRectF(0, 0, 300, 300));
  EXPECT_EQ(ctrl.contentHeaderBarView(), nullptr);
  const struct {
    double height;
    QRectF picture;
    QRectF hint;
  } cases[] = {
      // s = 256: lower edge 20 below the middle, hint from there to 20 above the bottom.
      {600, QRectF(72, 64, 256, 256), QRectF(20, 320, 360, 260)},
      // H / 2 below 276: s = floor(200 - 20) = 180.
      {400, QRectF(110, 40, 180, 180), QRectF(20, 220, 360, 160)},
  };
  for (const auto& c : cases) {
    view->setFrameSize(QSizeF(400, c.height));
    EXPECT_EQ(view->imageView()->frame(), c.picture) << c.height;
    EXPECT_EQ(view->hintLabel()->frame(), c.hint) << c.height;
    EXPECT_EQ(view->upperShadow()->frame(), QRectF(0, 0, 400, 8)) << c.height;
    EXPECT_EQ(view->lowerShadow()->frame(), QRectF(0, c.height - 8, 400, 8)) << c.height;
  }
  // The last case left the view at 400 x 400, so setting that size again must not start another
  // layout pass.
  const int passes = view->layoutPasses();
  view->setFrameSize(QSizeF(400, 400));
  EXPECT_EQ(view->layoutPasses(), passes);
}

TEST(OrganizerPlaceholders, EmptyFolderViewLivesWhileLoaded) {
  KvOrganizerEmptyFolderCtrl ctrl;
  // With no container nothing is loaded, so the controller stays without a view.
  ctrl.addAsSubViewToContainerView(nullptr);
  EXPECT_FALSE(ctrl.guiElementsLoaded());
  EXPECT_EQ(ctrl.contentView(), nullptr);
  QWidget container;
  container.resize(500, 300);
  ctrl.addAsSubViewToContainerView(&container);
  KvOrganizerEmptyFolderContentView* view = ctrl.contentView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->parentWidget(), &container);
  EXPECT_EQ(view->frame(), QRectF(0, 0, 500, 300));
  // The line across the middle, 60 high.
  EXPECT_EQ(view->descLabel()->frame(), QRectF(0, 120, 500, 60));
  // Removal detaches the view but keeps it loaded, which is why the pointer is still good for the
  // next lines.
  ctrl.removeFromSuperView();
  EXPECT_EQ(view->parentWidget(), nullptr);
  ctrl.addAsSubViewToContainerView(&container);
  EXPECT_EQ(ctrl.contentView(), view);  // the same view again
  // Unloading ends the view's life; do not use the pointer after this.
  ctrl.unloadGuiElements();
  EXPECT_EQ(ctrl.contentView(), nullptr);
  EXPECT_TRUE(container.findChildren<KvOrganizerEmptyFolderContentView*>().isEmpty());
}

TEST(OrganizerPlaceholders, SettingsPlaceholderLaysOutOnFrameChangesAndTakesTheThemeLater) {
  KvDatabaseSettingsNoSelectionCtrl ctrl;
  KvView* view = ctrl.contentView();
  ASSERT_NE(view, nullptr);
  // These are starting frames, not the result of a layout pass: the height rule would give
  // floor(214 - 20) = 194 for the picture at 428, yet it starts at 256. The rule applies from the
  // first frame change on.
  EXPECT_EQ(view->frame(), QRectF(0, 0, 400, 428));
  EXPECT_EQ(ctrl.imageView()->frame(), QRectF(72, 40, 256, 256));
  view->setFrame(QRectF(0, 0, 400, 600));
  EXPECT_EQ(ctrl.imageView()->frame(), QRectF(72, 64, 256, 256));
  EXPECT_EQ(ctrl.hintLabel()->frame(), QRectF(20, 320, 360, 260));
  // Clear until the first theme change, then the organizer's background.
  EXPECT_FALSE(view->backgroundColor().has_value());
  kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
  ASSERT_TRUE(view->backgroundColor().has_value());
  EXPECT_EQ(view->backgroundColor()->systemColor(),
            KvColor::kavaroOrganizerBackgroundColor().systemColor());
}

}  // namespace
