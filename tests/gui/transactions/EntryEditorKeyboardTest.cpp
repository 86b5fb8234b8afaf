// Typing into the inspector in the database window: Tab and Shift+Tab walk its fields, an entry
// made with "+" takes the amount typed next, and Ctrl+Z takes back the last edit.
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollBar>

#include "EntryEditorWindowTestSupport.h"
#include "KvAmountEditorView.h"
#include "KvButton.h"
#include "KvCDateFormatter.h"
#include "KvCTagKeywordManager.h"
#include "KvCheckbox.h"
#include "KvColor.h"
#include "KvDateTextView.h"
#include "KvFunctionBarButton.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"
#include "KvPopoverFrame.h"
#include "KvScrollView.h"
#include "KvTextView.h"
#include "KvTransactionListCtrl.h"
#include "KvTransferPartnerChooser.h"
#include "ManagedObjectContext.h"

using namespace inspectorwindow;

namespace {

class InspectorKeyboard : public InspectorWindowFixture {
 protected:
  struct Field {
    const char* name;
    QWidget* view;
  };
  std::vector<Field> fields() const {
    const KvEntryInspectorGuiCtrl& i = *inspector;
    return {Field{"date", i.dateField()},
            Field{"amount", i.amountField()},
            Field{"title", i.titleField()},
            Field{"payee", i.transferPartnerChooser()},
            Field{"category", i.categoryPopUp()},
            Field{"comment", i.commentTextView()},
            Field{"tags", i.tagsTextView()},
            Field{"check number", i.checkNumberTextView()},
            Field{"attachments", i.showMediaButton()},
            Field{"recurring", i.showLocallRecurringTransactionSettingsButton()},
            Field{"active", i.activeCheckbox()},
            Field{"flag", i.flagButton()}};
  }
  // The inspector field holding the keyboard focus, "outside" when none does.
  std::string focusedField() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
      const QWidget* active = QApplication::activeWindow();
      return std::string("nothing (active: ") +
             (active ? active->metaObject()->className() : "none") + ")";
    }
    for (const Field& field : fields())
      if (field.view && (field.view == focus || field.view->isAncestorOf(focus))) return field.name;
    return std::string("outside (") + focus->metaObject()->className() + ")";
  }
  // The offscreen platform makes every window it shows the active one, the date picker (which
  // takes no focus) too, and none when it closes; a window manager keeps the database window
  // active: so does this.
  void keepWindowActive() const {
    QWidget* main = window->mainWindow();
    if (QApplication::activeWindow() != main) QApplication::setActiveWindow(main);
  }
  // Presses the key on whatever has the focus, as the keyboard does.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
    keepWindowActive();
    // Without a focus widget the keys go to the window (its menu's keys still work).
    QWidget* focus = QApplication::focusWidget();
    if (!focus) focus = window->mainWindow();
    QTest::keyClick(focus, key, modifiers);
    QCoreApplication::processEvents();
    keepWindowActive();
  }
  void type(const QString& text) const {
    keepWindowActive();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QTest::keyClicks(focus, text);
    QCoreApplication::processEvents();
    keepWindowActive();
  }
  // A new entry shown and selected, the keyboard in its payee field: one Tab from the category.
  KvCDEntry* bakeryEntryWithPayeeFocused() {
    KvCDEntry* entry = addEntry(3, "-12.00", QStringLiteral("Bakery"));
    if (!entry) return nullptr;
    showAccount(giro);
    select({entry});
    keyViewOf(inspector->transferPartnerChooser())->setFocus(Qt::MouseFocusReason);
    return until([&] { return focusedField() == "payee"; }) ? entry : nullptr;
  }
};

}  // namespace

TEST_F(InspectorKeyboard, TabWalksTheFieldsTopToBottomAndShiftTabWalksBack) {
  KvCDEntry* entry = addEntry(3, "-12.00", QStringLiteral("Bakery"));
  ASSERT_TRUE(entry);
  showAccount(giro);
  select({entry});
  ASSERT_EQ(inspector->transactions(), QList<KvCDBasisEntry*>{entry});
  keyViewOf(inspector->dateField())->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(until([&] { return focusedField() == "date"; })) << focusedField();

  // Forwards through every field, and round to the date again without leaving the inspector.
  const std::vector<std::string> order = {"amount",   "title",   "payee",
                                          "category", "comment", "tags"};
  std::vector<std::string> walked;
  for (int i = 0; i < 12 && (walked.empty() || walked.back() != "date"); ++i) {
    press(Qt::Key_Tab);
    walked.push_back(focusedField());
  }
  ASSERT_GE(walked.size(), order.size());
  EXPECT_EQ(std::vector<std::string>(walked.begin(), walked.begin() + qsizetype(order.size())),
            order);
  EXPECT_EQ(walked.back(), "date") << "the walk leaves the inspector";
  for (const std::string& name : walked) EXPECT_EQ(name.rfind("outside", 0), std::string::npos);

  // Backwards: the same fields in the opposite order.
  std::vector<std::string> back;
  for (size_t i = 0; i < walked.size(); ++i) {
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    back.push_back(focusedField());
  }
  std::vector<std::string> expected(walked.rbegin() + 1, walked.rend());
  expected.push_back("date");
  EXPECT_EQ(back, expected);
}

TEST_F(InspectorKeyboard, TextTypedAfterTabFromTheAmountLandsInTitleAndPayee) {
  KvCDEntry* entry = addEntry(3, "-12.00");
  ASSERT_TRUE(entry);
  showAccount(giro);
  select({entry});
  keyViewOf(inspector->amountField())->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(until([&] { return focusedField() == "amount"; })) << focusedField();
  type(QStringLiteral("42.50"));
  press(Qt::Key_Tab);
  ASSERT_EQ(focusedField(), "title");
  type(QStringLiteral("Market"));
  press(Qt::Key_Tab);
  ASSERT_EQ(focusedField(), "payee");
  type(QStringLiteral("Farmer"));
  press(Qt::Key_Tab);
  EXPECT_EQ(focusedField(), "category");
  EXPECT_EQ(entry->amount(), money("-42.50"));
  EXPECT_EQ(entry->title(), "Market");
  EXPECT_EQ(entry->transfer_text(), "Farmer");
}

TEST_F(InspectorKeyboard, AnAmountTypedRightAfterThePlusButtonGoesIntoTheNewEntry) {
  KvCDEntry* older = addEntry(3, "-5.00", QStringLiteral("Older"));
  ASSERT_TRUE(older);
  showAccount(giro);
  KvFunctionBarButton* plus = list->transactionListCtrl()->addTransactionButton();
  ASSERT_TRUE(plus);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    select({older});
    const QList<KvCDBasisEntry*> before = list->allShownEntries();
    // The click and the keys at once, before any turn of the event loop: the keys wait in the
    // queue as a fast typist's keys do.
    QTest::mouseClick(plus, Qt::LeftButton, Qt::NoModifier, plus->rect().center());
    // Each key on a turn of its own, the way keys come in while the window works on.
    for (const QChar c : QString::number(10 + round) + QStringLiteral(".25")) {
      keepWindowActive();
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus ? focus : window->mainWindow(), c.toLatin1());
      for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    }
    press(Qt::Key_Return);
    KvCDEntry* made = nullptr;
    for (KvCDBasisEntry* shown : list->allShownEntries())
      if (!before.contains(shown)) made = dynamic_cast<KvCDEntry*>(shown);
    ASSERT_TRUE(made);
    EXPECT_EQ(inspector->transactions(), QList<KvCDBasisEntry*>{made});
    EXPECT_EQ(made->amount(), money("-10.25") - kvp::Decimal(round)) << focusedField();
  }
}

// The same with nothing selected before "+": the inspector comes up for the new entry only, and
// the keys typed at once still land in its amount.
TEST_F(InspectorKeyboard, AnAmountTypedRightAfterThePlusButtonWithNothingSelectedIsKept) {
  ASSERT_TRUE(addEntry(3, "-5.00", QStringLiteral("Older")));
  showAccount(giro);
  KvFunctionBarButton* plus = list->transactionListCtrl()->addTransactionButton();
  ASSERT_TRUE(plus);
  ASSERT_TRUE(inspector->transactions().isEmpty());
  const QList<KvCDBasisEntry*> before = list->allShownEntries();
  // Click and keys in one go, nothing run in between: as the window system hands them over.
  QTest::mouseClick(plus, Qt::LeftButton, Qt::NoModifier, plus->rect().center());
  for (const QChar c : QStringLiteral("42.75")) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window->mainWindow(), c.toLatin1());
  }
  for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
  press(Qt::Key_Return);
  KvCDEntry* made = nullptr;
  for (KvCDBasisEntry* shown : list->allShownEntries())
    if (!before.contains(shown)) made = dynamic_cast<KvCDEntry*>(shown);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->amount(), money("-42.75")) << focusedField();
}

TEST_F(InspectorKeyboard, CtrlZTakesBackEachInspectorEditAsOneStep) {
  KvCDEntry* entry = addEntry(3, "-12.00", QStringLiteral("Bakery"));
  ASSERT_TRUE(entry);
  db->managedObjectContext()->processPendingChanges();
  showAccount(giro);
  select({entry});
  keyViewOf(inspector->titleField())->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(until([&] { return focusedField() == "title"; }));
  press(Qt::Key_End);
  type(QStringLiteral(" and cafe"));
  press(Qt::Key_Tab);
  ASSERT_EQ(entry->title(), "Bakery and cafe");
  ASSERT_EQ(focusedField(), "payee");

  // Ctrl+Z in the payee field, which has nothing of its own to take back: the title edit goes.
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(entry->title(), "Bakery");
  EXPECT_TRUE(until([&] { return inspector->titleField()->text() == "Bakery"; }))
      << inspector->titleField()->text().toStdString();
  press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(entry->title(), "Bakery and cafe");

  // The payee and then the amount, each one step back.
  keyViewOf(inspector->transferPartnerChooser())->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(until([&] { return focusedField() == "payee"; }));
  type(QStringLiteral("Miller"));
  press(Qt::Key_Tab);
  ASSERT_EQ(entry->transfer_text(), "Miller");
  keyViewOf(inspector->amountField())->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(until([&] { return focusedField() == "amount"; }));
  type(QStringLiteral("30"));
  press(Qt::Key_Tab);
  ASSERT_EQ(entry->amount(), money("-30"));
  ASSERT_EQ(focusedField(), "title");
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(entry->amount(), money("-12.00"));
  EXPECT_EQ(entry->transfer_text(), "Miller");
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(entry->transfer_text().isEmpty()) << entry->transfer_text().toStdString();
  EXPECT_EQ(entry->title(), "Bakery and cafe");
}

TEST_F(InspectorKeyboard, PayeePopoverStaysOnTheScreenWhenTheWindowTouchesItsRightEdge) {
  KvCDEntry* entry = addEntry(3, "-12.00", QStringLiteral("Bakery"));
  ASSERT_TRUE(entry);
  showAccount(giro);
  select({entry});
  QWidget* main = window->mainWindow();
  const QRect screen = main->screen()->availableGeometry();
  main->move(screen.x() + screen.width() - main->frameGeometry().width(), main->y());
  ASSERT_TRUE(until([&] { return main->frameGeometry().right() == screen.right(); }));
  KvTransferPartnerChooser* chooser = inspector->transferPartnerChooser();
  ASSERT_TRUE(chooser->editButton());
  QTest::mouseClick(chooser->editButton(), Qt::LeftButton, Qt::NoModifier,
                    chooser->editButton()->rect().center());
  ASSERT_TRUE(until([&] { return chooser->editPopover() && chooser->editPopover()->isOpen(); }));
  const QRect placed = chooser->editPopover()->popupWindow()->geometry();
  // On a screen too narrow for it (the test screen at ratio 2) it starts at the left edge.
  EXPECT_TRUE(placed.width() <= screen.width()
                  ? screen.contains(placed)
                  : placed.left() == screen.left() && placed.top() >= screen.top() &&
                        placed.bottom() <= screen.bottom())
      << "popover " << placed.x() << "," << placed.y() << " " << placed.width() << "x"
      << placed.height() << " on a screen of " << screen.width() << "x" << screen.height();
  // Its arrow still points at the button.
  const QPointF tip = QPointF(placed.topLeft()) + chooser->editPopover()->popupFrame()->arrowTip();
  const QRect button(chooser->editButton()->mapToGlobal(QPoint(0, 0)),
                     chooser->editButton()->size());
  EXPECT_NEAR(tip.x(), button.center().x(), 1.5);
  chooser->editPopover()->close();
}

// Tags typed one after another, each ended with Return (or keypad Enter), are all kept: Return
// commits and the next word is added after a blank instead of replacing what was there.
TEST_F(InspectorKeyboard, TagsTypedOneAfterAnotherWithReturnAreAllKept) {
  KvCDEntry* entry = addEntry(3, "-12.00", QStringLiteral("Bakery"));
  ASSERT_TRUE(entry);
  showAccount(giro);
  select({entry});
  keyViewOf(inspector->tagsTextView())->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(until([&] { return focusedField() == "tags"; })) << focusedField();
  type(QStringLiteral("urlaub"));
  press(Qt::Key_Return);
  EXPECT_EQ(KvCTagKeywordManager::tagsFromString(entry->tags()),
            QStringList{QStringLiteral("urlaub")});
  type(QStringLiteral("familie"));
  press(Qt::Key_Enter, Qt::KeypadModifier);
  type(QStringLiteral("sommer"));
  press(Qt::Key_Return);
  EXPECT_EQ(
      KvCTagKeywordManager::tagsFromString(entry->tags()),
      (QStringList{QStringLiteral("urlaub"), QStringLiteral("familie"), QStringLiteral("sommer")}));
  // Leaving the field after Return stores no trailing blank.
  press(Qt::Key_Tab);
  EXPECT_EQ(entry->tags(), QStringLiteral("urlaub familie sommer"));
}

// The category pop-up shows the focus ring when Tab reaches it: in its drawing and on the
// display, where the window's pixels over it take the ring (a fresh rendering as grab() makes
// draws the ring even where the window was never repainted; the X run looks at the X server's
// pixels).
TEST_F(InspectorKeyboard, TheCategoryPopUpShowsItsFocusRing) {
  ASSERT_TRUE(bakeryEntryWithPayeeFocused()) << focusedField();
  KvPopUpButton* category = inspector->categoryPopUp();
  const QColor ring = KvColor::kavaroFocusColor().systemColor();
  // Pixels that turned into the ring: the focus colour at 0.6 over what was there before.
  const auto ringPixels = [&](const QImage& before, const QImage& now) {
    if (before.size() != now.size()) return -1;
    int count = 0;
    for (int y = 0; y < now.height(); ++y)
      for (int x = 0; x < now.width(); ++x) {
        const QColor was = before.pixelColor(x, y), is = now.pixelColor(x, y);
        const auto mix = [](int r, int b) { return int(0.6 * r + 0.4 * b); };
        const QColor expected(mix(ring.red(), was.red()), mix(ring.green(), was.green()),
                              mix(ring.blue(), was.blue()));
        const auto distance = [](const QColor& a, const QColor& b) {
          return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                 std::abs(a.blue() - b.blue());
        };
        if (distance(is, was) > 40 && distance(is, expected) < 60) ++count;
      }
    return count;
  };
  // What the window shows over the pop-up, in device pixels.
  const auto shown = [category] {
    QWidget* top = category->window();
    const QPoint at = category->mapTo(top, QPoint(0, 0));
    return category->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), category->width(), category->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  // Round the control: at least its two sides' height (in device pixels on the display).
  const int sides = 2 * category->height();
  const int deviceSides = int(sides * category->devicePixelRatioF());
  QCoreApplication::processEvents();
  const QImage unfocused = category->grab().toImage();
  const QImage shownUnfocused = shown();
  press(Qt::Key_Tab);
  ASSERT_EQ(focusedField(), "category");
  const QImage focused = category->grab().toImage();
  if (const QByteArray dir = qgetenv("KV_SCREENSHOT_DIR"); !dir.isEmpty())
    focused.save(QString::fromLocal8Bit(dir) + QStringLiteral("/inspector-category-focused.png"));
  EXPECT_GT(ringPixels(unfocused, focused), sides) << ringPixels(unfocused, focused);
  // The offscreen platform grabs no area of a window scaled by 2; the X server always does.
  if (shownUnfocused.isNull()) {
    EXPECT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    return;
  }
  EXPECT_TRUE(until([&] { return ringPixels(shownUnfocused, shown()) > deviceSides; }))
      << ringPixels(shownUnfocused, shown()) << " of " << deviceSides;
}

// A date typed right after the click into the date field, before the calendar has come up, is
// kept whole: the keys wait in the queue as a fast typist's keys do.
TEST_F(InspectorKeyboard, ADateTypedRightAfterTheClickIntoTheDateFieldIsKept) {
  KvCDEntry* entry = addEntry(3, "-12.00", QStringLiteral("Bakery"));
  ASSERT_TRUE(entry);
  showAccount(giro);
  select({entry});
  KvDateTextView* date = inspector->dateField();
  ASSERT_TRUE(date && date->dateField());
  const QDate wanted = QDate::currentDate().addDays(-10);
  const QString typed =
      KvCDateFormatter::standardDateFormatter()->stringFromDate(QDateTime(wanted, QTime(12, 0)));
  QTest::mouseClick(date->dateField(), Qt::LeftButton, Qt::NoModifier,
                    date->dateField()->rect().center());
  for (const QChar c : typed) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window->mainWindow(), c.toLatin1());
  }
  for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(date->text(), typed);
  press(Qt::Key_Return);
  EXPECT_EQ(entry->date().date(), wanted) << date->text().toStdString();
}

// A category chosen with the keyboard in the category pop-up's menu leaves the keyboard on the
// pop-up, its focus ring drawn: the next Tab goes on from there. (Choosing ended the editing of
// every responder of the inspector, the pop-up itself too, and the window kept no focus.) The
// active check box toggled with Space keeps it as well.
TEST_F(InspectorKeyboard, AControlThatActsKeepsTheKeyboardAndItsRing) {
  KvCDEntry* entry = bakeryEntryWithPayeeFocused();
  ASSERT_TRUE(entry) << focusedField();
  KvPopUpButton* category = inspector->categoryPopUp();
  press(Qt::Key_Tab);
  ASSERT_EQ(focusedField(), "category");
  const QImage focused = category->grab().toImage();
  ASSERT_TRUE(KvColor::kavaroFocusColor().systemColor().blue() > 180);

  // Space opens the menu; Down to the first category, Return takes it.
  KvMenu* menu = category->menu();
  ASSERT_TRUE(menu);
  QTest::keyClick(category, Qt::Key_Space);
  ASSERT_TRUE(until([&] { return menu->isVisible(); }));
  QAction* first = nullptr;
  for (QAction* action : menu->actions())
    if (auto* item = dynamic_cast<KvMenuItem*>(action);
        item && item->representedObject() && !action->menu()) {
      first = action;
      break;
    }
  ASSERT_TRUE(first);
  menu->setActiveAction(first);
  QTest::keyClick(menu, Qt::Key_Return);
  ASSERT_TRUE(until([&] { return !menu->isVisible(); }));
  keepWindowActive();
  ASSERT_TRUE(entry->category());
  EXPECT_EQ(focusedField(), "category");
  EXPECT_TRUE(category->hasFocus());
  // The ring is drawn as before the choice: the pop-up's edge takes the blue of the focus
  // colour laid over its light ground, as many pixels as before for each point of its edge (the
  // pop-up narrows when the category's link button comes beside it).
  const QImage after = category->grab().toImage();
  const auto ringPixels = [](const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.blue() > 180 && c.blue() - c.red() > 60) ++count;
      }
    return count;
  };
  EXPECT_GT(ringPixels(focused), 2 * category->height());
  const auto edge = [](const QImage& image) { return image.width() + image.height(); };
  EXPECT_GE(double(ringPixels(after)) / edge(after),
            double(ringPixels(focused)) / edge(focused) * 9 / 10)
      << ringPixels(after) << " of " << edge(after) << " against " << ringPixels(focused) << " of "
      << edge(focused);
  press(Qt::Key_Tab);
  EXPECT_EQ(focusedField(), "comment");

  // The active check box: Space toggles it and it keeps the keyboard.
  KvCheckbox* active = inspector->activeCheckbox();
  ASSERT_TRUE(active && active->isVisible());
  active->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(until([&] { return focusedField() == "active"; })) << focusedField();
  const int state = active->checkboxState();
  press(Qt::Key_Space);
  EXPECT_NE(active->checkboxState(), state);
  EXPECT_EQ(focusedField(), "active");
}

// In an inspector lower than its fields (a low window, ratio 2) the field Tab reaches scrolls
// whole into sight, its focus ring too: the tags field also after it grew for its words.
TEST_F(InspectorKeyboard, AFieldReachedByTabInAScrolledInspectorShowsWhole) {
  KvCDEntry* entry = addEntry(3, "-12.00", QStringLiteral("Bakery"));
  ASSERT_TRUE(entry);
  tm->changeTagsForTransaction(QStringLiteral("urlaub familie sommer herbst winter fruehling "
                                              "reise berge meer stadt land fluss"),
                               entry);
  showAccount(giro);
  select({entry});
  QWidget* main = window->mainWindow();
  main->resize(main->width(), 420);
  QCoreApplication::processEvents();
  KvScrollView* scroll = inspector->scrollView();
  ASSERT_TRUE(scroll);
  QWidget* viewport = scroll->viewport();
  keyViewOf(inspector->commentTextView())->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(until([&] { return focusedField() == "comment"; })) << focusedField();
  scroll->verticalScrollBar()->setValue(0);
  press(Qt::Key_Tab);
  ASSERT_EQ(focusedField(), "tags");
  QWidget* tags = inspector->tagsTextView();
  const auto shownWhole = [&] {
    return viewport->rect().contains(QRect(tags->mapTo(viewport, QPoint(0, 0)), tags->size()));
  };
  EXPECT_TRUE(shownWhole());
  // Words typed at its end make it grow by lines: it stays whole in sight.
  const int before = tags->height();
  press(Qt::Key_End, Qt::ControlModifier);
  type(QStringLiteral(" garten balkon keller dachboden werkstatt"));
  EXPECT_GT(tags->height(), before);
  EXPECT_TRUE(shownWhole());
}
