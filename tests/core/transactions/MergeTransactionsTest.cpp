// Merging two transactions: a table of pairs and answers, the errors of the start, and cancel at
// every question.
#include "RecurringTestSupport.h"

#include "KvCDCategory.h"

#include "Localization.h"

using namespace ledgertest;

namespace {

// Builds the pairs to merge and captures their state. A merge shows one question at a time: the
// test collects it with takeQuestions(), presses a button by calling perform(), and that call
// brings up the next question or finishes the merge.
class MergeTransactions : public RecurringFixture {
 protected:
  // Two entries for the same day get the same noon timestamp, so their dates count as equal and
  // raise no question.
  KvCDEntry* entry(int dayOfJune, const char* amount, const char* title) {
    KvCDEntry* e =
        tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, dayOfJune), dec(amount), account);
    e->setTitle(QString::fromUtf8(title));
    return e;
  }
  // Inserted directly into the context without looking for an existing name, so two calls with
  // "Food" give two distinct categories.
  KvCDCategory* category(const char* name) {
    auto* c = KvCDCategory::insertNewObjectInContext(context());
    c->setName(QString::fromUtf8(name));
    return c;
  }
  // Every value the merge reads or writes, to see that a cancelled merge changed nothing.
  static QString snapshot(KvCDBasisEntry* o) {
    // Joined into one string so that a failed comparison prints both states whole; "-" stands for
    // no category.
    return QStringList{o->title(),
                       o->comment(),
                       o->tags(),
                       o->check_number(),
                       o->transfer_text(),
                       o->category() ? o->category()->name() : "-",
                       o->amount().toString(),
                       o->isDeleted() ? "deleted" : "alive"}
        .join('|');
  }
};

TEST_F(MergeTransactions, PairsAndAnswers) {
  // `make` runs only when its row's turn comes, and what earlier rows left behind stays in the
  // database. `check` receives both objects, including the one the merge deleted.
  struct Row {
    const char* name;
    std::function<std::pair<KvCDBasisEntry*, KvCDBasisEntry*>()> make;
    // A trailing * matches by prefix, for button names whose remainder, such as a formatted date,
    // the test does not spell out.
    QList<QString> answers;  // button names, in order
    std::function<void(KvCDBasisEntry* a, KvCDBasisEntry* b)> check;
  };
  KvCDCategory* food = category("Food");
  KvCDCategory* home = category("Home");
  const QList<Row> rows = {
      {"equal entries: no question, A survives",
       [&] {
         KvCDEntry* a = entry(10, "-10", "Shop");
         KvCDEntry* b = entry(10, "-10", "Shop");
         // Both entries share the same category object, so there is nothing to ask.
         a->setCategory(food);
         b->setCategory(food);
         return std::pair<KvCDBasisEntry*, KvCDBasisEntry*>(a, b);
       },
       {},
       [&](KvCDBasisEntry* a, KvCDBasisEntry* b) {
         EXPECT_FALSE(a->isDeleted());
         EXPECT_TRUE(b->isDeleted());
         EXPECT_EQ(a->title(), "Shop");
       }},
      {"dates differ: B's date, B survives; titles both",
       [&] {
         // C++ does not fix which of the two is created first; the roles A and B come from the
         // position in the pair alone.
         return std::pair<KvCDBasisEntry*, KvCDBasisEntry*>(entry(10, "-10", "Rent"),
                                                            entry(11, "-10", "Miete"));
       },
       {"B: *", kvp::tr("_ENTRIES_MERGE_BOTH_ENTRIES")},
       [&](KvCDBasisEntry* a, KvCDBasisEntry* b) {
         EXPECT_TRUE(a->isDeleted());
         // A's title comes first even though B survives: the order follows the roles, not the
         // survivor.
         EXPECT_EQ(b->title(), "Rent\n\nMiete");
         EXPECT_EQ(qdate(b->date()), QDate(2026, 6, 11));
       }},
      {"categories, check numbers and payees asked in turn",
       [&] {
         KvCDEntry* a = entry(10, "-10", "Shop");
         // The empty title leaves nothing to choose, so A's title is kept without a question. Date
         // and amount agree too, which makes the category the first question.
         KvCDEntry* b = entry(10, "-10", "");
         a->setCategory(food);
         b->setCategory(home);
         // Longer than the button shows: the answer below names only the last five digits, yet the
         // survivor must keep all nine.
         a->setCheck_number("123456789");
         b->setCheck_number("123");
         a->setTransfer_text("Shop Ltd");
         b->setTransfer_text("Store");
         a->setTags("Rent House");
         b->setTags("rent Car");
         a->setComment("mine");
         b->setComment("bank");
         return std::pair<KvCDBasisEntry*, KvCDBasisEntry*>(a, b);
       },
       {"Home", "A: …56789", "Store"},
       [&](KvCDBasisEntry* a, KvCDBasisEntry* b) {
         EXPECT_TRUE(b->isDeleted());
         EXPECT_EQ(a->title(), "Shop");
         EXPECT_EQ(a->category(), home);
         EXPECT_EQ(a->check_number(), "123456789");
         EXPECT_EQ(a->transfer_text(), "Store");
         // Tags are united without a question: "Rent" and "rent" count as one tag, A's spelling
         // stays, and the result is sorted.
         EXPECT_EQ(a->tags(), "Car House Rent");
         // Comments are not asked about either; both are kept, separated by an empty line.
         EXPECT_EQ(a->comment(), "mine\n\nbank");
       }},
      {"an entry and a split of another entry: the split survives and takes the splits",
       [&] {
         KvCDEntry* a = entry(10, "-10", "Card");
         KvCDSplitEntry* moved = tm->addNewSplitToTransaction(a);
         tm->changeAmountToForSplit(dec("4"), moved);
         tm->setTitleForSplit("moved", moved);
         KvCDEntry* big = entry(10, "-50", "Big");
         KvCDSplitEntry* b = tm->addNewSplitToTransaction(big);
         // Split amounts take their direction from the entry: 10 inside an entry of -50 stands for
         // -10 and so equals A's amount.
         tm->changeAmountToForSplit(dec("10"), b);
         return std::pair<KvCDBasisEntry*, KvCDBasisEntry*>(a, b);
       },
       {},
       [&](KvCDBasisEntry* a, KvCDBasisEntry* b) {
         EXPECT_TRUE(a->isDeleted());
         auto* split = dynamic_cast<KvCDSplitEntry*>(b);
         ASSERT_NE(split->entry(), nullptr);
         // The surviving split itself plus "moved", which changed over from A to the big entry.
         EXPECT_EQ(split->entry()->splits().size(), 2);
         // The split had no title of its own, so it takes A's without a question.
         EXPECT_EQ(split->title(), "Card");
       }},
      {"a long title is shortened in the question and kept whole",
       [&] {
         return std::pair<KvCDBasisEntry*, KvCDBasisEntry*>(
             entry(10, "-10", "Twenty-five characters!!"), entry(10, "-10", "Short"));
       },
       {kvp::tr("_ENTRIES_MERGE_ENTRY_A")},
       [&](KvCDBasisEntry* a, KvCDBasisEntry*) {
         EXPECT_EQ(a->title(), "Twenty-five characters!!");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto [a, b] = row.make();
    tm->mergeTransactionsATransactionB(a, b);
    for (const QString& name : row.answers) {
      const QList<KvErrorPtr> shown = takeQuestions();
      // Exactly one question may be open at each step. A failure here ends the whole test, so the
      // remaining rows do not run.
      ASSERT_EQ(shown.size(), 1) << "before " << name.toStdString();
      const auto buttons = shown.first()->buttonDefinitions();
      // Cancel is last in every question, which the cancel test relies on when it presses the last
      // button.
      EXPECT_EQ(buttons.last()->mode(), KvErrorButtonDefinition::CancelButton);
      bool pressed = false;
      for (const auto& button : buttons)
        if (button->name() == name ||
            (name.endsWith('*') && button->name().startsWith(name.chopped(1)))) {
          button->perform();
          pressed = true;
          // Stops at the first match, so a prefix fitting several buttons still presses only one.
          break;
        }
      // Without this check a misnamed answer would leave the merge waiting and surface only as a
      // confusing failure at the next step.
      ASSERT_TRUE(pressed) << name.toStdString();
    }
    // Also catches surplus questions: after the listed answers the merge must be finished.
    EXPECT_TRUE(takeQuestions().isEmpty());
    row.check(a, b);
    EXPECT_EQ(faults(), "");
  }
}

TEST_F(MergeTransactions, TheTitleQuestionShowsShortTitles) {
  tm->mergeTransactionsATransactionB(entry(10, "-10", "Twenty-five characters!!"),
                                     entry(10, "-10", "Short"));
  const QList<KvErrorPtr> shown = takeQuestions();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_FALSE(shown.first()->error_description().contains("Twenty-five characters!!"));
  const auto buttons = shown.first()->buttonDefinitions();
  // Four choices: both titles, A's, B's and cancel. The size is asserted before the buttons are
  // examined.
  ASSERT_EQ(buttons.size(), 4);
  EXPECT_EQ(buttons.first()->name(), kvp::tr("_ENTRIES_MERGE_BOTH_ENTRIES"));
  // Carriage return as key equivalent makes keeping both titles the answer to the Return key.
  EXPECT_EQ(buttons.first()->keyEquivalent(), "\r");
}

// A title that itself holds a placeholder stays as it is; each title fills its own place.
TEST_F(MergeTransactions, TitlesHoldingPlaceholdersStayInTheirPlace) {
  // Filling the places one after another would fail here: with "Miete %@ Januar" first, the second
  // title would land inside the first, giving "Miete Gehalt Januar". The last row does the same
  // with Qt's own numbered markers.
  const struct {
    const char* a;
    const char* b;
  } rows[] = {
      {"Miete %@ Januar", "Gehalt"},
      {"%@", "B"},
      {"Gehalt", "Miete %@"},
      {"100 % %1", "%@ %2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.a);
    tm->mergeTransactionsATransactionB(entry(10, "-10", row.a), entry(10, "-10", row.b));
    const QList<KvErrorPtr> shown = takeQuestions();
    ASSERT_EQ(shown.size(), 1);
    // The two-argument arg() replaces both markers in one pass, so a "%1" or "%2" inside a title
    // is left alone; chained arg() calls would replace it. The expected sentence is the English
    // text.
    EXPECT_EQ(shown.first()->error_description(),
              QStringLiteral("The first entry is titled \u201c%1\u201d, the second \u201c%2\u201d.")
                  .arg(QString::fromUtf8(row.a), QString::fromUtf8(row.b)));
  }
}

TEST_F(MergeTransactions, ErrorsOfTheStart) {
  KvCDEntry* a = entry(10, "-10", "A");
  KvCDEntry* positive = entry(10, "10", "P");
  // Lies in a positive entry, so its 10 counts as +10, unlike the split in the table of pairs
  // above.
  KvCDSplitEntry* split = tm->addNewSplitToTransaction(positive);
  tm->changeAmountToForSplit(dec("10"), split);
  struct Row {
    KvCDBasisEntry* a;
    KvCDBasisEntry* b;
    const char* description;  // empty: nothing shown at all
  };
  // Covers a missing partner, an object paired with itself, which is ignored silently, unequal
  // amounts, and a split with its own entry in both orders.
  const Row rows[] = {
      {a, nullptr, "_ENTRIES_MERGE_ERROR_EXACT_TWO_DESC"},
      {a, a, ""},
      {a, split, "_ENTRIES_MERGE_ERROR_DIFF_AMOUNTS_DESC"},  // +10 in a positive entry is not -10
      {split, positive, "_ENTRIES_MERGE_ERROR_SPLIT_INTO_SUPER_ENTRY_DESC"},
      {positive, split, "_ENTRIES_MERGE_ERROR_SPLIT_INTO_SUPER_ENTRY_DESC"},
  };
  for (const Row& row : rows) {
    tm->mergeTransactionsATransactionB(row.a, row.b);
    const QList<KvErrorPtr> shown = takeQuestions();
    if (!row.description[0]) {
      EXPECT_TRUE(shown.isEmpty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1) << row.description;
    EXPECT_EQ(shown.first()->title(), kvp::tr("_ENTRIES_MERGE_ERROR_TITLE"));
    // 0x25 is the percent sign. The shown text has its placeholders filled in, so only the part of
    // the translation before the first one is compared; a text without placeholders is compared
    // whole.
    EXPECT_TRUE(shown.first()->error_description().startsWith(
        QString(kvp::tr(row.description)).section(QLatin1Char(0x25), 0, 0)))
        << shown.first()->error_description().toStdString();
  }
  // The refused merges must have deleted neither object.
  EXPECT_FALSE(a->isDeleted());
  EXPECT_FALSE(split->isDeleted());
}

TEST_F(MergeTransactions, CancelAtEveryQuestionChangesNothing) {
  // One pass for each of the five questions, each with a fresh pair of entries.
  for (int stop = 0; stop < 5; ++stop) {
    SCOPED_TRACE(stop);
    // The pair differs in date, title, category, check number and payee, so that all five
    // questions come up.
    KvCDEntry* a = entry(10, "-10", "Rent");
    KvCDEntry* b = entry(11, "-10", "Miete");
    a->setCategory(category("Food"));
    b->setCategory(category("Home"));
    a->setCheck_number("1");
    b->setCheck_number("2");
    a->setTransfer_text("X");
    b->setTransfer_text("Y");
    // Taken after the setup and before the merge, so any difference later comes from the merge.
    const QString beforeA = snapshot(a), beforeB = snapshot(b);
    tm->mergeTransactionsATransactionB(a, b);
    // Questions: date, title, category, check number, payee; answer A until `stop`, then cancel.
    for (int q = 0; q <= stop; ++q) {
      const QList<KvErrorPtr> shown = takeQuestions();
      ASSERT_EQ(shown.size(), 1) << "question " << q;
      const auto buttons = shown.first()->buttonDefinitions();
      if (q == stop) {
        // Earlier answers must leave no trace either: with `stop` 2, A's date and title have been
        // chosen before the category question is cancelled, and both snapshots must still match.
        EXPECT_FALSE(buttons.last()->perform());  // the cancel button has no action
      } else {
        // The answer for A (the title question's second button, the others' first).
        buttons.at(q == 1 ? 1 : 0)->perform();
      }
    }
    EXPECT_TRUE(takeQuestions().isEmpty());
    EXPECT_EQ(snapshot(a), beforeA);
    EXPECT_EQ(snapshot(b), beforeB);
  }
}

TEST_F(MergeTransactions, TheRuleMovesToTheSurvivorAndAGoneObjectEndsTheMerge) {
  KvCDRecurringRule* r = ruleFromEntry(2, 1, day(2026, 6, 1));
  KvCDEntry* ruled = entryOn(r, QDate(2026, 6, 8));
  KvCDEntry* typed = entry(8, "-10", "Rent");
  // The entry without a rule is passed as A and survives, so the link to the rule has to be
  // carried over from the deleted B.
  tm->mergeTransactionsATransactionB(typed, ruled);
  EXPECT_TRUE(takeQuestions().isEmpty());
  EXPECT_TRUE(ruled->isDeleted());
  EXPECT_EQ(typed->recurring_rule(), r);
  // The original day moves along with the rule; it marks which occurrence the survivor stands for.
  EXPECT_EQ(qdate(typed->original_date()), QDate(2026, 6, 8));
  // Running the creation again shows that the 8th is not taken for missing after its generated
  // entry was deleted.
  tm->createAllMissingRecurringEntries_whichNotExist_untilTodayOrEnd_forRuleError(r, nullptr);
  EXPECT_EQ(originalDays(r).size(), 3);  // 1, 8 and 15 June: the survivor stands for the 8th

  // A question answered after one of the two is gone: nothing changes.
  KvCDEntry* a = entry(12, "-3", "A");
  // One day later than A, so the merge stops at the date question and leaves time to delete B.
  KvCDEntry* b = entry(13, "-3", "B");
  tm->mergeTransactionsATransactionB(a, b);
  const QList<KvErrorPtr> shown = takeQuestions();
  ASSERT_EQ(shown.size(), 1);
  tm->deleteTransactionDeleteTransferPartner(b, 0);
  // The button still refers to the deleted B; pressing it must end the merge without a further
  // question.
  shown.first()->buttonDefinitions().first()->perform();
  EXPECT_TRUE(takeQuestions().isEmpty());
  EXPECT_EQ(a->title(), "A");
  EXPECT_FALSE(a->isDeleted());
  // Checks that B's deletion, the only change made here, also left the balances consistent.
  EXPECT_EQ(faults(), "");
}

}  // namespace
