// The entry inspector's field values for the selections of the list, and its edits through the
// transactions manager.
#include <QtTest/QTest>

#include "EntryPaneTestSupport.h"
#include "KvAmountEditorView.h"
#include "KvButton.h"
#include "KvCDRecurringRule.h"
#include "KvCheckbox.h"
#include "KvDateTextView.h"
#include "KvEntryPaneHeaderView.h"
#include "KvEntryPaneSplitInfoViewController.h"
#include "KvLabel.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvSplitAmountDescriptionView.h"
#include "KvSplitCell.h"
#include "KvSplitRemainderDummyObject.h"
#include "KvTextView.h"
#include "KvEntryPaneTexts.h"
#include "KvTransferPartnerChooser.h"
#include "PersistentStoreCoordinator.h"

using namespace inspectortest;

namespace {

// Puts lists of entries and splits into the inspector, then checks what its fields show and what
// its edits store. The tests build their objects with the fixture's add and split, pass a
// selection to inspect, and read the fields back. Edits are made by filling a field and calling
// the matching change method, because text in a field is not stored until then. The recorder and
// the statistics counters show when the manager reported a change, and the window collects
// questions and requests to show a category. Order matters: a selection that is already shown is
// not refreshed, and counters are reset after inspect so that they cover the edit alone.
class InspectorFields : public InspectorFixture {};

QString shownTitle(KvEntryInspectorGuiCtrl& inspector) { return inspector.titleField()->text(); }

// A pop-up with nothing selected yields -999, which differs from the expected tags -10, -100 and
// 0. A missing selection therefore fails the comparison instead of passing as "no category".
qint64 selectedCategoryTag(KvEntryInspectorGuiCtrl& inspector) {
  KvMenuItem* item = inspector.categoryPopUp()->selectedItem();
  return item ? item->tag() : -999;
}

}  // namespace

// The cases share one inspector and run in sequence, so each later case also checks that the
// values and views of the selection before it are gone.
TEST_F(InspectorFields, ValuesForTheSelectionsOfTheList) {
  KvCDCategory* rent = category(QStringLiteral("Rent"));
  KvCDCategory* food = category(QStringLiteral("Food"));
  // This entry and the untitled one share day and amount and differ in the title alone. Selected
  // together they isolate the title rule: "Salary" stays visible, and neither the amount nor the
  // date reports multiple values.
  KvCDEntry* salary = add(giro, 3, "1500", QStringLiteral("Salary"));
  KvCDEntry* untitled = add(giro, 3, "1500");
  KvCDEntry* shop = add(giro, 4, "-20.5", QStringLiteral("Shop"));
  shop->setCategory(food);
  // Same day as the shop entry but another title, amount and category, so for this pair the date
  // placeholder has to stay empty while the title placeholder and the category tag report a
  // difference.
  KvCDEntry* lunch = add(giro, 4, "-7", QStringLiteral("Lunch"));
  lunch->setCategory(rent);
  // Repeats the title "Shop" in the other account. The title field can still show it, while
  // amount, date and category (Food against none) differ.
  KvCDEntry* dollars = add(cash, 5, "-3", QStringLiteral("Shop"));
  KvCDEntry* divided = add(giro, 6, "-100", QStringLiteral("Divided"));
  // The three splits add up to the entry: -60 + 30 - 70 = -100. The signs are mixed on purpose:
  // the hint is expected where the first selected split is -60, and not where the 30 is selected
  // alone.
  KvCDSplitEntry* first = split(divided, "-60");
  KvCDSplitEntry* second = split(divided, "30");
  KvCDSplitEntry* third = split(divided, "-70");
  // The other two splits stay untitled, so selecting the three together shows "part" with no
  // placeholder, by the same rule as for entries without a title.
  first->setTitle(QStringLiteral("part"));
  const QString multiple = KvEntryPaneTexts::core("_ENTRY_MULTIPLE_VALUES");

  struct Case {
    const char* name;
    QList<KvCDBasisEntry*> selection;
    QString title;
    QString titlePlaceholder;
    std::optional<QString> amount;  // none: the multiple-values hint
    // Stands for the date field and the flag button together, as both are checked against it. One
    // split in the selection is enough to hide them: the case of an entry with its own split
    // expects false.
    bool dateShown;
    QString datePlaceholder;
    qint64 categoryTag;  // -10 none, -100 differing, 0 a category
    // Media needs exactly one item, entry or split. Recurring needs exactly one entry, and the
    // navigator exactly one split. The hint is tied to the sign of a split instead and also
    // appears for several.
    bool mediaShown, recurringShown, navigator, hint;
    // An empty string means the header is not compared in that case, not that the header is
    // expected to be empty.
    QString header;
  };
  const Case cases[] = {
      {"one entry",
       {salary},
       "Salary",
       "",
       QString("1500"),
       true,
       "",
       -10,
       true,
       true,
       false,
       false,
       ""},
      {"an absent title never differs",
       {salary, untitled},
       "Salary",
       "",
       QString("1500"),
       true,
       "",
       -10,
       false,
       false,
       false,
       false,
       ""},
      {"titles and dates differ",
       {salary, shop},
       "",
       multiple,
       std::nullopt,
       true,
       multiple,
       -100,
       false,
       false,
       false,
       false,
       ""},
      {"different categories",
       {shop, lunch},
       "",
       multiple,
       std::nullopt,
       true,
       "",
       -100,
       false,
       false,
       false,
       false,
       ""},
      {"no category and a category differ",
       {salary, shop},
       "",
       multiple,
       std::nullopt,
       true,
       multiple,
       -100,
       false,
       false,
       false,
       false,
       ""},
      {"entry with its own split",
       {divided, first},
       "",
       multiple,
       std::nullopt,
       false,
       "",
       -10,
       false,
       false,
       false,
       false,
       ""},
      {"three splits, the first negative",
       {first, second, third},
       "part",
       "",
       std::nullopt,
       false,
       "",
       -10,
       false,
       false,
       false,
       true,
       ""},
      // Shown in the account's direction, as the list shows it: a part of the -100 expense.
      {"one split", {second}, "", "", QString("-30"), false, "", -10, true, false, true, false, ""},
      {"two currencies",
       {shop, dollars},
       "Shop",
       "",
       std::nullopt,
       true,
       multiple,
       -100,
       false,
       false,
       false,
       false,
       ""},
      {"empty selection",
       {},
       "",
       "",
       QString("0"),
       true,
       "",
       -10,
       false,
       false,
       false,
       false,
       "???"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inspect(c.selection);
    EXPECT_EQ(shownTitle(*inspector), c.title);
    EXPECT_EQ(inspector->titleField()->placeholderString(), c.titlePlaceholder);
    KvAmountEditorView* amount = inspector->amountField();
    // Hint and value exclude each other here: where the hint is expected, the amount behind it is
    // not read, since no single number would be right for the selection.
    EXPECT_EQ(amount->showMultiValueHint(), !c.amount.has_value());
    if (c.amount) {
      // The value is dereferenced on the next line, so a missing one has to end the test at this
      // point. That also skips the remaining cases.
      ASSERT_TRUE(amount->decimalValue());
      EXPECT_EQ(amount->decimalValue()->toString(), *c.amount);
    }
    EXPECT_EQ(!inspector->dateField()->isHidden(), c.dateShown);
    EXPECT_EQ(!inspector->flagButton()->isHidden(), c.dateShown);
    // The placeholder counts only while the field is visible. For selections with a split the
    // field is hidden, and its placeholder is left unchecked.
    if (c.dateShown) {
      EXPECT_EQ(inspector->dateField()->placeholder(), c.datePlaceholder);
    }
    EXPECT_EQ(selectedCategoryTag(*inspector), c.categoryTag);
    EXPECT_EQ(!inspector->mediaLabel()->isHidden(), c.mediaShown);
    EXPECT_EQ(!inspector->localRecurringTransactionsLabel()->isHidden(), c.recurringShown);
    // Both split views are tested for existence, not visibility: the inspector returns null for
    // them while the selection does not call for them.
    EXPECT_EQ(inspector->splitInfoView() != nullptr, c.navigator);
    EXPECT_EQ(inspector->splitAmountInfoView() != nullptr, c.hint);
    if (!c.header.isEmpty()) {
      EXPECT_EQ(inspector->headerView()->mainInfoString(), c.header);
    }
  }
}

// With nothing selected the controls fall back to fixed neutral values instead of keeping those of
// an earlier selection: outlined flag, unchecked box, grey amount and no reconcile caption.
TEST_F(InspectorFields, EmptySelectionShowsTheNeutralState) {
  inspect({});
  EXPECT_EQ(inspector->flagIconName(), QStringLiteral("flag_single_outline.svg"));
  EXPECT_EQ(inspector->activeCheckbox()->checkboxState(), 0);
  EXPECT_EQ(inspector->amountField()->color()->systemColor(), KvColor::grayColor().systemColor());
  EXPECT_TRUE(inspector->reconcileLabel()->isHidden());
  EXPECT_EQ(inspector->headerView()->mainInfoString(), QStringLiteral("???"));
  EXPECT_TRUE(inspector->transactions().isEmpty());
}

TEST_F(InspectorFields, SplitColoursFlagsAndTheEntryCategory) {
  KvCDCategory* rent = category(QStringLiteral("Rent"));
  KvCDEntry* entry = add(giro, 6, "-100", QStringLiteral("Divided"));
  entry->setCategory(rent);
  // The flag is set before the entry is inspected, so the icon and the accessibility title are
  // built from the stored colour 3. The title is compared by its ending, which leaves the words
  // before the colour name open.
  tm->setFlagColorToForTransaction(3, entry);
  inspect({entry});
  EXPECT_EQ(inspector->flagIconName(), QStringLiteral("flag_single.svg"));
  EXPECT_TRUE(inspector->flagAccessibilityTitle().endsWith(KvEntryPaneTexts::core("_FLAG_BLUE")));
  EXPECT_EQ(selectedCategoryTag(*inspector), 0);
  // The tag 0 says only that some category is selected. The object behind the menu item has to be
  // compared as well to know that it is this one.
  EXPECT_EQ(static_cast<const KvCDCategory*>(
                inspector->categoryPopUp()->selectedItem()->representedObject().get()),
            rent);
  EXPECT_FALSE(inspector->categoryLinkButton()->isHidden());
  KvCDEntry* other = add(giro, 7, "5");
  tm->setFlagColorToForTransaction(1, other);
  // Flags 3 and 1 give the mixed icon. The second entry has no category, so there is no common one
  // to jump to and the link button disappears.
  inspect({entry, other});
  EXPECT_EQ(inspector->flagIconName(), QStringLiteral("flag_single_mixed.svg"));
  EXPECT_TRUE(inspector->categoryLinkButton()->isHidden());
  KvCDSplitEntry* negative = split(entry, "-12.5");
  // Splits of -12.5 and 4 have opposite signs, and the amount still gets the split colour, so that
  // colour does not depend on the splits sharing a sign.
  inspect({negative, split(entry, "4")});
  EXPECT_EQ(inspector->amountField()->color()->systemColor(),
            KvColor::kavaroSplitColor().systemColor());
  // Writing the setting is followed by updateGui, which reads it again and removes the hint from
  // the selection that is still shown.
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(true,
                                                          KvSplitAmountDescriptionView::hideKey());
  inspector->updateGui();
  EXPECT_EQ(inspector->splitAmountInfoView(), nullptr);
}

// Inspecting the selection already shown must leave the fields alone. A refresh would replace text
// the user is still typing with the stored title.
TEST_F(InspectorFields, SameEntryAgainRefreshesNothing) {
  KvCDEntry* entry = add(giro, 3, "10", QStringLiteral("Stored"));
  KvCDEntry* other = add(giro, 4, "11", QStringLiteral("Other"));
  inspect({entry});
  inspector->titleField()->setText(QStringLiteral("typed, not committed"));
  inspect({entry});
  EXPECT_EQ(shownTitle(*inspector), QStringLiteral("typed, not committed"));
  // A changed selection does refresh, even though it still contains the same entry. The two titles
  // differ, so the placeholder takes over from the typed text.
  inspect({entry, other});
  EXPECT_EQ(inspector->titleField()->placeholderString(),
            KvEntryPaneTexts::core("_ENTRY_MULTIPLE_VALUES"));
}

TEST_F(InspectorFields, LastSelectionIsStoredAsObjectIdentifiers) {
  KvCDEntry* entry = add(giro, 3, "10");
  inspect({entry});
  // A new entry gets its lasting identifier on the next turn.
  ASSERT_TRUE(spinUntil(
      [&] { return db->cacheDictionary().contains(KvEntryInspectorGuiCtrl::lastSelectedKey()); }));
  const QVariantList stored =
      db->cacheDictionary().value(KvEntryInspectorGuiCtrl::lastSelectedKey()).toList();
  // Reading the first element of an empty list is not allowed, so the size has to be certain
  // before the lines below use it.
  ASSERT_EQ(stored.size(), 1);
  EXPECT_TRUE(stored.first().toUrl().isValid());
  // Follows the stored URL the whole way back: the coordinator turns it into an object identifier,
  // and the context turns that into an object. The comparison is by pointer, so it must be the
  // very entry that was inspected.
  EXPECT_EQ(db->managedObjectContext()->existingObjectWithID(
                db->managedObjectContext()
                    ->persistentStoreCoordinator()
                    ->managedObjectIDForURIRepresentation(stored.first().toUrl())),
            entry);
  // An empty selection removes the key and does not store an empty list, so the presence of the
  // key alone tells whether there is a selection to restore.
  inspect({});
  EXPECT_FALSE(db->cacheDictionary().contains(KvEntryInspectorGuiCtrl::lastSelectedKey()));
}

TEST_F(InspectorFields, DeletedEntryEmptiesTheInspectorAtTheNextCallback) {
  KvCDEntry* entry = add(giro, 3, "10", QStringLiteral("Going"));
  inspect({entry});
  // The popover is opened first so that the deletion has something to close. It belongs to the
  // entry about to go and must not outlive it.
  inspector->showLocalRecTransactionSettings();
  ASSERT_NE(inspector->recurringPopover(), nullptr);
  ASSERT_TRUE(tm->deleteTransactionDeleteTransferPartner(entry, 2));
  // No inspect call stands between the deletion and these checks: the inspector has to drop the
  // entry by itself, before anything reads a field from the deleted object.
  EXPECT_TRUE(inspector->transactions().isEmpty());
  EXPECT_EQ(inspector->recurringPopover(), nullptr);
  EXPECT_EQ(inspector->headerView()->mainInfoString(), QStringLiteral("???"));
  EXPECT_EQ(shownTitle(*inspector), QString());
}

// ---- Edits ----------------------------------------------------------------------------------

TEST_F(InspectorFields, EditsCountTheirStatisticBeforeOneManagerCall) {
  // Both entries are shared by the whole table, and its rows build on one another. Deleting the
  // flag, for example, is a real change only because the row before it set colour 4, and setting
  // both amounts to 8 changes entries that hold -4 and 12 by then.
  KvCDEntry* entry = add(giro, 3, "10", QStringLiteral("Old"));
  KvCDEntry* other = add(giro, 4, "12", QStringLiteral("Other"));
  auto& stats = BreloraStats::sharedStats();
  struct Edit {
    // The statistics key the edit must count. The recorder is given the same key, so it can note
    // the counter's value when the first update arrives.
    const char* key;
    QList<KvCDBasisEntry*> selection;
    // Both functions capture by reference and run later in the loop, act before applied. The
    // entries and the inspector must stay alive until then.
    std::function<void()> act;
    std::function<bool()> applied;
  };
  const Edit edits[] = {
      {"change_title",
       {entry},
       [&] {
         inspector->titleField()->setText(QStringLiteral("New"));
         inspector->changeTitle();
       },
       [&] { return entry->title() == QLatin1String("New"); }},
      {"change_entry_comment_inspector",
       {entry, other},
       [&] {
         inspector->commentTextView()->setText(QStringLiteral("both"));
         inspector->changeComment();
       },
       [&] { return other->comment() == QLatin1String("both"); }},
      {"check_number_change_inspector",
       {entry},
       [&] {
         inspector->checkNumberTextView()->setText(QStringLiteral("77"));
         inspector->changeCheckNumber();
       },
       [&] { return entry->check_number() == QLatin1String("77"); }},
      {"change_amount",
       {entry},
       [&] { inspector->changeAmountTo(inspDec("-4")); },
       [&] { return entry->amount() == inspDec("-4"); }},
      {"change_amounts",
       {entry, other},
       [&] { inspector->changeAmountTo(inspDec("8")); },
       [&] { return entry->amount() == inspDec("8") && other->amount() == inspDec("8"); }},
      {"flag_action_set_inspector",
       {entry},
       [&] { inspector->changeColorFlag(4); },
       [&] { return entry->flagColor() == 4; }},
      {"flag_action_delete_inspector",
       {entry},
       [&] { inspector->changeColorFlag(0); },
       [&] { return entry->flagColor() == 0; }},
      {"change_date_inspector",
       {entry},
       [&] {
         // The date argument is null, so the result can come only from the text. "6/10/26" is read
         // month first and gives 10 June 2026.
         inspector->dateViewDidChangeDateWithStringValue(*inspector->dateField(), QDateTime(),
                                                         QStringLiteral("6/10/26"));
       },
       [&] { return entry->date().date() == QDate(2026, 6, 10); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.key);
    inspect(edit.selection);
    // Reset comes after inspect and before the edit. Anything counted or reported while the
    // selection is being shown would otherwise be added to the edit's own numbers.
    stats.resetCounters();
    recorder.reset(QString::fromLatin1(edit.key));
    edit.act();
    EXPECT_TRUE(edit.applied());
    // Exactly one, also for the rows that select two entries: the statistic counts the user's
    // action, not the entries it changes. Updates may be more numerous, hence the lower bound
    // below.
    EXPECT_EQ(stats.counterForStatsKey(recorder.statsKey), 1);
    EXPECT_GE(recorder.updates, 1);
    // A value of 0 would mean that the manager reported its change before the statistic was
    // counted.
    EXPECT_EQ(recorder.counterAtFirstUpdate, 1) << "counted after the manager's call";
  }
  // None of these entries has a recurring rule, so the edits go through without a question.
  EXPECT_TRUE(window->errors.isEmpty());
}

TEST_F(InspectorFields, UnchangedAmountAndShortDatesChangeNothing) {
  KvCDEntry* entry = add(giro, 3, "10");
  inspect({entry});
  BreloraStats::sharedStats().resetCounters();
  recorder.reset(QStringLiteral("change_amount"));
  // 10.00 and the stored 10 are the same number written differently. The comparison is by value,
  // so neither the manager nor the statistic is touched.
  inspector->changeAmountTo(inspDec("10.00"));
  EXPECT_EQ(recorder.updates, 0);
  EXPECT_EQ(BreloraStats::sharedStats().counterForStatsKey(QStringLiteral("change_amount")), 0);
  const QString stored = inspector->dateField()->text();
  // A lone "5" is too short to be taken as a date. The entry keeps 3 June 2026, and the field gets
  // back the text saved above, so no half-typed date stays visible.
  inspector->dateField()->setText(QStringLiteral("5"));
  inspector->dateViewDidChangeDateWithStringValue(*inspector->dateField(), QDateTime(),
                                                  QStringLiteral("5"));
  EXPECT_EQ(entry->date().date(), QDate(2026, 6, 3));
  EXPECT_EQ(inspector->dateField()->text(), stored);
  // The recorder was not reset between the two attempts, so this zero covers the amount and the
  // date.
  EXPECT_EQ(recorder.updates, 0);
}

TEST_F(InspectorFields, RecurringEntriesAskExceptForTheCheckNumber) {
  KvCDEntry* entry = add(giro, 3, "10", QStringLiteral("Rent"));
  KvErrorPtr error;
  // The rule is what makes the later title change ask. Without it the title would be stored at
  // once and there would be no question to cancel.
  ASSERT_NE(tm->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(
                entry, 3, 1, &error),
            nullptr);
  inspect({entry});
  inspector->checkNumberTextView()->setText(QStringLiteral("42"));
  inspector->changeCheckNumber();
  EXPECT_EQ(entry->check_number(), QStringLiteral("42"));
  EXPECT_TRUE(window->errors.isEmpty()) << "the check number never asks";

  inspector->titleField()->setText(QStringLiteral("Rent 2026"));
  inspector->changeTitle();
  // The edit is held back while the question is open: one question is waiting and the entry still
  // carries "Rent", although the field already reads "Rent 2026".
  ASSERT_EQ(window->errors.size(), 1);
  EXPECT_EQ(window->errors.first()->type(), KvError::Question);
  EXPECT_EQ(entry->title(), QStringLiteral("Rent"));
  // Cancel: the manager reports the entry and the stored title comes back.
  bool cancelled = false;
  for (const auto& button : window->errors.first()->buttonDefinitions()) {
    // Cancel is recognised by the Escape key and not by its caption, which depends on the
    // language.
    if (button->keyEquivalent() != QLatin1String("\x1b")) continue;
    button->action()(button->target(), button->parameterObject());
    cancelled = true;
  }
  // Without a matching button nothing would have been cancelled, and the title check below would
  // fail for a misleading reason.
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(shownTitle(*inspector), QStringLiteral("Rent"));
}

TEST_F(InspectorFields, NewCategoryAndJumpGoThroughTheDatabase) {
  KvCDEntry* entry = add(giro, 3, "10");
  inspect({entry});
  // One call does three things: it creates a category, assigns it to the entry and has the window
  // show it. The jump below shows the same category again, hence two requests afterwards.
  inspector->changeToNewCategory();
  ASSERT_NE(entry->category(), nullptr);
  ASSERT_EQ(window->shownCategories.size(), 1);
  EXPECT_EQ(window->shownCategories.first(), entry->category());
  EXPECT_EQ(selectedCategoryTag(*inspector), 0);
  inspector->openCategoryPaneForSelectedTransaction();
  EXPECT_EQ(window->shownCategories.size(), 2);
  inspector->removeCategory();
  EXPECT_EQ(entry->category(), nullptr);
  EXPECT_EQ(selectedCategoryTag(*inspector), -10);
}

// The inspector shows a split's amount with the sign the list row shows, and takes a typed amount
// so; the remainder row carries its entry's sign.
TEST_F(InspectorFields, SplitAmountsShowWithTheListsSign) {
  // Under a negative entry the sign is turned: 500 stored on -800 shows as -500, and a typed -250
  // is stored as 250. Under a positive entry it stays. The remainder is the entry's size less the
  // stored split, with the entry's sign: 800 - 500 = 300 gives -300, and 800 + 100 = 900 gives
  // -900.
  const struct {
    const char* entry;
    const char* stored;
    const char* shown;
    const char* remainder;
    const char* typed;
  } cases[] = {{"-800", "500", "-500", "-300", "-250"},
               {"-800", "-100", "100", "-900", "50"},
               {"800", "500", "500", "300", "250"},
               {"800", "-100", "-100", "900", "-50"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " / " + c.stored);
    KvCDEntry* entry = add(giro, 8, c.entry, QStringLiteral("Rent"));
    KvCDSplitEntry* part = split(entry, c.stored);
    // The list's own cell serves as the reference, so inspector and list are compared directly as
    // well as with the table.
    KvSplitCell row(QRectF(0, 0, 400, 38));
    row.setSplit(part);
    ASSERT_TRUE(row.amountDrawing().numValue());
    inspect({part});
    ASSERT_TRUE(inspector->amountField()->decimalValue());
    EXPECT_EQ(inspector->amountField()->decimalValue()->toString(), QString(c.shown));
    EXPECT_EQ(*inspector->amountField()->decimalValue(), *row.amountDrawing().numValue());
    // Taken before the edit below, while the split still holds the stored amount of the table.
    KvSplitRemainderDummyObject remainder(entry);
    ASSERT_TRUE(remainder.shownRemainderAmount());
    EXPECT_EQ(remainder.shownRemainderAmount()->toString(), QString(c.remainder));
    // Typed as shown, stored so that the list shows what was typed.
    inspector->changeAmountTo(inspDec(c.typed));
    // A new cell reads the split after the edit, so it cannot pass with an amount kept from the
    // first drawing.
    KvSplitCell after(QRectF(0, 0, 400, 38));
    after.setSplit(part);
    EXPECT_EQ(after.amountDrawing().numValue(), std::optional<kvp::Decimal>(inspDec(c.typed)));
    // The selection has not been set again: the field must show the typed number after its own
    // change, without turning the sign a second time.
    ASSERT_TRUE(inspector->amountField()->decimalValue());
    EXPECT_EQ(inspector->amountField()->decimalValue()->toString(), QString(c.typed));
  }
}

// Comment, tags and check number apply to every selected item: a selection where some items
// have a tag and others none shows the multiple-values state, not one item's tag.
TEST_F(InspectorFields, TagsOfASelectionDifferWhereOnlySomeHaveThem) {
  const QString multiple = KvEntryPaneTexts::core("_ENTRY_MULTIPLE_VALUES");
  KvCDEntry* a = add(giro, 9, "-42.5", QStringLiteral("Shop"));
  KvCDEntry* b = add(giro, 9, "-12", QStringLiteral("Cinema"));
  KvCDEntry* c = add(giro, 9, "-5", QStringLiteral("Bus"));
  const struct {
    const char* name;
    // A null string stands for an item without tags. Unlike a missing title, which never differs,
    // a missing tag counts as a value of its own beside a present one.
    QString tagsA, tagsB;
    QString shown, placeholder;
  } cases[] = {{"different tags", "urlaub", "work", "", multiple},
               {"a tag and none", "urlaub", QString(), "", multiple},
               {"none and a tag", QString(), "urlaub", "", multiple},
               {"the same tags", "urlaub", "urlaub", "urlaub", ""},
               {"no tags", QString(), QString(), "", ""}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    a->setTags(t.tagsA);
    b->setTags(t.tagsB);
    // The third entry copies the second, so the mixed cases are one against two. They run in both
    // orders, which catches a comparison that skips items without tags or looks only at the first.
    c->setTags(t.tagsB);
    inspect({a, b, c});
    EXPECT_EQ(inspector->tagsTextView()->text(), t.shown);
    EXPECT_EQ(inspector->tagsTextView()->placeholderString(), t.placeholder);
  }
}
