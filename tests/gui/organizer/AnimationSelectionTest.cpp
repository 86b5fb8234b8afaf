// Animated rebuilds on the view's clock, the selection rules, notifications, the saved
// selection and the deleted-element safety.
#include <gtest/gtest.h>

#include "KvFundsOrganizerLayer.h"
#include "KvOrganizerSelectionLayer.h"
#include "Layer.h"
#include "ManagedObjectContext.h"
#include "ObjectID.h"
#include "Transaction.h"
#include "OrganizerTestSupport.h"
#include "UndoManager.h"

#include <QtCore/QTimer>

#include <functional>
#include <map>

using namespace organizertest;

namespace {

// Drives the organizer's sidebar on a clock the tests set themselves, and checks how rows move and
// fade during rebuilds, what clicks leave selected, and what happens to a selection whose elements
// are deleted. Calls on the account manager lead to rebuilds; a test then reads the end state from
// the layers' plain values and the state at one moment from presentationValue. The selection tests
// share a folder with two accounts and one account outside it, and count notifications in posts,
// which they set back to zero after any preparation that may post.
class OrganizerAnimationTest : public OrganizerFixture {};

// Turns the animated position, which is the layer's centre, into a frame. A position of (100, 50)
// with bounds of 80 by 20 gives the corner (60, 40). The time is passed in, so a moment can be
// examined without moving the view's clock there.
QRectF presentedFrame(kvp::Layer& layer, double time) {
  const QPointF position =
      std::get<QPointF>(layer.presentationValue(QStringLiteral("position"), time));
  const QRectF bounds = std::get<QRectF>(layer.presentationValue(QStringLiteral("bounds"), time));
  return QRectF(position.x() - bounds.width() / 2, position.y() - bounds.height() / 2,
                bounds.width(), bounds.height());
}

TEST_F(OrganizerAnimationTest, ClosingAFolderSlidesItsMembersIntoItThenHidesThem) {
  KvCDAccountList* f = folder(QStringLiteral("Household"));
  KvCDAccount* a = account(QStringLiteral("Giro"), f);
  KvCDAccount* b = account(QStringLiteral("Savings"), f);
  KvOrganizerStdElementLayer* rowA = section()->layerForElement(a);
  KvOrganizerStdElementLayer* rowB = section()->layerForElement(b);
  // Copied before the folder closes: this frame is the start of the slide and also the place the
  // row must return to at the end.
  const QRectF openA = rowA->frame();
  const double openHeight = section()->sectionLayer()->frame().height();
  // The clock has to stand at 10 before the change, because the animation starts at the clock's
  // current time and the moments below count from it.
  view()->setClockTime(10);
  accounts->changeIsOpenForAccountList(false, f);  // the manager's callback rebuilds
  // Read after the rebuild, since the section's new height also changes the folder row's own y.
  const QRectF folderFrame = rowFrame(f);
  EXPECT_EQ(rowA->frame(), folderFrame);
  EXPECT_EQ(rowA->opacity(), 0);
  // Half-way the row is between its old place on the screen and the folder's, half faded (the
  // section counts y up from its bottom edge, which came up by the rows the folder hides).
  const double rise = section()->sectionLayer()->frame().height() - openHeight;
  // 10.125 is half of the quarter second the slide takes. If the section shrank by 40, rise is
  // -40, and a row that was at y 50 above the old bottom edge starts at 10 above the new one while
  // staying put on the screen.
  const QRectF half = presentedFrame(*rowA, 10.125);
  EXPECT_NEAR(half.y(), (openA.y() + rise + folderFrame.y()) / 2, 0.5);
  EXPECT_NEAR(std::get<double>(rowA->presentationValue(QStringLiteral("opacity"), 10.125)), 0.5,
              0.01);
  EXPECT_FALSE(rowA->isHidden());
  // Hiding waits for the end of the animation: at 10.2 the row still shows, at 10.25 it is gone.
  // Hiding it at the start would leave nothing to see of the slide.
  view()->setClockTime(10.2);
  EXPECT_FALSE(rowA->isHidden());
  view()->setClockTime(10.25);
  EXPECT_TRUE(rowA->isHidden());
  EXPECT_TRUE(rowB->isHidden());
  EXPECT_EQ(presentedFrame(*rowA, 11), folderFrame);

  accounts->changeIsOpenForAccountList(true, f);
  // Opening works the other way round: the row is shown at once and its final opacity is already
  // 1, while the drawn opacity still starts from 0 at 10.25.
  EXPECT_FALSE(rowA->isHidden());
  EXPECT_EQ(rowA->opacity(), 1);
  EXPECT_NEAR(std::get<double>(rowA->presentationValue(QStringLiteral("opacity"), 10.25)), 0, 0.01);
  view()->setClockTime(11);
  EXPECT_FALSE(rowA->isHidden());
  EXPECT_EQ(rowA->frame(), openA);
}

TEST_F(OrganizerAnimationTest, ARebuildAddingAnAccountMakesOneRowAndKeepsTheOthers) {
  for (int i = 0; i < 5; ++i) account(QStringLiteral("A%1").arg(i));
  // Keeps the bare addresses of the rows, so the comparison below proves that the same layer
  // objects live on rather than equal new ones.
  std::vector<KvOrganizerStdElementLayer*> before;
  for (const auto& row : section()->rows()) before.push_back(row.get());
  const size_t layers = section()->sectionLayer()->sublayers().size();
  KvCDAccount* added = account(QStringLiteral("New"));
  ASSERT_EQ(section()->rows().size(), 6u);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(section()->rows()[i].get(), before[i]);
  EXPECT_EQ(section()->rows().back()->representedElement(), added);
  // One more sublayer in all, so the rebuild neither left an old layer behind nor added a second
  // one for the new account.
  EXPECT_EQ(section()->sectionLayer()->sublayers().size(), layers + 1);
}

// The sidebar as drawn while a rebuild animates, accounts coming and going: the funds header
// stays at the top of its section above every row, and a row whose place on the screen stays
// does not move.
TEST_F(OrganizerAnimationTest, TheFundsHeaderStaysAboveTheRowsWhileAccountsComeAndGo) {
  std::vector<KvCDAccount*> made;
  for (int i = 0; i < 3; ++i) made.push_back(account(QStringLiteral("A%1").arg(i)));
  refresh();
  // The drawn frame in the main layer's coordinates (the section counts y up from its bottom).
  const auto drawn = [this](kvp::Layer& layer, double time) {
    // Flips the y axis. For a section at y 30 and 100 high, a row at y 70 and 20 high has its
    // upper edge at 90 from the bottom, so it is drawn at 30 + 100 - 90 = 40.
    const QRectF local = presentedFrame(layer, time);
    const QRectF frame = section()->sectionLayer()->frame();
    return QRectF(local.x(), frame.y() + frame.height() - local.bottom(), local.width(),
                  local.height());
  };
  // The steps build on each other and must run in this order: the deletion takes the account that
  // the step before it put at the end of made, and removes its pointer from the list as well.
  const struct {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"an account added", [&] { made.push_back(account(QStringLiteral("A3"))); }},
      {"two more added", [&] { made.push_back(account(QStringLiteral("A4"))); }},
      {"the last one deleted",
       [&] {
         accounts->internalDeleteAccount(made.back());
         made.pop_back();
       }},
      {"a folder added", [&] { folder(QStringLiteral("Household")); }},
      {"a reload", [&] { refresh(); }},
  };
  double time = 10;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    view()->setClockTime(time);
    std::map<kvp::ManagedObject*, QRectF> before;
    // Records where each row is drawn just before the change, keyed by element, so that rows can
    // be matched afterwards even if their index shifts.
    for (const auto& row : section()->rows()) before[row->representedElement()] = drawn(*row, time);
    step.change();
    const double top = section()->sectionLayer()->frame().y();
    // Three moments within the quarter second of the animation and one well after it, when the
    // rows have come to rest.
    for (const double at : {time, time + 0.1, time + 0.2, time + 1}) {
      SCOPED_TRACE(at - time);
      const QRectF header = drawn(*section()->fundsLayer(), at);
      EXPECT_NEAR(header.top(), top, 0.5) << "the header left the top of its section";
      for (const auto& row : section()->rows()) {
        if (row->isHidden()) continue;
        const QRectF frame = drawn(*row, at);
        EXPECT_GE(frame.top() + 0.5, header.bottom()) << "a row under the header";
        const auto kept = before.find(row->representedElement());
        // Only rows whose place before the change equals their place at rest must stand still in
        // between. New rows and rows that really move are held to the header rule alone.
        if (kept != before.end() && kept->second == drawn(*row, time + 1))
          EXPECT_EQ(frame, kept->second) << "a row that keeps its place moved";
      }
    }
    // Two seconds are more than any animation here lasts, so no step starts while the one before
    // it is still running.
    time += 2;
    view()->setClockTime(time);
  }
}

TEST_F(OrganizerAnimationTest, WithoutActionsNothingAnimatesAndTheCompletionRunsAtOnce) {
  KvCDAccountList* f = folder(QStringLiteral("Household"));
  KvCDAccount* a = account(QStringLiteral("Giro"), f);
  // Needs a name: it switches actions off until the end of its scope, and an unnamed temporary
  // would be gone before the folder closes. The row is then hidden without any move of the clock.
  const kvp::Transaction noActions(true);
  accounts->changeIsOpenForAccountList(false, f);
  EXPECT_TRUE(section()->layerForElement(a)->isHidden());
  EXPECT_TRUE(section()->layerForElement(a)->animations().empty());
}

// ---- Selection ----------------------------------------------------------------------------

class OrganizerSelectionTest : public OrganizerFixture {
 protected:
  void SetUp() override {
    OrganizerFixture::SetUp();
    f = folder(QStringLiteral("Household"));
    a = account(QStringLiteral("Giro"), f);
    b = account(QStringLiteral("Savings"), f);
    c = account(QStringLiteral("Cash"));
    ctrl->updateLayout();
    // Building the folder and accounts causes rebuilds, which post too; the tests should count
    // from zero.
    posts = 0;
  }
  QPointF centre(kvp::ManagedObject* element) const {
    return ctrl->frameOfElement(element).center();
  }
  KvCDAccountList* f = nullptr;
  KvCDAccount *a = nullptr, *b = nullptr, *c = nullptr;
};

struct Click {
  char element;  // 'a', 'b', 'c', 'f', or ' ' for empty space
  bool add;      // Ctrl-click
};

// The expected letters stand in the order of selection, and posts is the sum over the whole
// sequence, starting from an empty selection.
struct SequenceCase {
  const char* name;
  std::vector<Click> clicks;
  const char* expected;  // selected elements in order
  int posts;
};

// Each click that changes the selection costs one post, and one that changes nothing costs none.
// For a, Ctrl c, Ctrl a the selection goes a, ac, c, which makes three posts.
TEST_F(OrganizerSelectionTest, ClickSequencesFollowTheSelectionRules) {
  const SequenceCase cases[] = {
      {"single", {{'a', false}}, "a", 1},
      {"same element again posts nothing", {{'a', false}, {'a', false}}, "a", 1},
      {"ctrl adds an account", {{'a', false}, {'c', true}}, "ac", 2},
      {"ctrl removes only that account", {{'a', false}, {'c', true}, {'a', true}}, "c", 3},
      {"ctrl on a folder replaces", {{'a', false}, {'c', true}, {'f', true}}, "f", 3},
      {"ctrl on an account replaces a folder", {{'f', false}, {'a', true}}, "a", 2},
      {"ctrl on empty space clears", {{'a', false}, {' ', true}}, "", 2},
      {"click on empty space clears", {{'a', false}, {'b', true}, {' ', false}}, "", 3},
      {"click in a multiple selection keeps one",
       {{'a', false}, {'b', true}, {'b', false}},
       "b",
       3},
      {"ctrl with nothing selected selects", {{'b', true}}, "b", 1},
  };
  for (const SequenceCase& sc : cases) {
    SCOPED_TRACE(sc.name);
    // Clearing what the previous case left may post by itself, so the counter is reset only after
    // it.
    ctrl->selectElement(nullptr);
    posts = 0;
    for (const Click& click : sc.clicks) {
      kvp::ManagedObject* element = nullptr;
      if (click.element == 'a') element = a;
      if (click.element == 'b') element = b;
      if (click.element == 'c') element = c;
      if (click.element == 'f') element = f;
      // The second point lies below the few rows and serves as empty space.
      const QPointF point = element ? centre(element) : QPointF(10, 590);
      if (click.add)
        ctrl->addSelectionForElementAtPoint(point);
      else
        ctrl->selectElementAtPoint(point);
    }
    QString got;
    // An element outside the four gives a question mark, so it makes the comparison fail instead
    // of going unnoticed.
    for (kvp::ManagedObject* e : ctrl->selectedElements())
      got += e == a ? 'a' : e == b ? 'b' : e == c ? 'c' : e == f ? 'f' : '?';
    EXPECT_EQ(got, QString::fromLatin1(sc.expected));
    EXPECT_EQ(posts, sc.posts);
    // One shown highlight per selected element, on its row; rows know they are selected.
    size_t shown = 0;
    // Hidden highlight layers may remain in the list, so only the shown ones are counted. The loop
    // after it relies on layer i belonging to selected element i.
    for (const auto& layer : ctrl->selectionLayers()) shown += layer->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, size_t(ctrl->selectedElements().size()));
    for (qsizetype i = 0; i < ctrl->selectedElements().size(); ++i)
      EXPECT_EQ(ctrl->selectionLayers()[size_t(i)]->frame(),
                ctrl->frameOfElement(ctrl->selectedElements()[i]));
    for (kvp::ManagedObject* e :
         {static_cast<kvp::ManagedObject*>(a), static_cast<kvp::ManagedObject*>(b),
          static_cast<kvp::ManagedObject*>(c), static_cast<kvp::ManagedObject*>(f)})
      EXPECT_EQ(section()->layerForElement(e)->selected(), ctrl->selectedElements().contains(e));
  }
}

TEST_F(OrganizerSelectionTest, ClosingAFolderAroundASelectedAccountClearsTheSelection) {
  ctrl->selectElement(a);
  // c lies outside the folder, yet closing the folder empties the whole selection and not just the
  // account that disappears.
  ctrl->addSelectionForElement(c);
  const QRectF icon = dynamic_cast<KvOrganizerStdElementLayer*>(section()->layerForElement(f))
                          ->frame();  // the folder's row
  // x = 27 falls on the open and close icon of the folder's row; at x = 200 in the same row the
  // call must decline.
  ASSERT_TRUE(
      ctrl->folderOpenCloseActionAtPoint(QPointF(6 + 21, ctrl->frameOfElement(f).center().y())));
  EXPECT_FALSE(f->is_open());
  EXPECT_TRUE(ctrl->selectedElements().isEmpty());
  (void)icon;
  // A click beside the icon is no folder click.
  EXPECT_FALSE(
      ctrl->folderOpenCloseActionAtPoint(QPointF(200, ctrl->frameOfElement(f).center().y())));
}

// A closed gate swallows the post of one selection and opens itself again, so the selection of b
// is counted.
TEST_F(OrganizerSelectionTest, TheGateSuppressesExactlyOnePost) {
  ctrl->setShouldPostNotifications(false);
  ctrl->selectElement(a);
  EXPECT_EQ(posts, 0);
  EXPECT_TRUE(ctrl->shouldPostNotifications());
  ctrl->selectElement(b);
  EXPECT_EQ(posts, 1);
  // A rebuild posts and leaves the gate as it is.
  ctrl->setShouldPostNotifications(false);
  // The closed gate holds back the rebuild's post too, but a rebuild does not open it again. Only
  // after it is set to true does the next refresh raise the count from 1 to 2.
  refresh();
  EXPECT_EQ(posts, 1);
  EXPECT_FALSE(ctrl->shouldPostNotifications());
  ctrl->setShouldPostNotifications(true);
  refresh();
  EXPECT_EQ(posts, 2);
}

TEST_F(OrganizerSelectionTest, AnElementWithoutARowCannotBeSelected) {
  EXPECT_FALSE(ctrl->selectElement(root()));
  EXPECT_TRUE(ctrl->selectedElements().isEmpty());
  // The refused selection still posts once, although nothing ends up selected.
  EXPECT_EQ(posts, 1);
}

TEST_F(OrganizerSelectionTest, TheSelectionIsSavedAndRestoredPerDatabase) {
  const QString key = ctrl->selectedElementsPrefKey();
  EXPECT_EQ(key, db->databaseID().isEmpty()
                     ? QStringLiteral("selectedElements")
                     : QStringLiteral("selectedElements - ") + db->databaseID());
  ctrl->selectElement(a);
  ctrl->addSelectionForElement(b);
  ctrl->addSelectionForElement(c);
  const QStringList saved = kvp::UserDefaults::standardUserDefaults().stringArrayForKey(key);
  ASSERT_EQ(saved.size(), 3);
  EXPECT_EQ(saved[0], a->objectID().URIRepresentation().toString());
  EXPECT_EQ(saved[2], c->objectID().URIRepresentation().toString());

  ctrl->selectElement(nullptr);
  // Puts the three strings back by hand, so the restore finds them whatever clearing the selection
  // did to the stored value.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(saved, key);
  posts = 0;
  EXPECT_EQ(ctrl->restoreSelection(), 3);
  EXPECT_EQ(ctrl->selectedElements(), (QList<kvp::ManagedObject*>{a, b, c}));
  EXPECT_EQ(posts, 3);  // none for the first, one per further, one at the end

  // A deleted account's string is skipped.
  ctrl->selectElement(nullptr);
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(saved, key);
  KvErrorPtr error;
  ASSERT_TRUE(accounts->deleteAccountError(b, &error));
  // The result counts the elements actually restored, and the two left over keep their order.
  EXPECT_EQ(ctrl->restoreSelection(), 2);
  EXPECT_EQ(ctrl->selectedElements(), (QList<kvp::ManagedObject*>{a, c}));
}

TEST_F(OrganizerSelectionTest, WithoutADatabaseIDTheKeyHasNoSuffix) {
  KvOrganizerGuiCtrl detached(nullptr);
  EXPECT_EQ(detached.selectedElementsPrefKey(), QStringLiteral("selectedElements"));
}

TEST_F(OrganizerSelectionTest, DeletingUndoingAndRedoingASelectedAccountReachesNoFreedObject) {
  ctrl->selectElement(a);
  ctrl->addSelectionForElement(c);
  KvErrorPtr error;
  // The explicit group makes the deletion a single undo step, so one undo brings the account back
  // and one redo deletes it again.
  context()->undoManager()->beginUndoGrouping();
  ASSERT_TRUE(accounts->deleteAccountError(c, &error));
  context()->undoManager()->endUndoGrouping();
  context()->processPendingChanges();
  EXPECT_EQ(ctrl->selectedElements(), (QList<kvp::ManagedObject*>{a}));
  EXPECT_EQ(section()->layerForElement(c), nullptr);
  context()->undoManager()->undo();
  context()->processPendingChanges();
  // Rebuilds the list after the undo, before the redo takes the account away a second time.
  accounts->guiUpdateAccountsList();
  ctrl->selectElementAtPoint(centre(a));
  ctrl->updateSelectionLayers();
  context()->undoManager()->redo();
  context()->processPendingChanges();
  // Between two rebuilds: every question about the deleted element answers nothing.
  ctrl->updateSelectionLayers();
  ctrl->saveSelectionToUserDefaults();
  // c is deleted at this point, so the request must not bring it into the selection, as the loop
  // below confirms.
  ctrl->addSelectionForElement(c);
  accounts->guiUpdateAccountsList();
  for (kvp::ManagedObject* e : ctrl->selectedElements()) EXPECT_FALSE(e->isDeleted());
  ctrl->selectElementAtPoint(QPointF(10, 30));
  SUCCEED();
}

TEST_F(OrganizerSelectionTest, TheDelayedScrollNeverReachesAReleasedController) {
  auto other = std::make_unique<KvOrganizerGuiCtrl>(nullptr);
  other->scrollElementVisible(a);
  // Released while the delayed scroll is still waiting; the passes through the event loop then
  // give it the chance to run. Reaching the end is the whole check.
  other.reset();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  SUCCEED();
}

}  // namespace
