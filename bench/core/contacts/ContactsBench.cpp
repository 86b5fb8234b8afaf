// The automatic contact assignment against prepared SQL look-ups on the same store file, and
// reading a vCard address book with one search against reading and splitting the same files.

#include "BenchHome.h"
#include "AddressBook.h"
#include "BenchRatioReporter.h"
#include "KvCAccountsManager.h"
#include "KvCAddressBookContactManager.h"
#include "KvCContactAutoAssignManager.h"
#include "KvCContactManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountRelationship.h"
#include "KvCDBankDetailServices.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"
#include "KvIBANBankDetailServices.h"

#include "ManagedObjectContext.h"
#include "UndoManager.h"

#include <sqlite3.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <random>
#include <vector>

namespace {

// Runs two pairs of benchmarks, each pair on equal input. For the assignment, each side builds its
// own Store with the same relations and looks up the same partners from chosenPartners(), once
// through the contact manager's matcher and once through SQLite on the saved file. For the address
// book, both sides read the one folder of cards that cardFolder() writes on first use. Setup stays
// outside the timed loops, and a run whose look-ups or search miss their expected result is
// reported as an error. main() must install the date provider and the bank detail services before
// the benchmarks start.
constexpr int relationCount = 10000;
constexpr int entryCount = 5000;
constexpr int cardCount = 5000;
const char* const bics[] = {"COBADEFFXXX", "DEUTDEFFXXX", "GENODEF1S04", "BYLADEM1001"};

// Makes the database create a KvCContactManager, the type that Store casts its contact manager to.
class ContactsFactory : public KvCLedgerEntityManagerFactory {
 public:
  std::unique_ptr<KvCContactManagerInterface> newContactManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCContactManager>(manager);
  }
};

// A German IBAN of bank code and account number (ten digits), with its check digits.
QString germanIBAN(const QString& bank, const QString& account) {
  // 131400 stands for the letters D = 13 and E = 14 followed by 00 in place of the check digits.
  // With an eight-digit bank code this makes 24 digits, too many for a 64-bit integer, so the
  // remainder is taken digit by digit and never passes 96 * 10 + 9 before the modulo.
  const QString bban = bank + account.rightJustified(10, '0') + QStringLiteral("131400");
  int rest = 0;
  for (const QChar c : bban) rest = (rest * 10 + c.digitValue()) % 97;
  // The check number lies between 2 and 98 and is padded to two digits. Bank 10001000 with account
  // 1000007 leaves the remainder 83, so 98 - 83 = 15 and the result is DE15100010000001000007.
  return QStringLiteral("DE%1%2%3")
      .arg(98 - rest, 2, 10, QLatin1Char('0'))
      .arg(bank, account.rightJustified(10, '0'));
}

// For odd relations bank holds a BIC and account an IBAN; for even ones they hold the national
// bank code and account number.
struct Partner {
  QString bank, account;  // as the bank sends them
};

// dir is declared before db and so destroyed after it: the folder outlives the open database. The
// index in partners is the index of the relation.
struct Store {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCContactManager* contacts = nullptr;
  KvCTransactionsManager* tm = nullptr;
  std::vector<Partner> partners;  // one per relation
  QString storeFile;

  Store() {
    const QUrl url = QUrl::fromLocalFile(QDir(dir.path()).filePath("B3 - Contacts.kvdb"));
    db = std::make_unique<KvCOpenDatabaseManager>(url, std::make_shared<ContactsFactory>());
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr);
    db->managedObjectContext()->undoManager()->disableUndoRegistration();
    contacts = dynamic_cast<KvCContactManager*>(db->contactManager());
    tm = dynamic_cast<KvCTransactionsManager*>(
        dynamic_cast<KvCAccountsManager*>(db->accountsManager())->transactionsManager());
    // The bank codes run from 10000000 to 10399000 and are shared by 25 relations each, but the
    // account numbers rise by 7 and never repeat. Each partner therefore belongs to exactly one
    // relation, which the checks on the number found rely on.
    for (int i = 0; i < relationCount; ++i) {
      KvCDContact* contact = contacts->addNewContact();
      const QString bank = QStringLiteral("%1").arg(10000000 + (i % 400) * 1000);
      const QString account = QString::number(1000000 + i * 7);
      if (i % 2) {
        // Only odd i come here, so i % 4 is 1 or 3 and two of the four BICs are used.
        const QString bic = QString::fromLatin1(bics[i % 4]);
        const QString iban = germanIBAN(bank, account);
        contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
            QString(), QString(), QString(), bic, iban, std::nullopt, QString(), contact);
        partners.push_back({bic, iban});
      } else {
        contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
            bank, account, QString(), QString(), QString(), std::nullopt, QString(), contact);
        partners.push_back({bank, account});
      }
    }
    // The SQL side reads the store file directly, so the relations must be saved and the
    // background thread finished first.
    db->saveChanges(nullptr);
    db->waitForCryptAndSyncThread();
    storeFile = KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile();
  }
};

// The fixed seed gives both sides the same sequence. Draws are independent, so a relation can
// occur more than once.
std::vector<int> chosenPartners() {
  std::mt19937 rng(7);
  std::vector<int> chosen;
  for (int i = 0; i < entryCount; ++i)
    chosen.push_back(std::uniform_int_distribution<int>(0, relationCount - 1)(rng));
  return chosen;
}

void BM_AssignImportedEntries_Ours(benchmark::State& state) {
  Store store;
  KvCDAccount* account = dynamic_cast<KvCAccountsManager*>(store.db->accountsManager())
                             ->addNewAccountToAccountList(nullptr);
  QList<KvCDEntry*> entries;
  // The batch stays open across the timed loop and ends after it, so the cost of closing it is not
  // measured.
  store.tm->beginBatchImport();
  for (int index : chosenPartners()) {
    KvCDEntry* entry = store.tm->addNewTransactionWithDateAmountToAccount(
        QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC), kvp::Decimal(-1), account);
    entry->setImportDataDictionaryForDataSource(
        {{"bank_id_of_transfer_partner", store.partners[size_t(index)].bank},
         {"account_id_of_transfer_partner", store.partners[size_t(index)].account}},
        QStringLiteral("hbci_mt940"));
    entries << entry;
  }
  KvCContactAutoAssignManager* matcher = store.contacts->contactAutoAssignManager();
  int assigned = 0;
  for (auto _ : state) {
    for (KvCDEntry* entry : entries) assigned += matcher->assignAutomaticContactToHBCIEntry(entry);
  }
  store.tm->endBatchImport();
  if (assigned != entryCount) state.SkipWithError("not every entry was assigned");
}
// A single iteration, because a second would meet entries that already went through the
// assignment, and assigned would count past entryCount.
BENCHMARK(BM_AssignImportedEntries_Ours)
    ->Name("AssignImportedEntries/Ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same routes as prepared equality look-ups on the clean columns of the same store file.
void BM_AssignImportedEntries_SQL(benchmark::State& state) {
  Store store;
  const auto services = KvCDBankDetailServices::installed();
  const std::vector<int> chosen = chosenPartners();
  sqlite3* db = nullptr;
  sqlite3_open_v2(store.storeFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* byIBAN = nullptr;
  sqlite3_stmt* byAccount = nullptr;
  // The order by key makes the single step below return the lowest key if several rows match.
  sqlite3_prepare_v2(db,
                     "SELECT Z_PK FROM TE_ACCOUNTRELATIONSHIP WHERE ZIBAN_CLEAN = ? AND ZBIC_CLEAN "
                     "= ? ORDER BY Z_PK",
                     -1, &byIBAN, nullptr);
  sqlite3_prepare_v2(
      db,
      "SELECT Z_PK FROM TE_ACCOUNTRELATIONSHIP WHERE ZACCOUNT_ID_CLEAN = ? AND ZBANK_ID_CLEAN = ? "
      "ORDER BY Z_PK",
      -1, &byAccount, nullptr);
  // A statement is still null if its preparation failed. The message belongs to the connection, so
  // it has to be read before the close.
  if (!byIBAN || !byAccount) {
    state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_close(db);
    return;
  }
  int found = 0;
  for (auto _ : state) {
    for (int index : chosen) {
      const Partner& p = store.partners[size_t(index)];
      // The IBAN route needs both a valid BIC and a valid IBAN; without installed services every
      // look-up takes the account route.
      const bool ibanRoute =
          services && services->isValidBIC(p.bank) && services->isValidIBAN(p.account);
      sqlite3_stmt* statement = ibanRoute ? byIBAN : byAccount;
      const QByteArray first = (ibanRoute ? p.account.toUpper() : p.account).toUtf8();
      const QByteArray second = (ibanRoute ? p.bank.toUpper() : p.bank).toUtf8();
      // SQLITE_TRANSIENT makes SQLite copy the bytes, since the arrays die at the end of this pass
      // while the binding outlives the reset.
      sqlite3_bind_text(statement, 1, first.constData(), int(first.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(statement, 2, second.constData(), int(second.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW) found += sqlite3_column_int64(statement, 0) > 0;
      // SQLite refuses new bindings on a statement that has been stepped and not reset.
      sqlite3_reset(statement);
    }
  }
  // Statements go before the connection, which sqlite3_close would otherwise refuse to close.
  sqlite3_finalize(byIBAN);
  sqlite3_finalize(byAccount);
  sqlite3_close(db);
  if (found != entryCount) state.SkipWithError("not every look-up found its relation");
}
// found adds up over iterations, so more than one would break the comparison with entryCount.
BENCHMARK(BM_AssignImportedEntries_SQL)
    ->Name("AssignImportedEntries/Baseline")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The static folder lives until the program ends, and the flag lets only the first call write the
// cards.
QTemporaryDir& cardFolder() {
  static QTemporaryDir dir;
  static bool written = false;
  if (!written) {
    written = true;
    const char* const firstNames[] = {"Anna", "Bert",   "Clara",  "David",
                                      "Emil", "Frieda", "Gustav", "Hanna"};
    const char* const lastNames[] = {"Adler", "Bauer", "Claussen", "Dietrich",
                                     "Engel", "Fuchs", "Graf",     "Huber"};
    for (int i = 0; i < cardCount; ++i) {
      QFile file(QDir(dir.path()).filePath(QStringLiteral("card%1.vcf").arg(i)));
      file.open(QIODevice::WriteOnly);
      // The number fills every %1 first, then the names fill %2 and %3. Last names change with
      // each card and first names every eight: card 0 is Anna Adler, card 9 Bert Bauer, and the
      // pairs repeat after 64 cards.
      file.write(
          QStringLiteral(
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nN:%2;%3;;;\r\nFN:%3 %2\r\nORG:Firma %1\r\n"
              "EMAIL;TYPE=INTERNET,WORK:p%1@example.org\r\nTEL;TYPE=CELL:+49 171 %1\r\n"
              "ADR;TYPE=HOME:;;Weg %1;Stadt;;%1;Germany\r\nNOTE:Eine Notiz\\, mit "
              "Komma\r\nEND:VCARD\r\n")
              .arg(i)
              .arg(QString::fromLatin1(lastNames[i % 8]),
                   QString::fromLatin1(firstNames[(i / 8) % 8]))
              .toUtf8());
    }
  }
  return dir;
}

void BM_ReadAndSearchAddressBook_Ours(benchmark::State& state) {
  const QString folder = cardFolder().path();
  qsizetype found = 0;
  for (auto _ : state) {
    // A new address book in each iteration keeps the reading of the files inside the measured
    // time.
    const KvCAddressBookContactManager manager(std::make_shared<const kvp::AddressBook>(folder));
    found = manager.findAddressBookPeopleWithSearchString(QStringLiteral("an ad"))->size();
  }
  if (found == 0) state.SkipWithError("nobody found");
}
BENCHMARK(BM_ReadAndSearchAddressBook_Ours)
    ->Name("ReadAndSearchAddressBook/Ours")
    ->Unit(benchmark::kMillisecond);

// Lists, reads, decodes and splits the files but interprets no field and searches nothing, so it
// shows the cost of handling the text alone.
void BM_ReadAndSearchAddressBook_Split(benchmark::State& state) {
  const QString folder = cardFolder().path();
  qsizetype lines = 0;
  for (auto _ : state) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name)) {
      QFile file(dir.filePath(name));
      file.open(QIODevice::ReadOnly);
      lines += QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).size();
    }
  }
  benchmark::DoNotOptimize(lines);
}
BENCHMARK(BM_ReadAndSearchAddressBook_Split)
    ->Name("ReadAndSearchAddressBook/Baseline")
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Constructed before the application and therefore destroyed after it.
  kvbench::PrivateHome home;
  QCoreApplication app(argc, argv);
  KvHelper::setCurrentDateProviderForTesting(
      [] { return QDateTime(QDate(2026, 6, 15), QTime(10, 0), Qt::UTC); });
  // The banking library's account-number comparison is not linked here: equal texts suffice, the
  // look-ups compare the clean columns exactly anyway.
  KvCDBankDetailServices::install(std::make_shared<KvIBANBankDetailServices>(
      [](const QString& first, const QString& second) { return first == second; }));
  return kvbench::runWithRatios(argc, argv, "Baseline");
}
