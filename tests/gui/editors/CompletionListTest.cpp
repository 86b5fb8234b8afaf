// The completion framework: the controller's delay and choice, the list's size and keyboard
// selection, the standard row.
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include <memory>

#include "EditorsTestSupport.h"
#include "KvAutocompletionView.h"
#include "KvAutocompletionViewTableCell.h"
#include "KvBasicAutocompletionCtrl.h"
#include "KvColor.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxTableView.h"
#include "KvTableRowView.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvTextFieldEscapeDelegate.h"
#include "KvView.h"
#include "SVGData.h"

namespace {

// Offers the names containing the typed text.
class NamesCtrl : public KvBasicAutocompletionCtrl {
 public:
  using KvBasicAutocompletionCtrl::KvBasicAutocompletionCtrl;
  QStringList names;
  // Counts the runs of doAutocompletion, which tells one delayed search from a search for each
  // key.
  int searches = 0;
  // Reads the field when the search runs, not when a key is pressed, so a delayed call sees the
  // latest text. Empty text closes the list, because contains() would otherwise match every name.
  // A search that finds nothing still hands its empty result to showOrUpdateList, which does the
  // closing.
  void doAutocompletion() override {
    ++searches;
    const QString text = acTextField()->text();
    QVariantList found;
    for (const QString& name : names) {
      if (name.contains(text, Qt::CaseInsensitive)) found << name;
    }
    if (text.isEmpty()) {
      closeList();
    } else {
      showOrUpdateList(found, std::nullopt);
    }
  }
};

// Serves as both delegates of the field and writes to one list, so the order of changes, end and
// escape can be read from calls.
struct Previous : KvTextFieldDelegate, KvTextFieldEscapeDelegate {
  QStringList calls;
  void controlTextDidChange(KvTextField& field) override { calls << "change:" + field.text(); }
  void controlTextDidEndEditing(KvTextField&) override { calls << "end"; }
  bool controlTextShouldEndEditing(KvTextField&) override { return false; }
  void escapeKeyPressed(KvTextField&) override { calls << "escape"; }
};

class Completion : public testing::Test {
 protected:
  // The delegates are set before the controller is built: it is given &previous to pass messages
  // on to, and puts it back when destroyed. Focus comes last, because type() and key() send to the
  // editor of the field being edited.
  void SetUp() override {
    window = std::make_unique<KvView>(QRectF(0, 0, 400, 300));
    field = new KvTextField(QRectF(20, 20, 250, 22));
    // A second widget that can take the focus, so that Tab has somewhere to go.
    other = new QLineEdit(window.get());
    other->setGeometry(20, 260, 100, 22);
    window->addSubview(field);
    field->setDelegate(&previous);
    field->setEscapeDelegate(&previous);
    ctrl = std::make_unique<NamesCtrl>(
        field, &previous, [this](const QVariant& v) { chosen << v.toString(); }, &callbackObject);
    ctrl->names = {"Anna", "Annabel", "Hannah", "Joanna", "Marianne", "Susanna", "Otto"};
    activate(*window);
    field->setFocus();
  }
  void type(const QString& text) { QTest::keyClicks(field->currentEditor(), text); }
  void key(Qt::Key k) { QTest::keyClick(field->currentEditor(), k); }
  // Types and waits for the delayed search to show its list.
  void typeAndWait(const QString& text) {
    type(text);
    ASSERT_NE(ctrl->autocompletionDelayTimer(), nullptr);
    // The text must match one of the names, or the wait runs out. With a list already open it
    // would end at once, so later changes of the text are awaited by the number of entries
    // instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl->autocompletionView() != nullptr; }, 3000));
  }
  // Needs an open list, so it belongs between typeAndWait() and the choice.
  int selected() const {
    return ctrl->autocompletionView()->tableView()->osxTableView()->selectedRow();
  }

  std::unique_ptr<KvView> window;
  KvTextField* field = nullptr;
  QLineEdit* other = nullptr;
  Previous previous;
  QObject callbackObject;
  QStringList chosen;
  // Declared last and so destroyed first, while the field and the previous delegate it deals with
  // still exist.
  std::unique_ptr<NamesCtrl> ctrl;
};

TEST_F(Completion, ABurstOfKeysSearchesOnceAndTheListShowsFourAndAHalfRows) {
  // Six of the seven names contain "ann", all but Otto.
  typeAndWait("ann");
  EXPECT_EQ(ctrl->searches, 1);
  EXPECT_EQ(ctrl->autocompletionDelayTimer(), nullptr);
  // Every change still reaches the previous delegate.
  EXPECT_EQ(previous.calls, QStringList({"change:a", "change:an", "change:ann"}));
  KvAutocompletionView* list = ctrl->autocompletionView();
  EXPECT_EQ(field->autocompletionView(), list);
  EXPECT_EQ(list->completionObjects().size(), 6);
  // Six full rows would take 6 × 32 = 192, so the limit applies here.
  EXPECT_EQ(list->contentContainerView()->frame().height(), 144);  // 4 × 32 + 16
  EXPECT_EQ(list->windowFrame().width(), 260);                     // the field's width with margins
  type("ab");                                                      // "annab": Annabel only
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ctrl->autocompletionView()->completionObjects().size() == 1; }, 3000));
  EXPECT_EQ(ctrl->autocompletionView(), list);  // the same list, new entries
  EXPECT_EQ(list->contentContainerView()->frame().height(), 32);
  // Three Backspaces turn "annab" into "an", which the same six names contain.
  key(Qt::Key_Backspace);
  key(Qt::Key_Backspace);
  key(Qt::Key_Backspace);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ctrl->autocompletionView()->completionObjects().size() == 6; }, 3000));
  EXPECT_EQ(list->contentContainerView()->frame().height(), 144);
  // The text is now "anot".
  type("ot");  // nothing: the empty result closes the list
  ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl->autocompletionView() == nullptr; }, 3000));
  EXPECT_EQ(field->autocompletionView(), nullptr);
}

TEST_F(Completion, ThreeRowsMakeAListOf96) {
  // The names are read at each search, so replacing them before typing is enough. The three rows
  // take 3 × 32 = 96, below the limit of 144, and none is cut.
  ctrl->names = {"Otto", "Otis", "Ottilie"};
  typeAndWait("ot");
  EXPECT_EQ(ctrl->autocompletionView()->contentContainerView()->frame().height(), 96);
}

TEST_F(Completion, ArrowsWrapAroundAndReturnChoosesOnce) {
  // Rows follow the order of names: Anna 0, Annabel 1, Hannah 2, Joanna 3, Marianne 4, Susanna 5.
  typeAndWait("ann");
  key(Qt::Key_Up);  // no selection: the first row
  EXPECT_EQ(selected(), 0);
  key(Qt::Key_Up);  // from the first row to the last
  EXPECT_EQ(selected(), 5);
  key(Qt::Key_Down);  // after the last row the first
  EXPECT_EQ(selected(), 0);
  key(Qt::Key_Down);
  EXPECT_EQ(selected(), 1);
  key(Qt::Key_Return);
  EXPECT_EQ(chosen, QStringList({"Annabel"}));
  EXPECT_EQ(field->text(), "Annabel");
  EXPECT_EQ(ctrl->autocompletionView(), nullptr);
  EXPECT_EQ(field->autocompletionView(), nullptr);
  // The text the choice wrote starts no search.
  EXPECT_EQ(ctrl->autocompletionDelayTimer(), nullptr);
  field->setText("program");
  EXPECT_EQ(ctrl->autocompletionDelayTimer(), nullptr);
}

TEST_F(Completion, ReturnWithoutSelectionKeepsItsNormalMeaning) {
  int actions = 0;
  // The counter shows that Return got through to the field although a list was open.
  field->setTargetAction(&callbackObject, [&](KvTextField&) { ++actions; });
  typeAndWait("ann");
  key(Qt::Key_Return);  // no row selected: the field commits, nothing is chosen
  EXPECT_TRUE(chosen.isEmpty());
  EXPECT_EQ(actions, 1);
}

TEST_F(Completion, EscapeClosesTheListThenGoesToTheEscapeDelegate) {
  typeAndWait("ann");
  key(Qt::Key_Escape);
  EXPECT_EQ(ctrl->autocompletionView(), nullptr);
  // The list uses up the first Escape; the delegate hears of the key only once no list is left.
  EXPECT_FALSE(previous.calls.contains("escape"));
  key(Qt::Key_Escape);
  EXPECT_EQ(previous.calls.last(), "escape");
}

TEST_F(Completion, TabCancelsAPendingSearchAndEndingClosesTheList) {
  // Uses type() without waiting, so that Tab arrives while the search is still pending.
  type("an");
  ASSERT_NE(ctrl->autocompletionDelayTimer(), nullptr);
  key(Qt::Key_Tab);
  EXPECT_EQ(ctrl->autocompletionDelayTimer(), nullptr);
  // Handles just the events already due and does not sit out the delay; the missing timer is what
  // rules out a later search.
  QApplication::processEvents();
  EXPECT_EQ(ctrl->searches, 0);  // nothing left that could search
  EXPECT_EQ(ctrl->autocompletionView(), nullptr);
  EXPECT_EQ(previous.calls.last(), "end");
}

TEST_F(Completion, CtrlSpaceSearchesAtOnce) {
  // Nothing is awaited here: the list must be there when keyClick returns. The timer these keys
  // started must be gone as well, or a second search would follow.
  type("ann");
  QTest::keyClick(field->currentEditor(), Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(ctrl->searches, 1);
  ASSERT_NE(ctrl->autocompletionView(), nullptr);
  EXPECT_EQ(ctrl->autocompletionDelayTimer(), nullptr);
  // While the list is shown the command is the list's and does nothing more.
  QTest::keyClick(field->currentEditor(), Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(ctrl->searches, 1);
}

TEST_F(Completion, AClickChoosesTheRow) {
  typeAndWait("ann");
  KvOsxTableView* table = ctrl->autocompletionView()->tableView()->osxTableView();
  // y = 2 × 32 + 10 = 74 lies in the third row, from 64 to 96, which shows Hannah.
  QTest::mouseClick(table, Qt::LeftButton, Qt::NoModifier, QPoint(20, 32 * 2 + 10));
  ASSERT_TRUE(QTest::qWaitFor([&] { return chosen == QStringList({"Hannah"}); }, 2000));
  EXPECT_EQ(field->text(), "Hannah");
}

TEST_F(Completion, ADestroyedControllerGivesTheFieldBackAndClosesItsList) {
  typeAndWait("ann");
  // A QPointer turns null when its object is deleted. No events are handled between reset() and
  // the check, so the list has to go during the controller's destruction, not through a pending
  // deleteLater().
  QPointer<KvAutocompletionView> list = ctrl->autocompletionView();
  ctrl.reset();
  EXPECT_TRUE(list.isNull());
  EXPECT_EQ(field->autocompletionView(), nullptr);
  EXPECT_EQ(field->delegate(), &previous);
  EXPECT_EQ(field->autocompletionTrigger(), nullptr);
  type("x");  // reaches the previous delegate, nothing freed is called
  EXPECT_EQ(previous.calls.last(), "change:annx");
}

TEST_F(Completion, RowsAndRowViewsAreReusedByIdentifier) {
  typeAndWait("ann");
  KvOsxTableView* table = ctrl->autocompletionView()->tableView()->osxTableView();
  QSet<QWidget*> rowViews;
  QSet<QWidget*> cells;
  // Five rows are at least partly visible at a height of 144. Rows without a view are skipped, and
  // the check after the loop keeps the test from passing with nothing collected.
  for (int row = 0; row < 5; ++row) {
    if (KvTableRowView* view = table->rowViewAtRow(row)) {
      EXPECT_EQ(view->objectName(), "selectionRowView");
      rowViews.insert(view);
    }
    if (QWidget* cell = table->viewAtRow(row)) {
      EXPECT_EQ(cell->objectName(), "AutocompletionFallbackView");
      cells.insert(cell);
    }
  }
  ASSERT_FALSE(rowViews.isEmpty());
  ctrl->autocompletionView()->setCompletionObjects({"Anna", "Hannah"});
  for (int row = 0; row < 2; ++row) {
    EXPECT_TRUE(rowViews.contains(table->rowViewAtRow(row))) << row;
    EXPECT_TRUE(cells.contains(table->viewAtRow(row))) << row;
  }
  // Row 1 showed Annabel before, so a reused cell must also have been filled anew.
  EXPECT_EQ(static_cast<KvAutocompletionViewTableCell*>(table->viewAtRow(1))->textLabel()->text(),
            "Hannah");
}

TEST(KvAutocompletionViewTableCells, RecoloursASelectedSvgIconAndRestoresIt) {
  KvAutocompletionViewTableCell cell(QRectF(0, 0, 240, 32));
  std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/checkmark.svg"));
  ASSERT_TRUE(svg);
  cell.imageView()->setSvgData(svg);
  cell.layoutSubviews();
  EXPECT_EQ(cell.imageView()->frame(), QRectF(2, 2, 28, 28));
  EXPECT_EQ(cell.textLabel()->frame(), QRectF(33, 0, 198, 16));
  // Read before the selection, which recolours the very SVGData object that the test shares with
  // the cell.
  const QColor main = svg->mainColor();
  const QColor border = svg->borderColor();
  cell.setIsSelected(true);
  cell.setIsSelected(true);  // twice: the icon's own colours are still remembered
  EXPECT_EQ(svg->mainColor(), KvColor::kavaroOrganizerSelectedFontColor().systemColor());
  EXPECT_EQ(svg->borderColor(), KvColor::kavaroNormalTextColor().systemColor());
  EXPECT_EQ(cell.textLabel()->textColor().systemColor(),
            KvColor::kavaroOrganizerSelectedFontColor().systemColor());
  cell.setIsSelected(false);
  EXPECT_EQ(svg->mainColor(), main);
  EXPECT_EQ(svg->borderColor(), border);
  EXPECT_EQ(cell.textLabel()->textColor().systemColor(),
            KvColor::kavaroNormalTextColor().systemColor());
  EXPECT_TRUE(cell.hasDivider());
  cell.setIsLastRow(true);
  EXPECT_FALSE(cell.hasDivider());
  // The divider has to come back, since a reused cell can move from the last row to another.
  cell.setIsLastRow(false);
  EXPECT_TRUE(cell.hasDivider());
}

}  // namespace
