// Moving rows by dragging (the index arithmetic, the indicators, the 0.1 s start), drops of
// import files and of entries from the transaction list, and the entry question's answers.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>

#include "DatabaseTestSupport.h"
#include "KeyedArchiver.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCImportQueue.h"
#include "KvCTransactionsManager.h"
#include "KvOrganizerDraggingLayer.h"
#include "KvOrganizerDropHighlightLayer.h"
#include "KvOrganizerMainLayer.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "ObjectID.h"
#include "OrganizerTestSupport.h"
#include "UndoManager.h"

using namespace organizertest;

namespace {

// Root: A0 A1 A2 F(F0 F1 G(G0)) A3 — F and G open.
class OrganizerDragTest : public OrganizerFixture {
 protected:
  // Rows are appended in creation order, so the top level gets the indices A0 0, A1 1, A2 2, F 3
  // and A3 4, on which the expected positions below depend. The refresh comes last because the
  // tests read row frames straight after it.
  void SetUp() override {
    OrganizerFixture::SetUp();
    a0 = account(QStringLiteral("A0"));
    a1 = account(QStringLiteral("A1"));
    a2 = account(QStringLiteral("A2"));
    f = folder(QStringLiteral("F"));
    f0 = account(QStringLiteral("F0"), f);
    f1 = account(QStringLiteral("F1"), f);
    g = folder(QStringLiteral("G"), f);
    g0 = account(QStringLiteral("G0"), g);
    a3 = account(QStringLiteral("A3"));
    refresh();
  }
  // A quarter of the row's height from its top: a 40 high row at y 100 gives y 110. For an account
  // that means before it. For a folder the point already lies in the body, below the thin top
  // band, so a test that wants the place before a folder must use topEdge.
  QPointF upper(kvp::ManagedObject* element) const {
    const QRectF frame = ctrl->frameOfElement(element);
    return QPointF(frame.center().x(), frame.y() + frame.height() * 0.25);
  }
  // Inside the thin band along the row's top edge.
  QPointF topEdge(kvp::ManagedObject* element) const {
    const QRectF frame = ctrl->frameOfElement(element);
    return QPointF(frame.center().x(), frame.y() + 2);
  }
  QPointF lower(kvp::ManagedObject* element) const {
    const QRectF frame = ctrl->frameOfElement(element);
    return QPointF(frame.center().x(), frame.y() + frame.height() * 0.75);
  }
  // Just below the last row's widened frame: the end region when the rows have gaps.
  QPointF belowLast() const {
    // The end region belongs to the whole list rather than to a row. Where rows have no distance
    // between them the point still goes 3 below the frame, so that it never falls on the last row
    // itself.
    const QRectF frame = ctrl->frameOfElementIgnoreSpaces(section()->lastElementInList(), true);
    const double gap = section()->rowDistance();
    return QPointF(frame.center().x(), frame.bottom() + (gap > 0 ? gap : 3));
  }
  // Lists the direct members only, in list order. A nested folder adds its own title and not those
  // of its members, which is why a folder is checked with a second call.
  QStringList titles(KvCDAccountList* list) const {
    QStringList result;
    for (KvCDAccountListObject* member : list->listObjects()) {
      if (auto* a = dynamic_cast<KvCDAccount*>(member)) result << a->title();
      if (auto* l = dynamic_cast<KvCDAccountList*>(member)) result << l->title();
    }
    return result;
  }
  // The timestamp is set by hand, so the tests choose how much time seems to pass and never wait.
  // A release must pass NoButton, because Qt reports the buttons still held after the event.
  void sendMouse(QEvent::Type type, const QPointF& point, quint64 time,
                 Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent event(type, point, view()->mapToGlobal(point), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    event.setTimestamp(time);
    QCoreApplication::sendEvent(view(), &event);
  }
  // Starts dragging the element: press, first move (prepares), a move after `after` ms.
  // Each press a few seconds after the last, so no two count as a double click.
  void pressAndDrag(kvp::ManagedObject* element, quint64 after) {
    // The frame is read before the press, so the rows must be laid out by then; after a move in
    // the same test a refresh may be needed first.
    const QPointF point = ctrl->frameOfElement(element).center();
    clock += 5000;
    sendMouse(QEvent::MouseButtonPress, point, clock);
    sendMouse(QEvent::MouseMove, point + QPointF(0, 2), clock + 10);
    // The time counts from the press, not from the previous move. If the drag starts, the drag
    // handler runs inside this call, so its results can be checked as soon as pressAndDrag
    // returns.
    sendMouse(QEvent::MouseMove, point + QPointF(0, 4), clock + after);
  }
  // The simulated time of the latest press in milliseconds; it only grows within a test.
  quint64 clock = 1000;

  KvCDAccount *a0 = nullptr, *a1 = nullptr, *a2 = nullptr, *a3 = nullptr;
  KvCDAccount *f0 = nullptr, *f1 = nullptr, *g0 = nullptr;
  KvCDAccountList *f = nullptr, *g = nullptr;
};

TEST_F(OrganizerDragTest, MoveTargetsFollowTheIndexArithmetic) {
  struct Case {
    const char* name;
    kvp::ManagedObject* moved;
    kvp::ManagedObject* destination;
    bool above;
    // When set, the destination only tells which row was nearest: the target is the end of the top
    // level, even for F0 over F1, both members of F.
    bool last;
    // The position in the target list once the moved object has been taken out of its old place.
    // Moving A0 above A2 leaves A1 A2 F A3, where A2 stands at 1, so the index is 1; below A2 it
    // is 2. An object coming from another list shifts nothing: F0 below A1 is simply 1 + 1 = 2.
    qsizetype index;
    kvp::ManagedObject* list;
  };
  KvCDAccountList* r = root();
  const Case cases[] = {
      {"0 below 2 counts its own old place", a0, a2, false, false, 2, r},
      {"0 above 2", a0, a2, true, false, 1, r},
      {"3 above 1 (upwards)", a3, a1, true, false, 1, r},
      {"3 below 1 (upwards)", a3, a1, false, false, 2, r},
      {"lower half of a folder: its first member", a0, f, false, false, 0, f},
      {"upper half of a folder: before it in its parent", a0, f, true, false, 2, r},
      {"from another list, below", f0, a1, false, false, 2, r},
      {"from another list, above", f0, a1, true, false, 1, r},
      {"into a nested folder's list", a0, f1, false, false, 2, f},
      {"end region: end of the top level", g0, a3, false, true, 5, r},
      {"own end region out of a folder", f0, f1, false, true, 5, r},
      {"folder moves like an account", g, a0, true, false, 0, r},
  };
  for (const Case& c : cases) {
    const auto target =
        KvOrganizerGuiCtrl::moveTargetForObject(c.moved, c.destination, c.above, c.last);
    // The target is dereferenced on the next lines, so an empty one has to end the test here.
    ASSERT_TRUE(target.has_value()) << c.name;
    EXPECT_EQ(target->index, c.index) << c.name;
    EXPECT_EQ(target->list, c.list) << c.name;
  }
  // A missing moved object or destination gives no target instead of a default place.
  EXPECT_FALSE(KvOrganizerGuiCtrl::moveTargetForObject(nullptr, a0, true, false));
  EXPECT_FALSE(KvOrganizerGuiCtrl::moveTargetForObject(a0, nullptr, true, false));
}

TEST_F(OrganizerDragTest, MovesRunThroughTheManagerAndUndo) {
  EXPECT_TRUE(ctrl->moveObjectToDestinationObject(a0, a2, false, false));
  EXPECT_EQ(titles(root()), (QStringList{"A1", "A2", "A0", "F", "A3"}));
  // G0 leaves a folder two levels down and lands behind A3. The manager has to take it out of G as
  // well as add it to the top level, hence the check that G is empty.
  EXPECT_TRUE(ctrl->moveObjectToDestinationObject(g0, a3, false, true));
  EXPECT_EQ(titles(root()).last(), "G0");
  EXPECT_TRUE(titles(g).isEmpty());
  // A folder never goes into itself.
  EXPECT_FALSE(ctrl->moveObjectToDestinationObject(f, g, false, false));
  EXPECT_EQ(titles(f), (QStringList{"F0", "F1", "G"}));
}

TEST_F(OrganizerDragTest, IndicatorsFollowThePointer) {
  // The handler stands in for the system's drag loop, which cannot run here.
  QDrag* begun = nullptr;
  view()->setDragBeginHandler([&](QDrag& drag) {
    // Kept only to show that the handler ran. The pointer is compared with null after the drag and
    // must not be dereferenced there, since the drag belongs to the code that called the handler.
    begun = &drag;
    // The view has to accept the entering drag before it is asked about places. The point itself
    // does not matter here, because the following calls pass their own.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(view(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(view()->updateDraggingWithLocalPoint(upper(a2)),
              KvOrganizerMacView::DragOperationGeneric);
    // A failed ASSERT in a handler leaves only the lambda; the test carries on after pressAndDrag.
    // That is why the outcome is checked again outside.
    ASSERT_NE(ctrl->dragLineLayer(), nullptr);
    EXPECT_FALSE(ctrl->dragLineLayer()->isHidden());
    // The line sits on the top edge of the widened frame, which takes in the space between rows,
    // and not on the edge of the row as drawn.
    EXPECT_NEAR(ctrl->dragLineLayer()->frame().center().y(),
                ctrl->frameOfElementIgnoreSpaces(a2, true).y(), 0.01);
    // The lower half of a folder highlights the folder and hides the line.
    EXPECT_EQ(view()->updateDraggingWithLocalPoint(lower(f)),
              KvOrganizerMacView::DragOperationGeneric);
    EXPECT_TRUE(ctrl->dragLineLayer()->isHidden());
    ASSERT_NE(ctrl->dragFolderLayer(), nullptr);
    EXPECT_FALSE(ctrl->dragFolderLayer()->isHidden());
    EXPECT_EQ(ctrl->dragFolderLayer()->frame(), ctrl->frameOfElementIgnoreSpaces(f, true));
    // The lower half of an account in a folder: line below it, its folder highlighted.
    EXPECT_EQ(view()->updateDraggingWithLocalPoint(lower(f0)),
              KvOrganizerMacView::DragOperationGeneric);
    EXPECT_FALSE(ctrl->dragLineLayer()->isHidden());
    // Line and folder highlight may show together: the line gives the place among the members, the
    // highlight tells which list it belongs to.
    EXPECT_EQ(ctrl->dragFolderLayer()->frame(), ctrl->frameOfElementIgnoreSpaces(f, true));
    EXPECT_EQ(view()->updateDraggingWithLocalPoint(lower(a1)),
              KvOrganizerMacView::DragOperationGeneric);
    // A1 is a member of the top level, which has no row to highlight, so the highlight left from F
    // must go.
    EXPECT_TRUE(ctrl->dragFolderLayer()->isHidden());
    // The drop goes through Qt's events, to the place the last move found.
    QDragMoveEvent move(lower(a2).toPoint(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                        Qt::NoModifier);
    // A2's lower half gives index 2 for A0, counted without A0 itself, and so the order A1 A2 A0 F
    // A3 expected at the end.
    QCoreApplication::sendEvent(view(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(lower(a2), Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view(), &drop);
    EXPECT_TRUE(drop.isAccepted());
  });
  pressAndDrag(a0, 200);
  ASSERT_NE(begun, nullptr);
  EXPECT_EQ(titles(root()), (QStringList{"A1", "A2", "A0", "F", "A3"}));
  // The drop must also clear the drag's state. A dragged element or a start flag left behind would
  // leak into the next press.
  EXPECT_TRUE(ctrl->dragLineLayer()->isHidden());
  EXPECT_EQ(view()->draggingElement(), nullptr);
  EXPECT_FALSE(view()->dragStarted());
}

// The drag's picture is the dragged row, and the drop lands where the pointer is let go, also
// when the last move reported another place (the top edge of a folder, then let go over its
// body: into the folder, not before it).
TEST_F(OrganizerDragTest, ThePictureShowsTheRowAndTheDropLandsWhereThePointerIsLetGo) {
  // Counts the handler's runs, so that a drag which never started cannot pass as a test without
  // failures.
  int begun = 0;
  view()->setDragBeginHandler([&](QDrag& drag) {
    ++begun;
    const QImage picture = drag.pixmap().toImage();
    ASSERT_FALSE(picture.isNull());
    // An empty or evenly filled picture has a single pixel value, whereas drawn text and an icon
    // have many because of their smoothed edges. More than 8 values are required, and over 50
    // pixels with an alpha above 200 of 255, so a nearly transparent picture fails too.
    QSet<QRgb> colours;
    int opaque = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QRgb pixel = picture.pixel(x, y);
        colours.insert(pixel);
        if (qAlpha(pixel) > 200) ++opaque;
      }
    EXPECT_GT(colours.size(), 8) << "the row's icon and title, not one colour";
    EXPECT_GT(opaque, 50);
    // Enter and move both report the top edge of F, so the view's remembered place is index 2 of
    // the top level. The drop then comes at F's lower part, and the result tells which of the two
    // points was used.
    QDragEnterEvent enter(topEdge(f).toPoint(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(view(), &enter);
    QDragMoveEvent move(topEdge(f).toPoint(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(view(), &move);
    ASSERT_TRUE(move.isAccepted());
    // The layer may not exist yet if no folder was highlighted so far; missing and hidden count as
    // the same.
    EXPECT_TRUE(ctrl->dragFolderLayer() == nullptr || ctrl->dragFolderLayer()->isHidden())
        << "the top edge places before the folder";
    QDropEvent drop(lower(f), Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view(), &drop);
    EXPECT_TRUE(drop.isAccepted());
  });
  pressAndDrag(a0, 200);
  ASSERT_EQ(begun, 1);
  // A drop into a folder goes to the front, index 0, and not behind its last member.
  EXPECT_EQ(titles(f), (QStringList{"A0", "F0", "F1", "G"}));
  EXPECT_EQ(titles(root()), (QStringList{"A1", "A2", "F", "A3"}));
  EXPECT_TRUE(!ctrl->dragFolderLayer() || ctrl->dragFolderLayer()->isHidden());
}

// Over a folder's row only a thin band along its top edge places the dragged row before the
// folder; anywhere else on the row, its upper half too, the folder is highlighted and the drop
// goes into it. An account row still parts at its middle.
TEST_F(OrganizerDragTest, AFolderRowTakesTheDropOverItsWholeBodyButItsTopEdge) {
  struct Case {
    const char* name;
    kvp::ManagedObject* over;
    double share;   // of the row's height from its top
    // Added to the share, so a case can name a spot relative to the row's height or a fixed
    // distance from its top. On a row 40 high, 0 and 2 give 2 below the top, while 0.3 and 0 give
    // 12.
    double points;  // and this far below
    bool into;      // the folder highlighted and the line hidden
    QStringList root;
    QStringList folder;
  };
  // The top level and the folder after each drop.
  const QStringList beforeF{"A1", "A2", "A0", "F", "A3"}, beforeA3{"A1", "A2", "F", "A0", "A3"};
  const QStringList without{"A1", "A2", "F", "A3"}, members{"F0", "F1", "G"};
  const QStringList intoF{"A0", "F0", "F1", "G"};
  const Case cases[] = {
      // clang-format off
      {"top edge of a folder: before it",        f,  0,    2, false, beforeF,  members},
      {"upper half of a folder, below its edge", f,  0.3,  0, true,  without,  intoF},
      {"lower half of a folder: into it",        f,  0.75, 0, true,  without,  intoF},
      {"upper half of an account: before it",    a3, 0.3,  0, false, beforeA3, members},
      // clang-format on
  };
  for (const Case& c : cases) {
    // Adds the case's name to failures reported from inside the handler and from the helpers too,
    // where the checks have no message of their own.
    SCOPED_TRACE(c.name);
    // Read anew for each case, since the row positions change with every drop and with the move
    // back.
    const QRectF frame = ctrl->frameOfElement(c.over);
    const QPointF point(frame.center().x(), frame.y() + frame.height() * c.share + c.points);
    // The handler refers to this round's point and case, which is fine because it runs within the
    // pressAndDrag call below and is replaced in the next round.
    view()->setDragBeginHandler([&](QDrag& drag) {
      QDragEnterEvent enter(point.toPoint(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                            Qt::NoModifier);
      QCoreApplication::sendEvent(view(), &enter);
      QDragMoveEvent move(point.toPoint(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                          Qt::NoModifier);
      QCoreApplication::sendEvent(view(), &move);
      ASSERT_TRUE(move.isAccepted());
      // Visible alone is not enough: the highlight must lie exactly over F's widened frame, or one
      // around another folder would pass.
      const bool highlighted =
          ctrl->dragFolderLayer() && !ctrl->dragFolderLayer()->isHidden() &&
          ctrl->dragFolderLayer()->frame() == ctrl->frameOfElementIgnoreSpaces(f, true);
      const bool line = ctrl->dragLineLayer() && !ctrl->dragLineLayer()->isHidden();
      EXPECT_EQ(highlighted, c.into);
      // Exactly one of the two indicators may show here: the line for a place before the row, the
      // highlight for a place in the folder.
      EXPECT_EQ(line, !c.into);
      QDropEvent drop(point, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(view(), &drop);
      EXPECT_TRUE(drop.isAccepted());
    });
    pressAndDrag(a0, 200);
    EXPECT_EQ(titles(root()), c.root);
    EXPECT_EQ(titles(f), c.folder);
    // Back to the start for the next case.
    ASSERT_TRUE(ctrl->moveObjectToDestinationObject(a0, a1, true, false));
    refresh();
    ASSERT_EQ(titles(root()), (QStringList{"A0", "A1", "A2", "F", "A3"}));
  }
  // The last handler still refers to a point that ended with the loop body, so it must not stay
  // installed.
  view()->setDragBeginHandler(nullptr);
}

TEST_F(OrganizerDragTest, RefusedPlacesOfferNoDrop) {
  int begun = 0;
  view()->setDragBeginHandler([&](QDrag& drag) {
    ++begun;
    // The events as Qt sends them, with the drag's own data.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(view(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // A folder over itself or anything inside it: no operation, no line.
    for (kvp::ManagedObject* inside : QList<kvp::ManagedObject*>{f, f0, g, g0}) {
      // F itself, its members and the contents of the nested G are all tried, since the check has
      // to look up the whole chain of parents and not just at the direct one.
      QDragMoveEvent move(upper(inside).toPoint(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                          Qt::NoModifier);
      QCoreApplication::sendEvent(view(), &move);
      EXPECT_FALSE(move.isAccepted());
      // Besides refusing the event the view must forget the place, so that a drop arriving anyway
      // would find no destination.
      EXPECT_EQ(view()->destinationObject(), nullptr);
      EXPECT_TRUE(!ctrl->dragLineLayer() || ctrl->dragLineLayer()->isHidden());
    }
    // A permitted row after the refused ones shows that a refusal does not last for the rest of
    // the drag.
    QDragMoveEvent over(upper(a1).toPoint(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(view(), &over);
    EXPECT_TRUE(over.isAccepted());
    EXPECT_EQ(view()->destinationObject(), a1);
    // Leaving ends the drag without a drop, so the tree stays as it was and the drags that follow
    // can rely on the same order.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view(), &leave);
    EXPECT_EQ(view()->destinationObject(), nullptr);
    EXPECT_TRUE(ctrl->dragLineLayer()->isHidden());
  });
  pressAndDrag(f, 200);
  EXPECT_EQ(begun, 1);

  // The last top-level account over the region below itself: nothing to do.
  view()->setDragBeginHandler([&](QDrag&) {
    ++begun;
    // A3 already stands at the end, so the move would change nothing and no operation is offered.
    // The region is still recognised: the destination and the last-element flag are set, which
    // separates this case from a point where there is nothing at all.
    EXPECT_EQ(view()->updateDraggingWithLocalPoint(belowLast()),
              KvOrganizerMacView::DragOperationNone);
    EXPECT_EQ(view()->destinationObject(), a3);
    EXPECT_TRUE(view()->isLastElement());
  });
  pressAndDrag(a3, 200);
  EXPECT_EQ(begun, 2);
  EXPECT_EQ(titles(root()), (QStringList{"A0", "A1", "A2", "F", "A3"}));

  // A nested account over the same region moves to the end of the top level.
  view()->setDragBeginHandler([&](QDrag&) {
    ++begun;
    // The same point as for A3, but G0 comes from another list, so here the move has an effect and
    // is offered.
    EXPECT_EQ(view()->updateDraggingWithLocalPoint(belowLast()),
              KvOrganizerMacView::DragOperationGeneric);
    EXPECT_TRUE(view()->performDragOperation());
  });
  pressAndDrag(g0, 200);
  EXPECT_EQ(titles(root()).last(), "G0");

  // Another process or view offering our row type is refused on entering.
  QMimeData foreign;
  // No row of this view is being dragged at this moment. The row type alone must not be enough,
  // because the view would have no element of its own to move.
  foreign.setData(KvOrganizerMacView::kPrivateDragType, "0");
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view(), &enter);
  EXPECT_FALSE(enter.isAccepted());
}

TEST_F(OrganizerDragTest, DragsStartOnlyAfterATenthOfASecondAndOnlyFromRows) {
  int begun = 0;
  view()->setDragBeginHandler([&](QDrag&) { ++begun; });
  // 80 ms after the press is still below the tenth of a second, so the move is ignored however far
  // the pointer went.
  pressAndDrag(a1, 80);
  // The release ends the press at 90 ms, before the limit, so that it cannot turn into a drag
  // later on.
  sendMouse(QEvent::MouseButtonRelease, ctrl->frameOfElement(a1).center(), clock + 90,
            Qt::NoButton);
  EXPECT_EQ(begun, 0);
  EXPECT_EQ(view()->draggingElement(), nullptr);
  // Empty space below every row starts nothing.
  view()->resize(300, 1200);
  ctrl->updateLayout();
  const QPointF empty(100, 1190);
  ASSERT_EQ(ctrl->elementAtPoint(empty), nullptr);
  clock += 5000;
  sendMouse(QEvent::MouseButtonPress, empty, clock);
  sendMouse(QEvent::MouseMove, empty + QPointF(0, 2), clock + 10);
  // 300 ms is well past the limit, so the missing row is the only thing left that can prevent the
  // drag.
  sendMouse(QEvent::MouseMove, empty + QPointF(0, 4), clock + 300);
  EXPECT_EQ(begun, 0);
  sendMouse(QEvent::MouseButtonRelease, empty, clock + 310, Qt::NoButton);
  pressAndDrag(a1, 150);
  EXPECT_EQ(begun, 1);
}

TEST_F(OrganizerDragTest, RowSizeThreeOffersNoEndRegion) {
  kvp::UserDefaults::standardUserDefaults().setIntegerForKey(3, KvAccountSectionCtrl::kCellSizeKey);
  // The new size takes effect in two steps: the controller reads the setting again, then the
  // refresh lays out the rows, and belowLast is computed from that layout.
  ctrl->updateCellSizes();
  refresh();
  view()->setDragBeginHandler([&](QDrag&) {
    EXPECT_EQ(view()->updateDraggingWithLocalPoint(belowLast()),
              KvOrganizerMacView::DragOperationNone);
    EXPECT_FALSE(view()->isLastElement());
  });
  // G0 is used because, as a nested account, it could move to the end of the top level. A refusal
  // therefore comes from the missing region and not from a move without effect.
  pressAndDrag(g0, 200);
}

// ---- Drops of files ---------------------------------------------------------------------------

class OrganizerFileDropTest : public OrganizerDragTest {
 protected:
  void SetUp() override {
    OrganizerDragTest::SetUp();
    ASSERT_TRUE(files.isValid());
    window = std::make_shared<dbtest::RecordingWindow>();
    // From here on errors and questions raised by the database's objects go to the recording
    // window, where the tests count and read them.
    db->setOpenDatabaseGuiCtrl(window);
    // An import runs already: what the drop queues stays in the queues to be read.
    for (auto kind :
         {KvCImportQueue::CSV, KvCImportQueue::MT940, KvCImportQueue::OFX, KvCImportQueue::QIF})
      db->startedImport(kind);
  }
  void TearDown() override {
    // The window is detached before the base class takes the database down, while db can still be
    // used.
    db->setOpenDatabaseGuiCtrl(nullptr);
    OrganizerDragTest::TearDown();
  }
  QUrl file(const QString& name) {
    const QString path = QDir(files.path()).filePath(name);
    QFile out(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    // One byte will do: the drop is judged by name and by kind of file, and no import gets to read
    // the content. The file must exist, though, since directories and links are told apart on
    // disk.
    out.write("x");
    return QUrl::fromLocalFile(path);
  }
  // Empties the queue while reading it, so a second call for the same kind returns only what was
  // queued in between.
  QList<QVariant> queued(KvCImportQueue::Kind kind) {
    QList<QVariant> items;
    while (auto next = db->nextFileFromImportQueue(kind)) items << *next;
    return items;
  }
  // The data is destroyed when this returns. The later update and drop calls take no data, so they
  // work from what the view kept on entering.
  int enter(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    return view()->draggingEntered(&data);
  }
  // The colour carries the verdict: green where the drop would be taken, red where it is refused.
  QColor highlightBorder() const { return ctrl->dropHighlightLayer()->borderColor(); }

  // The directory and the files in it are deleted when the fixture is destroyed.
  QTemporaryDir files;
  std::shared_ptr<dbtest::RecordingWindow> window;
};

TEST_F(OrganizerFileDropTest, CsvFilesGoToTheAccountWithItsPermanentID) {
  // The extension is compared without regard to case, so b.CSV is accepted along with a.csv.
  EXPECT_EQ(enter({file("a.csv"), file("b.CSV")}), KvOrganizerMacView::DragOperationCopy);
  EXPECT_EQ(view()->updateDraggingWithLocalPoint(upper(a1)), KvOrganizerMacView::DragOperationCopy);
  EXPECT_EQ(highlightBorder(), KvColor::greenColor().systemColor());
  EXPECT_TRUE(view()->performDragOperation());
  view()->draggingEnded();
  EXPECT_FALSE(view()->correctFileForDragDrop());
  EXPECT_TRUE(ctrl->dropHighlightLayer()->isHidden());
  const QList<QVariant> items = queued(KvCImportQueue::CSV);
  ASSERT_EQ(items.size(), 2);
  // A CSV item is a map of the file and the account, because such a file goes to the account it
  // was dropped on. The ID is stored as URI text, so it has to be the permanent one: a temporary
  // ID would no longer name the account once it is replaced.
  const QString id = items[0].toMap().value("AccountID").toString();
  EXPECT_FALSE(a1->objectID().isTemporaryID());
  EXPECT_EQ(id, a1->objectID().URIRepresentation().toString());
  EXPECT_EQ(items[1].toMap().value("AccountID").toString(), id);
  // The items keep the order of the dropped files and the spelling of their names.
  EXPECT_TRUE(items[1].toMap().value("FileUrl").toUrl().fileName() == "b.CSV");
}

TEST_F(OrganizerFileDropTest, RefusedFilesAndTargets) {
  // Without an extension, a directory, a link or a remote file: the whole drop is refused.
  EXPECT_EQ(enter({file("a.csv"), file("noext")}), KvOrganizerMacView::DragOperationNone);
  EXPECT_EQ(enter({QUrl::fromLocalFile(files.path())}), KvOrganizerMacView::DragOperationNone);
  const QString link = QDir(files.path()).filePath("link.csv");
  // The link points to a real CSV file and has the right extension itself, so being a link is the
  // only reason left to refuse it.
  ASSERT_TRUE(QFile::link(file("real.csv").toLocalFile(), link));
  EXPECT_EQ(enter({QUrl::fromLocalFile(link)}), KvOrganizerMacView::DragOperationNone);
  EXPECT_EQ(enter({QUrl("https://example.org/a.csv")}), KvOrganizerMacView::DragOperationNone);
  EXPECT_FALSE(view()->correctFileForDragDrop());

  // CSV over a folder: the refusing highlight, no operation, nothing queued.
  EXPECT_EQ(enter({file("c.csv")}), KvOrganizerMacView::DragOperationCopy);
  EXPECT_EQ(view()->updateDraggingWithLocalPoint(upper(f)), KvOrganizerMacView::DragOperationNone);
  EXPECT_EQ(highlightBorder(), KvColor::redColor().systemColor());
  const QImage image = renderLayer(*ctrl->mainLayer(), 2);
  const QRectF frame = ctrl->frameOfElement(f);
  // One point below the row's top edge the drawn highlight must show. The layer's colour alone
  // would not prove that it is rendered on top of the row, hence the check that red exceeds green
  // by more than 60.
  const QColor pixel = pixelAt(image, frame.center().x(), frame.y() + 1);
  EXPECT_GT(pixel.red(), pixel.green() + 60);
  // The drop refuses by itself as well, without relying on the caller having respected the
  // operation returned before.
  EXPECT_FALSE(view()->performDragOperation());
  view()->draggingEnded();
  EXPECT_TRUE(queued(KvCImportQueue::CSV).isEmpty());

  // Mixed kinds pass the entry; over an account or a folder the refusal shows and the drop
  // says why, queueing nothing; elsewhere there is nothing to drop on.
  for (const QList<QUrl>& mixed :
       {QList<QUrl>{file("d.csv"), file("e.qif")}, QList<QUrl>{file("g.csv"), file("h.sta")}}) {
    // The casts give both pointers one type, without which the braced list has no type to loop
    // over.
    for (kvp::ManagedObject* target :
         {static_cast<kvp::ManagedObject*>(a1), static_cast<kvp::ManagedObject*>(f)}) {
      EXPECT_EQ(enter(mixed), KvOrganizerMacView::DragOperationCopy);
      // Copy is offered in spite of the red highlight. Without an operation no drop would be
      // delivered, and the message explaining the refusal is raised only there.
      EXPECT_EQ(view()->updateDraggingWithLocalPoint(upper(target)),
                KvOrganizerMacView::DragOperationCopy);
      EXPECT_FALSE(ctrl->dropHighlightLayer()->isHidden());
      EXPECT_EQ(highlightBorder(), KvColor::redColor().systemColor());
      const qsizetype before = window->errors.size();
      EXPECT_FALSE(view()->performDragOperation());
      view()->draggingEnded();
      ASSERT_EQ(window->errors.size(), before + 1);
      EXPECT_EQ(window->errors.last()->error_description(),
                kvp::tr("_DRAG_DROP_MIXED_IMPORT_FILES_DESC"));
      // The text keys begin with an underscore. If a missing translation came back as its key,
      // both sides of the comparison above would be equal, and only this check would notice.
      EXPECT_FALSE(window->errors.last()->error_description().startsWith(QLatin1Char('_')));
      EXPECT_TRUE(ctrl->dropHighlightLayer()->isHidden());
    }
  }
  for (const auto kind : {KvCImportQueue::CSV, KvCImportQueue::MT940, KvCImportQueue::QIF})
    EXPECT_TRUE(queued(kind).isEmpty());
}

TEST_F(OrganizerFileDropTest, OfxOnAFolderHighlightsTheAccountAreaAndQueuesWithoutAccount) {
  EXPECT_EQ(enter({file("x.ofx")}), KvOrganizerMacView::DragOperationCopy);
  EXPECT_EQ(view()->updateDraggingWithLocalPoint(upper(f)), KvOrganizerMacView::DragOperationCopy);
  const QRectF last = ctrl->frameOfElement(section()->lastElementInList());
  // An OFX file is not tied to one row, so the highlight spans the full width of the view from the
  // top down to the bottom of the last row, instead of F's frame.
  EXPECT_EQ(ctrl->dropHighlightLayer()->frame(), QRectF(0, 0, view()->width(), last.bottom()));
  EXPECT_EQ(highlightBorder(), KvColor::greenColor().systemColor());
  EXPECT_TRUE(view()->performDragOperation());
  view()->draggingEnded();
  const QList<QVariant> items = queued(KvCImportQueue::OFX);
  ASSERT_EQ(items.size(), 1);
  // The queued item is the bare URL, not a map as for CSV, so it carries no account.
  EXPECT_EQ(items[0].toUrl().fileName(), "x.ofx");
  // Through Qt's events: a QIF file dropped on an account.
  QMimeData data;
  data.setUrls({file("y.qif")});
  QDragEnterEvent enterEvent(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view(), &enterEvent);
  EXPECT_TRUE(enterEvent.isAccepted());
  QDragMoveEvent move(upper(a0).toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view(), &move);
  EXPECT_TRUE(move.isAccepted());
  QDropEvent drop(upper(a0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // Exactly one item shows that the drop event queued the file once, although enter, move and drop
  // all carried the same data.
  EXPECT_EQ(queued(KvCImportQueue::QIF).size(), 1);
}

// ---- Drops of entries -------------------------------------------------------------------------

class OrganizerEntryDropTest : public OrganizerFileDropTest {
 protected:
  void SetUp() override {
    OrganizerFileDropTest::SetUp();
    entry = tm->addNewTransactionWithDateAmountToAccount(ledgertest::day(2026, 6, 1, 10),
                                                         dec("-12.50"), a0);
    // The archives below hold object IDs as URI text. Permanent IDs are obtained first so that
    // this text keeps naming the same objects until the view looks them up.
    context()->obtainPermanentIDsForObjects({entry, a0, a1, a2});
  }
  static QByteArray archive(const QVariantMap& map) {
    return kvp::KeyedArchiver::archivedDataWithRootObject(map);
  }
  // The view accepts exactly these two keys, so SouceAccountID must keep this spelling here and in
  // the cases below.
  QByteArray entryArchive(kvp::ManagedObject* dragged, kvp::ManagedObject* source) const {
    return archive({{"EntryObjectID", dragged->objectID().URIRepresentation().toString()},
                    {"SouceAccountID", source->objectID().URIRepresentation().toString()}});
  }
  // Hides the base class's enter for URLs: inside this fixture only the version for archive bytes
  // can be called without naming the base class.
  int enter(const QByteArray& bytes) {
    QMimeData data;
    data.setData(KvOrganizerMacView::kTransactionDragType, bytes);
    return view()->draggingEntered(&data);
  }
  // Keeps the order of the buttons and includes the cancelling one, so a question with a single
  // choice gives two names.
  QStringList buttonNames(const KvErrorPtr& question) const {
    QStringList names;
    for (const auto& button : question->buttonDefinitions()) names << button->name();
    return names;
  }
  // Needs a preceding enter with a valid archive, and a target that accepts the entry. The
  // question arrives as an error in the window, so the list is compared before and after; null
  // means that the drop raised none, and an older question is never returned by mistake.
  KvErrorPtr dropOn(KvCDAccount* target) {
    EXPECT_EQ(view()->updateDraggingWithLocalPoint(upper(target)),
              KvOrganizerMacView::DragOperationMove);
    const qsizetype before = window->errors.size();
    EXPECT_TRUE(view()->performDragOperation());
    view()->draggingEnded();
    return window->errors.size() > before ? window->errors.last() : nullptr;
  }

  KvCDEntry* entry = nullptr;
};

TEST_F(OrganizerEntryDropTest, ArchivesThatAreNotTwoEntryDictionariesOfThisStoreAreRefused) {
  const QString entryURI = entry->objectID().URIRepresentation().toString();
  const QString accountURI = a0->objectID().URIRepresentation().toString();
  QString otherStore = entryURI;
  // Overwrites the four characters after the two slashes, where the URI names its store. The rest
  // stays the same, so the text is still well formed and differs only in the store.
  otherStore.replace(otherStore.indexOf("//") + 2, 4, "FFFF");
  const struct {
    const char* name;
    // Each archive breaks one condition and is otherwise valid. The oversized one appends as many
    // characters as the limit allows for the whole archive, so with the URI in front it is certain
    // to exceed it.
    QByteArray bytes;
  } cases[] = {
      {"garbage", QByteArray("not an archive")},
      {"three entries",
       archive(
           {{"EntryObjectID", entryURI}, {"SouceAccountID", accountURI}, {"Extra", accountURI}})},
      {"one entry", archive({{"EntryObjectID", entryURI}})},
      {"array", kvp::KeyedArchiver::archivedDataWithRootObject(QVariantList{entryURI, accountURI})},
      {"number instead of text", archive({{"EntryObjectID", 5}, {"SouceAccountID", accountURI}})},
      {"entry and account swapped",
       archive({{"EntryObjectID", accountURI}, {"SouceAccountID", entryURI}})},
      {"another store", archive({{"EntryObjectID", otherStore}, {"SouceAccountID", accountURI}})},
      {"oversized",
       archive({{"EntryObjectID",
                 entryURI + QString(KvOrganizerMacView::kMaxTransactionDragBytes, 'x')},
                {"SouceAccountID", accountURI}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(enter(c.bytes), KvOrganizerMacView::DragOperationNone) << c.name;
    // A refused archive must leave no trace in the view, or a later move could treat the drag as
    // one of an entry.
    EXPECT_FALSE(view()->isDraggingTransaction()) << c.name;
    EXPECT_EQ(view()->draggingEntry(), nullptr) << c.name;
  }
  // The counterpart to the cases: a proper archive built from the same entry and account is
  // accepted, so the refusals come from the changes made to them.
  EXPECT_NE(enter(entryArchive(entry, a0)), KvOrganizerMacView::DragOperationNone);
  EXPECT_EQ(view()->draggingEntry(), entry);
  view()->draggingExited();
  EXPECT_EQ(view()->draggingEntry(), nullptr);
  view()->draggingEnded();
}

TEST_F(OrganizerEntryDropTest, SourceAccountRefusesAndLeavingAnAccountHidesTheHighlight) {
  enter(entryArchive(entry, a0));
  // A0 is the source named in the archive, so dropping there would move the entry to where it
  // already is. The highlight stays visible in red to show the refusal.
  EXPECT_EQ(view()->updateDraggingWithLocalPoint(upper(a0)), KvOrganizerMacView::DragOperationNone);
  EXPECT_EQ(highlightBorder(), KvColor::redColor().systemColor());
  EXPECT_FALSE(ctrl->dropHighlightLayer()->isHidden());
  EXPECT_EQ(view()->updateDraggingWithLocalPoint(upper(a1)), KvOrganizerMacView::DragOperationMove);
  EXPECT_EQ(highlightBorder(), KvColor::greenColor().systemColor());
  // Over a folder the highlight goes at once.
  EXPECT_EQ(view()->updateDraggingWithLocalPoint(upper(f)), KvOrganizerMacView::DragOperationNone);
  EXPECT_TRUE(ctrl->dropHighlightLayer()->isHidden());
  EXPECT_EQ(view()->destinationObject(), nullptr);
  view()->draggingExited();
  view()->draggingEnded();
}

TEST_F(OrganizerEntryDropTest, QuestionsOfferWhatIsAllowedMoveFirst) {
  enter(entryArchive(entry, a0));
  const KvErrorPtr both = dropOn(a1);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->title(), kvp::tr("_DRAG_DROP_ENTRY_CREATE_TRANSFER_OR_MOVE_ENTRY_TITLE"));
  ASSERT_EQ(both->buttonDefinitions().size(), 3);
  // The order matters beyond looks: the answers test below performs the buttons by index, 0 to
  // move and 1 to transfer.
  EXPECT_EQ(buttonNames(both)[0], kvp::tr("_DRAG_DROP_ENTRY_MOVE_ENTRY"));
  EXPECT_EQ(buttonNames(both)[1], kvp::tr("_DRAG_DROP_ENTRY_CREATE_TRANSFER"));
  EXPECT_EQ(both->buttonDefinitions()[2]->mode(), KvErrorButtonDefinition::CancelButton);
  EXPECT_FALSE(view()->isDraggingTransaction());
  EXPECT_TRUE(ctrl->dropHighlightLayer()->isHidden());

  // A split: only the transfer.
  KvCDSplitEntry* split = tm->addNewSplitToTransaction(entry);
  context()->obtainPermanentIDsForObjects({split});
  enter(entryArchive(split, a0));
  const KvErrorPtr transferOnly = dropOn(a2);
  ASSERT_TRUE(transferOnly);
  EXPECT_EQ(transferOnly->title(), kvp::tr("_DRAG_DROP_ENTRY_CREATE_TRANSFER_TITLE"));
  EXPECT_EQ(buttonNames(transferOnly).size(), 2);
  EXPECT_EQ(buttonNames(transferOnly)[0], kvp::tr("_DRAG_DROP_ENTRY_CREATE_TRANSFER"));
}

TEST_F(OrganizerEntryDropTest, AnswersMoveOrTransferAndAFailedTransferIsShown) {
  enter(entryArchive(entry, a0));
  // The question is kept and answered twice below, long after the drag has ended, so its buttons
  // must carry the entry and the target themselves instead of reading them from the view.
  const KvErrorPtr question = dropOn(a1);
  ASSERT_TRUE(question);
  // Moving: the entry changes its account; undo brings it back.
  context()->processPendingChanges();
  // Changes still pending are processed before the group opens, and the move's own before it
  // closes. The group then holds the move alone, and a single undo brings back the account without
  // also undoing the creation of the entry.
  context()->undoManager()->beginUndoGrouping();
  EXPECT_TRUE(question->buttonDefinitions()[0]->perform());
  context()->processPendingChanges();
  context()->undoManager()->endUndoGrouping();
  EXPECT_EQ(KvCTransactionsManager::accountOf(entry), a1);
  context()->undoManager()->undo();
  context()->processPendingChanges();
  EXPECT_EQ(KvCTransactionsManager::accountOf(entry), a0);

  // Transferring after the entry got a transfer elsewhere: refused, and the user is told.
  KvErrorPtr error;
  // This gives the entry a transfer to A2, so the question's second answer, a transfer to A1, is
  // out of date when it is performed.
  ASSERT_TRUE(tm->transferEntryToAccountError(entry, a2, &error));
  const qsizetype before = window->errors.size();
  // Performing reports true even though the transfer is refused. The failure shows up only as a
  // further error in the window, and its type must differ from the question's, or it could be the
  // same question asked again.
  EXPECT_TRUE(question->buttonDefinitions()[1]->perform());
  ASSERT_EQ(window->errors.size(), before + 1);
  EXPECT_NE(window->errors.last()->type(), question->type());
  // An answer whose objects are gone does nothing.
  view()->dragDropMoveEntry(QVariantList{QVariant::fromValue(kvp::ObjectID())});
  view()->dragDropCreateTransfer(QVariant());
  EXPECT_EQ(window->errors.size(), before + 1);
}

}  // namespace
