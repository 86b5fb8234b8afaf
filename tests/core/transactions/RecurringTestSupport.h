#pragma once

#include "LedgerTestSupport.h"

#include "KvCDRecurringRule.h"
#include "KvCDRecurringSplit.h"
#include "DatabaseTestSupport.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

// Readable failures.
inline void PrintTo(const QDate& d, std::ostream* os) {
  *os << d.toString(Qt::ISODate).toStdString();
}
inline void PrintTo(const QDateTime& d, std::ostream* os) {
  *os << d.toString(Qt::ISODateWithMs).toStdString();
}
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace ledgertest {

inline QDate qdate(const QDateTime& date) { return date.toUTC().date(); }
inline QDateTime midnight(int y, int m, int d) {
  return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

// A ledger with a window that records the questions and errors shown to the user.
class RecurringFixture : public LedgerFixture {
 protected:
  void SetUp() override {
    LedgerFixture::SetUp();
    window = std::make_shared<dbtest::RecordingWindow>();
    db->setOpenDatabaseGuiCtrl(window);
    root()->setCurrency(QStringLiteral("EUR"));
    account = newAccount("A", "EUR", "100");
    user()->setFuture_days(0);
  }
  void TearDown() override {
    if (db) {
      // Reminders save the database in the background: let that end before closing.
      db->waitForCryptAndSyncThread();
      db->setOpenDatabaseGuiCtrl(nullptr);
    }
    LedgerFixture::TearDown();
  }
  KvCDUser* user() const { return dynamic_cast<KvCDUser*>(db->currentUser()); }

  // A rule on `account` without entries; end as given.
  KvCDRecurringRule* rule(qint64 code, qint64 factor, const QDateTime& start,
                          const char* amount = "-10") {
    KvCDRecurringRule* r = KvCDRecurringRule::insertNewObjectInContext(context());
    r->setAccount(account);
    r->setRepeat_modus(code);
    r->setRepeat_factor(factor);
    r->setStart_date(start);
    r->setStart_day(qdate(start).day());
    r->setAmount(dec(amount));
    r->setTitle(QStringLiteral("Rent"));
    r->setEnd_modus(0);
    return r;
  }
  // A rule made from a new entry on `start` (the ledger's own operation).
  KvCDRecurringRule* ruleFromEntry(qint64 code, qint64 factor, const QDateTime& start,
                                   const char* amount = "-10") {
    KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(start, dec(amount), account);
    entry->setTitle(QStringLiteral("Rent"));
    return tm->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(
        entry, code, factor, nullptr);
  }
  static QList<QDate> originalDays(const KvCDRecurringRule* r) {
    QList<QDate> days;
    for (KvCDEntry* e : r->entries())
      if (!e->isDeleted()) days << qdate(e->original_date());
    std::sort(days.begin(), days.end());
    return days;
  }
  static QList<QDate> entryDays(const KvCDRecurringRule* r) {
    QList<QDate> days;
    for (KvCDEntry* e : r->entries())
      if (!e->isDeleted()) days << qdate(e->date());
    std::sort(days.begin(), days.end());
    return days;
  }
  KvCDEntry* entryOn(const KvCDRecurringRule* r, const QDate& d) const {
    for (KvCDEntry* e : r->entries())
      if (!e->isDeleted() && qdate(e->date()) == d) return e;
    return nullptr;
  }
  // The questions shown since the last call.
  QList<KvErrorPtr> takeQuestions() { return std::exchange(window->errors, {}); }
  // Presses the button named `name` of the question.
  static bool press(const KvErrorPtr& question, const QString& name) {
    for (const auto& button : question->buttonDefinitions())
      if (button->name() == name) {
        button->perform();
        return true;
      }
    return false;
  }
  std::string faults() { return ledgerFaults({account}).toStdString(); }

  std::shared_ptr<dbtest::RecordingWindow> window;
  KvCDAccount* account = nullptr;
};

// Runs the event loop until `done` holds (bounded only against a hang); true when it held.
template <typename F>
bool spinUntil(F done) {
  kvtest::waitUntil([&] { return done(); });
  return done();
}

}  // namespace ledgertest
