// The transaction list model: when it rebuilds, what it saves, and which entries its filters let
// through.
#include <QtCore/QLocale>

#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "TransactionListTestSupport.h"
#include "UndoManager.h"

using ledgertest::day;
using ledgertest::dec;
using txlisttest::ListFixture;

namespace {

// Most tests here follow one pattern: makeModel sets up a list for some accounts, reading the
// headers clears the stale mark, then a change is made and listGui's callback counter or the
// list's own state is compared with the value taken before it.
class ListModel : public ListFixture {};

// Sorting makes the comparison one of membership, not of order, so expected lists have to be
// written in sorted order too. The sort is case-sensitive: "MULLER" comes before "Müller GmbH".
QStringList listModelTitles(const QList<KvCDEntry*>& entries) {
  QStringList titles;
  for (const KvCDEntry* entry : entries) titles << entry->title();
  titles.sort();
  return titles;
}

}  // namespace

TEST_F(ListModel, ChangesOfAKeyPathRefreshOnlyTheSortModesThatShowIt) {
  KvCDEntry* entry = add(giro, 2026, 3, 5, "10", QStringLiteral("x"));
  KvCDAccount* other = newAccount(QStringLiteral("Other"), QStringLiteral("EUR"));
  KvCDEntry* stranger = add(other, 2026, 3, 5, "10", QStringLiteral("y"));
  KvTransactionListCtrl& list = makeModel({giro, savings});
  // Each key path: the modes in which it refreshes (as digits).
  const struct {
    const char* keyPath;
    // One character per sort mode, looked up below as '0' + mode. This works while modes are
    // single digits; an empty string means that no mode refreshes.
    const char* modes;
  } rows[] = {{"date", "01234567"},
              {"", "34567"},
              {"flag", "1"},
              {"category", "2"},
              {"amount", "3"},
              {"transfer_text", "4"},
              {"transfer_contact", "4"},
              {"transfer_entry", "4"},
              {"title", "5"},
              {"reconcile_state", "6"},
              {"check_number", "7"},
              {"comment", ""},
              {"tags", ""}};
  for (const auto& row : rows) {
    for (int mode = 0; mode <= 7; ++mode) {
      SCOPED_TRACE(QStringLiteral("%1 in mode %2").arg(row.keyPath).arg(mode).toStdString());
      list.setSortMode(mode);
      // A round that refreshed leaves the headers stale. Reading them here rebuilds them, so the
      // later checks of needsHeaderObjectsUpdate see just this round's change. The counter is
      // taken after the mode switch, so that a callback from the switch is not counted.
      list.numOfHeaderObjects();
      const int before = listGui.visualizations;
      const QString keyPath = *row.keyPath ? QString::fromLatin1(row.keyPath) : QString();
      list.updateEntriesKeyPath({stranger}, keyPath);
      EXPECT_EQ(listGui.visualizations, before) << "an account not listed is ignored";
      EXPECT_FALSE(list.needsHeaderObjectsUpdate());
      // The unlisted entry comes first on purpose: one entry of a listed account anywhere in the
      // list has to be enough. With "amount" and mode 3 the lookup finds '3' and one callback is
      // expected; in mode 4 it finds nothing and the counter stays put.
      list.updateEntriesKeyPath({stranger, entry}, keyPath);
      const bool expected = QByteArray(row.modes).contains(char('0' + mode));
      EXPECT_EQ(listGui.visualizations, before + (expected ? 1 : 0));
      EXPECT_EQ(list.needsHeaderObjectsUpdate(), expected);
    }
  }
}

TEST_F(ListModel, OtherCallbacksRefreshOnlyForListedAccounts) {
  KvCDAccount* other = newAccount(QStringLiteral("Other"), QStringLiteral("EUR"));
  KvCDEntry* mine = add(giro, 2026, 3, 5, "1");
  KvCDEntry* theirs = add(other, 2026, 3, 5, "1");
  KvTransactionListCtrl& list = makeModel({giro});
  // The lambdas capture by reference and run later in the loop, so the entries and the list must
  // outlive the table. An empty list of deleted accounts still counts as a reason to refresh,
  // unlike a list that names just foreign accounts.
  const struct {
    const char* name;
    std::function<void()> call;
    bool refreshes;
  } rows[] = {
      {"entryAdded listed", [&] { list.entryAdded(mine); }, true},
      {"entryAdded other", [&] { list.entryAdded(theirs); }, false},
      {"entriesAdded any listed",
       [&] {
         list.entriesAdded({theirs, mine});
       },
       true},
      {"entriesAdded none listed", [&] { list.entriesAdded({theirs}); }, false},
      {"entriesDeleted empty", [&] { list.entriesDeleted({}); }, true},
      {"entriesDeleted listed",
       [&] {
         list.entriesDeleted({other, giro});
       },
       true},
      {"entriesDeleted other", [&] { list.entriesDeleted({other}); }, false},
      {"updateTransactionList", [&] { list.updateTransactionList(); }, true},
      {"updateAllDayBalancesInSet", [&] { list.updateAllDayBalancesInSet({mine->day_balance()}); },
       false},
      {"sort of listed day",
       [&] { list.updateSortOfEntriesForDayBalancesInSet({mine->day_balance()}); }, true},
      {"sort of other day",
       [&] { list.updateSortOfEntriesForDayBalancesInSet({theirs->day_balance()}); }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from freshly built headers, so the stale mark of the row before does not
    // carry over.
    list.numOfHeaderObjects();
    const int before = listGui.visualizations;
    row.call();
    EXPECT_EQ(listGui.visualizations - before, row.refreshes ? 1 : 0);
  }
  // A new split reaches the controller only for a listed account; a list of them always.
  KvCDSplitEntry* split = tm->addNewSplitToTransaction(mine);
  KvCDSplitEntry* strangerSplit = tm->addNewSplitToTransaction(theirs);
  // Adding the two splits through the manager may already have been reported to the list. Clearing
  // the record leaves just the three direct calls below to be counted.
  listGui.splits.clear();
  list.splitAdded(strangerSplit);
  list.splitAdded(split);
  list.splitsAdded({strangerSplit});
  // The single call for the stranger's split is dropped and the one for the listed split is kept.
  // The list call is passed on unfiltered, which is why the stranger's split still appears, in
  // second place.
  EXPECT_EQ(listGui.splits, (QList<KvCDSplitEntry*>{split, strangerSplit}));
}

TEST_F(ListModel, ABatchOfChangesRebuildsOnceOnTheNextRead) {
  QList<KvCDEntry*> entries;
  // Odd indexes go to giro and even ones to savings, 100 entries each, spread over the first 20
  // days of March.
  for (int i = 0; i < 200; ++i) entries << add(i % 2 ? giro : savings, 2026, 3, 1 + i % 20, "1");
  KvTransactionListCtrl& list = makeModel({giro, savings});
  list.setSortMode(5);
  list.numOfHeaderObjects();
  // Both baselines are taken after the first read, so the initial build and the mode switch are
  // not part of the differences checked below.
  const int rebuilds = list.rebuildCount();
  const int callbacks = listGui.visualizations;
  tm->beginBatchImport();
  for (int i = 0; i < entries.size(); ++i)
    ASSERT_TRUE(tm->setTitleForTransaction(QStringLiteral("T%1").arg(i), entries[i]));
  tm->endBatchImport();
  // The number of callbacks for a batch is left open, at least one. What is fixed is that none of
  // them rebuilds the headers; the 200 changes cost a single rebuild, paid by the next read.
  EXPECT_GE(listGui.visualizations, callbacks + 1);
  EXPECT_EQ(list.rebuildCount(), rebuilds) << "callbacks only mark the headers stale";
  EXPECT_EQ(list.numOfHeaderObjects(), 2);  // every title starts with "T"; two accounts
  EXPECT_EQ(list.rebuildCount(), rebuilds + 1);
  // Further reads are answered from the headers already built, so the rebuild counter must not
  // move. An index past the end, such as 99 with two headers, gives no value instead of failing.
  list.headerObjects();
  list.headerObjectWithIndex(0);
  EXPECT_EQ(list.rebuildCount(), rebuilds + 1);
  EXPECT_EQ(list.headerObjectWithIndex(99), std::nullopt);
}

TEST_F(ListModel, SavedSettingsAreReadAndWrittenOnlyWithAnOpenDatabase) {
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  const struct {
    long long savedMode;
    bool reconciling;
    int mode;
  } rows[] = {{9, false, 0}, {-1, false, 0}, {6, false, 0},
              {6, true, 6},  {7, false, 7},  {3, false, 3}};
  // Saved modes outside 0 to 7, here 9 and -1, fall back to 0. Mode 6 is accepted only while
  // reconciling is available, so the same saved 6 gives 0 in one row and 6 in the next.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.savedMode);
    // The defaults have to be written before the list is constructed, because the constructor
    // already reads them when it is given a manager.
    defaults.setIntegerForKey(row.savedMode, KvTransactionListCtrl::sortModeKey());
    defaults.setBoolForKey(row.reconciling, KvTransactionListCtrl::reconcilingAvailabilityKey());
    defaults.setBoolForKey(true, KvTransactionListCtrl::sortAscendingKey());
    defaults.setObjectForKey(QStringLiteral("rent"), KvTransactionListCtrl::searchStringKey());
    KvTransactionListCtrl list(tm);
    EXPECT_EQ(list.sortMode(), row.mode);
    EXPECT_TRUE(list.sortAscending());
    EXPECT_EQ(list.searchString(), QStringLiteral("rent"));
    list.setTransaction_manager(nullptr);
  }
  // Without a database nothing is read and nothing written.
  KvTransactionListCtrl detached(nullptr);
  // The last row left mode 3, ascending and "rent" in the defaults. Getting 0, false and a null
  // text here therefore shows that nothing was read.
  EXPECT_EQ(detached.sortMode(), 0);
  EXPECT_FALSE(detached.sortAscending());
  EXPECT_TRUE(detached.searchString().isNull());
  detached.setSortModeAscending(4, false);
  detached.setSearchString(QStringLiteral("other"));
  // The 3 comes from the last row of the table above, not from the detached list, which was just
  // set to 4. Changing or reordering the rows means changing this value too.
  EXPECT_EQ(defaults.integerForKey(KvTransactionListCtrl::sortModeKey()), 3);
  EXPECT_TRUE(defaults.boolForKey(KvTransactionListCtrl::sortAscendingKey()));
  EXPECT_EQ(defaults.stringForKey(KvTransactionListCtrl::searchStringKey()),
            QStringLiteral("rent"));
}

TEST_F(ListModel, TheSearchTextIsSavedAndAnEmptyTextIsNone) {
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  KvTransactionListCtrl& list = makeModel({giro});
  list.numOfHeaderObjects();
  int before = listGui.visualizations;
  // QString("") is empty but not null. The list has to turn it into a null text, so that "no
  // search" has one form, causes no callback and stores no value.
  list.setSearchString(QString(""));
  EXPECT_TRUE(list.searchString().isNull());
  EXPECT_EQ(listGui.visualizations, before) << "nothing to refresh from none to empty";
  EXPECT_FALSE(defaults.hasStoredValueForKey(KvTransactionListCtrl::searchStringKey()));
  list.setSearchString(QStringLiteral("rent"));
  EXPECT_EQ(defaults.stringForKey(KvTransactionListCtrl::searchStringKey()),
            QStringLiteral("rent"));
  EXPECT_EQ(listGui.visualizations, before + 1);
  list.setSearchString(QStringLiteral("rent"));
  EXPECT_EQ(listGui.visualizations, before + 1);
  // Going from "rent" to none is a real change: it removes the stored value and refreshes once,
  // which makes two callbacks in total, as repeating "rent" added none.
  list.setSearchString(QString());
  EXPECT_TRUE(list.searchString().isNull());
  EXPECT_FALSE(defaults.hasStoredValueForKey(KvTransactionListCtrl::searchStringKey()));
  EXPECT_EQ(listGui.visualizations, before + 2);
  list.setSortModeAscending(3, true);
  EXPECT_EQ(defaults.integerForKey(KvTransactionListCtrl::sortModeKey()), 3);
  EXPECT_TRUE(defaults.boolForKey(KvTransactionListCtrl::sortAscendingKey()));
}

TEST_F(ListModel, ThePeriodListsWholeDaysAndAReversedPeriodIsNone) {
  add(giro, 2026, 3, 4, "1", QStringLiteral("4th"));
  add(giro, 2026, 3, 5, "1", QStringLiteral("5th"));
  add(savings, 2026, 3, 5, "2", QStringLiteral("5th savings"));
  add(giro, 2026, 3, 6, "1", QStringLiteral("6th"));
  KvTransactionListCtrl& list = makeModel({giro, savings});
  EXPECT_TRUE(list.useDayBalancesAsHeaderObjects());
  EXPECT_EQ(list.numOfHeaderObjects(), 4);
  EXPECT_TRUE(std::holds_alternative<KvCDDayBalance*>(*list.headerObjectWithIndex(0)));
  // The start lies at 23 h and the end at 0 h of the same day. Compared as times the period would
  // be reversed, but whole days count, so it covers all of 5 March.
  list.timePeriodChangedToMinDateMaxDate(day(2026, 3, 5, 23), day(2026, 3, 5, 0));
  EXPECT_FALSE(list.useDayBalancesAsHeaderObjects());
  EXPECT_EQ(listModelTitles(entriesOf(list)), (QStringList{"5th", "5th savings"}));
  // One header per account and day, ordered by account title, standing for the day balance.
  ASSERT_EQ(list.numOfHeaderObjects(), 2);
  const auto first = std::get<std::shared_ptr<KvStdHeaderObject>>(*list.headerObjectWithIndex(0));
  // The cast is unchecked and holds because a header in this arrangement represents a day balance.
  // Giro comes first as the headers are ordered by account title.
  EXPECT_EQ(static_cast<KvCDDayBalance*>(first->representetObject())->account(), giro);
  EXPECT_TRUE(first->title().isEmpty());
  const int before = listGui.visualizations;
  list.timePeriodChangedToMinDateMaxDate(day(2026, 3, 5, 23), day(2026, 3, 5, 0));
  EXPECT_EQ(listGui.visualizations, before) << "the same period again";
  // Here the days themselves are reversed, 6 March to 4 March, so there is no period condition and
  // all four entries are listed again.
  list.timePeriodChangedToMinDateMaxDate(day(2026, 3, 6), day(2026, 3, 4));
  EXPECT_EQ(list.timePeriodPredicate(), nullptr);
  EXPECT_EQ(entriesOf(list).size(), 4);
  // The start of 6 March was kept although the reversed period had no effect. Opening the end
  // makes it count again, so just the entry of the 6th remains.
  list.setSearchEndDate(QDateTime());
  EXPECT_EQ(listModelTitles(entriesOf(list)), (QStringList{"6th"}));
  // The start is cleared first; otherwise 6 March to 4 March would again be a reversed period and
  // list everything instead of the 4th.
  list.setSearchStartDate(QDateTime());
  list.setSearchEndDate(day(2026, 3, 4));
  EXPECT_EQ(listModelTitles(entriesOf(list)), (QStringList{"4th"}));
}

TEST_F(ListModel, AmountsWithinOneOfTheSearchedNumberMatchWithOpenEnds) {
  // Titles without digits, so that only the amount condition can match.
  const struct {
    const char* amount;
    const char* title;
  } amounts[] = {{"11.50", "a"},  {"11.51", "b"},  {"13.49", "c"},  {"13.50", "d"}, {"-11.50", "e"},
                 {"-11.51", "f"}, {"-13.49", "g"}, {"-13.50", "h"}, {"-6", "i"},    {"-5.99", "j"},
                 {"-4.01", "k"},  {"-4", "l"},     {"4.5", "m"},    {"0.99", "n"},  {"-0.99", "o"},
                 {"1", "p"},      {"0", "q"}};
  for (const auto& row : amounts) add(giro, 2026, 3, 5, row.amount, QString::fromLatin1(row.title));
  KvTransactionListCtrl& list = makeModel({giro});
  // The limits are open: "12,50" matches between 11.50 and 13.50, so 11.51 and 13.49 are found but
  // the limits themselves are not. Without a sign both signs match; "-5" finds -5.99 and -4.01 but
  // not 4.5. For "0" the range runs from -1 to 1, which leaves out the amount 1.
  const struct {
    const char* search;
    QStringList titles;
  } rows[] = {
      {"12,50", {"b", "c", "f", "g"}},
      {"-5", {"j", "k"}},
      {"0", {"n", "o", "q"}},
      {"xyz", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.search);
    list.setSearchString(QString::fromUtf8(row.search));
    EXPECT_EQ(listModelTitles(entriesOf(list)), row.titles);
  }
  // This depends on "xyz" being the last row searched: a text that is no number has no amount
  // condition, only a text condition.
  EXPECT_EQ(list.searchAmountPredicate(), nullptr);
  EXPECT_NE(list.searchStringPredicate(), nullptr);
}

TEST_F(ListModel, SearchTextsMatchLiterallyAndIgnoreCaseAndDiacritics) {
  // The titles hold a format placeholder, quotes and the words OR and ANY, which would have a
  // meaning of their own if the search text were pasted into a predicate instead of being passed
  // as a value.
  add(giro, 2026, 3, 5, "1", QStringLiteral("%@ OR 1"));
  add(giro, 2026, 3, 5, "1", QStringLiteral("say \"hi\""));
  add(giro, 2026, 3, 5, "1", QStringLiteral("ANY day"));
  add(giro, 2026, 3, 5, "1", QStringLiteral("Müller GmbH"));
  add(giro, 2026, 3, 5, "1", QStringLiteral("MULLER"));
  add(giro, 2026, 3, 5, "1", QStringLiteral("plain"));
  KvCDEntry* partnered = add(giro, 2026, 3, 6, "-3", QStringLiteral("to savings"));
  KvCDEntry* partner = add(savings, 2026, 3, 6, "3", QStringLiteral("from giro"));
  ASSERT_TRUE(tm->transferEntryToExistingEntryB(partnered, partner));
  // The same words go onto a linked transfer and onto a plain entry, in different case. The search
  // for "hidden" must find just the plain one.
  partnered->setTransfer_text(QStringLiteral("hidden text"));
  KvCDEntry* freeText = add(giro, 2026, 3, 7, "2", QStringLiteral("free"));
  freeText->setTransfer_text(QStringLiteral("Hidden Text"));
  KvTransactionListCtrl& list = makeModel({giro});
  const struct {
    const char* search;
    QStringList titles;
  } rows[] = {
      {"%@ OR", {"%@ OR 1"}},
      {"\"hi\"", {"say \"hi\""}},
      {"any", {"ANY day"}},
      {"OR", {"%@ OR 1"}},
      {"müller", {"MULLER", "Müller GmbH"}},
      {"' OR 1=1", {}},
      {"hidden", {"free"}},        // a transfer's own text is never searched
      {"de8937", {"to savings"}},  // the counter-account's IBAN
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.search);
    list.setSearchString(QString::fromUtf8(row.search));
    QStringList expected = row.titles;
    // The titles in the table are in no particular order, while listModelTitles returns them
    // sorted.
    expected.sort();
    EXPECT_EQ(listModelTitles(entriesOf(list)), expected);
  }
}

TEST_F(ListModel, TransfersFoundByTheirCounterAccountObeyThePeriod) {
  KvCDEntry* january = add(giro, 2026, 1, 10, "-3", QStringLiteral("january transfer"));
  ASSERT_TRUE(tm->transferEntryToExistingEntryB(january, add(savings, 2026, 1, 10, "3")));
  KvCDEntry* march = add(giro, 2026, 3, 10, "-4", QStringLiteral("march transfer"));
  ASSERT_TRUE(tm->transferEntryToExistingEntryB(march, add(savings, 2026, 3, 10, "4")));
  KvTransactionListCtrl& list = makeModel({giro});
  // No title or text set here contains "DE89"; both entries are found through the IBAN of savings,
  // the counter-account. That way of finding entries needs the period applied as well, which the
  // last check asks of the method directly.
  list.setSearchString(QStringLiteral("DE89"));
  EXPECT_EQ(listModelTitles(entriesOf(list)), (QStringList{"january transfer", "march transfer"}));
  list.timePeriodChangedToMinDateMaxDate(day(2026, 3, 1), day(2026, 3, 31));
  EXPECT_EQ(listModelTitles(entriesOf(list)), (QStringList{"march transfer"}));
  EXPECT_EQ(list.entriesMatchingTransferAccountSearchString(), (QList<KvCDEntry*>{march}));
}

TEST_F(ListModel, AccountsAreListedOnceAndNoneIsNil) {
  KvTransactionListCtrl& list = makeModel({});
  EXPECT_EQ(list.accounts(), std::nullopt);
  EXPECT_EQ(list.countOfAccounts(), 0);
  EXPECT_EQ(list.numOfHeaderObjects(), 0);
  // The duplicate and the null account are both ignored, so one account remains.
  list.addAccount(giro);
  list.addAccount(giro);
  list.addAccount(nullptr);
  EXPECT_EQ(list.representetAccounts(), (QList<KvCDAccount*>{giro}));
  EXPECT_TRUE(list.needsHeaderObjectsUpdate());
  // The first occurrence decides the place: savings, giro, savings becomes savings, giro.
  list.setAccounts(QList<KvCDAccount*>{savings, giro, savings});
  EXPECT_EQ(list.representetAccounts(), (QList<KvCDAccount*>{savings, giro}));
  list.removeAccount(savings);
  EXPECT_EQ(list.accounts(), (QList<KvCDAccount*>{giro}));
  list.setAccounts(std::nullopt);
  EXPECT_EQ(list.accounts(), std::nullopt);
}

TEST_F(ListModel, RegistrationFollowsTheManagerAndTheController) {
  KvTransactionListCtrl& list = makeModel({giro});
  KvCDEntry* entry = add(giro, 2026, 3, 5, "1");
  EXPECT_TRUE(list.needsHeaderObjectsUpdate()) << "registered: the manager reported the entry";
  // The mark was set by the entry above. It has to be cleared here, or its being unset after the
  // next changes could not be checked.
  list.numOfHeaderObjects();
  list.setTransactionListGUICtrl(nullptr);  // unregisters
  tm->setTitleForTransaction(QStringLiteral("changed"), entry);
  add(giro, 2026, 3, 6, "1");
  EXPECT_FALSE(list.needsHeaderObjectsUpdate());
  // Taking the manager away and giving it back registers the list again, even though it has no
  // controller now.
  list.setTransaction_manager(nullptr);
  list.setTransaction_manager(tm);
  add(giro, 2026, 3, 7, "1");
  EXPECT_TRUE(list.needsHeaderObjectsUpdate());
  // A farewell from a manager other than the list's own, here null, must not make the list drop
  // the one it has.
  list.transactionsManagerWillDeallocate(nullptr);
  EXPECT_EQ(list.transaction_manager(), tm);
  list.selectNearestEntryToToday();
  EXPECT_EQ(listGui.nearestToToday, 0) << "the controller was let go";
}

TEST_F(ListModel, AnUndoneBatchRestoresTheHeaders) {
  QList<KvCDEntry*> entries;
  for (int i = 0; i < 12; ++i)
    entries << add(i % 3 ? giro : savings, 2026, 3, 1 + i % 4, "2", QStringLiteral("e%1").arg(i));
  save();
  // Creating the entries must not be undoable any more, so that the single undo below can reach
  // nothing but the batch.
  context()->undoManager()->removeAllActions();
  KvTransactionListCtrl& list = makeModel({giro, savings});
  // One line per header, holding its titles in order, for date mode and then mode 5. It captures
  // grouping as well as order. Both kinds of header can occur, hence the check of the variant
  // before reading its entries.
  const auto signature = [&list] {
    QStringList lines;
    for (int mode : {0, 5}) {
      list.setSortMode(mode);
      for (const auto& header : list.headerObjects()) {
        QStringList ids;
        const QList<KvCDEntry*> members =
            std::holds_alternative<KvCDDayBalance*>(header)
                ? std::get<KvCDDayBalance*>(header)->entries()
                : std::get<std::shared_ptr<KvStdHeaderObject>>(header)->entries();
        for (KvCDEntry* e : members) ids << e->title();
        lines << ids.join(',');
      }
    }
    return lines;
  };
  const QStringList before = signature();
  tm->beginBatchImport();
  ASSERT_TRUE(tm->deleteTransactionDeleteTransferPartner(entries[0], 0));
  add(giro, 2026, 3, 2, "5", QStringLiteral("new"));
  ASSERT_TRUE(tm->setTitleForTransaction(QStringLiteral("renamed"), entries[4]));
  tm->endBatchImport();
  // Without this check the last comparison would also pass if the batch had changed nothing.
  EXPECT_NE(signature(), before);
  // One undo has to take back the deletion, the new entry and the new title together, so the batch
  // must form a single undo step.
  context()->undoManager()->undo();
  EXPECT_EQ(signature(), before);
}

TEST_F(ListModel, EveryModeListsEveryEntryOfTheListedAccountsOnce) {
  KvCDAccount* other = newAccount(QStringLiteral("Other"), QStringLiteral("EUR"));
  for (int i = 0; i < 60; ++i) {
    // The entries rotate through giro, savings and an account that is not listed, in February and
    // March. Some are left without a transfer text or check number, so that modes grouping by
    // these values must still place entries that have none.
    KvCDEntry* e = add(i % 3 == 0 ? giro : (i % 3 == 1 ? savings : other), 2026, 2 + i % 2,
                       1 + i % 9, i % 2 ? "12.5" : "-4", QStringLiteral("t%1").arg(i % 7));
    e->setFlag(i % 14);
    e->setReconcile_state(i % 6);
    if (i % 4) e->setTransfer_text(QStringLiteral("p%1").arg(i % 5));
    if (i % 5 == 0) e->setCheck_number(QString::number(i));
  }
  KvTransactionListCtrl& list = makeModel({giro, savings});
  // The expected set is collected from the database and not from the list, so that an entry the
  // list loses is noticed.
  QSet<KvCDEntry*> ledger;
  for (KvCDEntry* e : all<KvCDEntry>(QStringLiteral("Entry")))
    if (e->account() == giro || e->account() == savings) ledger.insert(e);
  for (int mode = 0; mode <= 7; ++mode) {
    for (bool ascending : {false, true}) {
      SCOPED_TRACE(mode * 10 + ascending);
      list.setSortModeAscending(mode, ascending);
      const QList<KvCDEntry*> listed = entriesOf(list);
      // Size and set are both needed: the set alone hides an entry listed twice, and the size
      // alone hides a duplicate that makes up for a missing entry.
      EXPECT_EQ(listed.size(), ledger.size()) << "no entry twice";
      EXPECT_EQ(QSet<KvCDEntry*>(listed.cbegin(), listed.cend()), ledger);
    }
  }
  // Date mode shows the stored day balances themselves, with their stored balances.
  list.setSortModeAscending(0, false);
  QDateTime previous;
  for (const auto& header : list.headerObjects()) {
    // std::get throws if the header is of the other kind, so this also checks that date mode uses
    // the day balances themselves.
    KvCDDayBalance* day = std::get<KvCDDayBalance*>(header);
    EXPECT_TRUE(day->account() == giro || day->account() == savings);
    if (previous.isValid()) {
      // Equal dates are allowed because giro and savings can each have a day balance for the same
      // day.
      EXPECT_LE(day->date(), previous);
    }
    previous = day->date();
  }
  for (const auto& header : list.headerObjects()) {
    KvCDDayBalance* day = std::get<KvCDDayBalance*>(header);
    // The end balance is recomputed from the start balance and the active entries; inactive ones
    // are listed under the day but do not count towards it.
    kvp::Decimal end = day->start_balance();
    for (KvCDEntry* e : day->entries())
      if (e->is_active()) end = end + e->amount();
    EXPECT_EQ(day->end_balance(), end);
  }
}
