#include "MT940TestSupport.h"

#include <QtCore/QRandomGenerator>

using namespace mt940test;

namespace {

struct Line {
  QDate day;
  qint64 cents;
};

QByteArray amountText(qint64 cents) {
  const qint64 a = cents < 0 ? -cents : cents;
  return QByteArray::number(a / 100) + ',' + QByteArray::number(a % 100).rightJustified(2, '0');
}

class KvCImportMT940Duplicates : public MT940Fixture {};

}  // namespace

// Statement files cut by days from one generated history (identical lines on a day included),
// imported in random order, some twice and overlapping: no line comes in twice, and the account
// ends with exactly the lines of the union of the files' days. Seeds: KV_MT940_PROPERTY_SEEDS
// (default 6); a failing seed is printed.
TEST_F(KvCImportMT940Duplicates, OverlappingFilesImportTheUnionOnce) {
  const int seeds = qEnvironmentVariableIsSet("KV_MT940_PROPERTY_SEEDS")
                        ? qEnvironmentVariableIntValue("KV_MT940_PROPERTY_SEEDS")
                        : 6;
  for (int seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    QRandomGenerator random{quint32(seed)};
    KvCDAccount* target = accounts->addNewAccountToAccountList(nullptr);
    target->setCurrency(QStringLiteral("EUR"));
    const int days = 12 + int(random.bounded(10));
    std::vector<Line> history;
    for (int d = 0; d < days; ++d) {
      const QDate day = QDate(2016, 3, 1).addDays(d);
      const int count = int(random.bounded(4));
      for (int i = 0; i < count; ++i) {
        const qint64 cents = (random.bounded(2) ? 1 : -1) * qint64(1 + random.bounded(50)) * 50;
        history.push_back({day, cents});
        if (random.bounded(5) == 0) history.push_back({day, cents});  // the same line twice
      }
    }
    auto fileOf = [&](int from, int to, int index) {
      QList<QPair<QByteArray, QByteArray>> lines;
      for (const Line& line : history) {
        const int d = int(QDate(2016, 3, 1).daysTo(line.day));
        if (d < from || d > to) continue;
        lines.append({line.day.toString("yyMMdd").toLatin1() + (line.cents < 0 ? "D" : "C") +
                          amountText(line.cents) + "NMSCNONREF",
                      "166?20Line"});
      }
      return writeFile(QStringLiteral("p%1-%2.sta").arg(seed).arg(index), statement(lines));
    };
    // Days 0…n, then k…m, and a third cut, in random order; one of them twice.
    const int k = int(random.bounded(days));
    const int m = k + int(random.bounded(days - k));
    const int a = int(random.bounded(days));
    struct Cut {
      int from, to;
    };
    QList<Cut> cuts{
        {0, days / 2 + int(random.bounded(days / 2))}, {k, m}, {a, a + int(random.bounded(3))}};
    cuts.append(cuts[int(random.bounded(cuts.size()))]);
    std::vector<bool> covered(size_t(days), false);
    for (int i = cuts.size() - 1; i > 0; --i) cuts.swapItemsAt(i, int(random.bounded(i + 1)));
    for (int i = 0; i < cuts.size(); ++i) {
      for (int d = cuts[i].from; d <= cuts[i].to && d < days; ++d) covered[size_t(d)] = true;
      ASSERT_TRUE(
          importMT940(fileOf(cuts[i].from, cuts[i].to, i), mt940Options(), true, {}, target));
    }
    QStringList expected;
    for (const Line& line : history)
      if (covered[size_t(QDate(2016, 3, 1).daysTo(line.day))])
        expected << line.day.toString(Qt::ISODate) + " " + QString::number(line.cents);
    QStringList got;
    for (KvCDEntry* e : entriesOf(target))
      got << e->date().date().toString(Qt::ISODate) + " " +
                 QString::number(qRound64(e->amount().toDouble() * 100));
    expected.sort();
    got.sort();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(ledgerFaults(target), QString());
    if (HasFailure()) {
      ADD_FAILURE() << "failing seed " << seed;
      break;
    }
  }
}
