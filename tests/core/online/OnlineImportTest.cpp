// The import of online results: import data and identifiers, recognising transactions seen
// before, the question about entries typed by hand, the import queue with its progress, day
// balances, the start amount of a first import, texts and the notice at the end. The bank side
// is a communicator double; results are handed in through the queue's target callbacks.

#include "../transactions/LedgerTestSupport.h"

#include "KvAccountSyncManagerDataObject.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCHBCICommunicator.h"
#include "KvCOFXCommunicator.h"
#include "KvCOnlineAccountSyncDelegateProtocol.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvCOnlineManager.h"
#include "KvCUserNotificationCenter.h"

#include "KvHBCIDKKKUTransaction.h"
#include "KvHBCIJobValues.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIResultObject.h"
#include "KvHBCIResult_AccountBalance.h"
#include "KvHBCI_HKKAZ_JobValues.h"
#include "KvMT940Balance.h"
#include "KvMT940Transaction.h"
#include "KvOFXStatementTransaction.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QRandomGenerator>

using namespace ledgertest;

namespace {

// Reports both kinds of bank data as present for every provider, so a sync can go straight to its
// statement job although no bank was ever asked. The null controller keeps real OFX connections
// out.
class ImportOnlineManager : public KvCOnlineManager {
 public:
  using KvCOnlineManager::KvCOnlineManager;
  bool isUPDAvailableForHBCIProvider(KvCDHBCIProvider*) override { return true; }
  bool isBPDAvailableForHBCIProvider(KvCDHBCIProvider*) override { return true; }

 protected:
  KavaroOFXController* ofxControllerForCommunicator() override { return nullptr; }
};

// The database asks its factory for the online manager while it is set up, so the double has to be
// brought in here; it cannot be swapped in afterwards.
class ImportFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<ImportOnlineManager>(manager);
  }
};

// Starts no dialog with a bank: each request just receives the next number as its job ID. The
// answer comes later, when deliver calls the sync manager's callback with that ID.
class ImportHBCIRecorder : public KvCHBCICommunicator {
 public:
  ImportHBCIRecorder() : KvCHBCICommunicator(QString()) {}
  std::optional<quint64> startBalanceAndTransactionsForTargetJobValuesError(
      const std::shared_ptr<Settings>&, const std::shared_ptr<Target>&,
      const std::shared_ptr<KvHBCI_HKKAZ_JobValues>&, KvErrorPtr*) override {
    return next++;
  }
  // The ID the next job will get, counted from 1. deliver reads it before starting a job, so
  // nothing else may start one in between.
  quint64 next = 1;
};

// Exists because the sync manager takes an OFX communicator. It has no controller behind it, so
// the tests hand OFX transactions in as lists and start no job through it.
class ImportOFXRecorder : public KvCOFXCommunicator {
 public:
  ImportOFXRecorder() : KvCOFXCommunicator(QString(), nullptr) {}
};

// Writes all callbacks into one list, so their order across accounts can be compared and not just
// their number.
class ImportTarget : public KvCOnlineAccountSyncDelegateProtocol {
 public:
  void importStartsFor(KvCDAccount* account) override { events << "starts " + account->title(); }
  void importFinishedFor(KvCDAccount* account) override {
    events << "finished " + account->title();
  }
  // Four fixed decimals turn the float into a comparable text: one third becomes 0.3333, and the
  // end is 1.0000.
  void progressUpdateForAccount(float progress, KvCDAccount* account) override {
    events << QStringLiteral("progress %1 %2").arg(account->title()).arg(progress, 0, 'f', 4);
  }
  void importError(const KvErrorPtr&) override { events << "error"; }
  QStringList progress() const { return events.filter(QStringLiteral("progress")); }
  QStringList events;
};

// Answers the question whether two entries are the same from a script, and can act while the
// question is open (as the user's other windows can).
class ScriptedSyncManager : public KvCOnlineAccountSyncManager {
 public:
  using KvCOnlineAccountSyncManager::KvCOnlineAccountSyncManager;
  // Taken from the front, one for each question. In these tests 0 means no, 1 yes and 3 always;
  // when the script runs out the answer is no, so an unexpected question attaches nothing and
  // still shows up in asked.
  QList<int> answers;
  QStringList asked;
  std::function<void()> whileAsking;
  using KvCOnlineAccountSyncManager::finishEntry;

 protected:
  // The order matters: the question is recorded, then whileAsking runs, and the answer is taken
  // last. The caller therefore gets its answer after the state around it may have changed, as with
  // a real open dialog.
  int askUserIfEntriesAreEqualEntryB(const QString& htmlA, const QString& htmlB) override {
    asked << htmlA + "|" + htmlB;
    if (whileAsking) whileAsking();
    return answers.isEmpty() ? 0 : answers.takeFirst();
  }
};

// Reports itself as available and keeps each notice as title and text joined by a bar. Tests
// install it as the default center, and TearDown removes it.
class RecordingNotificationCenter : public KvCUserNotificationCenter {
 public:
  bool isAvailable() const override { return true; }
  void deliverNotificationWithTitleInformativeText(const QString& title,
                                                   const QString& text) override {
    shown << title + "|" + text;
  }
  QStringList shown;
};

std::shared_ptr<KvMT940Transaction> mt940(const char* valuta, const char* amount,
                                          const QStringList& usage = {},
                                          const char* raw86 = nullptr, qint64 index = -1) {
  auto t = std::make_shared<KvMT940Transaction>();
  t->setValuta_date(QString::fromLatin1(valuta));
  t->setBooking_date(QString::fromLatin1(valuta).mid(2));
  if (amount) t->setAmount(dec(amount));
  if (!usage.isEmpty()) t->setUsage_texts(usage);
  t->addMT940DataForMT940Key(QByteArray(":61:") + valuta + amount, QStringLiteral("61"));
  if (raw86) t->addMT940DataForMT940Key(raw86, QStringLiteral("86"));
  t->setIndexPositionAtDay(index);
  return t;
}

// Without an amount the balance is left unset instead of being zero. The count is the number of
// bookings the bank states for that day, with -1 as the default.
std::shared_ptr<KvMT940Balance> closing(const char* date, const char* amount, qint64 count = -1,
                                        const char* type = "62F") {
  auto b = std::make_shared<KvMT940Balance>();
  b->setMt940_type(QString::fromLatin1(type));
  b->setDate(QString::fromLatin1(date));
  if (amount) b->setAmount(dec(amount));
  b->setCountOfTransactions(count);
  return b;
}

// Fills the dictionary with OFX tag names, as a parsed statement would. Empty memo and payee are
// left out entirely, since a tag that is absent is not the same as one with an empty text.
std::shared_ptr<KvOFXStatementTransaction> ofxTransaction(
    const QString& fitid, const QDateTime& posted, const char* amount,
    const QString& type = "DEBIT", const QString& memo = {}, const QString& payee = {}) {
  QVariantMap dict{{"TRNTYPE", type},
                   {"DTPOSTED", posted.toString("yyyyMMddHHmmss")},
                   {"TRNAMT", QString::fromLatin1(amount)},
                   {"FITID", fitid}};
  if (!memo.isEmpty()) dict.insert("MEMO", memo);
  if (!payee.isEmpty()) dict.insert("NAME", payee);
  return std::make_shared<KvOFXStatementTransaction>(dict);
}

class OnlineImportTest : public LedgerFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Fixes today as 15 June 2026, 10 o'clock, before the database opens. Day balances treat the
    // current day differently, so tests with fixed June dates would change their outcome with the
    // real clock.
    KvHelper::setCurrentDateProviderForTesting([] { return ledgertest::day(2026, 6, 15, 10); });
    services = std::make_shared<RecordingServices>();
    db = std::make_unique<KvCOpenDatabaseManager>(url(), std::make_shared<ImportFactory>(services));
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
    ASSERT_NE(online, nullptr);
    bank = online->addNewHBCIProvider();
    online->changeBankIdFor("10020030", bank);
    online->changeUserIdFor("user1", bank);
    online->changeServerURLFor("https://bank.example/fints", bank);
    bank->setCountry_id(280);
    a = connected("A", "111");
    // This manager is separate from the one the online manager owns. It uses the recording
    // communicators and a pause of zero, so its ticks follow each other without delay.
    sync = std::make_shared<ScriptedSyncManager>(db.get(), online, &hbci, &ofx, 0);
  }
  // The sync manager goes first because it holds a plain pointer to the database. The thread is
  // waited for before the close, and the checks for null cover a SetUp that stopped early. The
  // clock is given back last, so closing still sees the fixed date.
  void TearDown() override {
    KvCUserNotificationCenter::setDefaultUserNotificationCenter(nullptr);
    sync.reset();
    if (db) db->waitForCryptAndSyncThread();
    if (db) db->closeDatabase();
    db.reset();
    KvHelper::setCurrentDateProviderForTesting({});
  }
  // Makes a euro account and links it to the fixture's bank. The false keeps the link from
  // starting a sync of its own, which would use up a job ID that deliver counts on.
  KvCDAccount* connected(const QString& title, const QString& number) {
    KvCDAccount* account = newAccount(title, QStringLiteral("EUR"));
    account->setBank_id(bank->bank_id());
    account->setAccount_id(number);
    KvErrorPtr error;
    online->createConnectionWithToDBAccountStartAutoSync(bank, account, false, &error);
    EXPECT_FALSE(error);
    return account;
  }
  // Starts a statement job for the account and answers it with the given result.
  quint64 deliver(KvCDAccount* account, const QList<std::shared_ptr<KvMT940Transaction>>& list,
                  const char* balance,
                  const std::optional<QList<std::shared_ptr<KvMT940Balance>>>& days = {}) {
    const quint64 id = hbci.next;
    sync->startAccountSyncForTargetPinErrorSpecialMinDate(account, &target, "1234", nullptr,
                                                          std::nullopt);
    // Exactly one job must have been started. If the sync was refused, id would name a job that
    // does not exist and the result below would answer nothing.
    EXPECT_EQ(hbci.next, id + 1);
    auto result = std::make_shared<KvHBCIResultObject>();
    if (balance) {
      auto b = std::make_shared<KvHBCIResult_AccountBalance>();
      b->setAmount(dec(balance));
      result->setAccountBalance(b);
    }
    // An empty list leaves the key out altogether, as a null balance and missing day balances do.
    // Tests can thus tell an answer without bookings from one with bookings.
    if (!list.isEmpty()) result->setObjectForKey(list, "transactions");
    if (days) result->setObjectForKey(*days, "balances");
    // The callback puts the result into the import queue and returns. Entries appear when
    // runImports processes the events, so two deliveries in a row wait side by side.
    sync->jobFinishedSuccessfullyWithResultJobID(result, id);
    return id;
  }
  // Runs ticks until the import queue is empty (bounded).
  void runImports() {
    // The time limit turns a queue that never empties into a failed assertion instead of a hanging
    // test run.
    QDeadlineTimer deadline(20000);
    while (sync->importQueueCount() > 0 && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(sync->importQueueCount(), 0);
  }
  QList<KvCDEntry*> entriesOf(KvCDAccount* account) const {
    QList<KvCDEntry*> out;
    for (KvCDEntry* entry : all<KvCDEntry>("Entry"))
      if (entry->account() == account && !entry->isDeleted()) out << entry;
    // Sorted by date and then by title, so first() is the oldest entry and comparisons do not
    // depend on the order in which the store returns them.
    std::sort(out.begin(), out.end(), [](KvCDEntry* x, KvCDEntry* y) {
      return x->date() != y->date() ? x->date() < y->date() : x->title() < y->title();
    });
    return out;
  }
  // Adds the entry through the transactions manager, as a user would, so it carries no import
  // data. That is what makes it a candidate for the question about equal entries.
  KvCDEntry* handMade(KvCDAccount* account, const QDateTime& date, const char* amount,
                      const QString& title = {}) {
    KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(date, dec(amount), account);
    if (!title.isEmpty()) tm->setTitleForTransaction(title, entry);
    return entry;
  }

  KvCOnlineManager* online = nullptr;
  KvCDHBCIProvider* bank = nullptr;
  KvCDAccount* a = nullptr;
  ImportHBCIRecorder hbci;
  ImportOFXRecorder ofx;
  ImportTarget target;
  // Declared after the communicators and the target whose addresses it is given, so that it is
  // destroyed before them even if TearDown did not release it.
  std::shared_ptr<ScriptedSyncManager> sync;
};

// ---- Import data and identifiers.

TEST_F(OnlineImportTest, IdentifiersUseFixedUSFormats) {
  // The identifier is month/day/year without leading zeros, a hash, and the amount with grouping
  // commas and two decimals; 1234567.891 is rounded to 1,234,567.89. It must not follow the user's
  // locale, or a changed setting would make stored identifiers unrecognisable.
  struct Row {
    QDateTime date;
    const char* amount;
    const char* expected;
  };
  const Row rows[] = {
      {day(2024, 1, 5), "-1234.5", "1/5/2024#-1,234.50"},
      {day(2024, 1, 1), "0.1", "1/1/2024#0.10"},
      {day(2024, 12, 31), "1234567.891", "12/31/2024#1,234,567.89"},
      {day(2025, 3, 9, 0), "-7", "3/9/2025#-7.00"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(sync->importDataIdentifierForDateAmount(row.date, dec(row.amount)), row.expected)
        << row.expected;
  // Without a date or an amount the identifier is empty, not a half one that could match other
  // bookings.
  EXPECT_TRUE(sync->importDataIdentifierForDateAmount(QDateTime(), dec("1")).isEmpty());
  EXPECT_TRUE(sync->importDataIdentifierForDateAmount(day(2024, 1, 1), std::nullopt).isEmpty());
}

// The list is joined, lowered in case and stripped of spaces and line breaks, so a text the bank
// wraps differently compares equal. An empty list and a missing one both give no value.
TEST_F(OnlineImportTest, ComparableTextsDropSpacesAndLineBreaksButKeepTabs) {
  using M = KvCOnlineAccountSyncManager;
  EXPECT_EQ(M::makeCompareableStringFromStringsArray(QStringList{"Miete Juni", "HAUS\r\n"}),
            "mietejunihaus");
  EXPECT_EQ(M::makeCompareableStringFromStringsArray(QStringList{"a\tB", " c"}), "a\tbc");
  EXPECT_FALSE(M::makeCompareableStringFromStringsArray(QStringList{}));
  EXPECT_FALSE(M::makeCompareableStringFromStringsArray(std::nullopt));
}

TEST_F(OnlineImportTest, ImportDataSurviveTheEntryArchive) {
  // Three decimals are used on purpose here: the stored amount has to come back as -1234.567,
  // although the identifier shows two decimals only.
  auto t = mt940("240105", "-1234.567", {"Miete"}, "166?00DAUERAUFTRAG", 2);
  t->setBank_id("10020030");
  t->setAccount_id("111");
  t->setNames_of_transfer_partner(QStringList{"Vermieter"});
  const QVariantMap dict = sync->importDataDictFromMT940Transaction(*t);
  EXPECT_EQ(dict.value("mt940DataDict").toMap().value("86").toByteArray(), "166?00DAUERAUFTRAG");
  EXPECT_EQ(dict.value("valuta_date").toString(), "240105");
  EXPECT_EQ(dict.value("booking_date").toString(), "0105");
  EXPECT_EQ(dict.value("sort_index").toLongLong(), 2);
  EXPECT_FALSE(dict.contains("opening_saldo_date"));
  EXPECT_FALSE(sync->importDataDictFromMT940Transaction(*mt940("240105", "1", {}, nullptr, -1))
                   .contains("sort_index"));

  KvCDEntry* entry = handMade(a, day(2024, 1, 5), "1");
  entry->setImportDataDictionaryForDataSource(dict, "hbci_mt940");
  reopen();
  // The database has been reopened, so the account is looked up by title and the entry fetched
  // anew. The old entry pointer belongs to the earlier session.
  KvCDEntry* back = entriesOf(accountTitled("A")).first();
  const auto stored = back->importDataDictionaryForDataSource("hbci_mt940");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->value("amount").value<kvp::Decimal>(), dec("-1234.567"));
  EXPECT_TRUE(KvCOnlineAccountSyncManager::sameMT940ImportDataDictsDictB(
      stored->value("mt940DataDict").toMap(), dict.value("mt940DataDict").toMap()));
  EXPECT_EQ(stored->value("names_of_transfer_partner").toStringList(), QStringList{"Vermieter"});

  const auto o = ofxTransaction("F1", day(2024, 2, 1), "-10.004", "ATM", "memo", "payee");
  const QVariantMap ofxDict = sync->importDataDictFromOFXTransaction(*o);
  EXPECT_EQ(ofxDict.value("fiTransactionID").toString(), "F1");
  EXPECT_EQ(ofxDict.value("amount").value<kvp::Decimal>(), dec("-10.004"));
  EXPECT_TRUE(ofxDict.contains("originalDataString"));
  EXPECT_FALSE(ofxDict.contains("referenceNumber"));
}

TEST_F(OnlineImportTest, PreviousVersionDataAreRecognised) {
  // The booking splits its purpose over two lines with a trailing space and a line break. The
  // stored data hold it as one line in small letters, and the partner's name is split the other
  // way round; both still have to match.
  auto t = mt940("240105", "-12.5", {"Miete ", "Juni\r\n"});
  t->setBank_id_of_transfer_partner("20030040");
  t->setAccount_id_of_transfer_partner("999");
  t->setNames_of_transfer_partner(QStringList{"Max Muster"});
  const QVariantMap good{{"amount", QVariant::fromValue(dec("-12.50"))},
                         {"date", "240105"},
                         {"remoteAccountID", "999"},
                         {"remoteBank", "20030040"},
                         {"remoteNames", QStringList{"MAX", " muster"}},
                         {"purpose", QStringList{"miete juni"}}};
  struct Row {
    const char* name;
    QString key;
    QVariant value;
    bool same;
  };
  // Each row replaces one value of a matching dictionary. The type counts as well: an amount
  // stored as text or a date stored as a number does not match. An empty partner account or
  // purpose in the old data is no contradiction and still matches.
  const Row rows[] = {
      {"as stored", {}, {}, true},
      {"amount as text", "amount", "-12.50", false},
      {"other amount", "amount", QVariant::fromValue(dec("-12.51")), false},
      {"date not a text", "date", 240105, false},
      {"other date", "date", "240106", false},
      {"other partner account", "remoteAccountID", "998", false},
      {"empty partner account", "remoteAccountID", "", true},
      {"other names", "remoteNames", QStringList{"Erika"}, false},
      {"no purpose", "purpose", QStringList{}, true},
      {"other purpose", "purpose", QStringList{"Miete Juli"}, false},
  };
  for (const Row& row : rows) {
    QVariantMap dict = good;
    if (!row.key.isEmpty()) dict.insert(row.key, row.value);
    EXPECT_EQ(sync->isKavaro3ImportDataDictEqualToMT940Transaction(dict, t.get()), row.same)
        << row.name;
  }
  EXPECT_FALSE(sync->isKavaro3ImportDataDictEqualToMT940Transaction(std::nullopt, t.get()));

  KvHBCIDKKKUTransaction card;
  card.setBuchungsBetrag(dec("-20.00"));
  card.setBuchungsdatum("20240105");
  card.setBelegdatum("20240104");
  card.setUmsatzGetaetigtVon("SHOP");
  card.setOriginalBetrag(dec("-22.00"));
  card.setOriginalBetragWaehrung("USD");
  card.setTransaktionsbeschreibungen(QStringList{"Kauf Shop", "Berlin"});
  // The old card data keep amounts as text with a decimal comma and the sign in a separate mark:
  // 20,00 with D equals -20.00. The description is spread over three fields, while the booking has
  // two lines; the joined words are compared.
  const QVariantMap card3{
      {"DIKKU_Umsatz_BuchungsbetragDict",
       QVariantMap{{"Betrag_Wert", "20,00"}, {"Betrag_SollHabenKennzeichen", "D"}}},
      {"DIKKU_Umsatz_OriginalBetragDict", QVariantMap{{"Betrag_Wert", "22,00"},
                                                      {"Betrag_SollHabenKennzeichen", "D"},
                                                      {"Betrag_Waehrung", "USD"}}},
      {"DIKKU_Umsatz_Buchungsdatum", "20240105"},
      {"DIKKU_Umsatz_Belegdatum", "20240104"},
      {"DIKKU_Umsatz_GetaetigtVon", "SHOP"},
      {"DIKKU_Umsatz_Transaktionbeschreibung_Grundtext_1", "Kauf"},
      {"DIKKU_Umsatz_Transaktionbeschreibung_Zusatz_1", "Shop"},
      {"DIKKU_Umsatz_Transaktionbeschreibung_Zusatz_2", "Berlin"}};
  EXPECT_TRUE(sync->isKavaro3DKKKUImportDataDictEqualToKv4DKKKUTransaction(card3, &card));
  QVariantMap credit = card3;
  // Without the D the same figure reads as +20.00, so the booking is a different one.
  credit.insert("DIKKU_Umsatz_BuchungsbetragDict", QVariantMap{{"Betrag_Wert", "20,00"}});
  EXPECT_FALSE(sync->isKavaro3DKKKUImportDataDictEqualToKv4DKKKUTransaction(credit, &card));
  QVariantMap otherLine = card3;
  otherLine.insert("DIKKU_Umsatz_Transaktionbeschreibung_Zusatz_2", "Hamburg");
  EXPECT_FALSE(sync->isKavaro3DKKKUImportDataDictEqualToKv4DKKKUTransaction(otherLine, &card));
}

// ---- Texts.

TEST_F(OnlineImportTest, TitlesTransferTextsAndKinds) {
  // The two flags act separately: the first reduces repeated spaces to one, the second turns words
  // in capitals into capitalised ones. The empty middle line is dropped in all three calls, so no
  // blank line appears in the title.
  auto t = mt940("240105", "-1", {"ERSTE  ZEILE", "", "dritte"});
  EXPECT_EQ(sync->titleFromMT940TransactionKillUselessSpacesFormatWords(t.get(), false, false),
            "ERSTE  ZEILE\ndritte");
  EXPECT_EQ(sync->titleFromMT940TransactionKillUselessSpacesFormatWords(t.get(), true, true),
            "Erste Zeile\ndritte");
  EXPECT_EQ(sync->titleFromMT940TransactionKillUselessSpacesFormatWords(t.get(), true, false),
            "ERSTE ZEILE\ndritte");
  struct Row {
    QStringList names;
    QString bank, number, expected;
  };
  // Names are joined by commas, and the brackets hold whichever of bank and number are present.
  // With nothing known the text is empty, without a stray pair of brackets.
  const Row rows[] = {
      {{"Max", "Erika"}, "10020030", "123", "Max, Erika (10020030, 123)"},
      {{"Max"}, "", "123", "Max (123)"},
      {{"Max"}, "10020030", "", "Max (10020030)"},
      {{}, "", "", ""},
  };
  for (const Row& row : rows) {
    auto p = mt940("240105", "-1");
    if (!row.names.isEmpty()) p->setNames_of_transfer_partner(row.names);
    p->setBank_id_of_transfer_partner(row.bank);
    p->setAccount_id_of_transfer_partner(row.number);
    EXPECT_EQ(
        sync->transferTextFromMT940TransactionKillUselessSpacesFormatWords(p.get(), false, false),
        row.expected);
  }
  KvHBCIDKKKUTransaction card;
  card.setTransaktionsbeschreibungen(QStringList{"KAUF", "BERLIN"});
  // Card lines are joined by a space, unlike the MT940 lines above, which stay on separate lines.
  EXPECT_EQ(sync->titleFromDKKKUTransactionKillUselessSpacesFormatWords(&card, false, true),
            "Kauf Berlin");
  EXPECT_TRUE(sync->transferTextFromDKKKUTransactionKillUselessSpacesFormatWords(&card, true, true)
                  .isEmpty());

  using M = KvCOnlineAccountSyncManager;
  // The sign chooses between two wordings for kinds such as ATM. A type without a wording is
  // passed through unchanged, so an unfamiliar bank code stays visible; an empty type gives no
  // kind.
  const std::tuple<const char*, bool, const char*> kinds[] = {
      {"ATM", true, "ATM debit"},     {"ATM", false, "ATM credit"},
      {"INT", true, "Interest paid"}, {"POS", false, "Point of sale credit"},
      {"XFER", true, "Transfer"},     {"REPEATPMT", false, "Repeating payment/standing order"},
      {"NEWTYPE", false, "NEWTYPE"},
  };
  for (const auto& [type, negative, kind] : kinds)
    EXPECT_EQ(M::ofxTransactionKindWithOriginalKindIsNegativAmount(type, negative), kind) << type;
  EXPECT_FALSE(M::ofxTransactionKindWithOriginalKindIsNegativAmount("", true));
}

// The descriptions are shown as HTML in the question to the user, so texts from the bank must
// appear as written and not act as markup. The account fields are escaped like the usage lines.
TEST_F(OnlineImportTest, DescriptionsEscapeBankTexts) {
  auto t = mt940("240105", "-1", {"<img src=x>", "A&B"});
  t->setBank_id("100<b>");
  const QString mt = sync->localizedHTMLDescriptionFromMT940Transaction(t.get());
  EXPECT_TRUE(mt.contains("&lt;img src=x&gt;")) << mt.toStdString();
  EXPECT_TRUE(mt.contains("A&amp;B"));
  EXPECT_TRUE(mt.contains("100&lt;b&gt;"));
  EXPECT_FALSE(mt.contains("<img"));
  EXPECT_TRUE(mt.startsWith("<body bgcolor=\""));
  EXPECT_TRUE(mt.endsWith("</body>"));
  EXPECT_TRUE(mt.contains("<b>Date:</b>"));

  KvHBCIDKKKUTransaction card;
  card.setBuchungsBetrag(dec("-5"));
  const QString cardHtml = sync->localizedHTMLDescriptionFromDKKKUTransaction(&card);
  // A field without a value loses its label too, so the user is not shown an empty line for the
  // date or account.
  EXPECT_FALSE(cardHtml.contains("Date:"));
  EXPECT_FALSE(cardHtml.contains("Account:"));
  const auto o = ofxTransaction("F", day(2024, 1, 2), "3", "DEBIT", "<script>");
  const QString ofxHtml = sync->localizedHTMLDescriptionFromOFXTransaction(o.get());
  EXPECT_TRUE(ofxHtml.contains("&lt;script&gt;"));
  EXPECT_FALSE(ofxHtml.contains("Account:"));
  EXPECT_TRUE(ofxHtml.contains("Date:"));
}

// ---- Recognising and attaching.

TEST_F(OnlineImportTest, SecondDeliveryIsRecognisedAndARepeatInOneRunIsKept) {
  // The first two bookings agree in everything but their position in the day. Matching runs
  // against entries known before this import, so the second is not mistaken for a repeat of the
  // first.
  const auto first =
      QList<std::shared_ptr<KvMT940Transaction>>{mt940("260601", "-10", {"Eins"}, "166?00EINS", 0),
                                                 mt940("260601", "-10", {"Eins"}, "166?00EINS", 1),
                                                 mt940("260602", "25", {"Zwei"}, "166?00ZWEI", 0)};
  deliver(a, first, "5.00");
  runImports();
  // The bank sent one booking twice: two entries.
  ASSERT_EQ(entriesOf(a).size(), 3);
  // A changed business-transaction code alone does not make a new booking.
  const auto again =
      QList<std::shared_ptr<KvMT940Transaction>>{mt940("260601", "-10", {"Eins"}, "835?00EINS", 0),
                                                 mt940("260601", "-10", {"Eins"}, "166?00EINS", 1),
                                                 mt940("260602", "25", {"Zwei"}, "166?00ZWEI", 0)};
  deliver(a, again, "5.00");
  runImports();
  EXPECT_EQ(entriesOf(a).size(), 3);
  EXPECT_TRUE(sync->asked.isEmpty());

  // The same booking in another account is that account's own.
  KvCDAccount* b = connected("B", "222");
  // A start amount set beforehand keeps this an ordinary import. Without one, the first import
  // into an empty account would work the amount out from the bank's balance.
  accounts->changeStartAmountForAccount(dec("1"), b);
  deliver(b, {mt940("260601", "-10", {"Eins"}, "166?00EINS", 0)}, "1");
  runImports();
  EXPECT_EQ(entriesOf(b).size(), 1);
}

TEST_F(OnlineImportTest, HandMadeEntriesAreAttachedOnTheUsersAnswer) {
  struct Row {
    const char* name;
    int candidates;
    QList<int> answers;
    int questions;
    int entries;  // after the import
    bool attachedToFirst;
    bool autoMergeAfter;
  };
  // The number of entries tells the outcome: with one candidate, no gives 2 and yes keeps 1. With
  // two candidates, answering always switches autoMerge on for the rest of the run but attaches to
  // neither, so a third entry is made.
  const Row rows[] = {
      {"one, no", 1, {0}, 1, 2, false, false},
      {"one, yes", 1, {1}, 1, 1, true, false},
      {"one, always", 1, {3}, 1, 1, true, true},
      {"two, no no", 2, {0, 0}, 2, 3, false, false},
      {"two, always then no", 2, {3, 0, 0}, 3, 3, false, true},
      {"two, always twice", 2, {3, 3}, 2, 3, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KvCDAccount* account = connected(row.name, "5");
    accounts->changeStartAmountForAccount(dec("100"), account);
    QList<KvCDEntry*> typed;
    // The first entry has no title, so it can be seen that an attach fills empty texts. All
    // candidates share day and amount with the booking; their time of 9 o'clock plays no part.
    for (int i = 0; i < row.candidates; ++i)
      typed << handMade(account, day(2026, 6, 1, 9), "-10", i == 0 ? QString() : "Typed");
    sync->answers = row.answers;
    sync->asked.clear();
    KvCOnlineAccountSyncManager::Doubles doubles;
    QList<KvCDEntry*> made;
    QVariantMap settings = KvCOnlineAccountSyncManager::importSettingsFromConnectionSettings(
        QVariantMap{{"kill_spaces", true}}, false);
    auto t = mt940("260601", "-10", {"Bank  title"});
    t->setNames_of_transfer_partner(QStringList{"Partner"});
    t->setBooking_text("LASTSCHRIFT");
    tm->beginBatchImport();
    // The settings are changed by the call when the user answers always. That is why they are a
    // local variable and are read again below.
    KvCDEntry* created = sync->importSingleMT940TransactionToAccountDoublesNewEntriesImportSettings(
        t.get(), account, doubles, &made, settings);
    tm->endBatchImport();
    EXPECT_EQ(sync->asked.size(), row.questions);
    EXPECT_EQ(entriesOf(account).size(), row.entries);
    // A new entry is returned just when the booking was not attached; an attach gives null.
    EXPECT_EQ(created != nullptr, row.entries > row.candidates);
    EXPECT_EQ(settings.value("autoMerge").toBool(), row.autoMergeAfter);
    KvCDEntry* first = typed.first();
    EXPECT_EQ(first->importDataDictionaryForDataSource("hbci_mt940").has_value(),
              row.attachedToFirst);
    if (row.attachedToFirst) {
      // Empty texts are filled from the bank and the entry counts as newly imported.
      EXPECT_EQ(first->title(), "Bank title");
      EXPECT_EQ(first->transfer_text(), "Partner");
      EXPECT_EQ(first->kind(), "LASTSCHRIFT");
      EXPECT_TRUE(first->isNewImport());
      EXPECT_TRUE(doubles.contains(first));
    }
    if (!row.answers.isEmpty()) {
      // The typed entry has no title, so this text can only come from the bank's side of the
      // question. It shows one space where the booking has two, because kill_spaces applies to the
      // question too.
      EXPECT_TRUE(sync->asked.first().contains("Bank title")) << sync->asked.first().toStdString();
    }
  }
}

TEST_F(OnlineImportTest, AutoMergeAttachesWithoutQuestionAndMarksOnlyWhatChanged) {
  // Title and transfer text are both filled by hand, so the attach adds import data and nothing
  // the user would notice. The entry is therefore not marked as newly imported.
  KvCDEntry* typed = handMade(a, day(2026, 6, 1, 9), "-10", "Mine");
  tm->changeTransferTextForEntry("Someone", typed);
  KvCOnlineAccountSyncManager::Doubles doubles;
  QVariantMap settings{{"autoMerge", true}};
  auto t = mt940("260601", "-10", {"Bank"});
  EXPECT_EQ(sync->importSingleMT940TransactionToAccountDoublesNewEntriesImportSettings(
                t.get(), a, doubles, nullptr, settings),
            nullptr);
  EXPECT_TRUE(sync->asked.isEmpty());
  EXPECT_EQ(typed->title(), "Mine");
  EXPECT_TRUE(typed->importDataDictionaryForDataSource("hbci_mt940"));
  EXPECT_FALSE(typed->isNewImport());
  // Already holding MT940 data, it is no candidate for another MT940 booking, but is for OFX.
  KvCOnlineAccountSyncManager::Doubles fresh;
  // A new, empty set of doubles is passed here. What rules the entry out is the MT940 data it
  // already holds, not its use in the earlier call.
  auto other = mt940("260601", "-10", {"Other"}, "166?00OTHER");
  KvCDEntry* made = sync->importSingleMT940TransactionToAccountDoublesNewEntriesImportSettings(
      other.get(), a, fresh, nullptr, settings);
  EXPECT_NE(made, nullptr);
  // The entry just made has the same day and amount, so it goes away to leave the typed one as the
  // sole candidate for the OFX transaction.
  tm->deleteTransactionDeleteTransferPartner(made, 0);
  KvCOnlineAccountSyncManager::Doubles third;
  const auto o = ofxTransaction("F", day(2026, 6, 1, 15), "-10");
  EXPECT_EQ(sync->importSingleOFXTransactionToAccountDoublesNewEntriesImportSettings(
                o.get(), a, third, nullptr, settings),
            nullptr);
  // One entry can hold data from both sources side by side, each under its own key. The OFX time
  // of 15 o'clock against 9 does not matter, as the day is compared.
  EXPECT_TRUE(typed->importDataDictionaryForDataSource("ofx_transaction"));
}

// ---- The queue.

TEST_F(OnlineImportTest, ProgressFollowsTransactionsThenDayBalances) {
  accounts->changeStartAmountForAccount(dec("1"), a);
  QList<std::shared_ptr<KvMT940Transaction>> twelve;
  for (int i = 0; i < 12; ++i)
    twelve << mt940(QString("2606%1").arg(i + 1, 2, 10, QChar('0')).toLatin1().constData(), "1");
  deliver(a, twelve, "13",
          QList<std::shared_ptr<KvMT940Balance>>{closing("260601", "2"), closing("260602", "3"),
                                                 closing("260603", "4")});
  runImports();
  // The figures fit one third at the start and two thirds spread over 12 bookings and 3 balances,
  // five bookings a tick: 1/3 + 2/3 * 5/15 is 0.5556, ten give 0.7778 and twelve 0.8667. The
  // balances then complete it.
  EXPECT_EQ(target.progress(),
            (QStringList{"progress A 0.3333", "progress A 0.5556", "progress A 0.7778",
                         "progress A 0.8667", "progress A 1.0000"}));
  EXPECT_EQ(target.events.last(), "finished A");
  // The oldest booking is imported first.
  EXPECT_EQ(entriesOf(a).first()->date().date(), QDate(2026, 6, 1));

  target.events.clear();
  QList<std::shared_ptr<KvMT940Transaction>> more;
  for (int i = 0; i < 12; ++i)
    more << mt940(QString("2605%1").arg(i + 1, 2, 10, QChar('0')).toLatin1().constData(), "2");
  deliver(a, more, "37");
  runImports();
  // Without day balances the two thirds are spread over 12 items, so five bookings give 1/3 + 2/3
  // * 5/12, which is 0.6111, and the last two reach 1.0000.
  EXPECT_EQ(target.progress(), (QStringList{"progress A 0.3333", "progress A 0.6111",
                                            "progress A 0.8889", "progress A 1.0000"}));
  EXPECT_TRUE(a->online_relation()->last_import_date().isValid());
  EXPECT_EQ(a->online_relation()->online_amount(), dec("37"));
}

TEST_F(OnlineImportTest, AnOFXFileReportsItsOwnProgressOnly) {
  auto center = std::make_shared<RecordingNotificationCenter>();
  KvCUserNotificationCenter::setDefaultUserNotificationCenter(center);
  // The push is switched on both here and in the settings passed below. The empty list at the end
  // thus shows that a file import gives no notice at all, not that the setting was off.
  online->changePushToUserNotificationCenterFor(true, a->online_relation());
  QList<std::shared_ptr<KvOFXStatementTransaction>> seven;
  for (int i = 0; i < 7; ++i)
    seven << ofxTransaction(QString("F%1").arg(i), day(2026, 5, i + 1), "-1", "POS");
  sync->importOFXTransactionsFromFileImportToAccountWithImportSettings(
      seven, a, QVariantMap{{"push_to_user_notification_center", true}});
  EXPECT_EQ(sync->runningJobs().count("ofxfile_1"), 1u);
  // The accounts manager hears of the file import; this test's target does not.
  runImports();
  EXPECT_TRUE(target.events.isEmpty());
  EXPECT_EQ(entriesOf(a).size(), 7);
  EXPECT_EQ(entriesOf(a).first()->kind(), "Point of sale debit");
  EXPECT_TRUE(entriesOf(a).first()->isNewImport());
  EXPECT_TRUE(center->shown.isEmpty());
  // A file says nothing about the last contact with the bank, so the date of the connection stays
  // unset. A later sync must not take the file for an earlier sync.
  EXPECT_FALSE(a->online_relation()->last_import_date().isValid());
}

// The start amount is the bank's balance less what was imported: 100 - (30 - 10) is 80. With the
// minimum date the 30 is left out, so 100 + 10 gives 110. Without a balance nothing is imported,
// yet the target still hears the end.
TEST_F(OnlineImportTest, FirstImportIntoAnEmptyAccountSetsTheStartAmount) {
  struct Row {
    const char* name;
    QList<std::shared_ptr<KvMT940Transaction>> list;
    const char* balance;
    QDateTime minImport;
    const char* startAmount;  // null: unchanged
    int entries;
  };
  const Row rows[] = {
      {"balance and two", {mt940("260601", "30"), mt940("260602", "-10")}, "100", {}, "80", 2},
      {"no balance", {mt940("260601", "30")}, nullptr, {}, nullptr, 0},
      {"balance only", {}, "50", {}, "50", 0},
      // Bookings before the first day to import are not imported and so not subtracted.
      {"min date",
       {mt940("260501", "30"), mt940("260602", "-10")},
       "100",
       day(2026, 6, 1),
       "110",
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KvCDAccount* account = connected(row.name, "7");
    if (row.minImport.isValid())
      online->changeMinImportDateFor(row.minImport, account->online_relation());
    target.events.clear();
    deliver(account, row.list, row.balance);
    runImports();
    EXPECT_EQ(target.events.last(), "finished " + account->title());
    // A null start amount means unchanged, which may be either not a number or zero in a new
    // account. The computed balance is compared only where entries exist.
    if (row.startAmount) {
      EXPECT_EQ(account->start_amount(), dec(row.startAmount));
      if (row.entries > 0) {
        EXPECT_EQ(account->computedBalance(), dec(row.balance));
      }
    } else {
      EXPECT_TRUE(account->start_amount().isNaN() || account->start_amount().isZero());
    }
    const QList<KvCDEntry*> entries = entriesOf(account);
    EXPECT_EQ(entries.size(), row.entries);
    // The bookings of a first import are the account's history, so none is marked as new for the
    // user.
    for (KvCDEntry* entry : entries) EXPECT_FALSE(entry->isNewImport());
  }
}

TEST_F(OnlineImportTest, DayBalancesTakeOlderClosingsAndRepairTheOrder) {
  // The figures add up from here: 1 - 1 - 2 is -2 at the end of the 12th, and -3 more gives -5 on
  // the 15th.
  accounts->changeStartAmountForAccount(dec("1"), a);
  const auto list = QList<std::shared_ptr<KvMT940Transaction>>{
      mt940("260612", "-1", {"old 0"}, nullptr, 0), mt940("260612", "-2", {"old 1"}, nullptr, 1),
      mt940("260615", "-3", {"today"}, nullptr, 0)};
  deliver(a, list, "-5",
          QList<std::shared_ptr<KvMT940Balance>>{closing("260612", "-2", 2),
                                                 closing("260615", "-5", 1)});
  runImports();
  KvCDDayBalance* old = tm->dayBalanaceForDateAccount(day(2026, 6, 12), a);
  KvCDDayBalance* today = tm->dayBalanaceForDateAccount(day(2026, 6, 15), a);
  ASSERT_TRUE(old && today);
  EXPECT_EQ(old->online_end_balance(), dec("-2"));
  // The 15th is today by the fixed clock, and more bookings may follow, so its closing is not
  // taken as the day's end balance. The number of bookings is stored for both days.
  EXPECT_NE(today->online_end_balance(), dec("-5"));
  EXPECT_EQ(old->online_entries_count(), 2);
  EXPECT_EQ(today->online_entries_count(), 1);
  // Highest sort index first.
  QStringList order;
  for (KvCDEntry* entry : old->entries()) order << entry->title();
  EXPECT_EQ(order, (QStringList{"old 1", "old 0"}));
}

TEST_F(OnlineImportTest, NoticeNamesTheCountAndSkipsRecognisedOnlyImports) {
  auto center = std::make_shared<RecordingNotificationCenter>();
  KvCUserNotificationCenter::setDefaultUserNotificationCenter(center);
  online->changePushToUserNotificationCenterFor(true, a->online_relation());
  // With this amount set, the first delivery is an ordinary import whose entry counts as new. As a
  // first import into an empty account it would give no notice.
  accounts->changeStartAmountForAccount(dec("1"), a);
  deliver(a, {mt940("260601", "-1", {"x"})}, "0");
  runImports();
  deliver(a, {mt940("260602", "-1", {"y"}), mt940("260603", "-1", {"z"})}, "-2");
  runImports();
  // This booking is known from the delivery before, so nothing new is made and no notice appears:
  // four deliveries, three notices.
  deliver(a, {mt940("260602", "-1", {"y"})}, "-2");
  runImports();
  // The title is removed at this point so that the last notice has to use the placeholder text.
  a->setTitle(QString());
  deliver(a, {mt940("260604", "-1", {"w"})}, "-3");
  runImports();
  EXPECT_EQ(center->shown,
            (QStringList{"New transactions|One new transaction in A.",
                         "New transactions|2 new transactions in A.",
                         "New transactions|One new transaction in (Account without title)."}));
}

TEST_F(OnlineImportTest, TwoAccountsFinishingTogetherImportOneAfterTheOther) {
  accounts->changeStartAmountForAccount(dec("1"), a);
  KvCDAccount* b = connected("B", "222");
  accounts->changeStartAmountForAccount(dec("1"), b);
  QList<std::shared_ptr<KvMT940Transaction>> six;
  for (int i = 1; i <= 6; ++i) six << mt940(QString("26060%1").arg(i).toLatin1().constData(), "1");
  deliver(a, six, "7");
  deliver(b, six, "7");
  // Both results are queued before an event is processed. The second delivery does not start its
  // import at once, although the queue is already in use.
  EXPECT_EQ(sync->importQueueCount(), 2);
  EXPECT_TRUE(sync->isImportingTransactionsOrOtherData());
  runImports();
  // Leaves out the intermediate progress values and keeps the ends, which have to show A complete
  // before B.
  const QStringList relevant = target.events.filter(QRegularExpression("finished|1.0000|0.6667"));
  EXPECT_EQ(relevant,
            (QStringList{"progress A 1.0000", "finished A", "progress B 1.0000", "finished B"}));
  EXPECT_FALSE(sync->isImportingTransactionsOrOtherData());
  // Once the queue is empty no tick may stay armed, or the manager would go on waking up with
  // nothing to do.
  EXPECT_FALSE(sync->isImportTickArmed());
}

TEST_F(OnlineImportTest, ACancelDuringTheQuestionEndsTheRunSafely) {
  accounts->changeStartAmountForAccount(dec("1"), a);
  handMade(a, day(2026, 6, 1, 9), "-10", "typed");
  // The user says yes, but the answer comes back after the cancel in whileAsking. The import has
  // to check for the cancel after the question and must not act on the answer.
  sync->answers = {1};
  sync->whileAsking = [this] { sync->cancelAllTransactionImports(); };
  deliver(a, {mt940("260601", "-10", {"bank"}), mt940("260602", "-3", {"later"})}, "-12");
  runImports();
  EXPECT_EQ(sync->asked.size(), 1);
  // A canceled run still reports its end, and once only. A target waiting for it would otherwise
  // show the import as running for good.
  EXPECT_EQ(target.events.filter("finished").size(), 1);
  // Nothing was attached or imported after the cancel.
  const QList<KvCDEntry*> entries = entriesOf(a);
  ASSERT_EQ(entries.size(), 1);
  EXPECT_FALSE(entries.first()->importDataDictionaryForDataSource("hbci_mt940"));
  EXPECT_FALSE(sync->isImportingForAccount(a));
}

TEST_F(OnlineImportTest, TheDatabaseRefusesToCloseWhileAnImportRuns) {
  // The online manager's own sync manager is used here, since the database knows that one; the
  // fixture's manager is not consulted when the database is asked to close.
  KvCOnlineAccountSyncManager* own = online->onlineAccountSyncManager();
  ASSERT_NE(own, nullptr);
  own->importOFXTransactionsFromFileImportToAccountWithImportSettings(
      {ofxTransaction("F1", day(2026, 6, 1), "-1")}, a, std::nullopt);
  KvErrorPtr error;
  EXPECT_FALSE(db->databaseCanBeClosedWithError(&error));
  EXPECT_TRUE(error);
  QDeadlineTimer deadline(20000);
  // The refusal holds just as long as the queue does. The attempt to close must not have harmed
  // the import, so its entry is still expected.
  while (own->importQueueCount() > 0 && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(entriesOf(a).size(), 1);
  EXPECT_FALSE(own->isImportingTransactionsOrOtherData());
}

TEST_F(OnlineImportTest, OverlappingWindowsImportEveryBookingOnce) {
  // The bank's bookings grow between synchronisations; each synchronisation asks for a random
  // window or for the last three days. Whatever was delivered is exactly one entry.
  for (const quint32 seed : {11u, 22u, 33u, 44u}) {
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
    // A fixed seed gives the same sequence in each run, so a failure can be repeated with the seed
    // and round in the message.
    QRandomGenerator random(seed);
    KvCDAccount* account = connected(QStringLiteral("P%1").arg(seed), "9");
    const QDate first(2026, 5, 1);
    const QDate today(2026, 6, 15);
    struct BankBooking {
      QDate date;
      QString amount;
      QString text;
    };
    // Hides the fixture's member of the same name: within this loop it is the list of bookings the
    // bank knows so far.
    QList<BankBooking> bank;
    int serial = 0;
    const auto addBookings = [&](int count, QDate from) {
      for (int i = 0; i < count; ++i) {
        // The upper bound of bounded is exclusive, hence the + 1: from 1 May to 15 June are 45
        // days, and the results 0 to 45 include today.
        const QDate date = from.addDays(random.bounded(int(from.daysTo(today)) + 1));
        // Equal amounts on one day happen: only the bank's texts tell them apart.
        const QString amount = QString::number(-1 - random.bounded(3)) + ".00";
        bank << BankBooking{date, amount, QStringLiteral("Booking %1").arg(++serial)};
      }
    };
    addBookings(30, first);
    std::map<QString, int> delivered;  // text → 1
    for (int round = 0; round < 6; ++round) {
      // The random window starts between 1 May and 9 June and spans up to 30 days, cut off at
      // today. The other choice covers 12 to 15 June. Windows may overlap, leave gaps or go back
      // in time.
      QDate from, to;
      if (random.bounded(2) == 0) {
        from = first.addDays(random.bounded(40));
        to = std::min(today, from.addDays(random.bounded(30)));
      } else {
        from = today.addDays(-3);
        to = today;
      }
      QList<std::shared_ptr<KvMT940Transaction>> answer;
      QMap<QDate, int> perDay;
      for (const BankBooking& b : bank)
        if (b.date >= from && b.date <= to) {
          const QByteArray valuta = b.date.toString("yyMMdd").toLatin1();
          // The position counts within the day from 0. As windows cover whole days and new
          // bookings join the end of the list, a booking keeps its position in each later answer.
          auto t = mt940(valuta.constData(), b.amount.toLatin1().constData(), {b.text},
                         ("166?20" + b.text).toLatin1().constData(), perDay[b.date]++);
          answer << t;
          delivered[b.text] = 1;
        }
      // An empty answer is skipped because deliver would still hand over the balance, and a
      // balance alone sets the start amount of an empty account.
      if (!answer.isEmpty()) {
        deliver(account, answer, "0");
        runImports();
      }
      QStringList titles;
      for (KvCDEntry* entry : entriesOf(account)) titles << entry->title();
      // Both lists are sorted as texts, so Booking 10 comes before Booking 2 in each. Bookings no
      // window has covered yet are missing from both.
      titles.sort();
      QStringList expected;
      for (const auto& [text, once] : delivered) expected << text;
      expected.sort();
      ASSERT_EQ(titles, expected) << "round " << round;
      // Up to five bookings are added from 5 June on. Those before the 12th lie outside the
      // three-day window, so they arrive late, among days imported already.
      addBookings(random.bounded(6), today.addDays(-10));
    }
  }
}

}  // namespace
