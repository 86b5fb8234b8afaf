// The widget's rows (texts, colours, edit-mode frames, progress) and edit mode (removal,
// dragging), and the panel's pictures for a reviewer when KV_GALLERY_DIR is set.
#include "WidgetTestSupport.h"

#include "KvWAccountChangesView.h"
#include "KvWAccountRowView.h"
#include "KvWAccountView.h"
#include "KvWButton.h"
#include "KvWNoAccountsView.h"
#include "KvWidgetOnlineManager.h"
#include "KvWidgetPanel.h"
#include "KvWidgetPictures.h"

#include "KvImageView.h"
#include "KvLabel.h"

#include <QtCore/QBuffer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressBar>

#include <cmath>

namespace {

using namespace widgettest;
using Files = KvCWidgetAccountFiles;

// The host clock of the animations, moved by hand.
class FixedClock {
 public:
  // The animator is shared by the whole process and calls this lambda for the time, so it reads
  // the member of this very object. The object has to stay where it is for as long as the clock is
  // set.
  FixedClock() {
    KvWViewAnimator::sharedAnimator().setClockForTesting([this] { return time; });
  }
  // Takes the lambda away before the time it reads is gone; a later animation would otherwise call
  // into a destroyed object.
  ~FixedClock() { KvWViewAnimator::sharedAnimator().setClockForTesting(nullptr); }
  // Sets the time first and then lets the animator work out its state once for that moment.
  // Running animations land on t directly, with no steps in between.
  void advanceTo(double t) {
    time = t;
    KvWViewAnimator::sharedAnimator().advance();
  }
  double time = 100;
};

// Tests single rows and views without a controller, so values go in through the setters and no
// account file is needed.
class WidgetRows : public WidgetFixture {
 protected:
  std::unique_ptr<KvWAccountRowView> makeRow() {
    return std::make_unique<KvWAccountRowView>(QRectF(0, 0, 315, 50), "ACC", "DB");
  }
};

// Checks text and colour separately, because they depend on different things: the text needs both
// an amount and a known currency, while the colour follows the sign of the amount alone.
TEST_F(WidgetRows, BalanceTextAndColourFollowTheSign) {
  auto row = makeRow();
  KvWAccountView* view = row->accountView();
  struct Case {
    const char* balance;
    const char* code;
    const char* text;
    KvColor colour;
  };
  const KvColor zero(0.354, 0.471, 0.86, 1);
  const KvColor red(251.0 / 255.0, 47.0 / 255.0, 48.0 / 255.0, 1);
  const KvColor green(0, 1, 0, 1);
  // The amounts are padded to two decimals, so -12.5 reads -12.50, and the currency code is
  // accepted in lower case too.
  const std::vector<Case> cases = {
      {"0", "EUR", "0.00 \u20AC", zero},
      {"-12.5", "EUR", "-12.50 \u20AC", red},
      {"1234.5", "eur", "1234.50 \u20AC", green},
      {"7", "XYZ", "", green},  // no such currency: no text, the colour still follows
  };
  for (const Case& c : cases) {
    view->setBalanceWithCurrency(dec(c.balance), QString::fromLatin1(c.code));
    EXPECT_EQ(view->balanceText(), QString::fromUtf8(c.text)) << c.balance;
    EXPECT_EQ(view->accountBalanceLabel()->textColor().systemColor(), c.colour.systemColor())
        << c.balance;
  }
  // A missing amount and an empty currency code each clear the text. Both calls start from a view
  // that has already been given other values.
  view->setBalanceWithCurrency(std::nullopt, "EUR");
  EXPECT_EQ(view->balanceText(), "");
  view->setBalanceWithCurrency(dec("1"), "");
  EXPECT_EQ(view->balanceText(), "");
}

// Pictures come from files of the group container: large ones are not decoded.
TEST_F(WidgetRows, OnlySmallPicturesAreDecoded) {
  // Builds a square PNG of one colour in memory. Such a picture compresses to few bytes even with
  // 2048 pixels a side, so the large case is about the dimensions and not about the amount of
  // data.
  const auto png = [](int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  };
  // Rejected input, whether too large or no picture at all, comes back as a null image, so a
  // caller can test for isNull().
  EXPECT_EQ(KvWidgetPictures::accountImageFromData(png(128)).size(), QSize(128, 128));
  EXPECT_TRUE(KvWidgetPictures::accountImageFromData(png(2048)).isNull());
  EXPECT_TRUE(KvWidgetPictures::accountImageFromData("not a picture").isNull());
}

TEST_F(WidgetRows, TheDetailLineFallsBackFromNumberToIBANToHolder) {
  struct Case {
    const char* name;
    QVariantMap values;
    const char* detail;
  };
  // The order is account number, IBAN, holder. An empty number counts as missing: with "" and
  // "DE02" the line shows DE02.
  const std::vector<Case> cases = {
      {"number",
       {{Files::kAccountID, "123"}, {Files::kIBAN, "DE02"}, {Files::kHolderName, "H"}},
       "123"},
      {"empty number", {{Files::kAccountID, ""}, {Files::kIBAN, "DE02"}}, "DE02"},
      {"holder only", {{Files::kHolderName, "Erika Mustermann"}}, "Erika Mustermann"},
  };
  for (const Case& c : cases) {
    auto row = makeRow();
    QVariantMap information = c.values;
    information.insert(Files::kTitle, "Giro");
    row->updateAccountInformationFromDictionary(information);
    EXPECT_EQ(row->accountView()->detailTitle(), c.detail) << c.name;
    EXPECT_EQ(row->accountTitle(), "Giro");
  }
  // Nothing to show leaves the line as it was.
  auto row = makeRow();
  // The second dictionary holds a title only. An update is thus a partial one for the detail line,
  // and the 9 from the first call stays.
  row->updateAccountInformationFromDictionary({{Files::kAccountID, "9"}});
  row->updateAccountInformationFromDictionary({{Files::kTitle, "T"}});
  EXPECT_EQ(row->accountView()->detailTitle(), "9");
  // A hidden balance is not written.
  row->updateAccountInformationFromDictionary({{Files::kShowsBalance, false},
                                               {Files::kBalance, QVariant::fromValue(dec("5"))},
                                               {Files::kCurrency, "EUR"}});
  EXPECT_EQ(row->accountView()->balanceText(), "");
}

// Feeds the label counts on both sides of zero. Zero and negative counts share one text and the
// grey colour; positive counts are white.
TEST_F(WidgetRows, TheCountOfNewTransactionsHasSingularPluralAndNone) {
  KvWAccountChangesView changes(QRectF(0, 0, 60, 20));
  EXPECT_EQ(changes.text(), "");
  // Without a text only the padding is left, 5 wide and 4 high.
  EXPECT_EQ(changes.currentNeededSize(), QSizeF(5, 4));
  struct Case {
    qint64 count;
    const char* text;
    bool grey;
  };
  for (const Case& c : std::vector<Case>{
           {2, "2 new", false}, {1, "1 new", false}, {0, "No new", true}, {-3, "No new", true}}) {
    changes.updateChangesLabelWithChanges(c.count);
    EXPECT_EQ(changes.text(), c.text) << c.count;
    EXPECT_EQ(changes.changesLabel()->textColor().systemColor(),
              c.grey ? KvColor(0.5, 0.5, 0.5, 1).systemColor() : QColor(Qt::white))
        << c.count;
  }
  // Measured on the text of the last case, "No new". The width is that of the string plus the same
  // padding of 5.
  const QSizeF needed = changes.currentNeededSize();
  EXPECT_EQ(needed.width(), changes.currentNeededStringSize().width() + 5);
  // A negative count reaches the label as none.
  KvWAccountView view(QRectF(0, 0, 278, 50), "A", "D");
  view.setNumberOfChanges(-4);
  EXPECT_EQ(view.accountUpdatesLabel()->changes(), 0);
}

// Follows one change into edit mode and one back, each 0.25 s long, by setting the clock to the
// start, the middle and the end.
TEST_F(WidgetRows, EditModeNarrowsTheAccountViewOnTheHostClock) {
  // Declared before the row so that the row is destroyed first, while the clock is still set.
  FixedClock clock;
  auto row = makeRow();
  const double w = 315;
  // The account view starts at x 32 and is 315 - 37 = 278 wide; in edit mode it is 315 - 52 = 263
  // wide. The left edge stays, only the width changes.
  EXPECT_EQ(row->accountView()->frame(), QRectF(32, 0, w - 37, 50));
  EXPECT_TRUE(row->deleteButton()->isHidden());
  EXPECT_EQ(KvWViewAnimator::opacityOf(row->reorderImageView()), 0);
  row->setEditableAnimated(true, true);
  // The delete button appears as soon as the change starts, whereas the reorder picture fades in
  // with the animation.
  EXPECT_FALSE(row->deleteButton()->isHidden());
  // Half of 0.25 s after the start at 100. The width is then midway between 278 and 263, which is
  // 270.5 or w - 44.5.
  clock.advanceTo(100.125);
  EXPECT_NEAR(row->accountView()->frame().width(), w - 44.5, 0.01);  // half way, linear
  clock.advanceTo(100.25);
  EXPECT_EQ(row->accountView()->frame(), QRectF(32, 0, w - 52, 50));
  EXPECT_EQ(KvWViewAnimator::opacityOf(row->reorderImageView()), 1);
  // The rectangle computed from the bounds has to agree with the one the animation ends on, or a
  // later layout would make the view jump.
  EXPECT_EQ(row->rectForAccountViewWithBounds(row->bounds()), row->accountView()->frame());
  EXPECT_EQ(row->reorderImageView()->frame(), QRectF(w - 15, 21, 15, 7));
  // Moves the clock on before the way back starts, so that this animation runs from 101 to 101.25.
  clock.advanceTo(101);
  row->setEditableAnimated(false, true);
  clock.advanceTo(101.25);
  EXPECT_EQ(row->accountView()->frame(), QRectF(32, 0, w - 37, 50));
  EXPECT_EQ(KvWViewAnimator::opacityOf(row->reorderImageView()), 0);
  EXPECT_TRUE(row->deleteButton()->isHidden());
}

// Runs in real time without a FixedClock, since the delay before hiding is measured with a timer
// of its own.
TEST_F(WidgetRows, TheProgressBarHidesHalfASecondAfterTheEnd) {
  auto row = makeRow();
  KvWAccountView* view = row->accountView();
  // Calls while hidden do nothing.
  row->updateProgressWithValue(0.7);
  // Ending a progress that was never started must not make the bar appear.
  row->endProgressWithValue(1);
  EXPECT_FALSE(view->showsProgress());
  row->startProgress();
  EXPECT_TRUE(view->showsProgress());
  row->updateProgressWithValue(0.4);
  EXPECT_DOUBLE_EQ(view->progressValue(), 0.4);
  row->endProgressWithValue(0);  // keeps the value
  EXPECT_DOUBLE_EQ(view->progressValue(), 0.4);
  EXPECT_TRUE(view->showsProgress());
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(waitFor([&] { return !view->showsProgress(); }));
  // The timer starts only after endProgressWithValue has returned, so the measured time can fall a
  // little short of half a second. The bound of 450 ms leaves room for that.
  EXPECT_GE(timer.elapsed(), 450);
  // showsProgress() turns false before the fades are over, so the final opacities of the detail
  // line and the bar are waited for as well.
  EXPECT_TRUE(waitFor([&] { return KvWViewAnimator::opacityOf(view->detailTitleLabel()) == 1; }));
  EXPECT_TRUE(
      waitFor([&] { return KvWViewAnimator::opacityOf(view->onlineFetchProgress()) == 0; }));
}

// ---- Edit mode.

class WidgetEditMode : public WidgetFixture {
 protected:
  // The base SetUp comes first because it deletes the accounts folder. The four files are written
  // before the controller is built, so its first update finds them and makes four rows of 50, 200
  // in height.
  void SetUp() override {
    WidgetFixture::SetUp();
    for (const char* id : {"A", "B", "C", "D"}) ASSERT_TRUE(write(account(id, id)));
    controller = std::make_unique<TodayViewController>(
        std::make_unique<RecordingLauncher>(std::make_shared<QList<QStringList>>()));
    KvWidgetOnlineManager::Environment environment;
    environment.documentsFolder = documents();
    controller->setWidgetOnlineManager(std::make_unique<KvWidgetOnlineManager>(environment));
    controller->awakeFromNib();
    controller->widgetPerformUpdate();
    controller->updateHeight();
  }
  // Lists the identifiers in the order of the rows, which is also the order of their slots from
  // the top down.
  QStringList ids() const {
    QStringList out;
    for (KvWAccountRowView* row : controller->accountRows()) out << row->accountIdentifier();
    return out;
  }
  // Sends a mouse event straight to the controller, not to the child widget under the point, with
  // y in the controller's coordinates. On release the set of held buttons is empty, as Qt reports
  // the state after the event. The event is handled before send() returns, so results can be
  // checked at once.
  void send(QEvent::Type type, double y) {
    const QPointF point(100, y);
    QMouseEvent event(type, point, controller->mapToGlobal(point), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(controller.get(), &event);
  }
  std::unique_ptr<TodayViewController> controller;
};

// Goes through a removal by click, one that fails, and the removal of the last accounts.
TEST_F(WidgetEditMode, RemovalDeletesTheFileAndShrinksThePanel) {
  controller->widgetDidBeginEditing();
  KvWAccountRowView* b = controller->accountRowViewForAccountIdentifier("B");
  ASSERT_TRUE(b);
  QTest::mouseClick(b->deleteButton(), Qt::LeftButton);
  EXPECT_FALSE(QFile::exists(Files::widgetFilePathForSyncID("B")));
  EXPECT_EQ(ids(), (QStringList{"A", "C", "D"}));
  // Three rows of 50 are left.
  EXPECT_EQ(controller->heightForView(), 150);
  // The stored order runs from the bottom row to the top one, the reverse of ids().
  EXPECT_EQ(controller->storedAccountOrder(), (QStringList{"D", "C", "A"}));

  // A file that cannot be deleted keeps its row, and the user learns why.
  controller->stopWatchingGroupFolder();
  const QString path = Files::widgetFilePathForSyncID("A");
  ASSERT_TRUE(QFile::remove(path));
  // Puts a folder with content in place of the file of A. QFile::remove cannot delete a folder, so
  // the removal fails whatever rights the user has.
  ASSERT_TRUE(QDir().mkpath(path + "/inside"));
  controller->accountWithIdentifierShouldBeRemoved("A");
  EXPECT_EQ(ids(), (QStringList{"A", "C", "D"}));
  EXPECT_TRUE(controller->statusText().startsWith("Not removed"))
      << controller->statusText().toStdString();
  ASSERT_TRUE(QDir(path).removeRecursively());

  // The last account goes: the no-accounts view, an empty order.
  for (const char* id : {"A", "C", "D"}) controller->accountWithIdentifierShouldBeRemoved(id);
  EXPECT_TRUE(controller->accountRows().isEmpty());
  EXPECT_TRUE(controller->noAccountsView());
  EXPECT_TRUE(controller->storedAccountOrder().isEmpty());
  EXPECT_TRUE(controller->statusText().isEmpty());
}

// Drives drags with mouse events and a clock moved by hand, since a row only follows the mouse
// once it has been held long enough.
TEST_F(WidgetEditMode, DraggingMovesRowsSlotBySlot) {
  FixedClock clock;
  // Outside edit mode a press grabs nothing.
  send(QEvent::MouseButtonPress, 25);
  // A whole second passes after the press, so it is the missing edit mode and not a short hold
  // that keeps the rows in place.
  clock.advanceTo(101);
  send(QEvent::MouseMove, 140);
  send(QEvent::MouseButtonRelease, 140);
  EXPECT_EQ(ids(), (QStringList{"A", "B", "C", "D"}));

  controller->widgetDidBeginEditing();
  clock.advanceTo(102);
  struct Drag {
    const char* name;
    double press;
    std::vector<double> moves;
    QStringList rows;
  };
  // Each case starts from the order the one before it left, so the cases cannot be swapped. In the
  // first, A lies at 0 to 50; moves of 30 and 80 bring its lower edge to 80 and 130, inside the
  // slots of B (50 to 100) and C (100 to 150). In the second, A lies at 100 to 150 and a move of
  // -30 brings its upper edge to 70. In the last, the mouse would take A to -45 and -20, but it
  // stops at 0.
  const std::vector<Drag> drags = {
      // A's lower edge passes 40 % into B, then into C.
      {"down two slots", 25, {55, 105}, {"B", "C", "A", "D"}},
      // A's upper edge passes 60 % up into C.
      {"up one slot", 125, {95}, {"B", "A", "C", "D"}},
      {"within 0.1 s nothing moves", 75, {}, {"B", "A", "C", "D"}},
      {"above the top the row stays inside", 75, {-20, 5}, {"A", "B", "C", "D"}},
  };
  for (const Drag& drag : drags) {
    send(QEvent::MouseButtonPress, drag.press);
    if (drag.moves.empty()) {
      // Moves by more than a whole slot only 0.05 s after the press, which is too early to count
      // as a drag.
      clock.advanceTo(clock.time + 0.05);
      send(QEvent::MouseMove, drag.press + 60);
    }
    // Now the hold is longer than 0.1 s, and the moves below are followed.
    clock.advanceTo(clock.time + 0.2);
    for (double y : drag.moves) {
      send(QEvent::MouseMove, y);
      for (KvWAccountRowView* row : controller->accountRows()) {
        // The bounds are checked after every single move, because a row outside the panel in
        // mid-drag would not show in the final order.
        EXPECT_GE(row->frame().y(), 0) << drag.name;
        EXPECT_LE(row->frame().bottom(), 200) << drag.name;
      }
    }
    send(QEvent::MouseButtonRelease, drag.moves.empty() ? drag.press : drag.moves.back());
    // Gives the rows time to slide into their slots; the frames below are compared exactly.
    clock.advanceTo(clock.time + 0.3);
    EXPECT_EQ(ids(), drag.rows) << drag.name;
    QStringList stored = drag.rows;
    std::reverse(stored.begin(), stored.end());
    EXPECT_EQ(controller->storedAccountOrder(), stored) << drag.name;
    // Every row ends in its own slot.
    const QList<KvWAccountRowView*> rows = controller->accountRows();
    for (qsizetype i = 0; i < rows.size(); ++i)
      EXPECT_EQ(rows.at(i)->frame(), controller->frameForElementAtRow(i)) << drag.name << i;
  }
}

// The panel: its height follows the rows, Edit/Done switches edit mode, and the refresh timer
// runs only while the panel is shown.
TEST_F(WidgetEditMode, ThePanelFollowsTheControllersHeightAndEditMode) {
  // The panel brings a controller of its own, so the one from SetUp is dropped and does not work
  // on the same files.
  controller.reset();
  KvWidgetPanel panel(std::make_unique<RecordingLauncher>(std::make_shared<QList<QStringList>>()));
  EXPECT_FALSE(panel.refreshTimer().isActive());
  panel.show();
  EXPECT_TRUE(panel.refreshTimer().isActive());
  EXPECT_EQ(panel.refreshTimer().interval(), 15 * 60 * 1000);
  // Four rows of 50 below the header. The height is waited for, as it need not be reached when
  // show() returns.
  EXPECT_TRUE(waitFor([&] { return panel.height() == KvWidgetPanel::kHeaderHeight + 200; }));
  EXPECT_EQ(panel.width(), 320);
  EXPECT_EQ(panel.editButton()->title(), "Edit");
  QTest::mouseClick(panel.editButton(), Qt::LeftButton);
  EXPECT_TRUE(panel.controller()->canEditRows());
  EXPECT_EQ(panel.editButton()->title(), "Done");
  for (KvWAccountRowView* row : panel.controller()->accountRows()) EXPECT_TRUE(row->isEditable());
  QTest::mouseClick(panel.editButton(), Qt::LeftButton);
  EXPECT_FALSE(panel.controller()->canEditRows());
  // Deletes the file behind the panel's back. The panel has to notice this itself and shrink by
  // one row.
  remove("D");
  EXPECT_TRUE(waitFor([&] { return panel.height() == KvWidgetPanel::kHeaderHeight + 150; }));
  panel.hide();
  EXPECT_FALSE(panel.refreshTimer().isActive());
}

// ---- Pictures.

TEST_F(WidgetEditMode, Gallery) {
  // Without the variable the test is skipped, so a normal run writes no pictures.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR");
  if (out.isEmpty()) GTEST_SKIP() << "KV_GALLERY_DIR is not set";
  controller.reset();
  for (const char* id : {"A", "B", "C", "D"}) remove(id);
  // The three records differ in what they show: a balance with an IBAN, a hidden balance with an
  // online amount, and a long title without an account number, where the detail line falls back to
  // the holder.
  QVariantMap shown = account("G1", "Girokonto", "1234.56");
  shown.insert(Files::kIBAN, "DE02120300000000202051");
  QVariantMap hidden = account("G2", "Tagesgeld", "-87.10");
  hidden.insert(Files::kShowsBalance, false);
  hidden.insert(Files::kOnlineRelation,
                QVariantMap{{Files::kLastImportDate, at(2026, 6, 9)},
                            {Files::kOnlineAmount, QVariant::fromValue(dec("-87.10"))}});
  QVariantMap progress = account("G3", "Kreditkarte mit langem Namen", "0");
  progress.remove(Files::kAccountID);
  progress.insert(Files::kHolderName, "Erika Mustermann");
  // Pictures as the application stores them: PNG bytes.
  const auto picture = [](const QColor& colour) {
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(8, 8, 112, 112), 24, 24);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  };
  shown.insert(Files::kImage, picture(QColor(52, 120, 246)));
  hidden.insert(Files::kImage, picture(QColor(48, 176, 112)));
  progress.insert(Files::kImage, picture(QColor(230, 150, 40)));
  for (const QVariantMap& record : {shown, hidden, progress}) ASSERT_TRUE(write(record));

  // Writes the widget at single and double size, for example 320 or 640 pixels wide for the panel.
  // The device pixel ratio makes the drawing scale with the image. Only the children are rendered,
  // without the window background, so the black fill stays visible behind them. A failed ASSERT
  // leaves just this lambda, and the test goes on.
  const auto save = [&](QWidget& widget, const QString& name) {
    QApplication::processEvents();
    for (double ratio : {1.0, 2.0}) {
      QImage image(QSize(int(std::lround(widget.width() * ratio)),
                         int(std::lround(widget.height() * ratio))),
                   QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(ratio);
      image.fill(Qt::black);
      widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      const QString file = QStringLiteral("%1/widget_%2_%3x.png").arg(out, name).arg(int(ratio));
      ASSERT_TRUE(image.save(file)) << file.toStdString();
    }
  };
  // Stands before the panel so that the panel is destroyed first. With the clock fixed, each jump
  // below carries the animations to their end, and no picture catches them half way.
  FixedClock clock;
  KvWidgetPanel panel(std::make_unique<RecordingLauncher>(std::make_shared<QList<QStringList>>()));
  panel.show();
  ASSERT_TRUE(waitFor([&] { return panel.controller()->accountRows().size() == 3; }));
  QTest::qWait(150);
  clock.advanceTo(200);
  if (KvWAccountRowView* row = panel.controller()->accountRowViewForAccountIdentifier("G1"))
    row->accountView()->setNumberOfChanges(2);
  if (KvWAccountRowView* row = panel.controller()->accountRowViewForAccountIdentifier("G3")) {
    row->startProgress();
    row->updateProgressWithValue(0.6);
  }
  clock.advanceTo(201);
  save(panel, "panel");
  panel.toggleEditing();
  clock.advanceTo(202);
  save(panel, "edit");
  panel.toggleEditing();
  clock.advanceTo(203);
  // Removing all three accounts brings up the view for no accounts, the last picture.
  for (const char* id : {"G1", "G2", "G3"})
    panel.controller()->accountWithIdentifierShouldBeRemoved(id);
  clock.advanceTo(204);
  save(panel, "no_accounts");
}

}  // namespace
