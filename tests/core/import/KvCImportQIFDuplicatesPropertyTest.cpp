// Duplicates of the QIF import as a property: seeded files of several accounts with
// transfers between them, imported twice and in overlapping parts, must give what the union
// of their records gives once — every plain record one entry, every transfer one pair,
// whichever side and whichever file brought it. KV_QIF_PROPERTY_SEEDS sets the number of
// seeds (3 by default); a failure names its seed, KV_IMPORT_SEED replays it.
#include "QIFImportTestSupport.h"

#include "ImportOracle.h"

#include <random>
#include <set>

using namespace qiftest;

namespace {

// One booking, from which the files and the expected ledger are both derived. For a transfer the
// amount is positive on the `from` side and negated on the other.
struct Event {
  int from = 0;
  int to = -1;  // -1: a plain record of `from`
  QDate date;
  kvp::Decimal amount;  // of the `from` side
  QString memo;
};

// One side of an event as it stands in an account's list. A plain event gives one record, a
// transfer gives one in each of the two accounts.
struct Record {
  int event = 0;
  bool fromSide = true;
};

class QIFDuplicatesProperty : public QIFFixture {
 protected:
  // Contains the seed because all seeds run in the same database; other names would mix the
  // entries of different seeds.
  QString accountName(int seed, int i) const {
    return QStringLiteral("S%1 Acc%2").arg(seed).arg(i);
  }
  // The file of records first…last (per account, by position) of every account.
  QByteArray file(int seed, const std::vector<Event>& events,
                  const std::vector<std::vector<Record>>& lists, size_t first, size_t last) const {
    QByteArray bytes;
    for (size_t i = 0; i < lists.size(); ++i) {
      // The header is written for each account, even if none of its records lie in the range.
      bytes += "!Account\nN" + accountName(seed, int(i)).toUtf8() + "\nTBank\n^\n!Type:Bank\n";
      for (size_t k = first; k <= last && k < lists[i].size(); ++k) {
        const Event& e = events[size_t(lists[i][k].event)];
        const bool fromSide = lists[i][k].fromSide;
        // Each side is written from its own account's view: 1.01 leaving as T1.01 with L[…Acc1] in
        // Acc0 stands as T-1.01 with L[…Acc0] in Acc1.
        const kvp::Decimal amount = fromSide ? e.amount : e.amount.negated();
        bytes += "D" + e.date.toString("M/d/yyyy").toUtf8() + "\nT" + amount.toString().toUtf8() +
                 "\nM" + e.memo.toUtf8() + "\n";
        if (e.to >= 0) bytes += "L[" + accountName(seed, fromSide ? e.to : e.from).toUtf8() + "]\n";
        bytes += "^\n";
      }
    }
    return bytes;
  }
  // The expected ledger lines "account|date|amount|partner" of the events some imported
  // record touched.
  QStringList model(int seed, const std::vector<Event>& events,
                    const std::set<int>& touched) const {
    QStringList lines;
    // A set of event numbers, so a transfer whose two sides were both imported still gives one
    // pair of lines.
    for (const int index : touched) {
      const Event& e = events[size_t(index)];
      const QString date = e.date.toString(Qt::ISODate);
      if (e.to < 0) {
        lines << accountName(seed, e.from) + "|" + date + "|" + e.amount.toString() + "|";
      } else {
        lines << accountName(seed, e.from) + "|" + date + "|" + e.amount.toString() + "|" +
                     accountName(seed, e.to);
        lines << accountName(seed, e.to) + "|" + date + "|" + e.amount.negated().toString() + "|" +
                     accountName(seed, e.from);
      }
    }
    // Both this and ledger() sort, so the order in which entries were created does not affect the
    // comparison.
    lines.sort();
    return lines;
  }
  QStringList ledger(int seed, int accountCount) const {
    QStringList lines;
    for (int i = 0; i < accountCount; ++i) {
      KvCDAccount* target = accountTitled(accountName(seed, i));
      // An account that was not created adds no lines, and shows up as a difference if the model
      // expects some.
      if (!target) continue;
      for (KvCDEntry* e : entriesOf(target)) {
        const KvCDBasisEntry* partner = e->transfer_entry();
        const KvCDAccount* other = partner ? KvCTransactionsManager::accountOf(partner) : nullptr;
        lines << target->title() + "|" + e->date().date().toString(Qt::ISODate) + "|" +
                     e->amount().toString() + "|" + (other ? other->title() : QString());
      }
    }
    lines.sort();
    return lines;
  }
};

TEST_F(QIFDuplicatesProperty, SecondImportsCreateNothingAndOverlapsGiveTheUnion) {
  const int seeds = qEnvironmentVariableIsSet("KV_QIF_PROPERTY_SEEDS")
                        ? qEnvironmentVariableIntValue("KV_QIF_PROPERTY_SEEDS")
                        : 3;
  const int base = oracleSeed();
  for (int seed = base; seed < base + seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with KV_IMPORT_SEED)");
    std::mt19937 random{quint32(seed)};
    auto uniform = [&](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random);
    };
    const int accountCount = uniform(2, 3);
    std::vector<Event> events;
    std::vector<std::vector<Record>> lists(static_cast<size_t>(accountCount));
    // At most 30 events keep (e + 1) * 101 at 3030 or less, below the random steps of 10000, so
    // the part below 10000 identifies the event. Event 0, for example, gives 1.01, 101.01 or
    // 201.01.
    const int eventCount = uniform(8, 30);
    for (int e = 0; e < eventCount; ++e) {
      Event event;
      event.from = uniform(0, accountCount - 1);
      // About one event in three is a transfer. The offset is at least 1 and below the account
      // count, so it never leads back to the same account: with 3 accounts, 2 + 2 gives 4 % 3 = 1.
      if (uniform(0, 2) == 0) event.to = (event.from + uniform(1, accountCount - 1)) % accountCount;
      event.date = QDate(2014, 1, 1).addDays(uniform(0, 40));
      // Every amount differs from every other: no two records agree by chance.
      event.amount =
          kvp::Decimal(qint64((e + 1) * 101 + uniform(0, 50) * 10000)).multiplyingByPowerOf10(-2);
      if (event.to < 0 && uniform(0, 1)) event.amount = event.amount.negated();
      event.memo = QStringLiteral("E%1").arg(e);
      events.push_back(event);
      lists[size_t(event.from)].push_back({e, true});
      if (event.to >= 0) lists[size_t(event.to)].push_back({e, false});
    }
    size_t longest = 0;
    for (const auto& list : lists) longest = std::max(longest, list.size());
    // Part one holds positions 0 to n - 1 and part two k to the end. As k is at most n, no
    // position is missed. With 10 records, n = 6 and k = 4, the parts are 0–5 and 4–9 and share 4
    // and 5.
    const size_t n = size_t(uniform(1, int(longest)));
    const size_t k = size_t(uniform(0, int(n)));
    const size_t m = longest - 1;
    // An event counts as soon as one of its sides lies in the range, since importing one side must
    // already create both entries of the transfer.
    auto touched = [&](size_t first, size_t last) {
      std::set<int> result;
      for (const auto& list : lists)
        for (size_t i = first; i <= last && i < list.size(); ++i) result.insert(list[i].event);
      return result;
    };
    const QUrl part1 =
        writeFile(QStringLiteral("p1-%1.qif").arg(seed), file(seed, events, lists, 0, n - 1));
    const QUrl part2 =
        writeFile(QStringLiteral("p2-%1.qif").arg(seed), file(seed, events, lists, k, m));
    const QUrl whole =
        writeFile(QStringLiteral("all-%1.qif").arg(seed), file(seed, events, lists, 0, m));

    ASSERT_TRUE(importQIF(part1, standardChoices()));
    const QStringList afterFirst = ledger(seed, accountCount);
    EXPECT_EQ(afterFirst, model(seed, events, touched(0, n - 1)));
    // The same file again must leave the ledger unchanged.
    ASSERT_TRUE(importQIF(part1, standardChoices()));
    EXPECT_EQ(ledger(seed, accountCount), afterFirst);
    ASSERT_TRUE(importQIF(part2, standardChoices()));
    // The range covers all positions, so every event is expected once, including transfers whose
    // sides came from different files.
    const QStringList united = model(seed, events, touched(0, m));
    EXPECT_EQ(ledger(seed, accountCount), united);
    // Repeats the second part and then everything at once; neither may add to the united ledger.
    ASSERT_TRUE(importQIF(part2, standardChoices()));
    ASSERT_TRUE(importQIF(whole, standardChoices()));
    EXPECT_EQ(ledger(seed, accountCount), united);
    EXPECT_EQ(allLedgerFaults(), QString());
  }
}

}  // namespace
