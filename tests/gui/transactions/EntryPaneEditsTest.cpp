// Every edit field of the entry inspector against the transactions manager, watched from the
// manager's side: which change each edit asks for, how many times, and whether its usage
// statistic was counted before the manager was called. The recorder stands in for a second
// window on the same manager, so it sees exactly the calls the inspector made.
#include "EntryPaneTestSupport.h"

#include <QtTest/QTest>

#include "KvAmountEditorTextField.h"
#include "KvAmountEditorView.h"
#include "KvCNumberFormatter.h"
#include "KvOsxFieldEditor.h"
#include "KvCheckbox.h"
#include "KvDateTextView.h"
#include "KvEntryPaneTexts.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTextView.h"

using namespace inspectortest;

namespace {

// One manager callback as the recorder saw it.
struct SeenCall {
  QString keyPath;
  qsizetype objects;
  qint64 counter;  // the watched usage counter at that moment
};

class CallLog : public KvCTransactionsGuiProtocol {
 public:
  QString statsKey;
  QList<SeenCall> calls;
  void entryAdded(KvCDEntry*) override {}
  void entriesAdded(const QList<KvCDEntry*>&) override {}
  void entriesDeleted(const QList<KvCDAccount*>&) override {}
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                            const QString& keyPath) override {
    calls << SeenCall{
        keyPath, entries.size(),
        statsKey.isEmpty() ? -1 : BreloraStats::sharedStats().counterForStatsKey(statsKey)};
  }
  void updateTransactionList() override { calls << SeenCall{QStringLiteral("@list"), 0, -1}; }
  void updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>& days) override {
    calls << SeenCall{QStringLiteral("@days"), days.size(), -1};
  }
  void updateSortOfEntriesForDayBalancesInSet(const QSet<KvCDDayBalance*>& days) override {
    calls << SeenCall{QStringLiteral("@sort"), days.size(), -1};
  }
  void transactionsManagerWillDeallocate(KvCTransactionsManager*) override {}
  QList<SeenCall> withKeyPath(const QString& keyPath) const {
    QList<SeenCall> found;
    for (const SeenCall& call : calls)
      if (call.keyPath == keyPath) found << call;
    return found;
  }
};

qint64 selectedTag(const KvPopUpButton* button) {
  const KvMenuItem* item = button->selectedItem();
  return item ? item->tag() : -999;
}

class InspectorEdits : public InspectorFixture {
 protected:
  void SetUp() override {
    InspectorFixture::SetUp();
    if (HasFatalFailure()) return;
    // The reconcile state is edited only where reconciling is offered.
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(
        true, QStringLiteral("ReconcilingAvailabilityKey"));
    tm->addTransactionsGuiController(&log);
  }
  void TearDown() override {
    if (tm) tm->removeTransactionsGuiController(&log);
    InspectorFixture::TearDown();
  }
  CallLog log;
};

}  // namespace

// Each field on one entry, one split and several objects: one manager change with the field's
// key path covering all the inspected objects, the statistic (where the field has one) already
// counted when the manager reports, and the stored value shown afterwards.
TEST_F(InspectorEdits, EveryFieldMakesOneManagerChangeAfterItsStatistic) {
  KvCDCategory* food = category(QStringLiteral("Food"));
  KvCDEntry* first = add(giro, 3, "-10", QStringLiteral("First"));
  KvCDEntry* second = add(giro, 4, "-12", QStringLiteral("Second"));
  KvCDEntry* divided = add(giro, 5, "-30", QStringLiteral("Divided"));
  KvCDSplitEntry* part = split(divided, "-20");
  KvCDSplitEntry* other = split(divided, "-10");
  const QList<KvCDBasisEntry*> one{first};
  const QList<KvCDBasisEntry*> two{first, second};
  const QList<KvCDBasisEntry*> parts{part, other};

  auto typeInto = [](KvTextView* view, const char* text) {
    view->setText(QString::fromLatin1(text));
  };
  struct Edit {
    const char* name;
    QList<KvCDBasisEntry*> selection;
    const char* statsKey;  // empty: the field counts no statistic
    const char* keyPath;
    std::function<void()> act;
    std::function<bool()> applied;
    std::function<bool()> shown;
  };
  const Edit edits[] = {
      {"title of two entries", two, "change_title", "title",
       [&] {
         typeInto(inspector->titleField(), "Both");
         inspector->changeTitle();
       },
       [&] { return first->title() == QLatin1String("Both") && second->title() == "Both"; },
       [&] { return inspector->titleField()->text() == QLatin1String("Both"); }},
      {"title of a split",
       {part},
       "change_title",
       "title",
       [&] {
         typeInto(inspector->titleField(), "Part");
         inspector->changeTitle();
       },
       [&] { return part->title() == QLatin1String("Part"); },
       [&] { return inspector->titleField()->text() == QLatin1String("Part"); }},
      {"comment of one entry", one, "change_entry_comment_inspector", "comment",
       [&] {
         typeInto(inspector->commentTextView(), "note");
         inspector->changeComment();
       },
       [&] { return first->comment() == QLatin1String("note"); },
       [&] { return inspector->commentTextView()->text() == QLatin1String("note"); }},
      {"tags of two splits", parts, "", "tags",
       [&] {
         typeInto(inspector->tagsTextView(), "trip");
         inspector->changeTags();
       },
       [&] { return part->tags() == QLatin1String("trip") && other->tags() == "trip"; },
       [&] { return inspector->tagsTextView()->text() == QLatin1String("trip"); }},
      {"tags of one entry", one, "", "tags",
       [&] {
         typeInto(inspector->tagsTextView(), "home");
         inspector->changeTags();
       },
       [&] { return first->tags() == QLatin1String("home"); },
       [&] { return inspector->tagsTextView()->text() == QLatin1String("home"); }},
      {"check number of two entries", two, "check_number_change_inspector", "check_number",
       [&] {
         typeInto(inspector->checkNumberTextView(), "901");
         inspector->changeCheckNumber();
       },
       [&] {
         return first->check_number() == QLatin1String("901") && second->check_number() == "901";
       },
       [&] { return inspector->checkNumberTextView()->text() == QLatin1String("901"); }},
      {"amount of one split",
       {part},
       "change_amount_split",
       "amount",
       // Typed as shown under the -30 expense: the part is stored as the expense's share.
       [&] { inspector->changeAmountTo(inspDec("-25")); },
       [&] { return part->amount() == inspDec("25"); },
       [&] { return inspector->amountField()->decimalValue() == inspDec("-25"); }},
      // A new amount of a transaction moves its day balances: the whole entries are reported.
      {"amounts of two entries", two, "change_amounts", "",
       [&] { inspector->changeAmountTo(inspDec("-9")); },
       [&] { return first->amount() == inspDec("-9") && second->amount() == inspDec("-9"); },
       [&] { return inspector->amountField()->decimalValue() == inspDec("-9"); }},
      {"sign of one entry", one, "change_amount_sign_btn_inspector", "",
       [&] { inspector->amountSignChangeAction(*inspector->amountField()); },
       [&] { return first->amount() == inspDec("9"); },
       [&] { return inspector->amountField()->decimalValue() == inspDec("9"); }},
      // An inactive entry leaves its balance: reported as a change of amount.
      {"active state of two entries", two, "change_active_state", "amount",
       [&] {
         inspector->activeCheckbox()->setCheckboxState(0);
         inspector->changeActiveState();
       },
       [&] { return !first->is_active() && !second->is_active(); },
       [&] { return inspector->activeCheckbox()->checkboxState() == 0; }},
      {"flag of two entries", two, "flag_action_set_inspector", "flag",
       [&] { inspector->changeColorFlag(2); },
       [&] { return first->flagColor() == 2 && second->flagColor() == 2; },
       [&] { return inspector->flagIconName() == QLatin1String("flag_single.svg"); }},
      {"reconcile state of two entries", two, "reconcile_state_change_inspector", "reconcile_state",
       [&] {
         inspector->reconcileStateChanged(inspector->reconcilePopUp()->menu()->itemWithTag(1));
       },
       [&] { return first->reconcile_state() == 1 && second->reconcile_state() == 1; },
       [&] { return selectedTag(inspector->reconcilePopUp()) == 1; }},
      {"category of a split and an entry",
       {second, part},
       "change_or_add_cat_to_entry",
       "category",
       [&] {
         inspector->changeCategoryFromMenu(
             inspector->categoryPopUp()->menu()->itemWithRepresentedObject(food));
       },
       [&] { return second->category() == food && part->category() == food; },
       [&] { return selectedTag(inspector->categoryPopUp()) == 0; }},
      {"category removed",
       {second, part},
       "remove_cat_from_entry",
       "category",
       [&] { inspector->removeCategory(); },
       [&] { return !second->category() && !part->category(); },
       [&] { return selectedTag(inspector->categoryPopUp()) == -10; }},
      {"date of two entries", two, "change_date_inspector", "date",
       [&] {
         inspector->dateViewDidChangeDateWithStringValue(*inspector->dateField(), QDateTime(),
                                                         QStringLiteral("6/9/26"));
       },
       [&] {
         return first->date().date() == QDate(2026, 6, 9) &&
                second->date().date() == QDate(2026, 6, 9);
       },
       [&] { return inspector->dateField()->placeholder().isEmpty(); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    inspect(edit.selection);
    BreloraStats::sharedStats().resetCounters();
    log.statsKey = QString::fromLatin1(edit.statsKey);
    log.calls.clear();
    edit.act();
    EXPECT_TRUE(edit.applied());
    EXPECT_TRUE(edit.shown());
    const QList<SeenCall> calls = log.withKeyPath(QString::fromLatin1(edit.keyPath));
    QStringList seen;
    for (const SeenCall& call : log.calls) seen << call.keyPath;
    ASSERT_EQ(calls.size(), 1) << "one manager change for the whole selection; seen: "
                               << seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(calls.first().objects, edit.selection.size());
    if (!log.statsKey.isEmpty()) {
      EXPECT_EQ(calls.first().counter, 1) << "the statistic is counted before the call";
      EXPECT_EQ(BreloraStats::sharedStats().counterForStatsKey(log.statsKey), 1);
      EXPECT_EQ(BreloraStats::sharedStats().counters().size(), 1) << "and nothing else";
    } else {
      // The tags field records no usage: its edit counts under no key at all.
      EXPECT_TRUE(BreloraStats::sharedStats().counters().isEmpty())
          << BreloraStats::sharedStats().counters().keys().join(QLatin1Char(' ')).toStdString();
    }
  }
  EXPECT_TRUE(window->errors.isEmpty());
}

// Values the manager would store unchanged, and refused input, make no call and show the stored
// value again.
TEST_F(InspectorEdits, UnchangedOrRefusedInputMakesNoCall) {
  KvCDEntry* entry = add(giro, 3, "-10", QStringLiteral("Stay"));
  entry->setReconcile_state(2);
  inspect({entry});
  log.calls.clear();
  const struct {
    const char* name;
    std::function<void()> act;
  } unchanged[] = {
      {"same amount written differently", [&] { inspector->changeAmountTo(inspDec("-10.00")); }},
      {"same reconcile state",
       [&] {
         inspector->reconcileStateChanged(inspector->reconcilePopUp()->menu()->itemWithTag(2));
       }},
      {"date of one digit",
       [&] {
         inspector->dateField()->setText(QStringLiteral("5"));
         inspector->dateViewDidChangeDateWithStringValue(*inspector->dateField(), QDateTime(),
                                                         QStringLiteral("5"));
       }},
  };
  const QString storedDate = inspector->dateField()->text();
  for (const auto& c : unchanged) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_TRUE(log.calls.isEmpty());
    EXPECT_EQ(inspector->dateField()->text(), storedDate);
    EXPECT_EQ(inspector->amountField()->decimalValue(), inspDec("-10"));
  }
  EXPECT_EQ(entry->date().date(), QDate(2026, 6, 3));
  EXPECT_EQ(entry->reconcile_state(), 2);
}

// An amount typed with a separator that can neither group nor be the decimal separator makes
// no call: the field keeps the typed text, marked, and the entry its amount; corrected, it is
// stored.
TEST_F(InspectorEdits, ARefusedTypedAmountStaysMarkedAndMakesNoCall) {
  KvCDEntry* entry = add(giro, 3, "-10", QStringLiteral("Stay"));
  inspect({entry});
  log.calls.clear();
  const QString savedLocale = KvCNumberFormatter::standardNumberFormatter()->locale();
  KvCNumberFormatter::standardNumberFormatter()->setLocale(QStringLiteral("C"));
  KvTextField* field = inspector->amountField()->amountTextField();
  auto typeAndLeave = [&](const QString& text) {
    ASSERT_TRUE(field->becomeFirstResponder());
    field->currentEditor()->selectAll();
    QTest::keyClicks(field->currentEditor(), text);
    field->resignFirstResponder();
  };
  typeAndLeave(QStringLiteral("61 75"));
  EXPECT_TRUE(log.calls.isEmpty());
  EXPECT_EQ(entry->amount(), inspDec("-10"));
  EXPECT_EQ(field->text(), QStringLiteral("61 75"));
  EXPECT_EQ(field->cell().markedCharacters().size(), 1);
  typeAndLeave(QStringLiteral("61,75"));
  EXPECT_EQ(entry->amount(), inspDec("-61.75"));
  EXPECT_TRUE(field->cell().markedCharacters().isEmpty());
  KvCNumberFormatter::standardNumberFormatter()->setLocale(savedLocale);
}

// The automatic category: a hit is assigned through the manager; entries without a hit are
// reported in one information the database presents, and the fields show what was stored.
TEST_F(InspectorEdits, AutomaticCategoryAssignsAndPresentsWhatItCouldNotFind) {
  KvCDCategory* food = category(QStringLiteral("Food"));
  food->setKey_words(QStringLiteral("grocer"));
  KvCDEntry* hit = add(giro, 3, "-10", QStringLiteral("Grocer downtown"));
  KvCDEntry* miss = add(giro, 4, "-11", QStringLiteral("Unknown shop"));
  KvCDEntry* alsoMiss = add(giro, 5, "-12", QStringLiteral("Nothing alike"));
  const struct {
    const char* name;
    QList<KvCDBasisEntry*> selection;
    const char* description;
    qint64 shownTag;
  } cases[] = {
      {"no hit for one entry", {miss}, "_AUTO_CATEGORY_RESULT_NO_CAT_FOR_ENTRY", -10},
      {"no hit for two entries", {miss, alsoMiss}, "_AUTO_CATEGORY_RESULT_NO_CAT_FOR_ENTRIES", -10},
      {"a hit and a miss",
       {hit, miss},
       "_AUTO_CATEGORY_RESULT_CAT_AND_NO_CAT_FOR_ENTRIES %1 %1",
       -100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    inspect(c.selection);
    window->errors.clear();
    BreloraStats::sharedStats().resetCounters();
    inspector->autoCategoryAction();
    EXPECT_EQ(BreloraStats::sharedStats().counterForStatsKey(QStringLiteral("auto_cat")), 1);
    ASSERT_EQ(window->errors.size(), 1);
    EXPECT_EQ(window->errors.first()->type(), KvError::Information);
    // The English text of the key; a format filled with the counts (one found, one not).
    const QString key = QString::fromLatin1(c.description).section(QLatin1Char(' '), 0, 0);
    QString expected = KvEntryPaneTexts::core(key.toLatin1().constData());
    if (QString::fromLatin1(c.description).contains(QLatin1Char(' ')))
      expected = KvEntryPaneTexts::format(expected, {QStringLiteral("1"), QStringLiteral("1")});
    EXPECT_NE(expected, key);
    EXPECT_EQ(window->errors.first()->error_description(), expected);
    EXPECT_EQ(selectedTag(inspector->categoryPopUp()), c.shownTag);
  }
  EXPECT_EQ(hit->category(), food);
  EXPECT_EQ(miss->category(), nullptr);

  // Everything found: nothing presented and the field shows the category.
  hit->setCategory(nullptr);
  inspect({hit});
  window->errors.clear();
  inspector->autoCategoryAction();
  EXPECT_TRUE(window->errors.isEmpty());
  EXPECT_EQ(hit->category(), food);
  EXPECT_EQ(selectedTag(inspector->categoryPopUp()), 0);
}
