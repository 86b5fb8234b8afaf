/*
 * Draws a reproducible list of bookings and writes it twice: as entries through a fixture's
 * managers and as journal text in a temporary file. generate() fills the list and
 * writeDatabaseAndJournal() walks it, so they have to run in that order. The journal is built from
 * the drawn numbers, not from what the managers stored, so a comparison of the two has separate
 * origins on each side. Accounts, the category lookup and the journal path stay in the fixture for
 * the tests that follow.
 */
#pragma once

// The seeded ledger of the analysers' differential test: 400 bookings over three euro accounts
// (categories with subcategories, splits, payees, tags and transfers) written through the
// managers and, independently, as a plain-text journal for the accounting programs. Shared so
// that what is drawn from the analysers can be checked against the same journal.
#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <random>

#include <gtest/gtest.h>

#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvError.h"

namespace generatedledger {

// The sign is written apart from the digits because integer division would lose it: -5 gives
// "-0.05", though -5 / 100 is 0. The cents are padded to two digits.
inline QString money(qint64 cents) {
  const qint64 magnitude = cents < 0 ? -cents : cents;
  return QStringLiteral("%1%2.%3")
      .arg(cents < 0 ? "-" : "")
      .arg(magnitude / 100)
      .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// What the generator decided, kept apart from the database so the journal is written from it.
struct Line {
  qint64 cents = 0;  // signed
  QString category;  // "Food:Lunch"; empty for none
};
struct Booking {
  QDate date;
  int account = 0;
  qint64 cents = 0;
  QString category;
  QString payee;
  QString tag;
  QList<Line> splits;  // unsigned cents
  // Index into accountList, or -1 for no transfer. A transfer carries neither category nor splits.
  int transferTo = -1;
};

// The generator over a fixture that has the ledger's managers (`tm`, `newAccount`, `entry`,
// `split`, `category`, `contact`) and a temporary folder `dir`.
template <class Fixture>
class GeneratedLedger : public Fixture {
 protected:
  void generate() {
    // The standard fixes the output of mt19937 for a given seed, and pick takes a plain remainder
    // instead of a library distribution, so the same ledger is drawn everywhere. Adding or
    // reordering a draw changes everything after it.
    std::mt19937 random(20260613);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const QStringList categories{"Food",   "Food:Lunch", "Food:Groceries", "Rent",
                                 "Salary", "Fun",        "Fun:Cinema",     ""};
    const QStringList payees{"Shop", "Boss", "Landlord", "Cinema"};
    const QStringList tags{"trip", "work", ""};
    for (int i = 0; i < 400; ++i) {
      Booking b;
      // Offsets 0 to 454 end on 2026-03-31; the period tables of the tests have to cover that day.
      b.date = QDate(2025, 1, 1).addDays(pick(455));
      b.account = pick(3);
      // Amounts run from -500.00 to 299.99, and zero becomes -0.01, so each booking has a sign to
      // sort it by.
      b.cents = (static_cast<qint64>(pick(80000)) - 50000);
      if (b.cents == 0) b.cents = -1;
      b.payee = payees[pick(payees.size())];
      b.tag = tags[pick(tags.size())];
      if (pick(10) == 0) {
        // Adding 1 or 2 modulo 3 can't give the booking's own account: 2 leads to 0 or 1.
        b.transferTo = (b.account + 1 + pick(2)) % 3;
      } else {
        b.category = categories[pick(categories.size())];
        if (pick(10) == 0) {
          const qint64 magnitude = b.cents < 0 ? -b.cents : b.cents;
          // Each split is at most a third of the amount, so two leave at least a third and the
          // remainder keeps its sign. From 9 cents up, pick gets a range of 3 or more; a range of
          // 0 would divide by zero.
          for (int s = 0, n = 1 + pick(2); s < n && magnitude >= 9; ++s)
            b.splits.append({1 + static_cast<qint64>(pick(static_cast<int>(magnitude / 3))),
                             categories[pick(categories.size())]});
        }
      }
      bookings.append(b);
    }
  }

  // Creates missing parents first: "Food:Lunch" asks for "Food", then makes "Lunch" below it. The
  // map ensures one object per path, whether "Food" is drawn itself or needed as a parent.
  KvCDCategory* categoryFor(const QString& path) {
    if (path.isEmpty()) return nullptr;
    if (KvCDCategory* known = categoryByPath.value(path)) return known;
    const qsizetype colon = path.lastIndexOf(QLatin1Char(':'));
    KvCDCategory* parent = colon < 0 ? nullptr : categoryFor(path.left(colon));
    KvCDCategory* made = this->category(path.mid(colon + 1), parent);
    categoryByPath.insert(path, made);
    return made;
  }

  void writeDatabaseAndJournal() {
    const QStringList titles{"A", "B", "C"};
    const qint64 starts[] = {100000, 2550, -1234};
    QString journal;
    for (int i = 0; i < 3; ++i) {
      accountList.append(this->newAccount(titles[i], QStringLiteral("EUR"),
                                          money(starts[i]).toLatin1().constData()));
      // The Equity posting has no amount, so the accounting program infers the balancing one.
      journal += QStringLiteral("2024-12-01 opening\n    Assets:%1  %2\n    Equity:Opening\n\n")
                     .arg(titles[i], money(starts[i]));
    }
    QHash<QString, KvCDContact*> contacts;
    for (const Booking& b : bookings) {
      KvCDEntry* e = this->entry(accountList[b.account], QDateTime(b.date, QTime(12, 0), Qt::UTC),
                                 money(b.cents).toLatin1().constData());
      ASSERT_TRUE(e);
      if (!contacts.contains(b.payee)) contacts.insert(b.payee, this->contact(b.payee));
      journal += QStringLiteral("%1 %2%3\n")
                     .arg(b.date.toString(Qt::ISODate), b.payee,
                          b.tag.isEmpty() ? QString() : QStringLiteral(" ; :%1:").arg(b.tag));
      if (!b.tag.isEmpty()) this->tm->changeTagsForTransaction(b.tag, e);
      if (b.transferTo >= 0) {
        KvErrorPtr error;
        ASSERT_TRUE(this->tm->transferEntryToAccountError(e, accountList[b.transferTo], &error));
        // Both postings are under Assets, so transfers don't touch the Expenses and Income
        // reports.
        journal +=
            QStringLiteral("    Assets:%1  %2\n    Assets:%3  %4\n\n")
                .arg(titles[b.account], money(b.cents), titles[b.transferTo], money(-b.cents));
        continue;
      }
      this->tm->changeTransferContactForEntry(contacts.value(b.payee), e);
      this->tm->changeCategoryToForTransaction(categoryFor(b.category), e);
      qint64 remainder = b.cents;
      // The sign picks the root and is then reversed: -1250 becomes "Expenses:Rent  12.50", 1250
      // becomes "Income:Rent  -12.50".
      auto posting = [&](qint64 signedCents, const QString& path) {
        const QString name = path.isEmpty() ? QStringLiteral("(none)") : path;
        journal += QStringLiteral("    %1:%2  %3\n")
                       .arg(signedCents < 0 ? "Expenses" : "Income", name, money(-signedCents));
      };
      for (const Line& s : b.splits) {
        KvCDSplitEntry* made = this->split(e, money(s.cents).toLatin1().constData());
        this->tm->changeCategoryToForSplit(categoryFor(s.category), made);
        // The journal's payee and tag stand for every posting of the transaction.
        this->tm->changeTransferContactForEntry(contacts.value(b.payee), made);
        if (!b.tag.isEmpty()) this->tm->changeTagsForSplit(b.tag, made);
        const qint64 signedCents = b.cents > 0 ? s.cents : -s.cents;
        // A booking of -9.00 with a split of 3.00 posts 3.00, leaves -6.00 for the booking's own
        // category and closes with -9.00 under Assets, which sums to zero.
        remainder -= signedCents;
        // A split without a category is expected under the category of its booking.
        posting(signedCents, s.category.isEmpty() ? b.category : s.category);
      }
      if (remainder != 0) posting(remainder, b.category);
      journal += QStringLiteral("    Assets:%1  %2\n\n").arg(titles[b.account], money(b.cents));
    }
    journalPath = QDir(this->dir.path()).filePath(QStringLiteral("data.journal"));
    QFile file(journalPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(journal.toUtf8());
  }

  QList<Booking> bookings;
  // In the order of the titles A, B, C, which Booking::account and transferTo index.
  QList<KvCDAccount*> accountList;
  QHash<QString, KvCDCategory*> categoryByPath;
  QString journalPath;
};

}  // namespace generatedledger
