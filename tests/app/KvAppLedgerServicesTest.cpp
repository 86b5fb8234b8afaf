// The ledger's managers as the application makes them: folder amounts and transfers between
// currencies use the rates of the database's own exchange-rate store.
#include "BreloraStats.h"
#include "CollectingStats.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppExchangeRateManager.h"
#include "KvAppLedgerServices.h"
#include "KvCAccountsManager.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDUser.h"
#include "KvCExchangeRateManager.h"
#include "KvCLedgerValues.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"
#include "Localization.h"
#include "TestDecimal.h"

#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

using kvtest::dec;
// Noon UTC stays on the same calendar day in every time zone less than twelve hours from UTC, so a
// rate or entry made here does not slip to a neighbouring day when read as local time.
QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC); }
// Folders and entries both keep their value under this key, so one helper reads a folder's total
// and a transfer partner's amount alike.
kvp::Decimal amount(const kvp::ManagedObject* object) {
  return KvCLedgerValues::stored(object, QStringLiteral("amount"));
}

// One database opened headless through the application's factory.
struct Database {
  // The folder must exist already. The file name is fixed, so two databases open at once need two
  // folders.
  explicit Database(const QString& folder,
                    const std::shared_ptr<KvAppEntityManagerFactory>& factory)
      : db(std::make_unique<KvCOpenDatabaseManager>(
            QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("0A1B - Ledger.kvdb"))),
            factory)) {
    bool wrong = true;
    opened = db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    // A constructor cannot use ASSERT_ macros, so a failed open is only recorded here. Both
    // manager pointers stay null, and the caller has to check opened before using anything else.
    if (!opened) return;
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm =
        accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager()) : nullptr;
  }
  // Closes the database while its manager still exists; the unique_ptr member is destroyed only
  // after this body.
  ~Database() {
    if (db && opened) db->closeDatabase();
  }
  KvCDAccountList* root() const {
    return dynamic_cast<KvCDUser*>(db->currentUser())->mainAccountList();
  }
  KvCDAccountList* folder(const QString& currency) {
    KvCDAccountList* list = accounts->addNewAccountListToAccountList(root());
    accounts->changeCurrencyForAccountList(currency, list);
    return list;
  }
  // The start amount is text, so 0.03 reaches the decimal type without passing through a binary
  // double. Tests read the folder's amount right after this call without asking for an update, so
  // they also rely on these changes recalculating the folder.
  KvCDAccount* account(const QString& currency, KvCDAccountList* list, const char* start) {
    KvCDAccount* a = accounts->addNewAccountToAccountList(list);
    accounts->changeCurrencyForAccount(currency, a);
    accounts->changeStartAmountForAccount(dec(start), a);
    return a;
  }
  // A user rate from→to for the day of `date`, stored as the user would set it.
  void setRate(const char* from, const char* to, const char* rate, const QDateTime& date) {
    // A failed assertion returns from setRate only; the calling test runs on without the rate.
    auto* manager = dynamic_cast<KvAppExchangeRateManager*>(db->exchangeRateManager());
    ASSERT_NE(manager, nullptr);
    // This writes to the rate manager directly. Folder amounts calculated earlier are not
    // refreshed here, so a test that changes a rate afterwards calls updateAccountListBalanceFor
    // itself.
    manager->manager()->setUserExchangeRateFromToForDate(
        dec(rate), KvCCurrencyManager::sharedCurrencyForIsoCode(QString::fromLatin1(from)).get(),
        KvCCurrencyManager::sharedCurrencyForIsoCode(QString::fromLatin1(to)).get(), date);
  }
  // Looks at the raw value, because a folder without an amount must be told apart from one whose
  // amount is zero.
  static bool unset(KvCDAccountList* list) {
    return list->valueForKey(QStringLiteral("amount")).isNull();
  }

  // Owns the database; accounts and tm are borrowed from it and must not be used once it is gone.
  std::unique_ptr<KvCOpenDatabaseManager> db;
  bool opened = false;
  KvCAccountsManager* accounts = nullptr;
  KvCTransactionsManager* tm = nullptr;
};

// Runs each test against a fresh database in its own temporary directory, with the clock held at
// noon on 15 June 2026. The clock is fixed before the database opens and released after it closes,
// so opening, calculating and closing all see the same day.
class LedgerServicesTest : public testing::Test {
 protected:
  // Must name the same day as the provider set in SetUp, or the rates stored for today would no
  // longer be the current ones.
  static QDateTime today() { return day(2026, 6, 15); }
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    KvHelper::setCurrentDateProviderForTesting([] { return day(2026, 6, 15); });
    open(database, QStringLiteral("one"));
  }
  void TearDown() override {
    database.reset();
    // The provider is static and would otherwise carry the fixed date into later tests.
    KvHelper::setCurrentDateProviderForTesting({});
  }
  // Returns void because the ASSERT_ macros need it. When it fails inside SetUp, googletest skips
  // the test body, so tests may use database without checking it.
  void open(std::unique_ptr<Database>& into, const QString& name) {
    ASSERT_TRUE(QDir(dir.path()).mkpath(name));
    into = std::make_unique<Database>(QDir(dir.path()).filePath(name), factory);
    ASSERT_TRUE(into->opened);
    ASSERT_NE(into->accounts, nullptr);
    ASSERT_NE(into->tm, nullptr);
  }

  // Declared before the database, so it is destroyed after it and the files are still there when
  // the database closes.
  QTemporaryDir dir;
  // Shared by all databases of a test, so differing results between two of them cannot come from
  // different factories.
  std::shared_ptr<KvAppEntityManagerFactory> factory =
      std::make_shared<KvAppEntityManagerFactory>();
  std::unique_ptr<Database> database;
};

TEST_F(LedgerServicesTest, TheAccountsManagerHasTheApplicationsServices) {
  EXPECT_NE(dynamic_cast<KvAppLedgerServices*>(database->accounts->services()), nullptr);
  EXPECT_TRUE(database->accounts->services()->hasExchangeRateManager());
}

TEST_F(LedgerServicesTest, FolderAmountsConvertWithTheRateOfTodayAndRoundOnce) {
  Database& d = *database;
  // Stored in the store's own direction: USD→EUR is 1 ÷ 1.25 = 0.8.
  d.setRate("EUR", "USD", "1.25", today());
  KvCDAccountList* euros = d.folder(QStringLiteral("EUR"));
  d.account(QStringLiteral("EUR"), euros, "10.00");
  // Each dollar product ends in .024. Rounding them one by one loses 0.004 twice, and those 0.008
  // are enough to move the total by a cent.
  d.account(QStringLiteral("USD"), euros, "0.03");
  d.account(QStringLiteral("USD"), euros, "100.03");
  // 10 + 0.03 × 0.8 + 100.03 × 0.8 = 90.048 → 90.05 (rounding each product first gives 90.04).
  EXPECT_EQ(amount(euros), dec("90.05"));

  KvCDAccountList* dollars = d.folder(QStringLiteral("USD"));
  // 12.50 + 100.06 = 112.56; taking the rate the wrong way round would give 8.00 + 100.06 =
  // 108.06.
  d.account(QStringLiteral("EUR"), dollars, "10.00");
  d.account(QStringLiteral("USD"), dollars, "100.06");
  // 10 × 1.25 + 100.06: the rate is taken from the account's currency into the folder's.
  EXPECT_EQ(amount(dollars), dec("112.56"));

  // A rate of a later day is no current rate; one of an earlier day counts until a newer one.
  KvCDAccountList* pounds = d.folder(QStringLiteral("GBP"));
  // One day after the fixed today, so the folder has no usable rate yet and its amount stays
  // unset.
  d.setRate("EUR", "GBP", "0.85", day(2026, 6, 16));
  d.account(QStringLiteral("EUR"), pounds, "10.00");
  EXPECT_TRUE(Database::unset(pounds));
  d.setRate("EUR", "GBP", "0.8", day(2026, 6, 1));
  d.accounts->updateAccountListBalanceFor(pounds);
  EXPECT_EQ(amount(pounds), dec("8.00"));
  // Newer than 1 June and not after today, so it replaces 0.8. The value equals that of 16 June,
  // but the 8.00 above has already shown that the later day is ignored.
  d.setRate("EUR", "GBP", "0.85", day(2026, 6, 14));
  d.accounts->updateAccountListBalanceFor(pounds);
  EXPECT_EQ(amount(pounds), dec("8.50"));
}

TEST_F(LedgerServicesTest, TransfersBetweenCurrenciesUseTheRateOfTheEntrysDay) {
  Database& d = *database;
  KvCDAccount* eur = d.account(QStringLiteral("EUR"), d.root(), "0");
  KvCDAccount* usd = d.account(QStringLiteral("USD"), d.root(), "0");
  d.setRate("EUR", "USD", "1.25", day(2026, 6, 10));
  d.setRate("EUR", "USD", "2", today());  // not the entries' day: must not be used
  // The entry is booked on from in that account's currency; partner is the expected counter-entry
  // on to, in the other currency and with the opposite sign.
  struct Row {
    KvCDAccount* from;
    KvCDAccount* to;
    const char* amount;
    const char* partner;
  };
  const Row rows[] = {
      {eur, usd, "-100", "125.00"},
      {eur, usd, "-33.33", "41.66"},  // 41.6625 rounded to cents
      {usd, eur, "-50", "40.00"},     // the reverse direction: 1 ÷ 1.25
      {usd, eur, "20", "-16.00"},
  };
  for (const Row& row : rows) {
    KvCDEntry* entry =
        d.tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 10), dec(row.amount), row.from);
    KvErrorPtr error;
    // The cast gives null for a refused transfer as well as for an unexpected type, so the check
    // below covers both and prints the error if there is one.
    auto* partner =
        dynamic_cast<KvCDEntry*>(d.tm->transferEntryToAccountError(entry, row.to, &error));
    ASSERT_NE(partner, nullptr) << row.amount << (error ? error->description().toStdString() : "");
    EXPECT_EQ(amount(partner), dec(row.partner)) << row.amount;
    // An entry reaches its account through its day balance, so this shows that the partner was
    // booked on the target account.
    EXPECT_EQ(partner->day_balance()->account(), row.to);
    EXPECT_EQ(entry->transfer_entry(), partner);
  }
}

TEST_F(LedgerServicesTest, WithoutARateFolderAmountsAreUnsetAndTransfersRefused) {
  Database& d = *database;
  KvCDAccountList* euros = d.folder(QStringLiteral("EUR"));
  KvCDAccount* eur = d.account(QStringLiteral("EUR"), euros, "10.00");
  KvCDAccount* usd = d.account(QStringLiteral("USD"), euros, "5.00");
  // Never the EUR part alone.
  EXPECT_TRUE(Database::unset(euros));

  // This booking also lowers the euro part of the folder from 10 to 5, which the amount expected
  // further down includes.
  KvCDEntry* entry =
      d.tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 10), dec("-5"), eur);
  KvErrorPtr error;
  EXPECT_EQ(d.tm->transferEntryToAccountError(entry, usd, &error), nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error_description(), kvp::tr("_TRANSFER_ERR_NO_EXCHANGE_RATE"));
  EXPECT_EQ(entry->transfer_entry(), nullptr);
  // A refused transfer must leave nothing behind: no link on the entry and not even an empty day
  // on the target account.
  EXPECT_EQ(d.tm->dayBalanaceForDateAccount(day(2026, 6, 10), usd), nullptr);

  // The refusal names the rate the user may give; the folder names the currency it lacks.
  EXPECT_EQ(error->domain(), KvCTransactionsManager::kMissingExchangeRateErrorDomain);
  const QVariantMap infos = error->debugInfos().value_or(QVariantMap());
  EXPECT_EQ(infos.value(QStringLiteral("from")).toString(), QStringLiteral("EUR"));
  EXPECT_EQ(infos.value(QStringLiteral("to")).toString(), QStringLiteral("USD"));
  EXPECT_EQ(infos.value(QStringLiteral("date")).toDateTime().date(), QDate(2026, 6, 10));
  EXPECT_EQ(d.accounts->currenciesWithoutRateInAccountList(euros), QStringList{"USD"});

  // The rate the user gives: the folder's amount and the transfer follow.
  EXPECT_FALSE(d.db->setUserExchangeRateFromToForDate(dec("0"), QStringLiteral("USD"),
                                                      QStringLiteral("EUR"), day(2026, 6, 10)));
  // A rate of zero is turned down and not stored, so the folder still lacks its rate.
  EXPECT_TRUE(Database::unset(euros));
  // Set through the database manager, not the setRate helper: the folder's amount has to follow
  // without an explicit update. The rate of 10 June also serves as the current one on 15 June, as
  // no newer one exists.
  ASSERT_TRUE(d.db->setUserExchangeRateFromToForDate(dec("0.9"), QStringLiteral("USD"),
                                                     QStringLiteral("EUR"), day(2026, 6, 10)));
  EXPECT_EQ(amount(euros), dec("9.50"));  // 10 − 5 € and 5 $ × 0.9
  EXPECT_TRUE(d.accounts->currenciesWithoutRateInAccountList(euros).isEmpty());
  error.reset();
  // The same entry that was refused above is used again, so a refusal must leave it fit for a
  // later transfer.
  auto* partner = dynamic_cast<KvCDEntry*>(d.tm->transferEntryToAccountError(entry, usd, &error));
  ASSERT_NE(partner, nullptr);
  EXPECT_EQ(amount(partner), dec("5.56"));  // 5 ÷ 0.9

  // A currency outside the registry has no rate either.
  KvCDAccountList* odd = d.folder(QStringLiteral("EUR"));
  d.account(QStringLiteral("XQQ"), odd, "1.00");
  EXPECT_TRUE(Database::unset(odd));
  EXPECT_EQ(d.accounts->currenciesWithoutRateInAccountList(odd), QStringList{"XQQ"});
}

TEST_F(LedgerServicesTest, EachOpenDatabaseConvertsWithItsOwnRates) {
  std::unique_ptr<Database> second;
  open(second, QStringLiteral("two"));
  // Same pair and same day in both databases, only the rate differs: 10 ÷ 1.25 = 8 in the first,
  // 10 ÷ 2 = 5 in the second. A shared store would give both folders the same amount.
  database->setRate("EUR", "USD", "1.25", today());
  second->setRate("EUR", "USD", "2", today());
  KvCDAccountList* first = database->folder(QStringLiteral("EUR"));
  database->account(QStringLiteral("USD"), first, "10");
  KvCDAccountList* other = second->folder(QStringLiteral("EUR"));
  second->account(QStringLiteral("USD"), other, "10");
  EXPECT_EQ(amount(first), dec("8.00"));
  EXPECT_EQ(amount(other), dec("5.00"));
  // The first database's services outlive the second database.
  second.reset();
  // Recalculating makes the services look the rate up again; reading the amount alone would only
  // return the value stored before.
  database->accounts->updateAccountListBalanceFor(first);
  EXPECT_EQ(amount(first), dec("8.00"));
}

TEST_F(LedgerServicesTest, RegistriesAnswerForCodesAndCountries) {
  KvCLedgerServicesInterface* services = database->accounts->services();
  // Lookup ignores case and answers with the registry's own spelling; an unknown code gives an
  // empty string.
  EXPECT_EQ(services->currencyIsoCodeForCode(QStringLiteral("usd")), QStringLiteral("USD"));
  EXPECT_EQ(services->currencyIsoCodeForCode(QStringLiteral("XQQ")), QString());
  EXPECT_EQ(services->currencyIsoCodeForCode(QString()), QString());
  KvCLedgerServicesInterface::Country country;
  ASSERT_TRUE(services->countryForIsoCode(QStringLiteral("de"), &country));
  EXPECT_EQ(country.hbciCode, 280);
  EXPECT_EQ(country.currencyCode, QStringLiteral("EUR"));
  EXPECT_FALSE(services->countryForIsoCode(QStringLiteral("QQ"), &country));
  // The same currency converts at 1 without asking the store.
  EXPECT_EQ(
      services->exchangeRateForDayFromTo(today(), QStringLiteral("EUR"), QStringLiteral("EUR")),
      dec("1"));
}

TEST(LedgerServicesLocale, ANewDatabasesMainCurrencyIsTheRegistrysCurrencyOfTheLocale) {
  struct Row {
    QLocale locale;
    const char* mainCurrency;  // "USD" when the locale has no currency
  };
  const Row rows[] = {{QLocale(QLocale::Japanese, QLocale::Japan), "JPY"},
                      {QLocale(QLocale::German, QLocale::Switzerland), "CHF"},
                      {QLocale::c(), "USD"}};
  // A default-constructed QLocale is a copy of the current default, kept here to be restored at
  // the end because the default applies to the whole process.
  const QLocale previous;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto factory = std::make_shared<KvAppEntityManagerFactory>();
  int n = 0;
  for (const Row& row : rows) {
    // Has to come before the database is made, since the new database takes its main currency from
    // the default locale.
    QLocale::setDefault(row.locale);
    const QString folder = QDir(dir.path()).filePath(QString::number(++n));
    ASSERT_TRUE(QDir().mkpath(folder));
    Database d(folder, factory);
    ASSERT_TRUE(d.opened);
    EXPECT_EQ(d.db->mainCurrency(), QString::fromLatin1(row.mainCurrency)) << row.mainCurrency;
    EXPECT_EQ(d.root()->currency(), QString::fromLatin1(row.mainCurrency)) << row.mainCurrency;
  }
  QLocale::setDefault(previous);
}

TEST(LedgerServicesLifetime, ServicesOfAGoneDatabaseHaveNoRates) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto db = std::make_unique<KvCOpenDatabaseManager>(
      QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Gone.kvdb"))),
      std::make_shared<KvAppEntityManagerFactory>());
  // The database is never opened here; the services find a rate manager as soon as the database
  // manager exists.
  KvAppLedgerServices services(db.get());
  EXPECT_TRUE(services.hasExchangeRateManager());
  db.reset();
  EXPECT_FALSE(services.hasExchangeRateManager());
  // Zero is the answer for "no rate", so callers must check for it before multiplying or dividing.
  EXPECT_EQ(services.currentExchangeRateFromTo(QStringLiteral("EUR"), QStringLiteral("USD")),
            dec("0"));
  EXPECT_EQ(services.exchangeRateForDayFromTo(day(2026, 6, 10), QStringLiteral("EUR"),
                                              QStringLiteral("USD")),
            dec("0"));
  KvAppLedgerServices none(nullptr);
  EXPECT_FALSE(none.hasExchangeRateManager());
}

TEST(AppLedgerServicesStats, TheCoresCountsLandWithTheWindowsCounts) {
  kvtest::CollectingStats collecting;
  BreloraStats& stats = BreloraStats::sharedStats();
  // The stats object is shared by the whole process; counts left by earlier tests would spoil the
  // totals below.
  stats.resetCounters();
  KvAppLedgerServices services(nullptr);  // no database is needed for counting
  services.incrementCounterForStatsKey(QStringLiteral("import_csv_file"));
  services.incrementCounterForStatsKey(QStringLiteral("import_csv_file"));
  stats.incrementCounterForStatsKey(QStringLiteral("open_account_gui"));
  // A call without a key must not add a counter, so the two keys above remain the only ones.
  services.incrementCounterForStatsKey(QString());
  EXPECT_EQ(stats.counterForStatsKey(QStringLiteral("import_csv_file")), 2);
  EXPECT_EQ(stats.counterForStatsKey(QStringLiteral("open_account_gui")), 1);
  EXPECT_EQ(stats.counters().size(), 2);
}

}  // namespace
