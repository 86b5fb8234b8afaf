// The QIF importer driven through a scripted window: settings, format changes, acceptance,
// the three phases and their progress, transfers, opening balances, field assignments, the
// standard account, cancellation and the open database's queue. After every import the
// ledger of every account is recomputed.
#include "QIFImportTestSupport.h"

#include "../database/DatabaseTestSupport.h"

#include "ImportOracle.h"

#include "KvCCategoryManager.h"
#include "KvCDCategory.h"
#include "Localization.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace qiftest;

namespace {

// Five records in two accounts, and many counts in the tests below hang on them. GIRO lists an
// expense, a transfer to Savings and a split of -60.00 and -40.00 that adds up to -100.00. Savings
// lists its opening balance, which names Savings itself, and the other side of the same transfer.
// A record added here changes the expected totals, entry counts and import messages of every test
// that writes this text to a file.
const QByteArray kTwoAccounts =
    "!Type:Cat\nNFood\nDfood stuff\n^\nNFood:Groceries\n^\n"
    "!Account\nNGIRO\nTBank\n^\n!Type:Bank\n"
    "D1/5/2014\nT-50.00\nPShop\nMGroceries\nLFood:Groceries\nN101\nAaddr1\nAaddr2\nC*\n^\n"
    "D1/6/2014\nT-100.00\nPTransfer out\nMTo savings\nL[Savings]\n^\n"
    "D1/7/2014\nT-100.00\nMSplit buy\nSFood\nEfood part\n$-60.00\nSFood:Groceries\nEgroc "
    "part\n$-40.00\n^\n"
    "!Account\nNSavings\nTBank\n^\n!Type:Bank\n"
    "D1/1/2014\nT500.00\nPOpening Balance\nL[Savings]\n^\n"
    "D1/6/2014\nT100.00\nPTransfer in\nMTo savings\nL[GIRO]\n^\n";

class QIFImport : public QIFFixture {};

// The steps are driven by hand instead of through importQIF, because the settings have to be
// looked at between reading the file and accepting it. The second import at the end relies on the
// ledger the first one left behind, so the two halves cannot be split or swapped.
TEST_F(QIFImport, SettingsFormatChangesPhasesTransfersAndASecondImport) {
  const QUrl file = writeFile("two.qif", kTwoAccounts);
  QIFWindow& window = newQIFWindow();
  KvCImportQIFManager* manager = newQIFManager(file, &window);
  // Reading ends with the settings window: up to acceptImportSettings the manager only holds
  // temporary objects, which is why show is the sole call so far.
  manager->importQIFFile();
  EXPECT_EQ(window.calls, QStringList{"show"});
  ASSERT_EQ(window.settingsSeen.size(), 1);
  // A copy of the first settings, because every later update from the window appends to
  // settingsSeen and the first state is what the next checks are about.
  const QVariantMap first = window.settingsSeen.first();
  EXPECT_EQ(first.value("DateFormat").toInt(), 0);
  EXPECT_EQ(first.value("NumberFormat").toInt(), 0);
  EXPECT_EQ(first.value("AccountsInFile").toList().size(), 2);
  // Mapping values are shifted by two against this position: the account at position 0 is written
  // as 2, while 0 asks for a new account. Savings is not in the database yet, so its place in the
  // mapping below is 0.
  const qint64 giro = positionOf(account);
  ASSERT_GE(giro, 0);
  EXPECT_EQ(first.value("AvailableAccounts").toList().size(),
            manager->availableDatabaseAccounts().size());
  // GIRO is the database's Giro in another case: mapped, its currency choice closed.
  EXPECT_EQ(first.value("AccountsMapping").toList(), (QVariantList{giro + 2, 0}));
  EXPECT_EQ(first.value("CurrencySelectionEnabled").toList(), (QVariantList{false, true}));
  EXPECT_EQ(first.value("AccountsToImportArray").toList(), (QVariantList{true, true}));
  EXPECT_EQ(first.value("AdvancedAssignmentsArray").toList(), (QVariantList{0, 1, 2, 3}));
  EXPECT_TRUE(first.contains("CharacterEncoding"));

  // A mapping of 0 opens the currency choice again.
  manager->updateImportSettingsFromGUI({{"AccountsMapping", QVariantList{0, 0}}});
  EXPECT_EQ(window.settingsSeen.last().value("CurrencySelectionEnabled").toList(),
            (QVariantList{true, true}));
  manager->updateImportSettingsFromGUI({{"AccountsMapping", QVariantList{giro + 2, 0}}});
  // The currency lists hold numeric ISO 4217 codes, 978 for EUR. Mapped back to the existing
  // account, the first file account must show that account's own currency.
  EXPECT_EQ(window.shown.value("AccountsCurrenciesMapping").toList().first().toInt(), 978);
  // The user's date format survives the reads that other changes cause.
  manager->updateImportSettingsFromGUI({{"DateFormat", 6}});
  EXPECT_TRUE(manager->dateFormatChangedByUser());
  manager->updateImportSettingsFromGUI({{"NumberFormat", 1}});
  EXPECT_EQ(manager->currentDateFormat(), 6u);
  EXPECT_EQ(window.shown.value("DateFormat").toInt(), 6);
  // One temporary entry for each record of the file: three of GIRO and two of Savings, with the
  // opening balance and both listings of the transfer still counted singly. A reread must replace
  // the earlier ones, not add to them.
  EXPECT_EQ(manager->temporaryCreatedEntries().size(), 5u);
  // Both formats go back to the detected ones before acceptance, since the accepted formats are
  // the ones used for the import and stored as the last settings, where 0 is expected for each.
  manager->updateImportSettingsFromGUI({{"DateFormat", 0}, {"NumberFormat", 0}});
  EXPECT_EQ(manager->currentDateFormat(), 0u);

  QVariantMap choices = standardChoices();
  // One code for each account of the file, in file order. Savings must be created in the same
  // currency as Giro, otherwise the transfer between them is refused, as
  // RefusedTransferLeavesTheOtherListingToItself shows.
  choices.insert("AccountsCurrenciesMapping", QVariantList{978, 978});
  window.choices = choices;
  manager->acceptImportSettings();
  // The wait asks for both the done call of the window and the end reported by the manager, so
  // that the ledger is not looked at between the two.
  ASSERT_TRUE(
      waitFor([&] { return window.calls.contains("done") && !manager->isImportRunning(); }));
  // The exact list also proves what is not recorded as a call: the settings updates above add
  // nothing, and progress stands there once although many progress reports arrive in
  // window.progress.
  EXPECT_EQ(window.calls, (QStringList{"show", "dismiss", "progress", "done"}));
  EXPECT_FALSE(tm->isBatchImportActive());
  EXPECT_EQ(services->stats, QStringList{"import_qif_file"});
  const QVariantMap last =
      kvp::UserDefaults::standardUserDefaults().dictionaryForKey("LastQIFImportSettings");
  EXPECT_EQ(last.value("DateFormat").toInt(), 0);
  EXPECT_EQ(last.value("NumberFormat").toInt(), 0);
  EXPECT_EQ(last.value("Encoding").toULongLong(), 1u);

  // Progress: each phase opens with its total, 0 done and its title.
  QStringList titles;
  // Only the report that opens a phase carries a Subtitle, so filtering on it gives one title for
  // each phase in the order they ran. Categories must come first and accounts second, because
  // entries refer to both.
  for (const QVariantMap& info : window.progress)
    if (info.contains("Subtitle")) {
      titles << info.value("Subtitle").toString();
      EXPECT_EQ(info.value("EntriesImported").toInt(), 0);
    }
  EXPECT_EQ(titles, (QStringList{"_IMPORT_QIF_PROGRESS_CATEGORIES_TITLE",
                                 "_IMPORT_QIF_PROGRESS_ACCOUNTS_TITLE",
                                 "_IMPORT_QIF_PROGRESS_ENTRIES_TITLE"}));
  // The file defines two categories, yet the total is 1: Groceries lies beneath Food and is not
  // counted on its own.
  EXPECT_EQ(window.progress.first().value("MaxEntries").toInt(), 1);  // Food
  for (const QVariantMap& info : window.progress) {
    if (info.value("Subtitle") == "_IMPORT_QIF_PROGRESS_ENTRIES_TITLE") {
      // The total counts records read, not entries made. All five count, although the opening
      // balance becomes a start amount and the second listing of the transfer makes no entry.
      EXPECT_EQ(info.value("MaxEntries").toInt(), 5);
    }
  }
  EXPECT_EQ(window.progress.first().value("BarValue").toDouble(), 0.0);

  KvCDAccount* savings = accountTitled("Savings");
  ASSERT_NE(savings, nullptr);
  EXPECT_EQ(savings->currency(), QStringLiteral("EUR"));
  // The opening balance record names its own account in brackets, so its 500.00 becomes the start
  // amount and no entry. That leaves Savings with a single entry, the counterpart of the transfer.
  EXPECT_EQ(savings->start_amount(), kvp::Decimal(500));
  ASSERT_EQ(entriesOf(account).size(), 3);
  ASSERT_EQ(entriesOf(savings).size(), 1);
  KvCDEntry* groceries = nullptr;
  KvCDEntry* transfer = nullptr;
  KvCDEntry* split = nullptr;
  // The order of the entries is not relied on. The amount has to be tested first: the -50 entry
  // has no splits either and would otherwise be taken for the transfer. The two entries of -100
  // are then told apart by their splits.
  for (KvCDEntry* e : entriesOf(account)) {
    if (e->amount() == kvp::Decimal(-50))
      groceries = e;
    else if (e->splits().isEmpty())
      transfer = e;
    else
      split = e;
  }
  // A kind that was not found leaves its pointer null, so the test has to stop here before the
  // pointers are used.
  ASSERT_TRUE(groceries && transfer && split);
  // With the default assignment the M line becomes the title, the P line the transfer text, the N
  // line the check number, and the A lines the comment, joined by line breaks.
  EXPECT_EQ(groceries->title(), QStringLiteral("Groceries"));
  EXPECT_EQ(groceries->transfer_text(), QStringLiteral("Shop"));
  EXPECT_EQ(groceries->comment(), QStringLiteral("addr1\naddr2"));
  EXPECT_EQ(groceries->check_number(), QStringLiteral("101"));
  // The record has the line "C*", which gives state 2. A record without a C line gets 0, as
  // OptionsAndUnreadableRecords checks.
  EXPECT_EQ(groceries->reconcile_state(), 2);
  ASSERT_NE(groceries->category(), nullptr);
  EXPECT_EQ(groceries->category()->name(), QStringLiteral("Groceries"));
  ASSERT_NE(groceries->category()->super_category(), nullptr);
  EXPECT_EQ(groceries->category()->super_category()->name(), QStringLiteral("Food"));
  EXPECT_EQ(groceries->category()->super_category()->key_words(), QStringLiteral("food"));
  // The import data keeps the texts as they stand in the file, "1/5/2014" and "-50.00", not the
  // date and amount made from them, so it does not depend on the chosen formats.
  const std::optional<QVariantMap> data =
      groceries->importDataDictionaryForDataSource("qif_transaction");
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->value("date").toString(), QStringLiteral("1/5/2014"));
  EXPECT_EQ(data->value("amount").toString(), QStringLiteral("-50.00"));
  EXPECT_EQ(data->value("remittee").toString(), QStringLiteral("Shop"));
  EXPECT_EQ(groceries->import_data_identifier().isEmpty(), false);
  // The transfer: one entry and its counterpart in Savings; the second listing was not made.
  ASSERT_NE(transfer->transfer_entry(), nullptr);
  EXPECT_EQ(KvCTransactionsManager::accountOf(transfer->transfer_entry()), savings);
  EXPECT_EQ(transfer->transfer_entry()->amount(), kvp::Decimal(100));
  // The counterpart needs an identifier although it was made from GIRO's record: when the same
  // file is imported again below, Savings' own listing must be found again and add no entry.
  EXPECT_FALSE(transfer->transfer_entry()->import_data_identifier().isEmpty());
  EXPECT_EQ(transfer->category(), nullptr);  // a transfer, not a category
  // A withdrawal's splits carry positive amounts.
  ASSERT_EQ(split->splits().size(), 2);
  // Sorted before the comparison, so the order in which the splits are stored does not matter. The
  // file has $-60.00 and $-40.00 under a total of -100.00.
  QList<kvp::Decimal> splitAmounts;
  for (KvCDSplitEntry* s : split->splits()) splitAmounts << s->amount();
  std::sort(splitAmounts.begin(), splitAmounts.end());
  EXPECT_EQ(splitAmounts, (QList<kvp::Decimal>{kvp::Decimal(40), kvp::Decimal(60)}));
  EXPECT_EQ(allLedgerFaults(), QString());

  // The same file again: mapped to the accounts there are, every record found again.
  const qsizetype entries = allEntries().size();
  // Both counts are taken before the second import, which has to leave them unchanged.
  const qsizetype accountsBefore = all<KvCDAccount>("Account").size();
  QIFWindow& again = newQIFWindow();
  ASSERT_TRUE(importQIF(file, standardChoices(), &again));
  // Savings now exists in the database, so it is proposed by its title with its position plus two,
  // where the first import had 0 for it.
  EXPECT_EQ(again.settingsSeen.first().value("AccountsMapping").toList(),
            (QVariantList{giro + 2, positionOf(savings) + 2}));
  EXPECT_EQ(allEntries().size(), entries);
  EXPECT_EQ(all<KvCDAccount>("Account").size(), accountsBefore);
  // The opening balance is in the file again. Were it added once more, the start amount would be
  // 1000.
  EXPECT_EQ(savings->start_amount(), kvp::Decimal(500));
  // The categories are found again, not made twice.
  QStringList categoryNames;
  // The list of categories may be absent. An empty list then takes its place and the comparison of
  // names fails, instead of the test reading a value that is not there.
  for (KvCDCategory* c : cm->allCategories().value_or(QList<KvCDCategory*>()))
    categoryNames << c->name();
  categoryNames.sort();
  EXPECT_EQ(categoryNames, (QStringList{"Food", "Groceries"}));
  EXPECT_EQ(allLedgerFaults(), QString());
}

// A name in brackets names an account: it makes a transfer (or nothing, for an account the file
// does not define), never a category, and the entry or split carries no category, not even a
// guessed one. Blanks around the brackets and a class after them ("/Privat") do not hide the
// account, an account name may hold ':' as writers of nested accounts join the levels, and a
// category path before the brackets stays the category of the transfer.
TEST_F(QIFImport, BracketedNamesAreAccountsNeverCategories) {
  // The head ends inside the transaction list of Giro, so the record of a row appended to it
  // belongs to Giro. It defines the accounts Sparkonto, Depot:Fonds and Giro in this order, which
  // is also the order of the lists in the choices.
  const QByteArray head =
      "!Type:Cat\nNFood\nDfood\n^\n!Account\nNSparkonto\nTBank\n^\n!Type:Bank\n"
      "D1/2/2014\nT10.00\nMStart\n^\n!Account\nNDepot:Fonds\nTBank\n^\n"
      "!Account\nNGiro\nTBank\n^\n!Type:Bank\n";
  struct Row {
    const char* name;
    const char* record;
    bool guess;        // categories guessed for entries without one
    const char* giro;  // the entries of Giro: amount, category, partner account; splits in []
    // The category names expected in the database after the import. Each row expects just Food,
    // because a bracketed name taken for a category would turn up here as a second one.
    QStringList categories;
  };
  // The transfer rows with the memo Food are there to tempt the guess: the title equals a category
  // name, and still no category may be set. To read an expected text: "-100 - Sparkonto" is an
  // entry of -100 without category whose partner lies in Sparkonto, and "[40 Food -]" is a split
  // of 40 in Food without a partner.
  const Row rows[] = {
      {"transfer to an account of the file",
       "D1/6/2014\nT-100.00\nMFood\nL[Sparkonto]\n^\n",
       false,
       "-100 - Sparkonto",
       {"Food"}},
      {"transfer with guessed categories on",
       "D1/6/2014\nT-100.00\nMFood\nL[Sparkonto]\n^\n",
       true,
       "-100 - Sparkonto",
       {"Food"}},
      {"account the file does not define",
       "D1/6/2014\nT-100.00\nMFood\nL[Nirgendwo]\n^\n",
       true,
       "-100 - -",
       {"Food"}},
      {"split lines",
       "D1/6/2014\nT-100.00\nMFood\nSFood\n$-60.00\nS[Sparkonto]\n$-40.00\n^\n",
       false,
       "-100 - - [60 Food -] [40 - Sparkonto]",
       {"Food"}},
      {"a category as before", "D1/6/2014\nT-100.00\nLFood\n^\n", false, "-100 Food -", {"Food"}},
      {"a class after the account",
       "D1/6/2014\nT-100.00\nL[Sparkonto]/Privat\n^\n",
       true,
       "-100 - Sparkonto",
       {"Food"}},
      {"blanks around the brackets",
       "D1/6/2014\nT-100.00\nL [Sparkonto] \n^\n",
       true,
       "-100 - Sparkonto",
       {"Food"}},
      {"an account name with levels",
       "D1/6/2014\nT-100.00\nL[Depot:Fonds]\n^\n",
       false,
       "-100 - Depot:Fonds",
       {"Food"}},
      {"a category path before the brackets",
       "D1/6/2014\nT-100.00\nLFood:[Sparkonto]\n^\n",
       false,
       "-100 Food Sparkonto",
       {"Food"}},
      {"a class on an account the file does not define",
       "D1/6/2014\nT-100.00\nL[Nirgendwo]/Privat\n^\n",
       true,
       "-100 - -",
       {"Food"}},
      {"split lines with classes, blanks, levels and a category path",
       "D1/6/2014\nT-100.00\nSFood\n$-10.00\nS [Sparkonto]/Privat \n$-20.00\nS[Depot:Fonds]\n"
       "$-30.00\nSFood:[Nirgendwo]\n$-40.00\n^\n",
       false,
       "-100 - - [10 Food -] [20 - Sparkonto] [30 - Depot:Fonds] [40 Food -]",
       {"Food"}},
  };
  // Written against the common base of entries and splits, so that one function describes both. A
  // dash stands for a missing category or partner.
  auto describe = [](KvCDBasisEntry* object) {
    KvCDBasisEntry* partner = object->transfer_entry();
    KvCDAccount* other = partner ? KvCTransactionsManager::accountOf(partner) : nullptr;
    return QStringList{object->amount().toString(),
                       object->category() ? object->category()->name() : QStringLiteral("-"),
                       other ? other->title() : QStringLiteral("-")}
        .join(' ');
  };
  // All rows run against the same database, so each one begins by clearing what the one before it
  // left.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QList<KvCDEntry*> earlier = allEntries();
    // The first two rows hold the same record. If the earlier entries stayed, the second import
    // would find it again and its setting for guessed categories would not be tried at all.
    if (!earlier.isEmpty())
      tm->deleteTransactionsOrSplitsDeleteTransferPartner(
          QList<KvCDBasisEntry*>(earlier.cbegin(), earlier.cend()), 1);
    // Only categories without a parent are deleted directly. The list was fetched before the first
    // deletion, so a category in it may be gone by the time its turn comes, and isDeleted has to
    // be asked before anything else is read from it.
    for (KvCDCategory* c : cm->allCategories().value_or(QList<KvCDCategory*>()))
      if (!c->isDeleted() && !c->super_category())
        cm->deleteCategoryUseSuperCatForEntriesIfPossible(c, false);
    const QUrl file = writeFile("brackets.qif", head + row.record);
    QVariantMap choices = standardChoices();
    choices.insert("AutoAssingCategory", row.guess);
    // The same currency for all three accounts of the head, so that no transfer is refused because
    // of its currency and a missing partner can only come from the bracketed name.
    choices.insert("AccountsCurrenciesMapping", QVariantList{978, 978, 978});
    ASSERT_TRUE(importQIF(file, choices));
    // The entries are joined into one text, so that an entry too many fails the comparison as well
    // as a wrong one.
    QStringList giro;
    for (KvCDEntry* e : entriesOf(account)) {
      QString line = describe(e);
      for (KvCDSplitEntry* split : e->splits()) line += " [" + describe(split) + "]";
      giro << line;
    }
    EXPECT_EQ(giro.join(" | ").toStdString(), row.giro);
    QStringList categoryNames;
    for (KvCDCategory* c : cm->allCategories().value_or(QList<KvCDCategory*>()))
      categoryNames << c->name();
    categoryNames.sort();
    EXPECT_EQ(categoryNames.join(" | ").toStdString(), row.categories.join(" | ").toStdString());
    EXPECT_EQ(allLedgerFaults(), QString());
  }
}

// Takes the same file as the first test and changes only the currency of Savings, so the
// differences in the result come from the refusal alone.
TEST_F(QIFImport, RefusedTransferLeavesTheOtherListingToItself) {
  // Savings in another currency: the transactions manager refuses the transfer, so Savings'
  // own listing of it is imported instead of being taken for the counterpart.
  QIFWindow& window = newQIFWindow();
  KvCImportQIFManager* manager = newQIFManager(writeFile("usd.qif", kTwoAccounts), &window);
  manager->importQIFFile();
  QVariantMap choices = standardChoices();
  // 840 is the ISO 4217 number of USD. Giro stays in EUR, which puts two currencies on the two
  // sides of the transfer.
  choices.insert("AccountsCurrenciesMapping", QVariantList{978, 840});
  window.choices = choices;
  manager->acceptImportSettings();
  ASSERT_TRUE(
      waitFor([&] { return window.calls.contains("done") && !manager->isImportRunning(); }));
  KvCDAccount* savings = accountTitled("Savings");
  ASSERT_NE(savings, nullptr);
  EXPECT_EQ(savings->currency(), QStringLiteral("USD"));
  EXPECT_EQ(entriesOf(account).size(), 3);
  ASSERT_EQ(entriesOf(savings).size(), 1);
  EXPECT_EQ(entriesOf(savings).first()->amount(), kvp::Decimal(100));
  EXPECT_EQ(entriesOf(savings).first()->transfer_entry(), nullptr);
  // The refusal costs only the link: GIRO still has its three entries, the -100.00 among them, but
  // none has a partner.
  for (KvCDEntry* e : entriesOf(account)) EXPECT_EQ(e->transfer_entry(), nullptr);
  EXPECT_EQ(allLedgerFaults(), QString());
}

TEST_F(QIFImport, ATransferListedInBothAccountsIsOneTransferWhateverItsMemos) {
  // Three accounts that list their transfers on both sides with other memos (or none), two
  // transfers of one amount on one day to two accounts, and two between the same accounts told
  // apart by their memos. Each account's balance is what Finance::QIF reads from its own block.
  const QString path = QDir::current().absoluteFilePath(
      QStringLiteral(KV_TEST_DATA_DIR "/transfers_both_sides.qif"));
  QString error;
  // The script works out the balances independently of the importer. Empty output means that it
  // did not run or failed, and its error text is then shown.
  const QByteArray out = runOracle(
      QStringLiteral("perl"), {QStringLiteral(KV_TEST_DATA_DIR "/qif_balances.pl"), path}, &error);
  ASSERT_FALSE(out.isEmpty()) << error.toStdString();
  const QJsonObject balances = QJsonDocument::fromJson(out).object();
  ASSERT_EQ(balances.size(), 3);

  QVariantMap choices = standardChoices();
  choices.insert("AccountsCurrenciesMapping", QVariantList{978, 978, 978});
  ASSERT_TRUE(importQIF(QUrl::fromLocalFile(path), choices));
  struct Expected {
    QString account;
    qsizetype entries;
    qsizetype transfers;
  };
  // The transfer sides add up to 5 + 4 + 1 = 10, which is five transfers with two sides each. A
  // listing taken for a second transfer would raise these numbers, and one paired with the wrong
  // record would shift them between the accounts.
  for (const Expected& e :
       {Expected{"Checking", 6, 5}, Expected{"Savings", 4, 4}, Expected{"Card", 2, 1}}) {
    SCOPED_TRACE(e.account.toStdString());
    KvCDAccount* imported = accountTitled(e.account);
    ASSERT_NE(imported, nullptr);
    // Starts from the start amount, because an opening balance is not among the entries and would
    // be lacking in the sum.
    kvp::Decimal balance = imported->start_amount();
    qsizetype transfers = 0;
    for (KvCDEntry* entry : entriesOf(imported)) {
      balance = balance + entry->amount();
      if (entry->transfer_entry()) ++transfers;
    }
    // Compared in hundredths: a balance of 12.34 here has to meet 1234 from the script. JSON
    // numbers arrive as doubles, and whole numbers pass through those without rounding.
    EXPECT_EQ(balance * kvp::Decimal(100),
              kvp::Decimal(qint64(balances.value(e.account).toDouble())));
    EXPECT_EQ(entriesOf(imported).size(), e.entries);
    EXPECT_EQ(transfers, e.transfers);
  }
  EXPECT_EQ(allLedgerFaults(), QString());
}

// The file grows between two reads of the same manager. The lists kept for each account must grow
// with it and still keep what the user has chosen for the accounts known before.
TEST_F(QIFImport, ARereadWithMoreAccountsExtendsTheLists) {
  const QByteArray one = "!Account\nNOne\nTBank\n^\n!Type:Bank\nD1/2/2014\nT1\n^\n";
  const QUrl file = writeFile("grow.qif", one);
  QIFWindow& window = newQIFWindow();
  KvCImportQIFManager* manager = newQIFManager(file, &window);
  manager->importQIFFile();
  // Unticks One before the reread. Ticked is the first value for an account, so only an unticked
  // one shows whether the choice was kept.
  manager->updateImportSettingsFromGUI({{"AccountsToImportArray", QVariantList{false}}});
  // Writes to the same path, so the manager meets the longer text at its next read without being
  // given a new address.
  writeFile("grow.qif", one + "!Account\nNTwo\nTCash\n^\n!Type:Cash\nD1/3/2014\nT2\n^\n");
  // Changing the encoding makes the manager read the file again. The window sends a choice number,
  // here 1, which the manager turns into an encoding whose own value is 4, so the two numbers are
  // not meant to agree.
  manager->updateImportSettingsFromGUI({{"CharacterEncoding", 1}});
  EXPECT_EQ(manager->currentEncoding()->encoding(), 4u);
  EXPECT_EQ(manager->temporaryCreatedAccounts().size(), 2u);
  // The user's choice for One stays; Two gets the first values.
  EXPECT_EQ(manager->checkArray(), (QList<bool>{false, true}));
  EXPECT_EQ(manager->fileAccountsToRealAccountsMapping(), (QList<qint64>{0, 0}));
  EXPECT_EQ(manager->accountsCurrenciesArray().size(), 2);
  EXPECT_EQ(manager->currencySelectionEnabledArray(), (QList<bool>{true, true}));
  EXPECT_EQ(window.shown.value("AccountsInFile").toList().size(), 2);
  window.choices = standardChoices();
  manager->acceptImportSettings();
  ASSERT_TRUE(
      waitFor([&] { return window.calls.contains("done") && !manager->isImportRunning(); }));
  // The unticked One must hold through the acceptance as well: neither the account nor its entry
  // is made.
  EXPECT_EQ(accountTitled("One"), nullptr);
  ASSERT_NE(accountTitled("Two"), nullptr);
  EXPECT_EQ(entriesOf(accountTitled("Two")).size(), 1);
  EXPECT_EQ(allLedgerFaults(), QString());
}

TEST_F(QIFImport, FieldAssignments) {
  // The file is never written. Only the assignments and the entry handed in are needed to get the
  // four texts.
  KvCImportQIFManager manager(QUrl::fromLocalFile(dir.filePath("none.qif")));
  KvCImportQIFEntryObject entry;
  entry.remittee = QStringLiteral("Shop");
  entry.name = QStringLiteral("Groceries");
  entry.comment = QStringLiteral("A");
  entry.checkNumber = QStringLiteral("7");
  // The place in the list is the source field (remittee, name, comment, check number) and the
  // value there is the target it goes to. With {1,0,2,3} the remittee "Shop" goes to target 1, the
  // title, and the name "Groceries" goes to target 0, the remittee.
  struct Case {
    QVariantList assignments;
    std::array<const char*, 4> texts;  // remittee, title, comment, check number
  };
  // When several fields share a target, the target's own field comes first and the others follow
  // in source order. So {2,2,2,2} gives "A", "Shop", "Groceries", "7", joined by line breaks in
  // the comment, while {3,3,3,3} begins with "7" and joins with blanks.
  const Case cases[] = {
      {{0, 1, 2, 3}, {"Shop", "Groceries", "A", "7"}},
      {{0, 0, 2, 3}, {"Shop Groceries", "", "A", "7"}},
      {{1, 0, 2, 3}, {"Groceries", "Shop", "A", "7"}},
      {{5, 1, 2, 3}, {"Groceries", "Shop", "A", "7"}},  // not four targets 0…3: kept
      {{2, 2, 2, 2}, {"", "", "A\nShop\nGroceries\n7", ""}},
      {{3, 3, 3, 3}, {"", "", "", "7 Shop Groceries A"}},
      {{1, 1, 1}, {"", "", "", "7 Shop Groceries A"}},
  };
  // The order of the cases matters, as one manager serves them all. A list that is not accepted
  // leaves the previous one in force: {5,1,2,3} has a target out of range and repeats the texts of
  // {1,0,2,3}, and {1,1,1} is too short and repeats those of {3,3,3,3}.
  for (const Case& c : cases) {
    SCOPED_TRACE(QVariant(c.assignments).toStringList().join(",").toStdString());
    manager.updateImportSettingsFromGUI({{"AdvancedAssignmentsArray", c.assignments}});
    const std::array<QString, 4> texts = manager.targetTextsForEntry(entry);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(texts[size_t(i)], QString::fromUtf8(c.texts[size_t(i)])) << i;
  }
  // Absent fields add nothing, not even a separator.
  manager.updateImportSettingsFromGUI({{"AdvancedAssignmentsArray", QVariantList{0, 0, 0, 0}}});
  KvCImportQIFEntryObject sparse;
  sparse.name = QStringLiteral("Only");
  // Three of the four fields sent to the remittee are empty, so a separator set for each of them
  // would show as blanks around "Only".
  EXPECT_EQ(manager.targetTextsForEntry(sparse)[0], QStringLiteral("Only"));
}

TEST_F(QIFImport, StandardAccountUntickedAccountsAndExactTitles) {
  KvCDAccount* spare = accounts->addNewAccountToAccountList(nullptr);
  spare->setCurrency(QStringLiteral("EUR"));
  spare->setTitle(QStringLiteral("Spare"));
  // The first record stands before any account header and so belongs to no account of the file.
  // The amounts -1 to -4 are all different, which lets the checks below tell from the amount where
  // each record went.
  const QUrl file = writeFile("std.qif",
                              "!Type:Bank\nD1/2/2014\nT-1.00\nMno account\n^\n"
                              "!Account\nNGiro\nTBank\n^\n!Type:Bank\nD1/3/2014\nT-2.00\n^\n"
                              "!Account\nNWallet\nTCash\n^\n!Type:Cash\nD1/4/2014\nT-3.00\n^\n"
                              "!Account\nNOther\nTOth A\n^\n!Type:Oth A\nD1/5/2014\nT-4.00\n^\n");
  QIFWindow& window = newQIFWindow();
  KvCImportQIFManager* manager = newQIFManager(file, &window);
  manager->importQIFFile();
  const qint64 spareIndex = manager->availableDatabaseAccounts().indexOf(spare);
  ASSERT_GE(spareIndex, 0);
  QVariantMap choices = standardChoices();
  // The standard account is given as the plain position in the available accounts, without the
  // shift by two that the mapping has.
  choices.insert("StandardAccount", spareIndex);
  // Giro ticked but "new": a database account of exactly its name exists, so none is made
  // and its entries go to the standard account. Wallet not ticked: nothing of it. Other
  // (type 0) ticked: created.
  choices.insert("AccountsMapping", QVariantList{0, 0, 0});
  choices.insert("AccountsToImportArray", QVariantList{true, false, true});
  window.choices = choices;
  manager->acceptImportSettings();
  ASSERT_TRUE(
      waitFor([&] { return window.calls.contains("done") && !manager->isImportRunning(); }));
  EXPECT_EQ(accountTitled("Wallet"), nullptr);
  KvCDAccount* other = accountTitled("Other");
  ASSERT_NE(other, nullptr);
  QList<kvp::Decimal> amounts;
  for (KvCDEntry* e : entriesOf(spare)) amounts << e->amount();
  std::sort(amounts.begin(), amounts.end());
  // -1 is the record without an account and -2 the one listed under Giro. The -3 of Wallet must
  // not turn up here: an unticked account is left out and not sent to the standard account.
  EXPECT_EQ(amounts, (QList<kvp::Decimal>{kvp::Decimal(-2), kvp::Decimal(-1)}));
  // The database's Giro stays empty although the titles agree, because the mapping of 0 did not
  // choose it.
  EXPECT_TRUE(entriesOf(account).isEmpty());
  ASSERT_EQ(entriesOf(other).size(), 1);
  EXPECT_EQ(entriesOf(other).first()->amount(), kvp::Decimal(-4));
  EXPECT_EQ(allLedgerFaults(), QString());
}

// Of the four records only the first can be read. "2*3" is not worked out as a sum, 99/99 is no
// date, and the last record has no T line.
TEST_F(QIFImport, OptionsAndUnreadableRecords) {
  const QUrl file =
      writeFile("opts.qif",
                "!Type:Bank\nD1/2/2014\nT-1.00\nMfirst\n^\n"
                "D1/3/2014\nT2*3\nMarithmetic\n^\nD99/99/2014\nT5\n^\nD1/4/2014\nMno amount\n^\n");
  // Both marks are set apart from the standard choices, and the checks below expect each on the
  // entry: it counts as newly imported and is not active.
  ASSERT_TRUE(importQIF(file, {{"StandardAccount", positionOf(account)},
                               {"MarkImportedEntries", true},
                               {"MarkEntriesAsInactive", true}}));
  ASSERT_EQ(entriesOf(account).size(), 1);
  KvCDEntry* entry = entriesOf(account).first();
  EXPECT_TRUE(entry->isNewImport());
  EXPECT_FALSE(entry->is_active());
  EXPECT_EQ(entry->reconcile_state(), 0);
  EXPECT_EQ(allLedgerFaults(), QString());
}

// Amounts grouped by blanks beside one grouped by points: every kind of blank counts alike in
// the format detection, which leaves the blanks (read in every format) to the points, so all
// three records are read. Grouped by blanks alone, every kind chooses the blank format.
TEST_F(QIFImport, BlanksOfEveryKindGroupAlikeInTheDetectedFormat) {
  // Stands in for the window of the open database and collects the messages that an import reports
  // at its end.
  auto window = std::make_shared<dbtest::RecordingWindow>();
  db->setOpenDatabaseGuiCtrl(window);
  const struct {
    const char* name;
    char16_t blank;
  } blanks[] = {{"space", u' '},
                {"no-break space", u'\u00A0'},
                {"narrow no-break space", u'\u202F'},
                {"thin space", u'\u2009'},
                {"figure space", u'\u2007'}};
  int day = 0;
  for (const auto& row : blanks) {
    SCOPED_TRACE(row.name);
    const QString b(QChar(row.blank));
    // The same two blank-grouped amounts are imported with and without a third one grouped by
    // points, since the detection has to choose differently in the two cases.
    for (const bool withPoints : {true, false}) {
      // The formats accepted in the run before would otherwise be taken over, and the detection
      // would not be what is tested.
      kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
          KvCImportQIFManager::kLastSettingsKey);
      // A new account for each of the ten runs. The records have the same dates and amounts every
      // time and would be found again in a shared account.
      KvCDAccount* target = accounts->addNewAccountToAccountList(nullptr);
      target->setCurrency(QStringLiteral("EUR"));
      target->setTitle(QStringLiteral("Blanks %1").arg(++day));
      QString text = "!Type:Bank\nD01.02.2014\nT-1" + b + "234,56\nMfirst\n^\nD02.02.2014\nT2" + b +
                     "345,67\nMsecond\n^\n";
      if (withPoints) text += QStringLiteral("D03.02.2014\nT-1.000,00\nMthird\n^\n");
      const QUrl file = writeFile(QStringLiteral("blanks%1.qif").arg(day), text.toUtf8());
      QIFWindow& sheet = newQIFWindow();
      QVariantMap choices = standardChoices();
      choices.insert("StandardAccount", positionOf(target));
      ASSERT_TRUE(importQIF(file, choices, &sheet));
      // Format 1 groups by points and format 2 by blanks. With "-1.000,00" in the file only format
      // 1 reads all three amounts, because blanks are accepted in every format, and so it must win
      // although two of the three are grouped by blanks.
      EXPECT_EQ(sheet.settingsSeen.first().value("NumberFormat").toInt(), withPoints ? 1 : 2);
      QStringList amounts;
      for (KvCDEntry* entry : entriesOf(target)) amounts << entry->amount().toString();
      // Sorted as text, not by value, so the expected lists are in text order too: "-1000" comes
      // before "-1234.56".
      amounts.sort();
      EXPECT_EQ(amounts, withPoints ? QStringList({"-1000", "-1234.56", "2345.67"})
                                    : QStringList({"-1234.56", "2345.67"}));
      // The message after the check is only put together when the check fails, so first() is not
      // called on an empty list.
      EXPECT_TRUE(window->errors.isEmpty())
          << window->errors.first()->error_description().toStdString();
      window->errors.clear();
    }
  }
}

// Records without a readable date or amount are left out, and the import's end names each of
// them with its number and line and counts them; the other records are imported.
TEST_F(QIFImport, UnreadRecordsAreToldByNumberAndLine) {
  auto window = std::make_shared<dbtest::RecordingWindow>();
  db->setOpenDatabaseGuiCtrl(window);
  const QUrl file = writeFile("unread.qif",
                              "!Type:Bank\r\nD1/2/2014\r\nT-1.00\r\nMfirst\r\n^\r\n"
                              "D1/3/2014\r\nTabc\r\n^\r\n"
                              "D99/99/2014\r\nT5\r\n^\r\n"
                              "D1/4/2014\r\nMno amount\r\n^\r\n"
                              "T7.00\r\nMno date\r\n^\r\n"
                              "D1/5/2014\r\nT3.00\r\nMlast\r\n^\r\n");
  ASSERT_TRUE(importQIF(file, standardChoices()));
  QStringList titles;
  for (KvCDEntry* entry : entriesOf(account)) titles << entry->title();
  titles.sort();
  EXPECT_EQ(titles, QStringList({"first", "last"}));
  // All unread records of a file share one message instead of raising one each.
  ASSERT_EQ(window->errors.size(), 1);
  EXPECT_EQ(window->errors[0]->title(), kvp::tr("_IMPORT_RECORDS_NOT_READ_TITLE"));
  EXPECT_EQ(window->errors[0]->error_description(),
            QStringLiteral("4 records of the file could not be read and were not imported; the "
                           "others were.\n"
                           "Record 2 (line 6): the amount “abc” cannot be read\n"
                           "Record 3 (line 9): the date “99/99/2014” cannot be read\n"
                           "Record 4 (line 12): it has no amount\n"
                           "Record 5 (line 15): it has no date"));

  // Past twenty, the rest are counted.
  QByteArray many = "!Type:Bank\n";
  for (int i = 0; i < 23; ++i) many += "D1/6/2014\nTx\n^\n";
  many += "D1/6/2014\nT9\nMread\n^\n";
  ASSERT_TRUE(importQIF(writeFile("many.qif", many), standardChoices()));
  ASSERT_EQ(window->errors.size(), 2);
  const QStringList lines = window->errors[1]->error_description().split(u'\n');
  // One heading, twenty named records and one closing line for the remaining three make 22. Index
  // 20 is therefore the last record that is named.
  ASSERT_EQ(lines.size(), 22);
  EXPECT_TRUE(lines.first().startsWith("23 records"));
  EXPECT_EQ(lines[20], QStringLiteral("Record 20 (line 59): the amount “x” cannot be read"));
  EXPECT_EQ(lines.last(), QStringLiteral("… and 3 more records"));
  // "first" and "last" from the file before and "read" from this one. The readable record after
  // the 23 unreadable ones must still be reached.
  EXPECT_EQ(entriesOf(account).size(), 3);
}

// A record whose "T" line is empty or holds no digit is named and left out, never imported as
// 0.00; a second import of the file, where every readable record is already there, says so, and
// so does one of a file whose every record is there.
TEST_F(QIFImport, AmountsWithoutADigitAreNamedAndASecondImportSaysAllWasThere) {
  auto window = std::make_shared<dbtest::RecordingWindow>();
  db->setOpenDatabaseGuiCtrl(window);
  const QUrl file = writeFile("nodigit.qif",
                              "!Type:Bank\nD1/2/2014\nT-1.00\nMfirst\n^\n"
                              "D1/3/2014\nT\nMempty\n^\n"
                              "D1/4/2014\nT-\nMdash\n^\n"
                              "D1/5/2014\nTn/a\nMna\n^\n");
  // An empty T line counts as no amount, while "-" and "n/a" are texts that could not be read and
  // are quoted. All three would be wrong as 0.00 in the ledger.
  const QString unread = QStringLiteral(
      "Record 2 (line 6): it has no amount\n"
      "Record 3 (line 10): the amount “-” cannot be read\n"
      "Record 4 (line 14): the amount “n/a” cannot be read");
  // Both runs take the same file. The first imports the readable record, the second finds it
  // there, and only the middle part of the message may differ between them.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(importQIF(file, standardChoices()));
    QStringList titles;
    for (KvCDEntry* entry : entriesOf(account)) titles << entry->title();
    EXPECT_EQ(titles, QStringList({"first"}));
    ASSERT_EQ(window->errors.size(), run + 1);
    EXPECT_EQ(window->errors[run]->error_description(),
              QStringLiteral("3 records of the file could not be read and were not imported; ") +
                  (run == 0 ? QStringLiteral("the others were.\n")
                            : QStringLiteral("the others were already in the account and were "
                                             "not imported again.\n")) +
                  unread);
  }
  // The known record in a file of another name: it is recognised by what it holds and not by the
  // file it came from. With nothing unread, the message has its own title.
  ASSERT_TRUE(importQIF(writeFile("again.qif", "!Type:Bank\nD1/2/2014\nT-1.00\nMfirst\n^\n"),
                        standardChoices()));
  ASSERT_EQ(window->errors.size(), 3);
  EXPECT_EQ(window->errors[2]->title(), kvp::tr("_IMPORT_ALL_ALREADY_THERE_TITLE"));
  EXPECT_EQ(window->errors[2]->error_description(),
            QStringLiteral("1 record of the file was already in the account; it was not imported "
                           "again."));
}

// A number whose separators contradict the file's format is named and left out, never read in
// part, and values that no format reads have no vote in the detection: a US file with
// "-1,231.50" beside two "1.2.3" is read in US format. Every record of the file (as
// Finance::QIF counts them) is imported or named.
TEST_F(QIFImport, ANumberThatContradictsTheFormatIsNamedNeverReadInPart) {
  auto window = std::make_shared<dbtest::RecordingWindow>();
  db->setOpenDatabaseGuiCtrl(window);
  const QUrl file = writeFile("contradicting.qif",
                              "!Type:Bank\nD1/2/2014\nT-1,231.50\nMrent\n^\n"
                              "D1/3/2014\nT1.2.3\nMfirst\n^\n"
                              "D1/4/2014\nT1.2.3\nMsecond\n^\n");
  QString error;
  // Finance::QIF counts the bank records of the file, so the number that has to be accounted for
  // does not come from the importer itself.
  const QByteArray counted =
      runOracle(QStringLiteral("perl"),
                {QStringLiteral("-MFinance::QIF"), QStringLiteral("-e"),
                 QStringLiteral(
                     "my $q = Finance::QIF->new(file => $ARGV[0]); my $n = 0; "
                     "while (my $r = $q->next) { $n++ if $r->{header} eq 'Type:Bank'; } print $n;"),
                 file.toLocalFile()},
                &error);
  ASSERT_EQ(counted, "3") << error.toStdString();
  ASSERT_TRUE(importQIF(file, standardChoices()));
  const QList<KvCDEntry*> entries = entriesOf(account);
  ASSERT_EQ(entries.size(), 1);
  // The comma groups and the point is the decimal sign. Had the two "1.2.3" been counted as votes
  // for points as grouping, this amount would not have been read this way.
  EXPECT_EQ(entries[0]->amount(), kvp::Decimal::fromString(QStringLiteral("-1231.50")));
  ASSERT_EQ(window->errors.size(), 1);
  EXPECT_EQ(window->errors[0]->error_description(),
            QStringLiteral("2 records of the file could not be read and were not imported; the "
                           "others were.\n"
                           "Record 2 (line 6): the amount “1.2.3” cannot be read\n"
                           "Record 3 (line 10): the amount “1.2.3” cannot be read"));
  // One imported and two named make the three that were counted, so no record was dropped in
  // silence.
  EXPECT_EQ(qsizetype(entries.size()) + 2, counted.toLongLong());
}

// In a rupiah account "Rp" is the rupiah: "Rp 50.000" imports as 50000, never 500; in a euro
// account a word of another currency is named with the account's currency.
TEST_F(QIFImport, CurrencyWordsReadInTheAccountsCurrency) {
  auto window = std::make_shared<dbtest::RecordingWindow>();
  db->setOpenDatabaseGuiCtrl(window);
  const QUrl file = writeFile("rupiah.qif",
                              "!Type:Bank\nD1/2/2014\nT-Rp 50.000\nMshop\n^\n"
                              "D1/3/2014\nTRp 1.250.000,50\nMpay\n^\n");
  // The currency has to be set before the import, because the word in front of an amount is judged
  // by the currency of the account it goes into.
  account->setCurrency(QStringLiteral("IDR"));
  QVariantMap choices = standardChoices();
  // Format 1 has points for groups and a comma for decimals: "Rp 1.250.000,50" becomes 1250000.50.
  // The point in "Rp" is not an issue, but "50.000" read with a decimal point would be 50.
  choices.insert(QStringLiteral("NumberFormat"), 1);
  ASSERT_TRUE(importQIF(file, choices));
  QMap<QString, kvp::Decimal> amounts;
  for (KvCDEntry* entry : entriesOf(account)) amounts.insert(entry->title(), entry->amount());
  EXPECT_EQ(amounts.value("shop"), kvp::Decimal(-50000));
  EXPECT_EQ(amounts.value("pay"), kvp::Decimal::fromString(QStringLiteral("1250000.50")));
  EXPECT_TRUE(window->errors.isEmpty());
  account->setCurrency(QStringLiteral("EUR"));
  ASSERT_TRUE(
      importQIF(writeFile("kronor.qif", "!Type:Bank\nD1/4/2014\nTkr 50,00\nMkr\n^\n"), choices));
  // Still the two rupiah entries from before: the amount in kr was not taken over as if it were in
  // euros.
  EXPECT_EQ(entriesOf(account).size(), 2);
  ASSERT_EQ(window->errors.size(), 1);
  EXPECT_EQ(window->errors[0]->error_description(),
            QStringLiteral("1 record of the file could not be read and was not imported; the file "
                           "holds no others.\n"
                           "Record 1 (line 2): the amount “kr 50,00” names another currency "
                           "than the account’s (EUR)"));
}

// Unreadable values never vote on the number format, however many of them come first: after
// 50 records of "1.2.3" the Swiss amounts still choose "1'234.56", every one of them is read and
// the 50 are named. Yen have no decimals: "500.5" into a yen account is named, never 500.50.
TEST_F(QIFImport, UnreadableRecordsFirstLeaveTheFormatToTheReadableOnes) {
  auto window = std::make_shared<dbtest::RecordingWindow>();
  db->setOpenDatabaseGuiCtrl(window);
  QByteArray text = "!Type:Bank\n";
  // Fifty unreadable values come first, so a detection that looked only at the beginning of the
  // file, or counted values it cannot read, would never get to the Swiss amounts.
  for (int i = 0; i < 50; ++i) text += "D1/2/2014\nT1.2.3\nMbad\n^\n";
  text +=
      "D1/3/2014\nT-1'234.50\nMrent\n^\nD1/4/2014\nT2'000.05\nMpay\n^\n"
      "D1/5/2014\nT-12.50\nMbread\n^\n";
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      KvCImportQIFManager::kLastSettingsKey);
  QIFWindow& sheet = newQIFWindow();
  QVariantMap choices = standardChoices();
  ASSERT_TRUE(importQIF(writeFile("swiss.qif", text), choices, &sheet));
  ASSERT_FALSE(sheet.settingsSeen.isEmpty());
  // Format 3 groups by apostrophes. Only "-1'234.50" and "2'000.05" speak for it, since "-12.50"
  // has no groups.
  EXPECT_EQ(sheet.settingsSeen.first().value("NumberFormat").toInt(), 3);
  QStringList amounts;
  for (KvCDEntry* entry : entriesOf(account)) amounts << entry->amount().toString();
  amounts.sort();
  EXPECT_EQ(amounts, QStringList({"-12.5", "-1234.5", "2000.05"}));
  ASSERT_EQ(window->errors.size(), 1);
  EXPECT_TRUE(window->errors[0]->error_description().startsWith(
      QStringLiteral("50 records of the file could not be read")));
  // Emptied so that the count after the yen import covers that import alone.
  window->errors.clear();

  account->setCurrency(QStringLiteral("JPY"));
  // The format is fixed here, because the point in "-500.5" must be read as a decimal sign for the
  // record to fail on the decimals of the yen and not on its format.
  choices.insert(QStringLiteral("NumberFormat"), 0);
  ASSERT_TRUE(importQIF(
      writeFile("yen.qif",
                "!Type:Bank\nD1/6/2014\nT-500.5\nMhalf\n^\nD1/7/2014\nT-500\nMwhole\n^\n"),
      choices));
  // The account still holds the Swiss entries, so the yen ones are looked up by title and not
  // counted.
  QMap<QString, kvp::Decimal> yen;
  for (KvCDEntry* entry : entriesOf(account)) yen.insert(entry->title(), entry->amount());
  EXPECT_FALSE(yen.contains("half"));
  EXPECT_EQ(yen.value("whole"), kvp::Decimal(-500));
  ASSERT_EQ(window->errors.size(), 1);
  EXPECT_TRUE(window->errors[0]->error_description().contains(
      QStringLiteral("“-500.5” has more decimals than the account’s currency (JPY) has: 0")))
      << window->errors[0]->error_description().toStdString();
}

TEST_F(QIFImport, CancelStoresNothing) {
  const QUrl file = writeFile("c.qif", kTwoAccounts);
  QIFWindow& window = newQIFWindow();
  KvCImportQIFManager* manager = newQIFManager(file, &window);
  manager->importQIFFile();
  // Cancelling comes after the file has been read and the temporary objects exist, so the checks
  // below show that none of them, nor the formats, reached the database or the stored settings.
  manager->cancelImportSettings();
  EXPECT_EQ(window.calls, (QStringList{"show", "dismiss"}));
  EXPECT_TRUE(allEntries().isEmpty());
  EXPECT_TRUE(services->stats.isEmpty());
  EXPECT_FALSE(
      kvp::UserDefaults::standardUserDefaults().hasStoredValueForKey("LastQIFImportSettings"));
  // Its report reaches the open database.
  ASSERT_TRUE(waitFor([&] { return !db->isImporting(KvCImportQueue::QIF); }));
  // Lets what is still posted be handled while the objects of the test exist.
  QCoreApplication::processEvents();
}

TEST_F(QIFImport, QueueGoesOnAfterCancelMissingFileAndNoWindow) {
  // Through the queue: a cancelled file, a missing one and one without window are each told
  // as cancelled, and the accepted one after them runs.
  std::deque<QIFWindow> windows;
  int made = 0;
  // The importers are made one at a time as the queue reaches them, and the index decides the part
  // each one plays: 0 is cancelled, 1 has no file, 2 gets no window and 3 is accepted. The lambda
  // refers to local variables, so the queue must be empty before the test ends.
  factory->qifImporterMaker = [&](const QUrl& url, KvCOpenDatabaseManager* database) {
    auto importer = std::make_unique<KvCImportQIFManager>(url);
    importer->setOpenDatabaseManager(database);
    const int index = made++;
    QIFWindow* used = index == 2 ? nullptr : &windows.emplace_back();
    if (used) {
      used->choices = standardChoices();
      used->acceptOnShow = index == 3;
      // Runs the cancellation from the event loop, after this function has returned and the
      // importer has been handed over. The manager is known only once the importer has asked for
      // its window, hence the check for null.
      if (index == 0)
        QTimer::singleShot(0, [used] {
          if (used->manager) used->manager->cancelImportSettings();
        });
    }
    // Ties the window to its manager at the moment the importer asks for it. For index 2 the
    // answer is null, and the importer has to end as cancelled instead of waiting for settings
    // nobody can accept.
    importer->setGuiCtrlProvider([used](KvCImportQIFManager* m) -> KvCImportQIFGuiCtrlProtocol* {
      if (used) used->manager = m;
      return used;
    });
    return std::unique_ptr<KvCImportManagerInterface>(std::move(importer));
  };
  db->addImportFileToQueue(KvCImportQueue::QIF, writeFile("q0.qif", kTwoAccounts));
  // Never written. Nothing cancels or accepts this one, so the importer has to report its end by
  // itself, or the queue would stand still here.
  db->addImportFileToQueue(KvCImportQueue::QIF, QUrl::fromLocalFile(dir.filePath("gone.qif")));
  db->addImportFileToQueue(KvCImportQueue::QIF, writeFile("q2.qif", kTwoAccounts));
  db->addImportFileToQueue(KvCImportQueue::QIF, writeFile("q3.qif", kTwoAccounts));
  // Started once for all four files; each further one depends on the end reported by the one
  // before it.
  db->processImportQueue(KvCImportQueue::QIF);
  // Both conditions are needed: between two files the queue may have no import running and still
  // hold files, and during the last one it is empty while the import goes on.
  ASSERT_TRUE(waitFor([&] {
    return !db->isImporting(KvCImportQueue::QIF) && db->importQueueSize(KvCImportQueue::QIF) == 0;
  }));
  // One importer for each file, so neither a skipped file nor one tried twice passes.
  EXPECT_EQ(made, 4);
  EXPECT_EQ(entriesOf(account).size(), 3);
  EXPECT_NE(accountTitled("Savings"), nullptr);
  EXPECT_EQ(allLedgerFaults(), QString());
}

}  // namespace
