// Documents as registered builders, pane and window controllers loading, placing and unloading.
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "KvNibCache.h"
#include "KvNibLoadingPaneController.h"
#include "KvNibLoadingWindowController.h"
#include "KvView.h"

namespace {

// Registers builder functions by name in KvNibCache and drives a pane and a window controller
// through them. A controller gives its document's name through nibName(), and the builder receives
// the controller as owner, hands it the view or window through a setter and returns that same
// object in a list that owns it. Registrations outlast a single test, so tests that load a
// document register it themselves first.
class Pane : public KvNibLoadingPaneController {
 public:
  explicit Pane(QString name) : name_(std::move(name)) {}
  QString nibName() const override { return name_; }
  void nibDidLoad() override { ++loads; }
  void contentViewDidAddToSuperView() override { ++placed; }
  int loads = 0;
  int placed = 0;

 private:
  QString name_;
};

KvNibCache::TopLevelObjects buildPane(QObject& owner) {
  KvNibCache::TopLevelObjects objects;
  auto view = std::make_unique<KvView>(QRectF(0, 0, 10, 10));
  // The cast is unchecked, so this builder may only be registered for documents whose owner is a
  // pane controller. The pointer must be taken before the move below, which leaves view null.
  static_cast<KvNibLoadingPaneController&>(owner).setContentView(view.get());
  objects.push_back(std::move(view));
  return objects;
}

TEST(KvNibLoading, CacheAnswersTheSameDocumentAndNothingForUnknownNames) {
  KvNibCache::registerNib(QStringLiteral("PaneNib"), buildPane);
  EXPECT_EQ(KvNibCache::nibNamed(QStringLiteral("PaneNib")),
            KvNibCache::nibNamed(QStringLiteral("PaneNib")));
  EXPECT_EQ(KvNibCache::nibNamed(QString()), nullptr);
  EXPECT_EQ(KvNibCache::nibNamed(QStringLiteral("Missing")), nullptr);
}

TEST(KvNibLoading, PaneLoadsPlacesOnceRemovesAndUnloads) {
  KvNibCache::registerNib(QStringLiteral("PaneNib"), buildPane);
  KvView container(QRectF(0, 0, 300, 200));
  KvView other(QRectF(0, 0, 100, 100));
  Pane pane(QStringLiteral("PaneNib"));
  pane.unloadGuiElements();  // never loaded: nothing
  pane.loadGuiElements();
  pane.addAsSubViewToContainerView(&container);
  ASSERT_NE(pane.contentView(), nullptr);
  EXPECT_EQ(pane.contentView()->parentWidget(), &container);
  // The builder made the view 10 x 10; placing it stretches it to the container's 300 x 200.
  EXPECT_EQ(pane.contentView()->geometry(), QRect(0, 0, 300, 200));
  pane.addAsSubViewToContainerView(&other);  // already placed: stays where it is
  EXPECT_EQ(pane.contentView()->parentWidget(), &container);
  // One explicit load and two placement calls still give one load and one placement.
  EXPECT_EQ(pane.loads, 1);
  EXPECT_EQ(pane.placed, 1);
  pane.removeFromSuperView();
  // Removal only detaches the view; the controller holds it until the unload below.
  EXPECT_EQ(pane.contentView()->parentWidget(), nullptr);
  pane.unloadGuiElements();
  EXPECT_EQ(pane.contentView(), nullptr);
  EXPECT_FALSE(pane.nibHasBeenLoaded());
  Pane missing(QStringLiteral("Missing"));
  missing.addAsSubViewToContainerView(&container);
  EXPECT_FALSE(missing.nibHasBeenLoaded());
  EXPECT_FALSE(missing.addAsSubViewToContainerView());
}

class WindowController : public KvNibLoadingWindowController {
 public:
  explicit WindowController(QString name) : name_(std::move(name)) {}
  QString nibName() const override { return name_; }

 private:
  QString name_;
};

TEST(KvNibLoading, WindowControllerShowsClosesAndLogsMissingDocuments) {
  KvNibCache::registerNib(QStringLiteral("WindowNib"), [](QObject& owner) {
    KvNibCache::TopLevelObjects objects;
    auto window = std::make_unique<QWidget>();
    // The controller gets a plain pointer, while ownership goes into the returned list.
    static_cast<KvNibLoadingWindowController&>(owner).setWindow(window.get());
    objects.push_back(std::move(window));
    return objects;
  });
  WindowController controller(QStringLiteral("WindowNib"));
  EXPECT_FALSE(controller.isWindowVisible());
  controller.showWindow();
  EXPECT_TRUE(controller.isWindowVisible());
  controller.closeWindow();
  EXPECT_FALSE(controller.isWindowVisible());
  WindowController missing(QStringLiteral("NoWindow"));
  missing.showWindow();
  // With no builder under the name, showing leaves the window null, and the visibility query must
  // cope with that.
  EXPECT_EQ(missing.window(), nullptr);
  EXPECT_FALSE(missing.isWindowVisible());
}

}  // namespace
