// The analysers' lines read from the saved rows by column against the same lines from every
// entry read as an object (the reference), over the seeded databases of the grouped-path tests:
// every selection, and unsaved edits of every kind that leave the saved rows stale.
#include "AnalysesTestSupport.h"

#include "KvCDDayBalance.h"
#include "KvCIncomeAnalyser.h"
#include "KvCProfitLossAnalyser.h"
#include "KvCReportInfoBuilder.h"

#include <functional>
#include <random>
#include <vector>

namespace analysestest {
namespace {

// Checks that the analysers build the same lines from saved rows as from entry objects. A database
// is filled with random entries, a chart chooses a selection, and expectSameLines runs the three
// analysers both ways, turns the lines into sorted text and reports what only one side has. One
// test goes through the selection table on saved data for three seeds; the other applies unsaved
// edits one after another to a single database and compares before and after each save. Seeding
// comes first, since charts and edits use the accounts, category and entries it leaves behind.
QString nameOf(kvp::ManagedObject* object) {
  if (!object) return QStringLiteral("-");
  // A null object gives "-" and one without a key name "?", so a missing account and an unnamed
  // one still differ in the text.
  return KvCExpensesAnalyser::keyName(object).value_or(QStringLiteral("?"));
}

// Every field of every line, as sorted text (the two paths may meet the entries in other orders).
QStringList canonicalLines(const QList<KvCAnalyserEntryWrapper>& lines) {
  // originalEntry goes in as its address, so both paths must hand out the very same object, not an
  // equal one. entryFieldsRead counts too: equal values with another flag are a difference.
  QStringList result;
  for (const KvCAnalyserEntryWrapper& l : lines)
    result << QStringList{l.date.toString(Qt::ISODateWithMs),
                          nameOf(l.account),
                          nameOf(l.category),
                          nameOf(l.transfer_contact),
                          QString::number(quintptr(l.originalEntry)),
                          l.amount.toString(),
                          l.currency,
                          l.originalCurrency,
                          l.type,
                          l.tags,
                          l.isCircaAmount ? "~" : "=",
                          l.isPlainEntry ? "plain" : "line",
                          l.entryFieldsRead ? "read" : "unread",
                          l.isTransfer ? "transfer" : "own",
                          nameOf(l.transferAccount),
                          nameOf(l.remitteeContact),
                          l.transferText}
                  .join(QLatin1Char('|'));
  result.sort();
  return result;
}

QStringList canonicalReportLines(const QList<KvCReportInfoBuilder::Line>& lines) {
  QStringList result;
  for (const KvCReportInfoBuilder::Line& l : lines)
    result << QStringList{l.date.toString(Qt::ISODateWithMs),
                          nameOf(l.category),
                          l.tags,
                          l.isTransfer ? "transfer" : "own",
                          nameOf(l.transferAccount),
                          nameOf(l.contact),
                          l.transferText,
                          l.sum.toString()}
                  .join(QLatin1Char('|'));
  result.sort();
  return result;
}

QStringList canonical(const QList<KvCAnalyserLineGroup>& groups) {
  QStringList result;
  for (const KvCAnalyserLineGroup& g : groups)
    result << QStringList{g.date.toString(Qt::ISODateWithMs),
                          nameOf(g.account),
                          nameOf(g.category),
                          nameOf(g.transfer_contact),
                          nameOf(g.transferAccount),
                          nameOf(g.remitteeContact),
                          g.transferText,
                          g.transferTextAsWritten,
                          g.tags,
                          g.type,
                          QString::number(g.count),
                          g.sum.toString()}
                  .join(QLatin1Char('|'));
  result.sort();
  return result;
}

// The lines only one side has ("<" rows, ">" objects), for a readable failure; empty when equal.
std::string difference(const QStringList& rows, const QStringList& objects) {
  QStringList only;
  // Works on a copy and takes out one match for each row line, so duplicates are counted: two
  // equal lines from the rows against one from the objects leave one "< " line.
  QStringList left = objects;
  for (const QString& line : rows)
    if (!left.removeOne(line)) only << QStringLiteral("< ") + line;
  for (const QString& line : left) only << QStringLiteral("> ") + line;
  return only.join(QLatin1Char('\n')).toStdString();
}

// The lists keep creation order and the tests rely on it: accounts A, B and C are 0, 1 and 2, and
// edits name entries by fixed indexes. seed does not save, so a test saves before it wants current
// rows.
class RowLines : public AnalysesFixture {
 protected:
  // Three accounts (one in dollars), a category tree, contacts, tags, transfer texts, splits
  // (some transfers, some beyond cents), transfers and inactive entries.
  void seed(unsigned seedValue) {
    // The standard fixes the sequence of mt19937, so a seed repeats its numbers in each run.
    // Adding or removing a draw shifts those after it and gives other data.
    std::mt19937 random(seedValue);
    accountsList = {newAccount("A", "EUR", "100"), newAccount("B", "EUR"),
                    newAccount("C", "USD", "50")};
    food = category("Food");
    KvCDCategory* restaurants = category("Restaurants", food);
    const QList<KvCDCategory*> categories{nullptr, food, restaurants,
                                          category("Lunch", restaurants), category("Rent")};
    const QList<KvCDContact*> contacts{nullptr, nullptr, contact("Shop"), contact("Bakery")};
    const QStringList tags{"", "", "trip", "Trip work", "work"};
    const QStringList texts{"", "Market", "market", "Rent Co"};
    for (int i = 0; i < 160; ++i) {
      KvCDAccount* account = accountsList[random() % 3];
      // Days run from 1 January to 19 July (199 days later), inside the charts' range. The cast
      // comes before the subtraction because random() is unsigned: 0 - 30000 would wrap to a huge
      // number.
      KvCDEntry* e = tm->addNewTransactionWithDateAmountToAccount(
          day(2026, 1, 1).addDays(random() % 200), cents(qint64(random() % 40001) - 30000),
          account);
      entries << e;
      tm->changeCategoryToForTransaction(categories[random() % categories.size()], e);
      if (KvCDContact* who = contacts[random() % contacts.size()])
        tm->changeTransferContactForEntry(who, e);
      tm->changeTagsForTransaction(tags[random() % tags.size()], e);
      tm->changeTransferTextForEntry(texts[random() % texts.size()], e);
      // One entry in ten becomes a transfer, two get splits and one is made inactive; kinds 4 to 9
      // stay as they are.
      const unsigned kind = random() % 10;
      KvErrorPtr error;
      if (kind == 0) {
        // The offset is 1 or 2 modulo 3, so the target is never the entry's own account: from
        // index 2 it gives 0 or 1.
        tm->transferEntryToAccountError(
            e, accountsList[(random() % 2 + 1 + accountsList.indexOf(account)) % 3], &error);
      } else if (kind == 1 || kind == 2) {
        for (unsigned n = random() % 3 + 1; n > 0; --n) {
          KvCDSplitEntry* s = split(e, cents(qint64(random() % 5000)));
          if (random() % 2)
            tm->changeCategoryToForTransaction(categories[random() % categories.size()], s);
          if (random() % 3 == 0)
            tm->changeTransferContactForEntry(contacts[random() % contacts.size()], s);
          if (random() % 3 == 0) tm->changeTagsForSplit(tags[random() % tags.size()], s);
          if (random() % 9 == 0) tm->changeAmountToForSplit(dec("0.125"), s);
          if (random() % 5 == 0)
            tm->transferEntryToAccountError(
                s, accountsList[(accountsList.indexOf(account) + 1) % 3], &error);
        }
      } else if (kind == 3) {
        tm->changeActiveStateToForTransaction(false, e);
      }
    }
  }
  KvCDChart* settings(qint64 transferOption, qint64 resultMode) {
    KvCDChart* c = chart(day(2026, 1, 1), day(2026, 7, 31), 2, resultMode);
    c->setTransfer_entry_option(transferOption);
    return c;
  }
  // Row lines and object lines of the three one-sided analysers over `c`, compared.
  void expectSameLines(KvCDChart* c, const std::string& where) {
    const std::shared_ptr<KvCExpensesAnalyser> analysers[] = {
        manager->addExpensesAnalyserForAnalyserObject(c, &user),
        manager->addIncomeAnalyserForAnalyserObject(c, &user),
        manager->addProfitLossAnalyserForAnalyserObject(c, &user)};
    for (const auto& analyser : analysers) {
      const auto& analyserObject = *analyser;
      const std::string at = where + " " + typeid(analyserObject).name();
      QDateTime start, end;
      ASSERT_TRUE(analyser->mainRange(&start, &end)) << at;
      QList<KvCAnalyserEntryWrapper> fromRows, fromObjects;
      analyser->updateAnalyseWithStartDateEndDateAndTargetArray(start, end, &fromRows);
      analyser->objectLinesWithStartDateEndDate(start, end, &fromObjects);
      // Two empty lists would compare equal and prove nothing, so a selection has to leave at
      // least one line for each analyser.
      EXPECT_FALSE(fromObjects.isEmpty()) << at;
      EXPECT_EQ(difference(canonicalLines(fromRows), canonicalLines(fromObjects)), "") << at;
      // Reports read the lines' own fields as read with them, equal to the entries' own.
      QList<KvCAnalyserEntryWrapper> unread = fromRows;
      // Only the flag is cleared, in a copy; the field values stay and fromRows keeps its flags.
      // Reports and groups built from the two lists can therefore differ only through what the
      // flag decides.
      for (KvCAnalyserEntryWrapper& line : unread) line.entryFieldsRead = false;
      EXPECT_EQ(
          difference(canonicalReportLines(KvCReportInfoBuilder::linesOfEntryWrappers(fromRows)),
                     canonicalReportLines(KvCReportInfoBuilder::linesOfEntryWrappers(unread))),
          "")
          << at;
      EXPECT_EQ(difference(canonical(KvCExpensesAnalyser::groupsOfLines(fromRows)),
                           canonical(KvCExpensesAnalyser::groupsOfLines(unread))),
                "")
          << at;
    }
    for (const auto& analyser : analysers) analyser->removeAnalyserUserObject(&user);
  }
  QList<KvCDAccount*> accountsList;
  QList<KvCDEntry*> entries;
  KvCDCategory* food = nullptr;
};

struct Selection {
  const char* name;
  qint64 transferOption;
  void (*apply)(KvCDChart*, KvCDCategory* food, const QList<KvCDAccount*>& accounts);
};

// The position of a row matters: the test of unsaved edits takes "tags" as selections[4]. A row
// put in before it would give that test another selection without any error.
const Selection selections[] = {
    {"plain", 0, [](KvCDChart*, KvCDCategory*, const QList<KvCDAccount*>&) {}},
    {"no transfers", 1, [](KvCDChart*, KvCDCategory*, const QList<KvCDAccount*>&) {}},
    {"outside transfers", 2, [](KvCDChart*, KvCDCategory*, const QList<KvCDAccount*>&) {}},
    {"merged food", 2,
     [](KvCDChart* c, KvCDCategory* food, const QList<KvCDAccount*>&) {
       // Only Food is listed, while the seeded tree has Restaurants below it and Lunch below that,
       // so entries two levels down depend on the merge flag. Entries without a category are asked
       // for as well; Rent is not.
       c->setUse_categories(true);
       c->setCategories({food});
       c->setIs_merge_subcategories(true);
       c->setIs_using_no_category_objects(true);
     }},
    {"tags", 0,
     [](KvCDChart* c, KvCDCategory*, const QList<KvCDAccount*>&) {
       c->setUse_tags(true);
       c->setTags(QStringLiteral("trip"));
       c->setTags_negative(QStringLiteral("work"));
     }},
    {"contacts", 0,
     [](KvCDChart* c, KvCDCategory*, const QList<KvCDAccount*>&) {
       c->setUse_contacts(true);
       c->setIs_all_contacts(true);
     }},
    {"in dollars", 2,
     [](KvCDChart* c, KvCDCategory*, const QList<KvCDAccount*>&) {
       c->setCurrency(QStringLiteral("USD"));
     }},
    {"spring only", 0,
     [](KvCDChart* c, KvCDCategory*, const QList<KvCDAccount*>&) {
       c->setStart_date(KvHelper::helper()->getFirstDayTimeOfDay(day(2026, 3, 1)));
       c->setEnd_date(KvHelper::helper()->getLastDayTimeOfDay(day(2026, 4, 30)));
     }},
    {"two accounts", 2,
     [](KvCDChart* c, KvCDCategory*, const QList<KvCDAccount*>& accounts) {
       // Automatic accounts are turned off so that the list counts. A and C are chosen and B is
       // left out, so a transfer can have one side inside the selection and one outside.
       c->setIs_auto_active_accounts(false);
       c->setAccounts({accounts[0], accounts[2]});
     }},
};

class RowLinesSeeds : public RowLines, public testing::WithParamInterface<unsigned> {};

// Each selection gets a chart of its own, saved before the comparison, so the rows are current
// here. Three seeds, nine selections and three analysers make 81 comparisons of the two paths.
TEST_P(RowLinesSeeds, RowLinesEqualObjectLinesForEverySelection) {
  seed(GetParam());
  save();
  for (const Selection& selection : selections) {
    KvCDChart* c = settings(selection.transferOption, 1);
    selection.apply(c, food, accountsList);
    save();
    expectSameLines(c, std::to_string(GetParam()) + " " + selection.name);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RowLinesSeeds, testing::Values(1u, 2u, 3u));

// Entries deleted by an earlier edit stay in the list as pointers. isDeleted() or a missing
// context sorts them out before test is called. The result is null when none fits.
KvCDEntry* firstWith(const QList<KvCDEntry*>& entries, bool (*test)(KvCDEntry*)) {
  for (KvCDEntry* e : entries)
    if (!e->isDeleted() && e->managedObjectContext() && test(e)) return e;
  return nullptr;
}

// Unsaved edits leave the saved rows stale: the entries they touch count as they are now, and
// after saving the rows give the same lines again.
TEST_F(RowLines, UnsavedEditsCountAsTheyAreNow) {
  // The edits are only described here and run after seed, in this order and on one database, so
  // each meets the results of those before it. The fixed indexes 5 to 17 serve one edit each. A
  // failed ASSERT inside a lambda leaves just the lambda.
  const std::vector<std::pair<const char*, std::function<void()>>> edits = {
      {"amount changed", [this] { tm->changeAmountToForTransaction(dec("-432.10"), entries[5]); }},
      {"entry added",
       [this] {
         KvCDEntry* e = entry(accountsList[1], day(2026, 2, 2), "-55.55");
         tm->changeCategoryToForTransaction(food, e);
         split(e, "5.00");
       }},
      {"entry deleted", [this] { tm->deleteTransactionDeleteTransferPartner(entries[7], 0); }},
      {"split added",
       [this] {
         KvCDEntry* e = firstWith(entries, [](KvCDEntry* e) { return e->splits().isEmpty(); });
         ASSERT_TRUE(e);
         split(e, "1.23");
       }},
      {"split changed",
       [this] {
         KvCDEntry* e = firstWith(entries, [](KvCDEntry* e) { return !e->splits().isEmpty(); });
         ASSERT_TRUE(e);
         tm->changeAmountToForSplit(dec("2.34"), e->splits().first());
         tm->changeCategoryToForTransaction(food, e->splits().first());
       }},
      {"split deleted",
       [this] {
         KvCDEntry* e = firstWith(entries, [](KvCDEntry* e) { return !e->splits().isEmpty(); });
         ASSERT_TRUE(e);
         tm->deleteSplitDeleteTransferPartner(e->splits().first(), 0);
       }},
      {"moved to another day",
       [this] { tm->changeDateToForTransaction(day(2026, 6, 30), entries[9]); }},
      {"moved out of the range",
       [this] { tm->changeDateToForTransaction(day(2027, 6, 30), entries[11]); }},
      {"transfer partner moved to another account",
       [this] {
         KvCDEntry* e = firstWith(entries, [](KvCDEntry* e) {
           return dynamic_cast<KvCDEntry*>(e->transfer_entry()) != nullptr;
         });
         ASSERT_TRUE(e);
         auto* partner = dynamic_cast<KvCDEntry*>(e->transfer_entry());
         KvCDAccount* other = nullptr;
         // The seed never transfers within one account, so entry and partner occupy two of the
         // three accounts and exactly one is left.
         for (KvCDAccount* a : accountsList)
           if (a != e->account() && a != partner->account()) other = a;
         ASSERT_TRUE(other && !other->day_balances().isEmpty());
         // Moved under the other account's day (the register refuses to move a transfer).
         partner->setDay_balance(other->day_balances().first());
         // The account follows from the day balance, which the assert confirms. e itself is not
         // edited, yet lines carry a transferAccount, so looking just at edited entries would keep
         // the old one.
         ASSERT_EQ(partner->account(), other);
       }},
      {"day balance moved",
       [this] {
         KvCDDayBalance* d = entries[13]->day_balance();
         ASSERT_TRUE(d);
         // The entry moves without being edited: its date comes from the day balance, and entries
         // that share it move along. 20 July is the day after the last seeded one and still in the
         // range.
         d->setDate(KvHelper::helper()->getMiddayTimeOfDay(day(2026, 7, 20)));
       }},
      {"made inactive", [this] { tm->changeActiveStateToForTransaction(false, entries[15]); }},
      {"category and tags changed",
       [this] {
         tm->changeCategoryToForTransaction(food, entries[17]);
         tm->changeTagsForTransaction(QStringLiteral("trip"), entries[17]);
       }},
  };
  seed(7);
  KvCDChart* plain = settings(2, 1);
  KvCDChart* transfers = settings(0, 1);
  KvCDChart* tagged = settings(1, 1);
  selections[4].apply(tagged, food, accountsList);
  save();
  for (const auto& [name, edit] : edits) {
    edit();
    ASSERT_TRUE(context()->hasChanges()) << name;
    expectSameLines(plain, std::string(name) + " unsaved");
    expectSameLines(transfers, std::string(name) + " unsaved, every transfer");
    expectSameLines(tagged, std::string(name) + " unsaved, tags");
    // Saving makes the rows current again, so the next edit starts with nothing pending and is the
    // only stale part.
    save();
    expectSameLines(plain, std::string(name) + " saved");
  }
}

}  // namespace
}  // namespace analysestest
