#include "ImportSheetTestSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtWidgets/QTableWidget>

#include "KvButton.h"
#include "KvCCurrencyManager.h"
#include "KvCImportQIFAccountObject.h"
#include "KvCImportQIFManager.h"
#include "KvCheckbox.h"
#include "KvImportProgressView.h"
#include "KvImportQIFAccountSelectionView.h"
#include "KvImportQIFAdvancedAssignmentsView.h"
#include "KvImportQIFFormatEncodingSettingsView.h"
#include "KvImportQIFGuiCtrl.h"
#include "KvImportQIFOptionsView.h"
#include "KvImportQIFStandardAccountView.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"

using namespace importsheettest;

namespace {

// Two accounts: the first named like the database's Giro but for letter case, the second
// unlike any; an entry without account before them.
const QByteArray kTwoAccounts =
    "!Type:Bank\nD1/2/2026\nT-1.00\nPNo account\n^\n"
    "!Account\nNGIRO\nTBank\n^\n!Type:Bank\n"
    "D1/5/2026\nT-50.00\nPShop\nMGroceries\n^\n"
    "D1/6/2026\nT1,250.00\nPEmployer\nMSalary\n^\n"
    "!Account\nNHoliday\nTCash\n^\n!Type:Cash\n"
    "D1/7/2026\nT-20.00\nPIce cream\n^\n";

KvImportQIFGuiCtrl* qifCtrlOf(KvOpenDatabaseGuiCtrl* window) {
  for (QObject* child : window->children())
    if (auto* ctrl = dynamic_cast<KvImportQIFGuiCtrl*>(child)) return ctrl;
  return nullptr;
}

KvImportQIFGuiCtrl* openQIFSheet(KvCOpenDatabaseManager& db, KvOpenDatabaseGuiCtrl* window,
                                 const QUrl& file) {
  db.addImportFileToQueue(KvCImportQueue::QIF, QVariant(file));
  db.processImportQueue(KvCImportQueue::QIF);
  if (!waitFor([&] { return qifCtrlOf(window) && qifCtrlOf(window)->window(); })) return nullptr;
  return qifCtrlOf(window);
}

void choose(KvPopUpButton* popUp, qint64 tag) {
  ASSERT_NE(popUp, nullptr);
  ASSERT_NE(popUp->menu()->itemWithTag(tag), nullptr);
  popUp->menu()->itemWithTag(tag)->trigger();
}

void chooseAt(KvPopUpButton* popUp, size_t index) {
  ASSERT_NE(popUp, nullptr);
  ASSERT_LT(index, popUp->menu()->items().size());
  popUp->menu()->items()[index]->trigger();
}

// Clicks the import check box of `row` as the user does.
void clickCheck(QTableWidget* table, int row) {
  QTableWidgetItem* item = table->item(row, 0);
  ASSERT_NE(item, nullptr);
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

qint64 selectedIndex(KvPopUpButton* popUp) {
  const auto items = popUp->menu()->items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == popUp->selectedItem()) return qint64(i);
  return -1;
}

}  // namespace

// A QIF file with two accounts: GIRO goes into the database's Giro, Holiday becomes a new
// account; the entry without account goes to the standard account. What is stored is what the
// sheet showed, the controller goes and the queue is free again.
TEST_F(ImportSheetFixture, QIFFileImportsThroughTheSheet) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportQIFGuiCtrl* ctrl =
      openQIFSheet(*db, window, writeFile(QStringLiteral("two.qif"), kTwoAccounts));
  ASSERT_NE(ctrl, nullptr);
  KvImportQIFAccountSelectionView* accountsView = ctrl->accountSelectionView();
  ASSERT_EQ(accountsView->numberOfRows(), 2);
  EXPECT_EQ(accountsView->accountNameAt(0), QStringLiteral("GIRO"));
  EXPECT_EQ(accountsView->accountNameAt(1), QStringLiteral("Holiday"));
  const qint64 giroIndex = accountRows().indexOf(giro);
  ASSERT_GE(giroIndex, 0);
  // GIRO: the database's Giro with its currency, not choosable; Holiday: a new account in the
  // locale's currency, choosable.
  EXPECT_EQ(accountsView->targetPopUp(0)->selectedItem()->tag(), giroIndex + 2);
  EXPECT_EQ(accountsView->targetPopUp(0)->titleOfSelectedItem(), QStringLiteral("Giro"));
  EXPECT_FALSE(accountsView->currencyPopUp(0)->isEnabled());
  EXPECT_EQ(accountsView->targetPopUp(1)->selectedItem()->tag(), 0);
  EXPECT_TRUE(accountsView->currencyPopUp(1)->isEnabled());
  EXPECT_TRUE(accountsView->isRowChecked(0) && accountsView->isRowChecked(1));
  // The standard account: the first account of the database, here chosen as Savings.
  KvImportQIFStandardAccountView* standard = ctrl->standardAccountView();
  EXPECT_EQ(selectedIndex(standard->standardAccountPopUpButton()), 0);
  const qint64 savingsIndex = accountRows().indexOf(savings);
  chooseAt(standard->standardAccountPopUpButton(), size_t(savingsIndex));
  EXPECT_EQ(db && ctrl->importQIFManager() ? ctrl->importQIFManager()->accountForImport() : nullptr,
            savings);
  // The US dollar for Holiday.
  const quint64 usd = KvCCurrencyManager::sharedManager().currencyForIsoCode("USD")->iso_num();
  KvPopUpButton* currency = accountsView->currencyPopUp(1);
  size_t usdIndex = 0;
  for (size_t i = 0; i < currency->menu()->items().size(); ++i)
    if (quint64(currency->menu()->items()[i]->tag()) == usd) usdIndex = i;
  chooseAt(currency, usdIndex);
  EXPECT_EQ(ctrl->importQIFManager()->accountsCurrenciesArray().value(1), qint64(usd));

  QTest::mouseClick(ctrl->okButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !db->isAnyImportRunning() && qifCtrlOf(window) == nullptr; }));
  QMap<QString, QString> stored;
  for (KvCDEntry* e : entriesOf(giro)) stored.insert(e->transfer_text(), e->amount().toString());
  EXPECT_EQ(stored, (QMap<QString, QString>{{"Shop", "-50"}, {"Employer", "1250"}}));
  ASSERT_EQ(entriesOf(savings).size(), 1);
  EXPECT_EQ(entriesOf(savings).first()->transfer_text(), QStringLiteral("No account"));
  KvCDAccount* holiday = nullptr;
  for (KvCDAccount* account : accountRows())
    if (account->title() == QStringLiteral("Holiday")) holiday = account;
  ASSERT_NE(holiday, nullptr);
  EXPECT_EQ(holiday->currency(), QStringLiteral("USD"));
  ASSERT_EQ(entriesOf(holiday).size(), 1);
  EXPECT_EQ(entriesOf(holiday).first()->amount().toString(), QStringLiteral("-20"));
  EXPECT_TRUE(shownSheets(window->mainWindow()).isEmpty());
}

// The sheet shows a mapped account's own currency, and a new account starts in the database's
// main currency rather than in the locale's (US dollars under the tests' locale).
TEST_F(ImportSheetFixture, QIFSheetShowsTheAccountsOwnAndTheMainCurrency) {
  db->setMainCurrency(QStringLiteral("EUR"));
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportQIFGuiCtrl* ctrl =
      openQIFSheet(*db, window, writeFile(QStringLiteral("two.qif"), kTwoAccounts));
  ASSERT_NE(ctrl, nullptr);
  KvImportQIFAccountSelectionView* accountsView = ctrl->accountSelectionView();
  ASSERT_EQ(accountsView->numberOfRows(), 2);
  const qint64 euro =
      qint64(KvCCurrencyManager::sharedManager().currencyForIsoCode("EUR")->iso_num());
  const QString euroTitle = accountsView->currencyPopUp(0)->menu()->itemWithTag(euro)->text();
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(accountsView->currencyPopUp(row)->selectedItem()->tag(), euro);
    EXPECT_EQ(accountsView->currencyPopUp(row)->titleOfSelectedItem(), euroTitle);
    EXPECT_EQ(ctrl->importQIFManager()->accountsCurrenciesArray().value(row), euro);
  }
  // Back to "create new": the currency stays the euro.
  choose(accountsView->targetPopUp(0), 0);
  EXPECT_EQ(accountsView->currencyPopUp(0)->selectedItem()->tag(), euro);
  QTest::mouseClick(ctrl->okButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !db->isAnyImportRunning() && qifCtrlOf(window) == nullptr; }));
  QStringList holiday;
  for (KvCDAccount* account : accountRows())
    if (account->title() == QStringLiteral("Holiday")) holiday << account->currency();
  EXPECT_EQ(holiday, QStringList{QStringLiteral("EUR")});
}

// The Options button toggles its popover, also after a click outside closed it; OK and Cancel
// close it before the importer hears of them; the options and final choices are read at
// accept, never the formats.
TEST_F(ImportSheetFixture, QIFOptionsPopoverTogglesAndClosesBeforeTheImporter) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportQIFGuiCtrl* ctrl =
      openQIFSheet(*db, window, writeFile(QStringLiteral("two.qif"), kTwoAccounts));
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->importSettingsPopover(), nullptr);
  QTest::mouseClick(ctrl->importSettingsButton(), Qt::LeftButton);
  ASSERT_NE(ctrl->importSettingsPopover(), nullptr);
  EXPECT_TRUE(ctrl->importSettingsPopover()->isOpen());
  EXPECT_TRUE(ctrl->importSettingsView()->isVisible());
  QTest::mouseClick(ctrl->importSettingsButton(), Qt::LeftButton);
  EXPECT_EQ(ctrl->importSettingsPopover(), nullptr);
  // Closed from outside: forgotten, and the next press opens it again with the same choices.
  QTest::mouseClick(ctrl->importSettingsButton(), Qt::LeftButton);
  ASSERT_NE(ctrl->importSettingsPopover(), nullptr);
  ctrl->importSettingsView()->checkbox(1)->setIsON(true);
  ctrl->importSettingsPopover()->close();
  ASSERT_TRUE(waitFor([&] { return ctrl->importSettingsPopover() == nullptr; }));
  QTest::mouseClick(ctrl->importSettingsButton(), Qt::LeftButton);
  ASSERT_NE(ctrl->importSettingsPopover(), nullptr);
  EXPECT_TRUE(ctrl->importSettingsView()->checkbox(1)->isON());

  const QVariantMap settings = ctrl->importSettings();
  EXPECT_EQ(QStringList(settings.keys()),
            (QStringList{"AccountsCurrenciesMapping", "AccountsMapping", "AccountsToImportArray",
                         "AdvancedAssignmentsArray", "AutoAssingCategory", "ImportCategories",
                         "MarkEntriesAsInactive", "MarkImportedEntries", "StandardAccount"}));
  EXPECT_TRUE(settings.value("MarkEntriesAsInactive").toBool());

  // Cancel with the popover open: the popover goes first, then the sheet and the importer.
  std::weak_ptr<KvPopover> popover = ctrl->importSettingsPopover()->weak_from_this();
  QTest::mouseClick(ctrl->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(ctrl->importSettingsPopover(), nullptr);
  EXPECT_TRUE(popover.expired() || !popover.lock()->isOpen());
  ASSERT_TRUE(waitFor([&] { return !db->isAnyImportRunning() && qifCtrlOf(window) == nullptr; }));
  EXPECT_TRUE(entriesOf(giro).isEmpty());
}

// The sheet is 600 × 600 at first, never narrower than 600 nor wider than 900 nor lower than
// 600; only the accounts table takes extra height, the Options button stays centred.
TEST_F(ImportSheetFixture, QIFSheetResizesWithinItsLimits) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportQIFGuiCtrl* ctrl =
      openQIFSheet(*db, window, writeFile(QStringLiteral("two.qif"), kTwoAccounts));
  ASSERT_NE(ctrl, nullptr);
  KvImportSheetWindow* sheet = ctrl->window();
  EXPECT_EQ(sheet->size(), QSize(600, 600));
  EXPECT_EQ(sheet->minimumSize(), QSize(600, 600));
  EXPECT_EQ(sheet->maximumWidth(), 900);
  const QRectF accounts = ctrl->accountSelectionView()->frame();
  const QRectF assignments = ctrl->advancedAssignmentsView()->frame();
  const QRectF format = ctrl->formatEncodingSettingsView()->frame();
  EXPECT_EQ(ctrl->okButton()->frame().y(), 600 - 42);
  const double okRight = ctrl->okButton()->frame().right();
  sheet->resize(QSize(800, 750));
  QApplication::processEvents();
  EXPECT_EQ(ctrl->accountSelectionView()->frame().height(), accounts.height() + 150);
  EXPECT_EQ(ctrl->accountSelectionView()->frame().y(), accounts.y());
  EXPECT_EQ(ctrl->advancedAssignmentsView()->frame().height(), assignments.height());
  EXPECT_EQ(ctrl->advancedAssignmentsView()->frame().y(), assignments.y() + 150);
  EXPECT_EQ(ctrl->formatEncodingSettingsView()->frame(), QRectF(0, 0, 800, format.height()));
  EXPECT_EQ(ctrl->okButton()->frame().right(), okRight + 200);
  EXPECT_EQ(ctrl->okButton()->frame().y(), 750 - 42);
  EXPECT_NEAR(ctrl->importSettingsButton()->frame().center().x(), 400, 1);
  sheet->resize(QSize(1200, 500));
  QApplication::processEvents();
  EXPECT_EQ(sheet->size(), QSize(900, 600));
  QTest::keyClick(sheet, Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !db->isAnyImportRunning() && qifCtrlOf(window) == nullptr; }));
}

// Each view sends one change: a date format as its tag (the importer re-reads and the standard
// account pop-up starts again at the first account), an encoding as its position with the
// unavailable ones disabled, the assignments as a whole array and back with Default; a tick
// clicked twice ends where it started; the target back to "create new" opens the currency.
TEST_F(ImportSheetFixture, QIFViewsSendOneChangeEach) {
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportQIFGuiCtrl* ctrl =
      openQIFSheet(*db, window, writeFile(QStringLiteral("two.qif"), kTwoAccounts));
  ASSERT_NE(ctrl, nullptr);
  KvCImportQIFManager* manager = ctrl->importQIFManager();
  KvImportQIFFormatEncodingSettingsView* format = ctrl->formatEncodingSettingsView();
  EXPECT_EQ(format->dateFormatPopUpButton()->selectedItem()->tag(), 0);
  // Tags 2 to 4 are not offered.
  for (qint64 tag : {2, 3, 4})
    EXPECT_EQ(format->dateFormatPopUpButton()->menu()->itemWithTag(tag), nullptr) << tag;

  KvPopUpButton* standard = ctrl->standardAccountView()->standardAccountPopUpButton();
  chooseAt(standard, 1);
  EXPECT_EQ(selectedIndex(standard), 1);
  choose(format->dateFormatPopUpButton(), 6);
  EXPECT_EQ(manager->currentDateFormat(), 6u);
  EXPECT_EQ(format->dateFormatPopUpButton()->selectedItem()->tag(), 6);
  EXPECT_EQ(selectedIndex(standard), 0);
  EXPECT_EQ(ctrl->importSettings().value("StandardAccount").toLongLong(), 0);
  choose(format->numberFormatPopUpButton(), 2);
  EXPECT_EQ(manager->currentNumberFormat(), 2u);
  EXPECT_EQ(format->numberFormatPopUpButton()->selectedItem()->tag(), 2);

  // Encodings: one item per offered encoding, the ones the file does not read in disabled.
  const auto items = format->characterEncodingsPopUpButton()->menu()->items();
  ASSERT_EQ(items.size(), manager->encodingObjects().size());
  size_t other = items.size();
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i]->isEnabled(), manager->encodingObjects()[i]->available()) << i;
    if (items[i]->isEnabled() && manager->encodingObjects()[i] != manager->currentEncoding())
      other = i;
  }
  ASSERT_LT(other, items.size());
  items[other]->trigger();
  EXPECT_EQ(manager->currentEncoding(), manager->encodingObjects()[other]);
  EXPECT_EQ(format->characterEncodingsPopUpButton()->selectedItem()->text(),
            manager->encodingObjects()[other]->name());

  // Assignments: payee to the title, then back with its Default button.
  KvImportQIFAdvancedAssignmentsView* assignments = ctrl->advancedAssignmentsView();
  EXPECT_EQ(assignments->fieldLabel(0)->text(), QStringLiteral("\"PAYEE\"-field:"));
  chooseAt(assignments->popUpButton(0), 1);
  EXPECT_EQ(manager->advancedAssignmentsArray(), (QList<qint64>{1, 1, 2, 3}));
  EXPECT_EQ(selectedIndex(assignments->popUpButton(0)), 1);
  QTest::mouseClick(assignments->standardButton(0), Qt::LeftButton);
  EXPECT_EQ(manager->advancedAssignmentsArray(), (QList<qint64>{0, 1, 2, 3}));
  EXPECT_EQ(selectedIndex(assignments->popUpButton(0)), 0);
  // An update without assignments leaves the pop-ups at the stored array.
  chooseAt(assignments->popUpButton(3), 2);
  ctrl->updateGUIWithSettings({{"DateFormat", 6}});
  EXPECT_EQ(selectedIndex(assignments->popUpButton(3)), 2);

  // Ticks: twice ends where it started.
  KvImportQIFAccountSelectionView* accountsView = ctrl->accountSelectionView();
  clickCheck(accountsView->tableView(), 1);
  EXPECT_EQ(manager->checkArray(), (QList<bool>{true, false}));
  EXPECT_FALSE(accountsView->isRowChecked(1));
  clickCheck(accountsView->tableView(), 1);
  EXPECT_EQ(manager->checkArray(), (QList<bool>{true, true}));
  // Rows beyond the arrays send nothing.
  accountsView->updateCheckedAccountsArrayAtRow(2);
  accountsView->updateTargetAccountsForAccountAtRow(5, 0);
  accountsView->updateAccountCurrenciesForAccountAtRow(-1, 0);
  EXPECT_EQ(manager->checkArray(), (QList<bool>{true, true}));
  EXPECT_EQ(manager->fileAccountsToRealAccountsMapping()->size(), 2);

  // GIRO back to "create new": its currency may be chosen again and keeps the euro.
  const qint64 shownCurrency = accountsView->currencyPopUp(0)->selectedItem()->tag();
  choose(accountsView->targetPopUp(0), 0);
  EXPECT_EQ(manager->fileAccountsToRealAccountsMapping()->value(0), 0);
  EXPECT_TRUE(accountsView->currencyPopUp(0)->isEnabled());
  EXPECT_EQ(accountsView->currencyPopUp(0)->selectedItem()->tag(), shownCurrency);
  QTest::mouseClick(ctrl->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return !db->isAnyImportRunning() && qifCtrlOf(window) == nullptr; }));
}

// With no account in the database the standard account view reports -1 and says that entries
// without an account of their own are not imported; every file account becomes a new one.
TEST(QIFImportViews, AnEmptyDatabaseHasNoStandardAccount) {
  KvImportQIFGuiCtrl ctrl(nullptr);
  KvCImportQIFAccountObject one;
  one.name = QStringLiteral("<b>One</b>");
  ctrl.updateGUIWithSettings({{"DateFormat", 0},
                              {"NumberFormat", 0},
                              {"AccountsInFile", QVariantList{QVariant::fromValue(&one)}},
                              {"AccountsToImportArray", QVariantList{true}},
                              {"AccountsCurrenciesMapping", QVariantList{978}},
                              {"CurrencySelectionEnabled", QVariantList{true}}});
  KvImportQIFStandardAccountView* standard = ctrl.standardAccountView();
  EXPECT_EQ(ctrl.importSettings().value("StandardAccount").toLongLong(), -1);
  EXPECT_FALSE(standard->noAccountLabel()->isHidden());
  EXPECT_TRUE(standard->standardAccountPopUpButton()->isHidden());
  KvImportQIFAccountSelectionView* accounts = ctrl.accountSelectionView();
  ASSERT_EQ(accounts->numberOfRows(), 1);
  // A file's text is shown as it is, never as markup.
  EXPECT_EQ(accounts->tableView()->item(0, 1)->text(), QStringLiteral("<b>One</b>"));
  // Only "create new", without a separator.
  EXPECT_EQ(accounts->targetPopUp(0)->menu()->actions().size(), 1);
  EXPECT_EQ(accounts->targetPopUp(0)->selectedItem()->tag(), 0);
  // The options start the same in every import.
  EXPECT_EQ(ctrl.importSettingsView()->importSettings(),
            (QVariantMap{{"ImportCategories", true},
                         {"MarkEntriesAsInactive", false},
                         {"MarkImportedEntries", true},
                         {"AutoAssingCategory", true}}));
}

// Files written and read back by an independent QIF implementation (Finance::QIF): the sheet
// lists the file's account blocks by name in the order they first appear, each once, every one
// ticked at first (the investment account too: its lines are not read as entries).
TEST_F(ImportSheetFixture, QIFSheetListsTheAccountsFinanceQIFReads) {
  QProcess oracle;
  oracle.start(QStringLiteral("perl"), {QStringLiteral("tests/core/import/qif_oracle.pl"),
                                        QStringLiteral("91"), dir.path(), QStringLiteral("6")});
  ASSERT_TRUE(oracle.waitForFinished(60000));
  ASSERT_EQ(oracle.exitCode(), 0) << oracle.readAllStandardError().toStdString();
  const QJsonArray files = QJsonDocument::fromJson(oracle.readAllStandardOutput()).array();
  ASSERT_EQ(files.size(), 6);
  KvOpenDatabaseGuiCtrl* window = showWindow();
  for (const QJsonValue& value : files) {
    const QJsonObject file = value.toObject();
    SCOPED_TRACE(file.value("path").toString().toStdString());
    KvImportQIFGuiCtrl* ctrl =
        openQIFSheet(*db, window, QUrl::fromLocalFile(file.value("path").toString()));
    ASSERT_NE(ctrl, nullptr);
    KvImportQIFAccountSelectionView* rows = ctrl->accountSelectionView();
    const QJsonArray accounts = file.value("accounts").toArray();
    QStringList shown, expected;
    for (qsizetype row = 0; row < rows->numberOfRows(); ++row)
      shown << QStringLiteral("%1 %2").arg(rows->accountNameAt(int(row)),
                                           rows->isRowChecked(int(row)) ? "ticked" : "unticked");
    for (const QJsonValue& account : accounts) {
      const QJsonObject a = account.toObject();
      expected << QStringLiteral("%1 ticked").arg(a.value("name").toString());
    }
    EXPECT_EQ(shown, expected);
    QTest::mouseClick(ctrl->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !db->isAnyImportRunning() && qifCtrlOf(window) == nullptr; }));
  }
}

// Damaged files (seeded flips, cuts, doubled and dropped pieces of generated files, odd dates
// and amounts): no crash and no sanitizer report; a sheet that opens lists every account the
// importer read, once each, and draws.
TEST_F(ImportSheetFixture, QIFSheetShowsWhatTheImporterReadsOfDamagedFiles) {
  QProcess oracle;
  oracle.start(QStringLiteral("perl"), {QStringLiteral("tests/core/import/qif_oracle.pl"),
                                        QStringLiteral("1091"), dir.path(), QStringLiteral("4")});
  ASSERT_TRUE(oracle.waitForFinished(60000));
  ASSERT_EQ(oracle.exitCode(), 0) << oracle.readAllStandardError().toStdString();
  const QJsonArray files = QJsonDocument::fromJson(oracle.readAllStandardOutput()).array();
  ASSERT_EQ(files.size(), 4);
  KvOpenDatabaseGuiCtrl* window = showWindow();
  QRandomGenerator random(9106);
  int sheets = 0;
  for (int round = 0; round < 24; ++round) {
    QFile source(files[random.bounded(int(files.size()))].toObject().value("path").toString());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    // Besides, a date and an amount no format reads.
    damageBytes(bytes, random, 6, [](QByteArray& b, int at) {
      b.insert(at, "\nD31/31/99999\nT" + QByteArray(300, '9') + ",,5\n^\n!Account\nN\n^\n");
    });
    SCOPED_TRACE(QStringLiteral("round %1").arg(round).toStdString());
    KvImportQIFGuiCtrl* ctrl =
        openQIFSheet(*db, window, writeFile(QStringLiteral("damaged%1.qif").arg(round), bytes));
    if (!ctrl) {
      // Nothing to import: the importer ended without a sheet.
      ASSERT_TRUE(waitFor([&] { return !db->isAnyImportRunning(); }));
      continue;
    }
    ++sheets;
    KvCImportQIFManager* importer = ctrl->importQIFManager();
    ASSERT_NE(importer, nullptr);
    KvImportQIFAccountSelectionView* rows = ctrl->accountSelectionView();
    ASSERT_EQ(rows->numberOfRows(), qsizetype(importer->temporaryCreatedAccounts().size()));
    QSet<QString> names;
    for (qsizetype row = 0; row < rows->numberOfRows(); ++row) {
      EXPECT_EQ(rows->accountNameAt(int(row)),
                importer->temporaryCreatedAccounts()[size_t(row)]->name);
      names.insert(rows->accountNameAt(int(row)));
    }
    EXPECT_EQ(names.size(), rows->numberOfRows());
    (void)ctrl->window()->grab();
    QTest::mouseClick(ctrl->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !db->isAnyImportRunning() && qifCtrlOf(window) == nullptr; }));
  }
  EXPECT_GT(sheets, 5);
}
