// The cells of the multi-column transaction list on a database with the application's managers:
// what each kind shows for transactions, splits and remainder rows, what typed text and menus
// hand to the transactions manager, refreshing from the manager's callbacks and dropping the
// registration when the table takes a cell back.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include "AmountInputCases.h"
#include "TypeText.h"
#include "EntryPaneTestSupport.h"
#include "KvButton.h"
#include "KvCDContact.h"
#include "KvCDMediaObject.h"
#include "KvCMediaObjectsManager.h"
#include "KvCDateFormatter.h"
#include "KvCategorySymbolView.h"
#include "KvCDAccountRelationship.h"
#include "KvDragDropFileView.h"
#include "KvCheckbox.h"
#include "KvEntryPaneTexts.h"
#include "KvError.h"
#include "KvErrorButtonDefinition.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMediaObjectsGuiCtrl.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxTextFieldCell.h"
#include "KvPopover.h"
#include "KvSplitEntryButton.h"
#include "KvSplitRemainderDummyObject.h"
#include "KvTableEntryActiveCell.h"
#include "KvTableEntryAmountCell.h"
#include "KvTableEntryCategoryCell.h"
#include "KvTableEntryCheckNumberCell.h"
#include "KvTableEntryCommentCell.h"
#include "KvTableEntryContactCell.h"
#include "KvTableEntryDateCell.h"
#include "KvTableEntryFlagCell.h"
#include "KvTableEntryMediaCell.h"
#include "KvTableEntryReccuringCell.h"
#include "KvTableEntryReconcileCell.h"
#include "KvTableEntryTitleCell.h"
#include "KvTableSplitButtonCell.h"
#include "KvOsxFieldEditor.h"
#include "KvTextField.h"
#include "KvCDDayBalance.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransferPartnerAutoCompletionCtrl.h"
#include "KvAutocompletionView.h"

namespace {

using namespace inspectortest;

// Counts the manager's callbacks per key path.
class KeyRecorder : public ChangeRecorder {
 public:
  QStringList keys;
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& e, const QString& key) override {
    keys << key;
    ChangeRecorder::updateEntriesKeyPath(e, key);
  }
};

class ListCells : public InspectorFixture {
 protected:
  // Makes a free-standing cell, 200 by 22 points and outside any table, with its entry set first
  // and the manager second. From then on changes made through the manager reach the cell by
  // callback.
  template <class Cell>
  std::unique_ptr<Cell> cellFor(KvCDBasisEntry* entry) {
    auto cell = std::make_unique<Cell>(QRectF(0, 0, 200, 22));
    cell->setEntry(entry);
    cell->setTransactionsManager(tm);
    return cell;
  }
  // Types the text over the cell field's whole text with keys and ends editing.
  static void type(KvTableEntryTextCell& cell, const QString& text) {
    KvTextField* field = cell.textField();
    // A fatal assertion in a helper returns from the helper only, so the calling test goes on with
    // the failure recorded.
    ASSERT_TRUE(field->becomeFirstResponder());
    field->currentEditor()->selectAll();
    // The Backspace clears the field by key, so an edit counts as typed even when the new text is
    // empty. The contact tests rely on this to clear a linked partner.
    QTest::keyClick(field->currentEditor(), Qt::Key_Backspace);
    kvtest::typeText(field->currentEditor(), text);
    // Giving up the first responder ends the edit, and that is when the cell commits or refuses
    // the text. Callers can therefore check the entry right after this helper.
    field->resignFirstResponder();
  }
  // The window keeps the questions it was asked to show, and nothing answers them on its own. The
  // newest is returned, or null if none was shown, so callers check it before use.
  KvErrorPtr lastQuestion() const {
    return window->errors.isEmpty() ? nullptr : window->errors.last();
  }
  // Presses a button of a question by running its action with its own target and parameter. The
  // cancel button is recognised by its Escape key equivalent; with cancel false the first button
  // without that key is run. If no button fits, nothing happens.
  static void answer(const KvErrorPtr& question, bool cancel) {
    for (const auto& button : question->buttonDefinitions()) {
      if ((button->keyEquivalent() == QLatin1String("\x1b")) != cancel) continue;
      button->action()(button->target(), button->parameterObject());
      return;
    }
  }
};

TEST_F(ListCells, TextKindsCommitOnlyTypedChanges) {
  KvCDEntry* entry = add(giro, 3, "-4.00", QStringLiteral("Lunch"));
  KvCDSplitEntry* part = split(entry, "-1.00");
  // Pairs a text cell with the entry field it edits and the counter its commit raises, so that one
  // loop can put the three kinds through the same steps.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<KvTableEntryTextCell>(KvCDBasisEntry*)> make;
    std::function<QString(KvCDBasisEntry*)> stored;
    const char* stat;
  };
  const std::vector<Case> cases = {
      {"title", [this](KvCDBasisEntry* e) { return cellFor<KvTableEntryTitleCell>(e); },
       [](KvCDBasisEntry* e) { return e->title(); }, "change_title_cell"},
      {"comment", [this](KvCDBasisEntry* e) { return cellFor<KvTableEntryCommentCell>(e); },
       [](KvCDBasisEntry* e) { return e->comment(); }, "change_entry_comment_cell"},
      {"check", [this](KvCDBasisEntry* e) { return cellFor<KvTableEntryCheckNumberCell>(e); },
       [](KvCDBasisEntry* e) { return e->check_number(); }, "check_number_change_cell"},
  };
  for (const Case& c : cases) {
    // Entries and splits go through the same steps. The casts give the initializer list a single
    // element type.
    for (KvCDBasisEntry* item :
         {static_cast<KvCDBasisEntry*>(entry), static_cast<KvCDBasisEntry*>(part)}) {
      auto cell = c.make(item);
      const QString before = c.stored(item);
      // Read before the commit without typing, so the later check for count + 1 also shows that
      // the untyped commit was not counted.
      const qint64 count =
          BreloraStats::sharedStats().counterForStatsKey(QString::fromLatin1(c.stat));
      // Leaving without typing writes nothing.
      cell->textField()->setText(QStringLiteral("not typed"));
      // setText() doesn't pass through the field editor, so the cell has no typed change pending
      // and its action has nothing to commit.
      cell->changeAction(*cell->textField());
      EXPECT_EQ(c.stored(item), before) << c.name;
      // A typed text goes through the manager, and the cell shows what it reported.
      type(*cell, QStringLiteral("Typed %1").arg(c.name));
      EXPECT_EQ(c.stored(item), QStringLiteral("Typed %1").arg(c.name)) << c.name;
      EXPECT_EQ(cell->textField()->text(), c.stored(item)) << c.name;
      // The commit clears the typed mark, so a further end of editing has nothing left to write.
      EXPECT_FALSE(cell->textChanged());
      EXPECT_EQ(BreloraStats::sharedStats().counterForStatsKey(QString::fromLatin1(c.stat)),
                count + 1)
          << c.name;
      // A change made elsewhere shows at once.
      tm->setTitleForTransaction(QStringLiteral("Else"), item);
      tm->changeCommentForTransaction(QStringLiteral("Else"), item);
      tm->changeCheckNumberForTransaction(QStringLiteral("Else"), item);
      EXPECT_EQ(cell->textField()->text(), QStringLiteral("Else")) << c.name;
      // Without a manager nothing is committed.
      cell->setTransactionsManager(nullptr);
      type(*cell, QStringLiteral("Lost"));
      EXPECT_EQ(c.stored(item), QStringLiteral("Else")) << c.name;
    }
  }
}

TEST_F(ListCells, AmountKindParsesColoursAndRestores) {
  KvCDEntry* entry = add(giro, 3, "-5.00", QStringLiteral("Fee"));
  auto cell = cellFor<KvTableEntryAmountCell>(entry);
  const auto& f = *KvCNumberFormatter::standardNumberFormatter();
  EXPECT_EQ(cell->textField()->text(), f.stringFromNumber(inspDec("-5")));
  EXPECT_EQ(cell->amountColor(), KvColor::kavaroNegativeColor());
  struct Case {
    const char* typed;
    const char* stored;
  };
  // The rows run in order on one entry, so a text that isn't read leaves the amount of the row
  // before it. "10+5" stores 15, "letters" and the empty text keep 15, and "3*(2+1)" then stores
  // 9.
  const Case cases[] = {
      {"10+5", "15"}, {"letters", "15"}, {"", "15"}, {"3*(2+1)", "9"}, {"-2.5", "-2.5"}};
  for (const Case& c : cases) {
    type(*cell, QString::fromLatin1(c.typed));
    EXPECT_EQ(entry->amount(), inspDec(c.stored)) << c.typed;
    // Read text shows as the stored amount; refused text stays for the user to correct (an
    // empty text shows the stored amount again).
    const bool refused = c.typed == std::string_view("letters");
    EXPECT_EQ(cell->textField()->text(),
              refused ? QString::fromLatin1(c.typed) : f.stringFromNumber(inspDec(c.stored)))
        << c.typed;
    EXPECT_EQ(cell->textField()->textIsRefused(), refused) << c.typed;
  }
  // Colours: inactive grey, selected in the selected font colour (half alpha while inactive).
  tm->changeActiveStateToForTransaction(false, entry);
  EXPECT_EQ(cell->amountColor(), KvColor::grayColor());
  cell->setBackgroundStyle(1);
  EXPECT_EQ(cell->amountColor(),
            KvColor::kavaroOrganizerSelectedFontColor().colorWithNewAlpha(0.5));
  // The colour must also reach the field's own cell, which is what draws the text; amountColor()
  // alone would not show that.
  EXPECT_EQ(cell->textField()->cell().textColor(), cell->amountColor());
  tm->changeActiveStateToForTransaction(true, entry);
  EXPECT_EQ(cell->amountColor(), KvColor::kavaroOrganizerSelectedFontColor());
  cell->setBackgroundStyle(0);
  EXPECT_EQ(cell->amountColor(), KvColor::kavaroNegativeColor());
  // A typed zero is an amount and is stored, unlike an empty text, which leaves the old amount.
  // The colour then follows the sign: neutral at zero, positive at 3.
  type(*cell, QStringLiteral("0"));
  EXPECT_EQ(cell->amountColor(), KvColor::kavaroNeutralColor());
  type(*cell, QStringLiteral("3"));
  EXPECT_EQ(cell->amountColor(), KvColor::kavaroPositiveColor());
}

// A yen row shows its amount without decimals, as yen have none, and refuses "500.5" rather
// than store 500.50 yen; the text it shows reads back as the same amount.
TEST_F(ListCells, YenRowsShowAndTakeNoDecimals) {
  // The currency belongs to the account, so it is set before the entry and its cell are made.
  giro->setCurrency(QStringLiteral("JPY"));
  KvCNumberFormatter* f = KvCNumberFormatter::standardNumberFormatter();
  // The standard formatter is shared, so its locale is put back at the end, or later tests would
  // format numbers in en_US.
  const QString savedLocale = f->locale();
  f->setLocale(QStringLiteral("en_US"));
  KvCDEntry* entry = add(giro, 3, "-1200", QStringLiteral("Noodles"));
  auto cell = cellFor<KvTableEntryAmountCell>(entry);
  EXPECT_EQ(cell->textField()->text(), QStringLiteral("-1,200"));
  type(*cell, QStringLiteral("500.5"));
  EXPECT_EQ(entry->amount(), inspDec("-1200"));
  // The refused text leaves one marked character in the field, and the stored -1200 stays as it
  // was.
  EXPECT_EQ(cell->textField()->cell().markedCharacters().size(), 1);
  // In en_US the comma groups thousands. Were it read as a decimal separator, typing back the
  // shown text would turn -1200 into -1.2.
  type(*cell, QStringLiteral("-1,200"));
  EXPECT_EQ(entry->amount(), inspDec("-1200"));
  type(*cell, QStringLiteral("-500"));
  EXPECT_EQ(entry->amount(), inspDec("-500"));
  EXPECT_EQ(cell->textField()->text(), QStringLiteral("-500"));
  f->setLocale(savedLocale);
  giro->setCurrency(QStringLiteral("EUR"));
}

// Typed into a row's amount under five locales, the amount reads as the shared table says; what
// cannot be read changes nothing and stays in the field, marked.
TEST_F(ListCells, AmountKindFollowsTheAmountInputTable) {
  // The table's currency words are Swiss: its rows read as in a franc account, its euro rows in
  // a euro account.
  giro->setCurrency(QStringLiteral("CHF"));
  KvCDEntry* entry = add(giro, 3, "42.00", QStringLiteral("Fee"));
  auto cell = cellFor<KvTableEntryAmountCell>(entry);
  KvCNumberFormatter* f = KvCNumberFormatter::standardNumberFormatter();
  const QString savedLocale = f->locale();
  // Expected and stored amounts are both rounded with this handler before they are compared, so
  // digits beyond its precision don't decide the result.
  const kvp::DecimalHandler& cents = KvCNumberFormatter::standardKavaroNumberHandler();
  for (int i = 0; i < kvtest::kAmountInputLocaleCount; ++i) {
    f->setLocale(QString::fromLatin1(kvtest::kAmountInputLocales[i]));
    for (const kvtest::AmountInputCase& row : kvtest::kAmountInputCases) {
      SCOPED_TRACE(std::string(kvtest::kAmountInputLocales[i]) + ": " + row.in);
      // Set for each row, because the same text may be read in one account currency and refused in
      // another.
      giro->setCurrency(QString::fromLatin1(kvtest::amountInputCurrencyOf(row)));
      // Every row starts from 42 again. A refused row is recognised by the amount still being 42,
      // and no row can pass on a value left by the one before it.
      tm->changeAmountToForTransaction(inspDec("42"), entry);
      type(*cell, QString::fromUtf8(row.in));
      // The table gives "none" where the text cannot be read under locale i in an account of the
      // row's currency; otherwise it gives the amount as plain decimal text.
      const bool refused = std::string_view(kvtest::amountInputReadInAccount(row, i)) == "none";
      const kvp::Decimal expected =
          refused ? inspDec("42")
                  : kvp::Decimal::fromString(
                        QString::fromLatin1(kvtest::amountInputReadInAccount(row, i)))
                        .roundingAccordingToBehavior(cents);
      EXPECT_EQ(entry->amount().roundingAccordingToBehavior(cents), expected);
      // A text that was read is replaced by the stored amount in the current locale's format,
      // while a refused one stays exactly as typed.
      EXPECT_EQ(cell->textField()->text(),
                refused ? QString::fromUtf8(row.in) : f->stringFromNumber(entry->amount()));
      // The check for zero marks matters after a refused row: the next readable text has to clear
      // the old mark.
      EXPECT_EQ(cell->textField()->cell().markedCharacters().size(), refused ? 1 : 0);
    }
  }
  // Put back for the tests that follow, since the formatter outlives this one.
  f->setLocale(savedLocale);
}

TEST_F(ListCells, RemainderRowsShowTheRemainderAndRefresh) {
  KvCDEntry* entry = add(giro, 3, "-10.00", QStringLiteral("Shop"));
  // The split's amount is given as 4.00 against an entry of -10.00, which leaves 10 - 4 = 6 to be
  // assigned.
  KvCDSplitEntry* part = split(entry, "4.00");
  auto remainder = std::make_shared<KvSplitRemainderDummyObject>(entry);
  const auto& f = *KvCNumberFormatter::standardNumberFormatter();
  KvTableEntryAmountCell amount(QRectF(0, 0, 100, 22));
  amount.setSplitRemainderObject(remainder);
  amount.setTransactionsManager(tm);
  // With the sign of the -10.00 expense, as its split rows show theirs.
  EXPECT_EQ(amount.textField()->text(), f.stringFromNumber(inspDec("-6")));
  EXPECT_EQ(amount.amountColor(), KvColor::kavaroSplitColor());
  EXPECT_NE(amount.splitLineView(), nullptr);
  // The change is made on the split, not on the remainder row. The remainder cell has to notice it
  // by callback and work out 10 - 7 = 3 again, shown as -3.
  tm->changeAmountToForSplit(inspDec("7"), part);
  EXPECT_EQ(amount.textField()->text(), f.stringFromNumber(inspDec("-3")));
  KvTableEntryTitleCell title(QRectF(0, 0, 100, 22));
  title.setSplitRemainderObject(remainder);
  EXPECT_EQ(title.textField()->text(), KvEntryPaneTexts::core("_SPLIT_REMAINING_AMOUNT"));
  EXPECT_NE(title.splitLineView(), nullptr);
  // An entry again hides the line and drops the remainder.
  title.setEntry(entry);
  EXPECT_EQ(title.splitLineView(), nullptr);
  EXPECT_EQ(title.splitRemainderObject(), nullptr);
  EXPECT_EQ(title.textField()->text(), QStringLiteral("Shop"));
  // Split and remainder rows: no date, active, flag, reconcile or recurring content.
  KvTableEntryDateCell date(QRectF(0, 0, 100, 22));
  date.setEntry(part);
  EXPECT_EQ(date.dateTextField(), nullptr);
  date.setEntry(entry);
  ASSERT_NE(date.dateTextField(), nullptr);
  EXPECT_EQ(date.dateTextField()->text(),
            KvCDateFormatter::standardDateFormatter()->stringFromDate(entry->date()));
  KvTableEntryActiveCell active(QRectF(0, 0, 20, 22));
  active.setEntry(part);
  EXPECT_EQ(active.checkbox(), nullptr);
  KvTableEntryReconcileCell reconcile(QRectF(0, 0, 20, 22));
  reconcile.setSplitRemainderObject(remainder);
  EXPECT_EQ(reconcile.imageView(), nullptr);
  KvTableSplitButtonCell button(QRectF(0, 0, 44, 22));
  button.setEntry(entry);
  ASSERT_NE(button.splitButton(), nullptr);
  // The button carries the number of splits, here the single part made above. Setting the
  // remainder on the same cell then has to remove the button.
  EXPECT_EQ(button.splitButton()->countOfSplits(), 1u);
  button.setSplitRemainderObject(remainder);
  EXPECT_EQ(button.splitButton(), nullptr);
}

TEST_F(ListCells, DateKindHandsTheTextToTheManager) {
  // The 3 is the day of the month: the entry is dated 3 June 2026, as the check after the
  // unreadable text confirms.
  KvCDEntry* entry = add(giro, 3, "-4.00", QStringLiteral("Lunch"));
  auto cell = cellFor<KvTableEntryDateCell>(entry);
  const QString shown = cell->dateTextField()->text();
  cell->dateTextField()->setText(QStringLiteral("no date"));
  cell->changeDate(*cell->dateTextField());
  EXPECT_EQ(entry->date().date(), QDate(2026, 6, 3));
  // Unlike the amount cell, which leaves refused text to be corrected, the date cell goes back to
  // the stored date.
  EXPECT_EQ(cell->dateTextField()->text(), shown);
  // The text is built with the formatter the cell shows dates with, so the test doesn't depend on
  // the date format of the machine.
  const QString typed =
      KvCDateFormatter::standardDateFormatter()->stringFromDate(inspDay(2026, 6, 9));
  cell->dateTextField()->setText(typed);
  // changeDate() is called directly, as the field's action. The manager reads the text and, if it
  // is a date, stores it; the cell then shows the stored date.
  cell->changeDate(*cell->dateTextField());
  EXPECT_EQ(entry->date().date(), QDate(2026, 6, 9));
  EXPECT_EQ(cell->dateTextField()->text(), typed);
}

TEST_F(ListCells, IconKinds) {
  KvCDEntry* entry = add(giro, 3, "-4.00", QStringLiteral("Lunch"));
  auto flag = cellFor<KvTableEntryFlagCell>(entry);
  struct FlagCase {
    qint64 value;
    const char* symbol;
    KvColor colour;
  };
  // Several flag values share a symbol and differ only in colour, so both are checked for each
  // value.
  const FlagCase flags[] = {
      {13, "star.svg", KvColor::blueColor()},
      {10, "star.svg", KvColor(0.4588, 0.5333, 1.0, 1)},
      {4, "flag_single.svg", KvColor::orangeColor()},
      {5, "flag_single.svg", KvColor(1, 0.84, 0, 1)},
  };
  for (const FlagCase& c : flags) {
    // Setting the flag on the entry bypasses the manager and sends no callback, which is why the
    // cell is refreshed by hand on the next line.
    entry->setFlag(c.value);
    flag->updateTransactionList();
    EXPECT_EQ(flag->symbolName(), QString::fromLatin1(c.symbol)) << c.value;
    ASSERT_TRUE(flag->symbolColor().has_value());
    EXPECT_EQ(*flag->symbolColor(), c.colour) << c.value;
  }
  // Without a flag nothing shows; the button stays to set one.
  entry->setFlag(0);
  flag->updateTransactionList();
  ASSERT_TRUE(flag->symbolColor().has_value());
  // Without a flag the colour is still set but fully transparent, so callers may not take the
  // presence of a colour as a sign that a flag is set.
  EXPECT_EQ(flag->symbolColor()->alphaComponent(), 0);
  ASSERT_NE(flag->button(), nullptr);
  // This change goes through the cell and the manager, so unlike the direct setFlag() calls above
  // it needs no manual refresh.
  flag->changeFlag(3);
  EXPECT_EQ(entry->flagColor(), 3);
  EXPECT_EQ(*flag->symbolColor(), KvColor::blueColor());
  std::unique_ptr<KvMenu> menu = flag->flagMenu();
  ASSERT_NE(menu, nullptr);
  // The menu ticks the current flag: the item whose tag equals the flag value has state 1.
  EXPECT_EQ(menu->itemWithTag(3)->state(), 1);

  auto reconcile = cellFor<KvTableEntryReconcileCell>(entry);
  EXPECT_EQ(reconcile->symbolName(), QStringLiteral("reconcile_open.svg"));
  // Tags that are not a reconcile state have to be ignored. The entry starts at 0, open, and
  // neither -1000 nor 3 may change that; 1 and 2 below are accepted.
  for (qint64 tag : {qint64(-1000), qint64(3)}) {
    reconcile->changeReconileState(tag);
    EXPECT_EQ(entry->reconcile_state(), 0) << tag;
  }
  reconcile->changeReconileState(1);
  EXPECT_EQ(reconcile->symbolName(), QStringLiteral("reconcile_pending.svg"));
  EXPECT_EQ(*reconcile->symbolColor(), KvColor::kavaroWarningColor());
  reconcile->changeReconileState(2);
  EXPECT_EQ(reconcile->symbolName(), QStringLiteral("reconcile_reconciled.svg"));

  auto recurring = cellFor<KvTableEntryReccuringCell>(entry);
  // The entry has no recurring rule, so the cell makes no image at all.
  EXPECT_EQ(recurring->imageView(), nullptr);

  auto active = cellFor<KvTableEntryActiveCell>(entry);
  ASSERT_NE(active->checkbox(), nullptr);
  EXPECT_TRUE(active->checkbox()->isON());
  // The 18 point box is centred in the 22 point row: (22 - 18) / 2 = 2.
  EXPECT_EQ(active->checkbox()->frame(), QRectF(0, 2, 18, 18));
  active->changeActiveState(false);
  EXPECT_FALSE(entry->is_active());
  EXPECT_FALSE(active->checkbox()->isON());
}

TEST_F(ListCells, MediaKindTogglesItsOwnPanel) {
  KvCDEntry* entry = add(giro, 3, "-4.00", QStringLiteral("Lunch"));
  auto cell = cellFor<KvTableEntryMediaCell>(entry);
  EXPECT_EQ(cell->imageView(), nullptr);
  const QString path = dir.filePath(QStringLiteral("receipt.txt"));
  // A real file is needed, because the media manager takes it by its URL when the attachment is
  // saved.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("receipt");
  file.close();
  auto* media = dynamic_cast<KvCMediaObjectsManager*>(tm->mediaObjectsManager());
  ASSERT_NE(media, nullptr);
  media->saveMediaObjectsFromObjectsForEntry({QVariant(QUrl::fromLocalFile(path))}, entry);
  ASSERT_EQ(entry->countOfMedia_objects(), 1);
  // Nothing was called on the cell since the save: the image appears because the manager reported
  // the change to it.
  ASSERT_NE(cell->imageView(), nullptr);
  EXPECT_EQ(cell->symbolName(), QStringLiteral("attachment_symbol.svg"));
  EXPECT_EQ(*cell->symbolColor(), KvColor::kavaroSimpleCheckBoxColor());
  cell->setBackgroundStyle(1);
  EXPECT_EQ(*cell->symbolColor(), KvColor::kavaroOrganizerSelectedFontColor());

  // The first call opens the popover and makes a controller bound to this cell's entry. Both
  // belong to the cell and are gone again after the closing call, so pointers to them must not be
  // kept across it.
  cell->showMedia();
  ASSERT_NE(cell->mediaObjectsPopOver(), nullptr);
  EXPECT_TRUE(cell->mediaObjectsPopOver()->isOpen());
  EXPECT_EQ(cell->mediaObjectsPopOver()->lastArrowDirection(), 1);
  ASSERT_NE(cell->mediaGuiCtrl(), nullptr);
  EXPECT_EQ(cell->mediaGuiCtrl()->currentEntry(), entry);
  EXPECT_EQ(cell->mediaGuiCtrl()->mediaObjectsCountForCurrentEntry(), 1);
  cell->showMedia();  // the second click closes it
  EXPECT_EQ(cell->mediaObjectsPopOver(), nullptr);
  EXPECT_EQ(cell->mediaGuiCtrl(), nullptr);
}

TEST_F(ListCells, CategoryKindSetsRemovesAndCreates) {
  KvCDCategory* food = category(QStringLiteral("Food"));
  KvCDEntry* entry = add(giro, 3, "-4.00", QStringLiteral("Lunch"));
  auto cell = cellFor<KvTableEntryCategoryCell>(entry);
  EXPECT_EQ(cell->categoryMenu(), nullptr);  // no inspector yet
  cell->setInspectorGuiCtrl(inspector.get());
  ASSERT_NE(cell->categoryNameLabel(), nullptr);
  EXPECT_EQ(cell->categoryNameLabel()->text(), QString());
  std::unique_ptr<KvMenu> menu = cell->categoryMenu();
  ASSERT_NE(menu, nullptr);
  // The item is found by the category it carries, not by its title, so the test is independent of
  // how the menu words or nests its items.
  KvMenuItem* foodItem = menu->itemWithRepresentedObject(food);
  ASSERT_NE(foodItem, nullptr);
  cell->changeCategoryForEntry(*foodItem);
  EXPECT_EQ(entry->category(), food);
  EXPECT_EQ(cell->categoryNameLabel()->text(), food->name_for_gui());
  // These items are made by hand with nothing but a tag, because the cell decides by the tag: -10
  // removes the category and -20 creates a new one.
  KvMenuItem removing;
  removing.setTag(-10);
  cell->changeCategoryForEntry(removing);
  EXPECT_EQ(entry->category(), nullptr);
  KvMenuItem creating;
  creating.setTag(-20);
  cell->changeCategoryForEntry(creating);
  ASSERT_NE(entry->category(), nullptr);
  // The entry gets a new category, not the one it had before, and the window is asked to show it
  // so that the user can edit it.
  EXPECT_NE(entry->category(), food);
  ASSERT_FALSE(window->shownCategories.isEmpty());
  EXPECT_EQ(window->shownCategories.last(), entry->category());
  // A tag the cell doesn't know, on an item that carries no category, must leave the entry alone
  // rather than clear its category.
  KvMenuItem other;
  other.setTag(-100);
  KvCDCategory* before = entry->category();
  cell->changeCategoryForEntry(other);
  EXPECT_EQ(entry->category(), before);
}

TEST_F(ListCells, ContactKindAsksBeforeReplacingALink) {
  KvCDAccount* savings = newAccount(QStringLiteral("Savings"), QStringLiteral("EUR"));
  KvCDEntry* plain = add(giro, 3, "-4.00", QStringLiteral("Lunch"));
  auto cell = cellFor<KvTableEntryContactCell>(plain);
  // The accounts come from the cell's own entry, here a single one in the giro account.
  EXPECT_EQ(cell->accountsOfSelectedEntries(), QList<KvCDAccount*>{giro});
  // This partner is plain text without a link behind it, so it is stored at once and no question
  // comes up.
  type(*cell, QStringLiteral("Corner shop"));
  EXPECT_EQ(plain->transfer_text(), QStringLiteral("Corner shop"));
  EXPECT_TRUE(window->errors.isEmpty());

  KvCDEntry* transfer = add(giro, 4, "-50.00", QStringLiteral("Saving"));
  KvErrorPtr error;
  // Links the entry with a counterpart in the savings account. From here on the partner text
  // stands for that link, and clearing it would break the transfer.
  ASSERT_TRUE(tm->transferAndRemoveOtherTransfersForEntryRespectingRecurringRuleToAccountError(
      transfer, savings, &error));
  ASSERT_NE(transfer->transfer_entry(), nullptr);
  auto linked = cellFor<KvTableEntryContactCell>(transfer);
  ASSERT_NE(linked->linkButton(), nullptr);
  type(*linked, QString());
  KvErrorPtr question = lastQuestion();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->title(),
            KvEntryPaneTexts::coreFormat("_CONTACT_REMOVE_OBJECT_VALUE_QUEST_ACCOUNT",
                                         {savings->title_for_gui()}));
  EXPECT_NE(transfer->transfer_entry(), nullptr);  // nothing before the answer
  answer(question, true);
  EXPECT_NE(transfer->transfer_entry(), nullptr);
  // Cancelling also has to bring the partner's description back, or the field would stay empty
  // while the link still exists.
  EXPECT_EQ(linked->textField()->text(), transfer->transfer_partner_description());
  // Clearing the field a second time asks a new question; this time the button that isn't cancel
  // is run and the link goes.
  type(*linked, QString());
  answer(lastQuestion(), false);
  EXPECT_EQ(transfer->transfer_entry(), nullptr);
  EXPECT_EQ(linked->linkButton(), nullptr);
}

// Typing a prefix into the partner cell offers the matching contacts; a picked one is linked and
// the typed prefix is not stored over it when editing ends. A picked account makes a transfer,
// and a picked earlier text is only typed. Replacing the link by text still asks first.
TEST_F(ListCells, ContactKindCompletesAndLinksPartners) {
  // Inserts a contact straight into the database context, so the completion has people to search.
  const auto person = [this](const QString& first, const QString& last) {
    auto* made =
        db->managedObjectContext()->insertNewObject<KvCDContact>(QStringLiteral("Contact"));
    made->setIs_person(true);
    made->setFirst_name(first);
    made->setLast_name(last);
    return made;
  };
  KvCDContact* erika = person(QStringLiteral("Erika"), QStringLiteral("Mustermann"));
  // A second person who doesn't match, so that the single offer below shows the search really
  // filters.
  person(QStringLiteral("Max"), QStringLiteral("Beispiel"));
  KvCDEntry* entry = add(giro, 3, "-12.00", QStringLiteral("Books"));
  auto cell = cellFor<KvTableEntryContactCell>(entry);
  KvTransferPartnerAutoCompletionCtrl* completion = cell->autocompletionCtrl();
  ASSERT_NE(completion, nullptr);
  EXPECT_EQ(completion->openDatabaseManager(), db.get());
  // The list is at least as wide as the cell, which cellFor() makes 200 points wide.
  EXPECT_EQ(completion->minWidth(), 200);
  // The own account is never offered as a transfer target.
  EXPECT_TRUE(completion->entriesForText(QStringLiteral("giro")).isEmpty());

  // The first Return with matches opens the list instead of ending the edit.
  KvTextField& field = *cell->textField();
  field.setText(QStringLiteral("must"));
  // setText() alone doesn't count as typing, so the cell is told of the change by hand, as the
  // field would do for a key.
  cell->controlTextDidChange(field);
  EXPECT_FALSE(cell->controlTextShouldEndEditing(field));
  ASSERT_TRUE(completion->showsAutocompletionView());
  const QVariantList offered = completion->autocompletionView()->completionObjects();
  // "must" finds Mustermann: the search ignores case and looks at the last name, while Beispiel
  // isn't offered.
  ASSERT_EQ(offered.size(), 1);
  EXPECT_EQ(dynamic_cast<KvCDContact*>(offered.first().value<kvp::ManagedObject*>()), erika);
  completion->userDidSelectAutocompletionObject(offered.first());
  EXPECT_EQ(entry->transfer_contact(), erika);
  EXPECT_FALSE(completion->showsAutocompletionView());
  EXPECT_TRUE(cell->endTextField());
  EXPECT_EQ(field.text(), entry->transfer_partner_description());
  ASSERT_NE(cell->linkButton(), nullptr);
  // The edit then ends without storing the typed prefix as text over the contact.
  EXPECT_TRUE(cell->controlTextShouldEndEditing(field));
  cell->changeAction(field);
  EXPECT_EQ(entry->transfer_contact(), erika);
  EXPECT_TRUE(window->errors.isEmpty());
  // No matches: Return ends the edit at once.
  field.setText(QStringLiteral("zzz"));
  EXPECT_TRUE(cell->controlTextShouldEndEditing(field));
  EXPECT_FALSE(completion->showsAutocompletionView());

  // Typing over the linked contact still asks before the link goes.
  field.setText(QStringLiteral("Kiosk"));
  cell->controlTextDidChange(field);
  cell->changeAction(field);
  KvErrorPtr question = lastQuestion();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->title(), KvEntryPaneTexts::core("_CONTACT_USE_TEXT_VALUE_QUEST"));
  answer(question, true);
  EXPECT_EQ(entry->transfer_contact(), erika);
  EXPECT_EQ(field.text(), entry->transfer_partner_description());

  // A picked account makes the entry a transfer to it; a picked text is typed, not yet stored.
  KvCDAccount* savings = newAccount(QStringLiteral("Savings"), QStringLiteral("EUR"));
  // The variant has to hold a pointer to the base class, as the offered objects do. A variant made
  // from the account pointer itself would carry a different type.
  completion->userDidSelectAutocompletionObject(
      QVariant::fromValue(static_cast<kvp::ManagedObject*>(savings)));
  ASSERT_NE(entry->transfer_entry(), nullptr);
  EXPECT_EQ(entry->transfer_entry()->account(), savings);
  KvCDEntry* plain = add(giro, 4, "-3.00", QStringLiteral("Coffee"));
  auto other = cellFor<KvTableEntryContactCell>(plain);
  // A string in the variant stands for an earlier partner text. It only fills the field; the entry
  // takes it when the field's action runs below.
  other->userDidSelectAutocompletionObject(QVariant(QStringLiteral("Corner shop")));
  EXPECT_EQ(other->textField()->text(), QStringLiteral("Corner shop"));
  EXPECT_TRUE(plain->transfer_text().isEmpty());
  EXPECT_TRUE(other->controlTextShouldEndEditing(*other->textField()));
  other->changeAction(*other->textField());
  EXPECT_EQ(plain->transfer_text(), QStringLiteral("Corner shop"));

  // A cell the table takes back closes its list and forgets a pending search.
  other->textField()->setText(QStringLiteral("Corn"));
  other->autocompletionCtrl()->autocompletionShouldShowForTextField(*other->textField());
  ASSERT_TRUE(other->autocompletionCtrl()->showsAutocompletionView());
  // Starts the delayed search on top of the open list, so that taking the cell back has both a
  // list to close and a timer to drop.
  other->autocompletionCtrl()->delayedAutocompletion();
  ASSERT_NE(other->autocompletionCtrl()->autocompletionDelayTimer(), nullptr);
  // A timer left running would fire for a cell that no longer has an entry, so removal has to stop
  // it as well as close the list.
  other->removeFromSuperview();
  EXPECT_FALSE(other->autocompletionCtrl()->showsAutocompletionView());
  EXPECT_EQ(other->autocompletionCtrl()->autocompletionDelayTimer(), nullptr);
  // The cell is set up again as the table would do for its next row, so that dropping the entry is
  // tested on a cell in use.
  other->setEntry(plain);
  other->setTransactionsManager(tm);
  // Without an entry the completion goes, and the field has the cell back as its delegate.
  other->setEntry(nullptr);
  EXPECT_EQ(other->autocompletionCtrl(), nullptr);
  EXPECT_EQ(other->textField()->delegate(), other.get());
}

TEST_F(ListCells, RegistrationFollowsManagerAndReuse) {
  KvCDEntry* entry = add(giro, 3, "-4.00", QStringLiteral("Lunch"));
  auto cell = std::make_unique<KvTableEntryTitleCell>(QRectF(0, 0, 100, 22));
  cell->setEntry(entry);
  cell->setTransactionsManager(tm);
  tm->setTitleForTransaction(QStringLiteral("Seen"), entry);
  EXPECT_EQ(cell->textField()->text(), QStringLiteral("Seen"));
  // Taken back by the table: no entry, no manager, no more callbacks.
  cell->removeFromSuperview();
  EXPECT_EQ(cell->entry(), nullptr);
  EXPECT_EQ(cell->transactionsManager(), nullptr);
  tm->setTitleForTransaction(QStringLiteral("Unseen"), entry);
  // The old text stays in the field after the cell is taken back; what stops is the updating.
  EXPECT_EQ(cell->textField()->text(), QStringLiteral("Seen"));
  // The same entry again refreshes the reused cell.
  cell->setEntry(entry);
  EXPECT_EQ(cell->textField()->text(), QStringLiteral("Unseen"));
}

}  // namespace

namespace {

// The multi-column list of one account on the application's database: every entry row shows the
// ledger's date, title, amount, category and partner; amount and category edited in the cells
// reach the ledger, the day balances and the account balance.
TEST_F(ListCells, MultiColumnListShowsAndEditsTheLedger) {
  KvCDCategory* food = category(QStringLiteral("Food"));
  KvCDCategory* home = category(QStringLiteral("Home"));
  KvCDEntry* rent = add(giro, 1, "-850", QStringLiteral("Rent"));
  // Partner and category are set on the entries directly. That needs no callback, because the list
  // is built afterwards and reads them as they are.
  rent->setTransfer_text(QStringLiteral("Landlord"));
  rent->setCategory(home);
  KvCDEntry* shop = add(giro, 3, "-64.20", QStringLiteral("Groceries"));
  shop->setCategory(food);
  KvCDEntry* salary = add(giro, 5, "2400", QStringLiteral("Salary"));
  salary->setTransfer_text(QStringLiteral("Employer"));
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // The mode has to be in the defaults before the list controller is made. The saved column order
  // is removed so that the test starts from the default columns.
  defaults.setBoolForKey(true, QStringLiteral("isTransactionMultiColumnMode"));
  defaults.removeObjectForKey(QStringLiteral("transactionListColumnOrder"));
  auto list = std::make_unique<KvTransactionListGuiCtrl>(tm);
  list->listView()->setFrame(QRectF(0, 0, 1700, 500));
  // Null dates set no limits to the period, so the entries of June 2026 are listed whatever day
  // the test runs on.
  list->transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
  list->setAccounts({giro});
  KvOsxTableView& inner = *list->tableView()->osxTableView();
  // Finds a cell by its column's identifier and the row of its object, so the checks don't depend
  // on column order or sorting.
  const auto cellAt = [&](const char* column, KvCDBasisEntry* object) {
    return inner.viewAtColumnRow(inner.columnWithIdentifier(QString::fromLatin1(column)),
                                 list->indexOfObject(object));
  };
  const auto& f = *KvCNumberFormatter::standardNumberFormatter();
  for (KvCDEntry* entry : {rent, shop, salary}) {
    auto* date = dynamic_cast<KvTableEntryDateCell*>(cellAt("date", entry));
    auto* title = dynamic_cast<KvTableEntryTitleCell*>(cellAt("title", entry));
    auto* amount = dynamic_cast<KvTableEntryAmountCell*>(cellAt("amount", entry));
    auto* cat = dynamic_cast<KvTableEntryCategoryCell*>(cellAt("category", entry));
    auto* partner = dynamic_cast<KvTableEntryContactCell*>(cellAt("contact", entry));
    // The casts give null for a missing cell as well as for one of the wrong kind, so this one
    // check covers both before the cells are used.
    ASSERT_TRUE(date && title && amount && cat && partner) << entry->title().toStdString();
    EXPECT_EQ(date->dateTextField()->text(),
              KvCDateFormatter::standardDateFormatter()->stringFromDate(entry->date()));
    EXPECT_EQ(title->textField()->text(), entry->title());
    EXPECT_EQ(amount->textField()->text(), f.stringFromNumber(entry->amount()));
    // The salary has no category, so its cell must be empty, while the other two show the name of
    // theirs.
    EXPECT_EQ(cat->categoryNameLabel()->text(),
              entry->category() ? entry->category()->name_for_gui() : QString());
    EXPECT_EQ(partner->textField()->text(), entry->transfer_partner_description());
  }
  const kvp::Decimal before = giro->balance();
  const kvp::Decimal dayBefore = shop->day_balance()->end_balance();
  auto* amount = dynamic_cast<KvTableEntryAmountCell*>(cellAt("amount", shop));
  ASSERT_NE(amount, nullptr);
  // An expression that comes to the amount already stored: -100 + 35.8 = -64.2.
  type(*amount, QStringLiteral("-100+35.8"));
  EXPECT_EQ(shop->amount(), inspDec("-64.2"));  // the same value: nothing changes
  type(*amount, QStringLiteral("-70"));
  EXPECT_EQ(shop->amount(), inspDec("-70"));
  // Going from -64.2 to -70 takes 5.8 off the account and off the end balance of the entry's day.
  EXPECT_EQ(giro->balance(), before - inspDec("5.8"));
  EXPECT_EQ(shop->day_balance()->end_balance(), dayBefore - inspDec("5.8"));
  // The salary, on the 5th, is the last entry. Its day ends at the account balance only if the
  // change made on the 3rd was carried on to the days after it.
  EXPECT_EQ(salary->day_balance()->end_balance(), giro->balance());
  auto* cat = dynamic_cast<KvTableEntryCategoryCell*>(cellAt("category", shop));
  ASSERT_NE(cat, nullptr);
  // The test gives this cell no inspector; the menu exists because the list has connected its
  // cells to its own.
  std::unique_ptr<KvMenu> menu = cat->categoryMenu();
  ASSERT_NE(menu, nullptr);
  cat->changeCategoryForEntry(*menu->itemWithRepresentedObject(home));
  EXPECT_EQ(shop->category(), home);
  EXPECT_EQ(cat->categoryNameLabel()->text(), home->name_for_gui());
  list.reset();
  // The defaults outlast the test, so its keys are removed, or later tests would start in
  // multi-column mode.
  defaults.removeObjectForKey(QStringLiteral("isTransactionMultiColumnMode"));
  defaults.removeObjectForKey(QStringLiteral("transactionListColumnOrder"));
}

}  // namespace

namespace {

// A file dropped on a row of the multi-column list becomes an attachment of that row's entry: a
// copy in the database's media folder, counted by the inspector showing the entry.
TEST_F(ListCells, FileDroppedOnARowReachesTheInspectorAndTheMediaFolder) {
  KvCDEntry* rent = add(giro, 1, "-850", QStringLiteral("Rent"));
  KvCDEntry* shop = add(giro, 3, "-64.20", QStringLiteral("Groceries"));
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  defaults.setBoolForKey(true, QStringLiteral("isTransactionMultiColumnMode"));
  auto list = std::make_unique<KvTransactionListGuiCtrl>(tm);
  list->listView()->setFrame(QRectF(0, 0, 1200, 400));
  list->transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
  list->setAccounts({giro});
  // The inspector shows the shop entry while the drop goes to the rent row, so a drop that went by
  // the selection instead of the pointer would be noticed.
  list->selectEntriesFromArray({shop});
  KvEntryInspectorGuiCtrl* shown = list->inspector();
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->transactions(), QList<KvCDBasisEntry*>{shop});
  EXPECT_EQ(shown->showMediaButton()->text(),
            KvEntryPaneTexts::core("_MEDIA_ADD_MEDIA_OBJECTS_TITLE"));

  const QString path = dir.filePath(QStringLiteral("receipt.png"));
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(QColor(40, 120, 200));
  ASSERT_TRUE(picture.save(path));
  QFile original(path);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  // Kept to compare with the stored copy byte for byte.
  const QByteArray bytes = original.readAll();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  // The pointer over the rent row, which is not the selected one.
  KvOsxTableView& inner = *list->tableView()->osxTableView();
  const QRectF row = inner.rectOfRow(list->indexOfObject(rent));
  // The drop target expects a point in its own coordinates: the row's centre is mapped from the
  // inner table to the list view, and the scroll offset is taken off the height.
  const QPointF at = QPointF(inner.mapTo(list->listView(), row.center().toPoint())) -
                     QPointF(0, inner.scrollOffset());
  KvDragDropFileView& target = *list->listView();
  // The three calls follow the order of a real drag. performDragOperation() gets only the point,
  // so the files it attaches are those handed over by the calls before it.
  ASSERT_TRUE(target.draggingEntered(&data, at));
  ASSERT_TRUE(target.draggingUpdated(&data, at));
  ASSERT_TRUE(target.performDragOperation(at));
  ASSERT_EQ(rent->media_objects().size(), 1);
  EXPECT_TRUE(shop->media_objects().isEmpty());

  auto* media = dynamic_cast<KvCMediaObjectsManager*>(tm->mediaObjectsManager());
  ASSERT_NE(media, nullptr);
  KvCDMediaObject* stored = *rent->media_objects().begin();
  const QFileInfo copy(QDir(media->mediaObjectsFolder()).filePath(stored->file_name()));
  ASSERT_TRUE(copy.isFile()) << copy.filePath().toStdString();
  // The stored file must be a separate copy and not the dropped one, so that the attachment
  // doesn't depend on the original staying in place.
  EXPECT_NE(copy.absoluteFilePath(), QFileInfo(path).absoluteFilePath());
  QFile copied(copy.filePath());
  ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
  EXPECT_EQ(copied.readAll(), bytes);

  // Selecting the row shows its one attachment in the inspector; a second drop on the selected
  // row counts at once.
  list->selectEntriesFromArray({rent});
  ASSERT_EQ(shown->transactions(), QList<KvCDBasisEntry*>{rent});
  EXPECT_EQ(shown->showMediaButton()->text(),
            KvEntryPaneTexts::core("_MEDIA_ONE_OBJECT_ASSIGNED_TITLE"));
  // The same file is dropped again on purpose: it becomes a second attachment with a file of its
  // own, so neither the entry nor the folder treats it as a duplicate.
  ASSERT_TRUE(target.draggingEntered(&data, at));
  ASSERT_TRUE(target.draggingUpdated(&data, at));
  ASSERT_TRUE(target.performDragOperation(at));
  EXPECT_EQ(rent->media_objects().size(), 2);
  EXPECT_EQ(shown->showMediaButton()->text(),
            KvEntryPaneTexts::coreFormat("_MEDIA_MULTIPLE_NUMBER_OF_OBJECTS_ASSIGNED", {"2"}));
  // Two files for two drops: the second copy must not overwrite the first, though both come from
  // receipt.png.
  EXPECT_EQ(QDir(media->mediaObjectsFolder()).entryList(QDir::Files).size(), 2);
  list.reset();
  defaults.removeObjectForKey(QStringLiteral("isTransactionMultiColumnMode"));
}

}  // namespace
