/*
 * Runs the OFX import end to end with the file reader, the settings window and the online manager
 * replaced by recording doubles. A test fills a Message, start() lets the importer fetch it
 * through the installed services and propose accounts to the window, and acceptImportSettings()
 * sends the ticked statements on to the log in OFXFactory. Outcomes are then read from that log,
 * from the importer's arrays and from the errors the database window collected. The services are
 * installed globally, so the fixture puts back the earlier ones after each test. Message contents
 * must be complete before start(), and the window's options before the settings are accepted.
 */
#include "ImportTestSupport.h"

#include "../database/DatabaseTestSupport.h"

#include "KvCImportOFXAccount.h"
#include "KvCImportOFXGuiCtrlProtocol.h"
#include "KvCImportOFXManager.h"
#include "KvCImportOFXMessage.h"
#include "KvCImportOFXServices.h"
#include "KvCOnlineManagerInterface.h"
#include "KvLibraryError.h"
#include "Localization.h"

namespace {

// ---- Doubles of the OFX library: a message built in code.
class Account : public KvCImportOFXAccount {
 public:
  Account(QString id, QString bank) : id_(std::move(id)), bank_(std::move(bank)) {}
  const QString& accountID() const override { return id_; }
  const QString& bankID() const override { return bank_; }

 private:
  QString id_, bank_;
};

// Statement whose list has a chosen length and null elements, so tests can check how many
// transactions arrive but nothing about their content. The counters are independent of the list
// and are set by hand.
class Statement : public KvCImportOFXStatement {
 public:
  Statement(QString currency, int count) : currency_(std::move(currency)) {
    Transactions list;
    for (int i = 0; i < count; ++i) list.append(nullptr);
    transactions_ = list;
  }
  const QString& defaultCurrency() const override { return currency_; }
  const std::optional<Transactions>& statementTransactions() const override {
    return transactions_;
  }
  qsizetype unfinishedTransactionCount() const override { return unfinished; }
  qsizetype incompleteTransactionCount() const override { return incomplete; }
  QList<qsizetype> unfinishedTransactionNumbers() const override { return unfinishedNumbers; }
  QList<qsizetype> incompleteTransactionNumbers() const override { return incompleteNumbers; }
  // Adds the listed, unfinished and misplaced ones: 3 listed and 2 misplaced give the 5 that the
  // refusal message tells. The list can be dereferenced without a check because the constructor
  // always sets it.
  qsizetype allTransactionCount() const override {
    return transactions_->size() + unfinished + misplaced;
  }
  qsizetype misplacedTransactionCount() const override { return misplaced; }
  // Public so that a test can change them through the pointer add() returns; the message holds the
  // same object, so the importer sees the change as long as it is made before start().
  qsizetype unfinished = 0, incomplete = 0, misplaced = 0;
  QList<qsizetype> unfinishedNumbers, incompleteNumbers;

 private:
  QString currency_;
  std::optional<Transactions> transactions_;
};

class Message : public KvCImportOFXMessage {
 public:
  // Bank accounts first, then credit cards; an account without a currency has no statement.
  std::shared_ptr<Statement> add(const QString& id, const QString& currency, bool creditCard,
                                 int transactions = 2) {
    // Only bank accounts carry a bank number. The same number is expected later as the bank_id of
    // the account created for such a statement.
    auto account =
        std::make_shared<Account>(id, creditCard ? QString() : QStringLiteral("10020030"));
    accounts_.append(account);
    // The account is already in the list at this point, so it is still found, while both statement
    // lookups give null for it.
    if (currency.isEmpty()) return nullptr;
    // The statement is stored under the account's address and not its number, so two accounts both
    // numbered "111" each keep a statement of their own.
    auto statement = std::make_shared<Statement>(currency, transactions);
    (creditCard ? cards_ : banks_).insert(account.get(), statement);
    return statement;
  }
  const QList<std::shared_ptr<KvCImportOFXAccount>>& accountsFound() const override {
    return accounts_;
  }
  std::shared_ptr<KvCImportOFXStatement> statementsForBankAccount(
      const KvCImportOFXAccount* a) const override {
    // A missing key gives a null pointer, so a credit card account looked up here has no
    // statement, just as a bank account has none among the cards.
    return banks_.value(a);
  }
  std::shared_ptr<KvCImportOFXStatement> statementsForCreditCardAccount(
      const KvCImportOFXAccount* a) const override {
    return cards_.value(a);
  }
  qsizetype transactionsOutsideStatements() const override { return outside; }
  const QString& encoding() const override { return encoding_; }
  const QString& headerData() const override { return header_; }
  // Any value above 0 makes the importer refuse the whole file, even if its statements are in
  // order.
  qsizetype outside = 0;
  quint64 headerVersion() const override { return 102; }
  // The first test expects this number again under "FileOFXVersion" in the data given to the
  // window.
  quint64 ofxVersion() const override { return 102; }

 private:
  QList<std::shared_ptr<KvCImportOFXAccount>> accounts_;
  QHash<const KvCImportOFXAccount*, std::shared_ptr<KvCImportOFXStatement>> banks_, cards_;
  QString encoding_ = QStringLiteral("USASCII");
  QString header_ = QStringLiteral("OFXSGML");
};

// Error the file reader reports when Services is set to fail. Its title differs from the
// importer's own titles, so a test can tell that the reader's error was passed on and not
// replaced.
class LibraryError : public KvLibraryError {
 public:
  QString title() const override { return QStringLiteral("OFX Parser Error"); }
  QString error_description() const override { return QStringLiteral("bad data"); }
  QString solution() const override { return QString(); }
  QList<KvLibraryErrorItem> subErrors() const override { return {}; }
  qint32 type() const override { return 32; }
  QDateTime date() const override { return QDateTime(); }
  std::optional<QVariantMap> debugInfos() const override { return std::nullopt; }
  QString domain() const override { return QStringLiteral("OFX"); }
};

// Reader that ignores the URL and has three outcomes: the message, a null result with an error
// when fail is set, and a null result without an error when message is empty. Both members are
// looked at on each call, so a test can change them between two imports.
class Services : public KvCImportOFXServices {
 public:
  std::shared_ptr<Message> message;
  bool fail = false;
  std::shared_ptr<KvCImportOFXMessage> importOFXFileFromURL(
      const QUrl&, std::shared_ptr<const KvLibraryError>* error) const override {
    // The error is written only if the caller passed a place for it; the null result signals the
    // failure in either case.
    if (fail && error) *error = std::make_shared<LibraryError>();
    return fail ? nullptr : message;
  }
};

// The online manager's file import, recorded.
struct Handed {
  // Not owned; the account lives in the database's context, so it may be examined only while the
  // test's database is open.
  KvCDAccount* account;
  qsizetype transactions;
  QVariantMap settings;
};
// Accepts every hand-over and notes it. The log belongs to the factory, which must outlive this
// object, as only a pointer to it is kept.
class RecordingOnline : public KvCOnlineManagerInterface {
 public:
  explicit RecordingOnline(QList<Handed>* log) : log_(log) {}
  bool importOFXTransactionsFromFileImportToAccountWithImportSettings(
      const QList<std::shared_ptr<KvOFXStatementTransaction>>& transactions, KvCDAccount* account,
      const QVariantMap& settings, KvErrorPtr*) override {
    // Entries keep the order of the calls, which the tests rely on when they pick a hand-over by
    // index. Only the number of transactions is kept.
    log_->append({account, transactions.size(), settings});
    return true;
  }

 private:
  QList<Handed>* log_;
};

// Gives the database a recording online manager and owns the log itself, so the records do not
// depend on how long that manager lives and remain reachable for the test.
class OFXFactory : public importtest::ImportFactory {
 public:
  using ImportFactory::ImportFactory;
  QList<Handed> handed;
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(KvCOpenDatabaseManager*) override {
    return std::make_unique<RecordingOnline>(&handed);
  }
};

// Settings window that shows nothing. It notes show and dismiss calls in order, keeps just the
// latest data it was given, and answers importSettings() with whatever the test put into options.
class Window : public KvCImportOFXGuiCtrlProtocol {
 public:
  QStringList calls;
  QVariantMap data, options;
  void showOFXImportGuiSettings() override { calls << "show"; }
  void dismissOFXImportGuiSettings() override { calls << "dismiss"; }
  void updateGUIWithData(const QVariantMap& d) override { data = d; }
  QVariantMap importSettings() override { return options; }
};

// Builds the list of variants that the window's check flags are passed and compared as, one
// element per account found.
QVariantList bools(std::initializer_list<bool> list) {
  QVariantList r;
  for (bool b : list) r << b;
  return r;
}

class KvCImportOFXManager_ : public importtest::ImportFixture {
 protected:
  // The base class sets up first because its directory, services and database are used here; that
  // database is then closed and replaced by one whose factory is OFXFactory.
  void SetUp() override {
    ImportFixture::SetUp();
    // A database of its own, made by a factory whose online manager records the hand-over.
    db->closeDatabase();
    // The factory has to exist before the database manager, which takes it in its constructor. It
    // is kept under two pointers, the typed one giving access to the recorded hand-overs.
    ofxFactory = std::make_shared<OFXFactory>(services);
    factory = ofxFactory;
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(dir.filePath("0A1C - OFX.kvdb")), factory);
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    // Taken again from the new database, since the one from the base class belongs to the database
    // just closed.
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    // The accounts a new database starts with are not part of these cases.
    for (KvCDAccount* a : accounts->allAccountsUnsorted().value_or(QList<KvCDAccount*>()))
      context()->deleteObject(a);
    // Completes the deletions before a test looks at the accounts. Otherwise the starting accounts
    // could still appear in the window's list and shift the target numbers the tests expect.
    context()->processPendingChanges();
    // Collects the errors shown to the user; the tests count them and read their titles and texts.
    window = std::make_shared<dbtest::RecordingWindow>();
    db->setOpenDatabaseGuiCtrl(window);
    ofx = std::make_shared<Services>();
    // Starts without accounts, which on its own already leads to the "no accounts" error; a test
    // adds what it needs.
    ofx->message = std::make_shared<Message>();
    // Must be read before install() replaces it, or TearDown could not restore the services that
    // were there before.
    previous = KvCImportOFXServices::installed();
    KvCImportOFXServices::install(ofx);
    // The importer needs a URL, but the content does not matter, as Services returns its message
    // without reading the file.
    file = writeFile("f.ofx", "OFX");
  }
  void TearDown() override {
    // The importers hold plain pointers to the database manager, so they are destroyed before the
    // base class takes the database down.
    importers.clear();
    KvCImportOFXServices::install(previous);
    ImportFixture::TearDown();
  }
  // Adds an account directly to the database. The number is what the importer compares with the
  // accounts in the file, and the currency is what it then proposes.
  KvCDAccount* newAccount(const QString& number, const QString& currency) {
    KvCDAccount* a = accounts->addNewAccountToAccountList(nullptr);
    a->setAccount_id(number);
    a->setCurrency(currency);
    return a;
  }
  KvCImportOFXManager* start() {
    // The fixture owns every importer until TearDown. The pointers returned to the tests stay
    // valid when the vector grows, because only the unique_ptrs move.
    importers.push_back(std::make_unique<KvCImportOFXManager>(file));
    KvCImportOFXManager* importer = importers.back().get();
    importer->setOpenDatabaseManager(db.get());
    // Database and window must both be set before startImport(), which already shows the window or
    // reports an error before it returns.
    importer->setGuiCtrlProvider([this](KvCImportOFXManager*) { return &gui; });
    importer->startImport();
    return importer;
  }
  static QVariantMap options() {
    // The keys have to keep exactly this spelling, "AutoAssingCategory" and "FormateWords"
    // included, because the importer looks them up by it. The values are mixed so that a swapped
    // key would be noticed.
    return {{"AutoAssingCategory", true},
            {"FormateWords", false},
            {"RemoveSpaces", true},
            {"AutoContact", false}};
  }

  std::shared_ptr<OFXFactory> ofxFactory;
  std::shared_ptr<dbtest::RecordingWindow> window;
  std::shared_ptr<Services> ofx;
  std::shared_ptr<const KvCImportOFXServices> previous;
  // Shared by all imports of a test, so one that starts several differs only in what Services
  // returns.
  QUrl file;
  Window gui;
  std::vector<std::unique_ptr<KvCImportOFXManager>> importers;
};

}  // namespace

// A bank account whose number a database account has: proposed for it, currency fixed to the
// account's; a new one titled with its number in the statement's currency; a credit card gets
// the card symbol; both accounts found with one number go to that account.
TEST_F(KvCImportOFXManager_, MatchesAndCreatesAccounts) {
  // Created first, so it is the first database account in the list; the account "999" matches
  // nothing in the file.
  KvCDAccount* giro = newAccount("111", "EUR");
  newAccount("999", "EUR");
  // The currency differs from the EUR of giro on purpose, to show that the database account's
  // currency wins over the statement's.
  ofx->message->add("111", "USD", false, 3);
  ofx->message->add("222", "USD", false, 1);
  ofx->message->add("111", "CHF", false, 4);
  ofx->message->add("4711", "GBP", true, 5);
  KvCImportOFXManager* importer = start();
  EXPECT_EQ(gui.calls, QStringList{"show"});
  // One target per account found: 0 stands for a new account and 2 for the first database account,
  // here giro. Both accounts numbered "111" point to it, while "222" and "4711" have no match.
  EXPECT_EQ(importer->targetAccounts(), (QList<qint64>{2, 0, 2, 0}));
  EXPECT_EQ(importer->currenciesForAccounts(), (QStringList{"EUR", "USD", "EUR", "GBP"}));
  // The currency can be chosen only where a new account will be created; for an existing one it is
  // settled by that account.
  EXPECT_EQ(importer->currencySelectionArray(), (QList<bool>{false, true, false, true}));
  // The two accounts with the same number are listed separately and not merged into three rows.
  EXPECT_EQ(gui.data.value("AccountsFound").toList().size(), 4);
  EXPECT_EQ(gui.data.value("AccountsInDatabase").toList().size(), 2);
  EXPECT_EQ(gui.data.value("FileOFXVersion").toULongLong(), 102u);
  // Set only now, after the window was shown: the importer asks for the options when they are
  // accepted, not at the start.
  gui.options = options();
  importer->acceptImportSettings();
  EXPECT_TRUE(importer->hasEnded());
  // One hand-over per statement, so giro appears twice, with the new account for "222" between
  // them.
  ASSERT_EQ(ofxFactory->handed.size(), 4);
  EXPECT_EQ(ofxFactory->handed[0].account, giro);
  EXPECT_EQ(ofxFactory->handed[2].account, giro);
  // Importing USD and CHF statements has not changed the currency of the existing account.
  EXPECT_EQ(giro->currency(), QStringLiteral("EUR"));
  KvCDAccount* created = ofxFactory->handed[1].account;
  EXPECT_EQ(created->title(), QStringLiteral("222"));
  EXPECT_EQ(created->account_id(), QStringLiteral("222"));
  EXPECT_EQ(created->bank_id(), QStringLiteral("10020030"));
  EXPECT_EQ(created->currency(), QStringLiteral("USD"));
  KvCDAccount* card = ofxFactory->handed[3].account;
  EXPECT_EQ(card->image_name(), QStringLiteral("#creditcard"));
  EXPECT_EQ(card->currency(), QStringLiteral("GBP"));
  // Shows that the statement was found by the credit card lookup, as the bank lookup has none for
  // this account.
  EXPECT_EQ(ofxFactory->handed[3].transactions, 5);
  // The window's keys have been translated to the names the online manager uses, and options that
  // are off are passed as false rather than dropped.
  EXPECT_EQ(ofxFactory->handed[0].settings, (QVariantMap{{"auto_assign_categories", true},
                                                         {"format_words", false},
                                                         {"kill_spaces", true},
                                                         {"auto_assign_contacts", false}}));
  EXPECT_EQ(services->stats.count("import_ofx_file"), 1);
}

// Without database accounts every account found is new; unchecking leaves one out; a target
// back to "new" resets the currency to the statement's; an account without statement is shown
// unticked and never imported.
TEST_F(KvCImportOFXManager_, WindowChanges) {
  ofx->message->add("1", "USD", false);
  ofx->message->add("2", "CAD", false);
  // Empty currency, so this account is found without a statement and its box starts unticked.
  ofx->message->add("3", QString(), false);
  KvCImportOFXManager* importer = start();
  EXPECT_EQ(importer->targetAccounts(), (QList<qint64>{0, 0, 0}));
  EXPECT_EQ(importer->checkArray(), (QList<bool>{true, true, false}));
  // Added after the window was built. It shows that a later account does not disturb the choices
  // already made for the accounts found.
  KvCDAccount* existing = newAccount("77", "JPY");
  // The list covers all accounts by position; only the first entry differs from before, CAD and
  // the empty text being kept.
  importer->updateWithInformation({{"AccountsCurrencyArray", QVariantList{"EUR", "CAD", ""}}});
  EXPECT_EQ(importer->currenciesForAccounts()[0], QStringLiteral("EUR"));
  // Ticks the account without a statement as well. The flag is stored as given, and the missing
  // statement keeps it out of the import below.
  importer->updateWithInformation({{"AccountsToImportCheckArray", bools({true, false, true})}});
  EXPECT_EQ(importer->currenciesForAccounts()[0],
            QStringLiteral("EUR"));  // flags alone change nothing else
  EXPECT_EQ(importer->checkArray(), (QList<bool>{true, false, true}));
  // Stored without an answer: the window's data is still the one before.
  EXPECT_EQ(gui.data.value("AccountsToImportCheckArray").toList(), bools({true, true, false}));
  (void)existing;
  // The targets were 0 before, too. Sending them again still discards the EUR chosen above and
  // returns to the USD of the statement.
  importer->updateWithInformation({{"AccountsToImportToAccountsArray", QVariantList{0, 0, 0}}});
  EXPECT_EQ(importer->currenciesForAccounts()[0], QStringLiteral("USD"));
  gui.options = options();
  importer->acceptImportSettings();
  // Just the first account is left: the second is unticked and the third has nothing to import.
  ASSERT_EQ(ofxFactory->handed.size(), 1);
  EXPECT_EQ(ofxFactory->handed[0].account->account_id(), QStringLiteral("1"));
}

// A database account chosen for a new one takes its currency; back to new restores the
// statement's currency.
TEST_F(KvCImportOFXManager_, TargetBackToNewResetsTheCurrency) {
  KvCDAccount* yen = newAccount("77", "JPY");
  ofx->message->add("1", "USD", false);
  KvCImportOFXManager* importer = start();
  ASSERT_EQ(importer->availableDatabaseAccounts(), QList<KvCDAccount*>{yen});
  // With one database account, 2 selects that account, so the proposed currency changes from USD
  // to JPY and can no longer be chosen.
  importer->updateWithInformation({{"AccountsToImportToAccountsArray", QVariantList{2}}});
  EXPECT_EQ(importer->currenciesForAccounts(), QStringList{"JPY"});
  EXPECT_EQ(importer->currencySelectionArray(), QList<bool>{false});
  importer->updateWithInformation({{"AccountsToImportToAccountsArray", QVariantList{0}}});
  EXPECT_EQ(importer->currenciesForAccounts(), QStringList{"USD"});
  EXPECT_EQ(importer->currencySelectionArray(), QList<bool>{true});
  // Ends the import by closing the window, without any hand-over.
  importer->cancelImportSettings();
  EXPECT_TRUE(gui.calls.contains("dismiss"));
  EXPECT_TRUE(ofxFactory->handed.isEmpty());
}

// No accounts, an unreadable file, no services: the import ends, with the message the case
// asks for.
TEST_F(KvCImportOFXManager_, ErrorsEndTheImport) {
  // The message was read but holds no accounts, so the importer reports an error of its own.
  KvCImportOFXManager* empty = start();
  EXPECT_TRUE(empty->hasEnded());
  ASSERT_EQ(window->errors.size(), 1);
  EXPECT_EQ(window->errors[0]->title(), kvp::tr("_IMPORT_OFX_NO_ACCOUNTS_ERROR_TITLE"));
  ofx->fail = true;
  // Here the reader's error reaches the user with its title unchanged.
  EXPECT_TRUE(start()->hasEnded());
  ASSERT_EQ(window->errors.size(), 2);
  EXPECT_EQ(window->errors[1]->title(), QStringLiteral("OFX Parser Error"));
  ofx->fail = false;
  // Neither message nor error: the importer has to supply a text itself, since the reader gave no
  // reason.
  ofx->message.reset();
  EXPECT_TRUE(start()->hasEnded());
  ASSERT_EQ(window->errors.size(), 3);
  EXPECT_EQ(window->errors[2]->title(),
            kvp::tr("_IMPORT_OFX_COULD_NOT_INTERPRET_FILE_ERROR_TITLE"));
  KvCImportOFXServices::install(nullptr);
  EXPECT_TRUE(start()->hasEnded());
  // Without services the import ends silently; the count is still that of the three cases before.
  EXPECT_EQ(window->errors.size(), 3);
  // Holds for all four imports: each ended before a window was shown.
  EXPECT_TRUE(gui.calls.isEmpty());
}

// Transactions the file reader left out (cut short, or lacking a required element) of the
// statements imported are told in one message with their counts and, in file order, which
// they are; those of an unticked account are not counted.
TEST_F(KvCImportOFXManager_, LeftOutTransactionsAreTold) {
  auto bank = ofx->message->add("1", "USD", false, 3);
  bank->unfinished = 1;
  bank->incomplete = 2;
  bank->unfinishedNumbers = {6};
  // Out of order on purpose. The text below names 1, 4 and 6 in this order, so the numbers of both
  // kinds are merged and sorted per account.
  bank->incompleteNumbers = {4, 1};
  auto card = ofx->message->add("2", "USD", true, 1);
  card->incomplete = 4;
  card->incompleteNumbers = {2, 3, 4, 5};
  auto skipped = ofx->message->add("3", "USD", false, 1);
  // As large as the whole expected total, but this account is unticked below and must add nothing.
  skipped->unfinished = 7;
  KvCImportOFXManager* importer = start();
  importer->updateWithInformation({{"AccountsToImportCheckArray", bools({true, true, false})}});
  gui.options = options();
  importer->acceptImportSettings();
  // Leaving transactions out does not stop the import: both ticked statements are handed over, and
  // the message comes in addition.
  ASSERT_EQ(ofxFactory->handed.size(), 2);
  ASSERT_EQ(window->errors.size(), 1);
  EXPECT_EQ(window->errors[0]->title(), kvp::tr("_IMPORT_OFX_TRANSACTIONS_LEFT_OUT_TITLE"));
  // The total is 1 + 2 from the first account and 4 from the second, giving 7, of which 1 is
  // unfinished and 2 + 4 = 6 are incomplete.
  EXPECT_EQ(window->errors[0]->error_description(),
            QStringLiteral("7 transactions of the file were left out: 1 ends before its closing "
                           "tag (the file seems to be cut short), 6 lack their transaction ID, "
                           "amount or posting date.\n"
                           "Transaction 1 of account 1: it lacks its transaction ID, amount or "
                           "posting date\n"
                           "Transaction 4 of account 1: it lacks its transaction ID, amount or "
                           "posting date\n"
                           "Transaction 6 of account 1: it ends before its closing tag\n"
                           "Transaction 2 of account 2: it lacks its transaction ID, amount or "
                           "posting date\n"
                           "Transaction 3 of account 2: it lacks its transaction ID, amount or "
                           "posting date\n"
                           "Transaction 4 of account 2: it lacks its transaction ID, amount or "
                           "posting date\n"
                           "Transaction 5 of account 2: it lacks its transaction ID, amount or "
                           "posting date"));

  // Nothing left out: no message.
  ofx->message = std::make_shared<Message>();
  ofx->message->add("1", "USD", false, 3);
  KvCImportOFXManager* again = start();
  gui.options = options();
  again->acceptImportSettings();
  // Still the one message of the first import.
  EXPECT_EQ(window->errors.size(), 1);
}

// A statement whose transactions do not all stand in its one list is refused whole, with every
// one of its transactions named; the file's other statements are imported.
TEST_F(KvCImportOFXManager_, AStatementNotReadAsWholeIsRefusedWithItsCounts) {
  auto refused = ofx->message->add("1", "USD", false, 3);
  // 3 listed plus 2 misplaced make the 5 transactions named in the text; the listed 3 are not
  // imported either.
  refused->misplaced = 2;
  auto single = ofx->message->add("2", "USD", false, 0);
  // Nothing listed and one misplaced gives a total of 1, which takes the singular wording.
  single->misplaced = 1;
  ofx->message->add("3", "USD", false, 4);
  KvCImportOFXManager* importer = start();
  gui.options = options();
  importer->acceptImportSettings();
  // Only the third statement arrives, recognisable by its 4 transactions.
  ASSERT_EQ(ofxFactory->handed.size(), 1);
  EXPECT_EQ(ofxFactory->handed[0].transactions, 4);
  ASSERT_EQ(window->errors.size(), 1);
  const KvErrorPtr& error = window->errors[0];
  EXPECT_EQ(error->title(), kvp::tr("_IMPORT_OFX_MISPLACED_TRANSACTIONS_TITLE"));
  EXPECT_EQ(error->error_description(),
            QStringLiteral("The statement of account “1” holds 5 transactions, 2 of them outside "
                           "its transaction list (in a second list, beside the list or inside "
                           "another element), so it cannot be read as a whole. None of its "
                           "transactions were imported."));
  // Several refusals are shown as one error: the first account gives the main text and each
  // further one becomes a sub-error, here the second.
  ASSERT_EQ(error->subErrors().size(), 1);
  EXPECT_EQ(error->subErrors()[0]->error_description(),
            QStringLiteral("The statement of account “2” holds 1 transaction, which stands "
                           "outside its transaction list (1 in a second list, beside the list or "
                           "inside another element), so it cannot be read as a whole. It was not "
                           "imported."));
}

// A file with transactions outside every statement is refused whole with their count, before
// any window: which account they belong to cannot be told (also when no statement is read).
TEST_F(KvCImportOFXManager_, TransactionsOutsideStatementsRefuseTheFile) {
  // One and three cover both the singular and the plural wording.
  for (const qsizetype outside : {qsizetype(1), qsizetype(3)}) {
    SCOPED_TRACE(outside);
    ofx->message = std::make_shared<Message>();
    // A complete statement, to show that it is not imported either once something stands outside.
    ofx->message->add("1", "USD", false, 3);
    ofx->message->outside = outside;
    // Errors pile up over the rounds of the loop, so each round checks for exactly one more.
    const qsizetype errorsBefore = window->errors.size();
    KvCImportOFXManager* importer = start();
    EXPECT_TRUE(importer->hasEnded());
    EXPECT_TRUE(gui.calls.isEmpty());
    EXPECT_TRUE(ofxFactory->handed.isEmpty());
    ASSERT_EQ(window->errors.size(), errorsBefore + 1);
    EXPECT_EQ(window->errors.last()->title(),
              kvp::tr("_IMPORT_OFX_TRANSACTIONS_OUTSIDE_STATEMENTS_TITLE"));
    EXPECT_EQ(window->errors.last()->error_description(),
              outside == 1
                  ? QStringLiteral("The file holds 1 transaction that stands in none of its "
                                   "account statements (beside a statement, among the statements "
                                   "or in the sign-on), so it cannot be told which account it "
                                   "belongs to. Nothing was imported.")
                  : QStringLiteral("The file holds 3 transactions that stand in none of its "
                                   "account statements (beside a statement, among the statements "
                                   "or in the sign-on), so it cannot be told which account they "
                                   "belong to. Nothing was imported."));
  }
  ofx->message = std::make_shared<Message>();
  // No account is in this message, yet the title expected is the one about outside transactions,
  // so that check comes before the one for missing accounts.
  ofx->message->outside = 2;
  start();
  EXPECT_EQ(window->errors.last()->title(),
            kvp::tr("_IMPORT_OFX_TRANSACTIONS_OUTSIDE_STATEMENTS_TITLE"));
}

// The options' keys for the online import; a missing key stays missing.
TEST(KvCImportOFXManagerSettings, KeyTranslation) {
  // "Other" has no counterpart and is dropped, while false values are carried over.
  EXPECT_EQ(KvCImportOFXManager::importSettingsFromDictionary({{"AutoAssingCategory", true},
                                                               {"FormateWords", true},
                                                               {"RemoveSpaces", false},
                                                               {"AutoContact", true},
                                                               {"CreateMissingContact", false},
                                                               {"Other", true}}),
            (QVariantMap{{"auto_assign_categories", true},
                         {"format_words", true},
                         {"kill_spaces", false},
                         {"auto_assign_contacts", true},
                         {"auto_create_contacts", false}}));
  EXPECT_EQ(KvCImportOFXManager::importSettingsFromDictionary({{"FormateWords", false}}),
            (QVariantMap{{"format_words", false}}));
}

// Without the online subsystem the hand-over refuses with a clear error (nothing to do for no
// transactions or no account).
TEST_F(KvCImportOFXManager_, TheDefaultOnlineManagerRefuses) {
  // The interface can be used directly, as its own hand-over method is the default under test.
  KvCOnlineManagerInterface online;
  KvErrorPtr error;
  EXPECT_TRUE(online.importOFXTransactionsFromFileImportToAccountWithImportSettings({}, nullptr, {},
                                                                                    &error));
  EXPECT_FALSE(error);
  // A single null element is enough, as the list only has to be non-empty.
  const QList<std::shared_ptr<KvOFXStatementTransaction>> one{nullptr};
  EXPECT_TRUE(online.importOFXTransactionsFromFileImportToAccountWithImportSettings(one, nullptr,
                                                                                    {}, &error));
  // With both a transaction and an account there is something to do, so the call now fails and
  // fills the error.
  EXPECT_FALSE(online.importOFXTransactionsFromFileImportToAccountWithImportSettings(
      one, newAccount("1", "EUR"), {}, &error));
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->error_description().isEmpty());
}
