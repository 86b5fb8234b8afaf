#include "OFXImportSheetSupport.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTableWidget>

#include "KvButton.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCDateFormatter.h"
#include "KvCImportOFXManager.h"
#include "KvCheckbox.h"
#include "KvImportOFXAccountDataView.h"
#include "KvImportOFXAccountsView.h"
#include "KvImportOFXCancelAcceptView.h"
#include "KvImportOFXFileInformationView.h"
#include "KvImportOFXNumberFormatView.h"
#include "KvImportOFXOptionsView.h"
#include "KvImportOFXSettingsView.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOFXBankAccount.h"
#include "KvOFXStatementTransaction.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"

using namespace importsheettest;

namespace {

qint64 selectedIndex(KvPopUpButton* popUp) {
  const auto items = popUp->menu()->items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == popUp->selectedItem()) return qint64(i);
  return -1;
}

// Chooses the currency `code` in a row's currency pop-up as the user does.
void chooseCurrency(KvPopUpButton* popUp, const QString& code) {
  ASSERT_NE(popUp, nullptr);
  const quint64 iso = KvCCurrencyManager::sharedManager().currencyForIsoCode(code)->iso_num();
  for (KvMenuItem* item : popUp->menu()->items())
    if (quint64(item->tag()) == iso) {
      item->trigger();
      return;
    }
  FAIL() << "no item for " << code.toStdString();
}

QString currencyShown(KvPopUpButton* popUp) {
  const auto currency =
      KvCCurrencyManager::sharedManager().currencyForIsoNum(quint64(popUp->selectedItem()->tag()));
  return currency ? currency->iso_code() : QString();
}

void clickCheck(QTableWidget* table, int row) {
  QTableWidgetItem* item = table->item(row, KvImportOFXAccountsView::ImportColumn);
  ASSERT_NE(item, nullptr);
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

QString dayText(int year, int month, int day) {
  return KvCDateFormatter::standardDateFormatter()->stringFromDate(
      QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC));
}

// The shown rows of the account data view: date | amount | title | payee.
QStringList shownRows(const KvImportOFXAccountDataView& view) {
  QStringList rows;
  for (int row = 0; row < view.numberOfRows(); ++row) {
    QStringList cells;
    for (int column = 0; column < 4; ++column) cells << view.displayTextAt(row, column);
    rows << cells.join(u'|');
  }
  return rows;
}

}  // namespace

// The two accounts of the file: a bank account and a credit card, both ticked, both into new
// accounts in their statements' currencies. The entries of the selected row: each dated the day
// posted, which the import stores (not the day the user made the debit). An existing target closes
// the currency and shows that account's, "create new" opens it again with the statement's. Ticking
// twice ends where it started and refreshes nothing; a target, currency or number-format change
// refreshes every view, and a new format writes the same values differently.
TEST_F(ImportSheetFixture, OFXSheetShowsTheFilesAccountsAndTheirEntries) {
  ScopedOFXReader reader;
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportOFXGuiCtrl* ctrl =
      openOFXSheet(*db, window, writeFile(QStringLiteral("two.ofx"), bankAndCardOFX()));
  ASSERT_NE(ctrl, nullptr);
  KvCImportOFXManager* manager = ctrl->ofxManager();
  KvImportOFXAccountsView* accounts = ctrl->accountsView();
  QTableWidget* table = accounts->accountsTableView();
  ASSERT_EQ(accounts->numberOfRows(), 2);
  EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("1234567"));
  EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("4111000011112222"));
  EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("Bank account"));
  EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("Credit card"));
  EXPECT_TRUE(accounts->isRowChecked(0) && accounts->isRowChecked(1));
  for (int row : {0, 1}) {
    EXPECT_EQ(accounts->targetPopUp(row)->selectedItem()->tag(), 0) << row;
    EXPECT_TRUE(accounts->currencyPopUp(row)->isEnabled()) << row;
  }
  EXPECT_EQ(currencyShown(accounts->currencyPopUp(0)), QStringLiteral("EUR"));
  EXPECT_EQ(currencyShown(accounts->currencyPopUp(1)), QStringLiteral("USD"));
  // "create new", a separator, then the database's accounts in list order.
  const QList<KvCDAccount*> rows = accountRows();
  KvMenu* targets = accounts->targetPopUp(0)->menu();
  ASSERT_EQ(targets->actions().size(), 2 + rows.size());
  EXPECT_TRUE(targets->actions()[1]->isSeparator());
  EXPECT_EQ(targets->items()[0]->text(), QStringLiteral("New Account"));
  EXPECT_EQ(
      ctrl->settingsView()->numberFormatView()->numberFormatPopUpButton()->selectedItem()->tag(),
      0);

  // Nothing selected: no entries; the bank account selected: its two.
  KvImportOFXAccountDataView* data = ctrl->accountDataView();
  EXPECT_EQ(data->dataToImportTableView()->model()->rowCount(), 0);
  accounts->selectRow(0);
  EXPECT_EQ(data->currentAccountIndex(), 0);
  EXPECT_EQ(shownRows(*data), (QStringList{dayText(2026, 1, 5) + "|-1,234.56|Rent January|Landlord",
                                           dayText(2026, 1, 6) + "|2,500.00|Salary|Employer"}));
  EXPECT_FALSE(data->amountWarningAt(0));
  accounts->selectRow(1);
  EXPECT_EQ(shownRows(*data), (QStringList{dayText(2026, 1, 10) + "|-19.99|Books|Bookshop"}));

  // A tick twice: the whole array each time, no refresh (the rows stay the same objects).
  QTableWidgetItem* before = table->item(1, 1);
  clickCheck(table, 1);
  EXPECT_EQ(manager->checkArray(), (QList<bool>{true, false}));
  EXPECT_FALSE(accounts->isRowChecked(1));
  clickCheck(table, 1);
  EXPECT_EQ(manager->checkArray(), (QList<bool>{true, true}));
  EXPECT_EQ(table->item(1, 1), before);

  // The card into Savings: its currency is Savings' and cannot be chosen; back to a new
  // account: choosable again, the statement's currency proposed.
  const qint64 savingsItem = 2 + rows.indexOf(savings);
  accounts->targetPopUp(1)->menu()->itemWithTag(savingsItem)->trigger();
  EXPECT_EQ(manager->targetAccounts(), (QList<qint64>{0, savingsItem}));
  EXPECT_NE(table->item(1, 1), before);  // rebuilt by the importer's answer
  EXPECT_EQ(accounts->targetPopUp(1)->selectedItem()->tag(), savingsItem);
  EXPECT_FALSE(accounts->currencyPopUp(1)->isEnabled());
  EXPECT_EQ(currencyShown(accounts->currencyPopUp(1)), QStringLiteral("EUR"));
  accounts->targetPopUp(1)->menu()->itemWithTag(0)->trigger();
  EXPECT_TRUE(accounts->currencyPopUp(1)->isEnabled());
  EXPECT_EQ(currencyShown(accounts->currencyPopUp(1)), QStringLiteral("USD"));
  // A currency of the user's for the bank account.
  chooseCurrency(accounts->currencyPopUp(0), QStringLiteral("CHF"));
  EXPECT_EQ(manager->currenciesForAccounts(), (QStringList{"CHF", "USD"}));
  EXPECT_EQ(currencyShown(accounts->currencyPopUp(0)), QStringLiteral("CHF"));
  // The selection survives the refreshes.
  EXPECT_EQ(accounts->selectedRow(), 1);
  EXPECT_EQ(data->currentAccountIndex(), 1);

  // Another number format: the same values, written the German way; the file's "-1234.56"
  // no longer reads as the value, so those cells carry the warning sign.
  accounts->selectRow(0);
  ctrl->settingsView()
      ->numberFormatView()
      ->numberFormatPopUpButton()
      ->menu()
      ->itemWithTag(1)
      ->trigger();
  EXPECT_EQ(manager->dataDictionary().value("NumberFormat").toLongLong(), 1);
  EXPECT_EQ(
      ctrl->settingsView()->numberFormatView()->numberFormatPopUpButton()->selectedItem()->tag(),
      1);
  EXPECT_EQ(shownRows(*data), (QStringList{dayText(2026, 1, 5) + "|-1.234,56|Rent January|Landlord",
                                           dayText(2026, 1, 6) + "|2.500,00|Salary|Employer"}));
  ASSERT_TRUE(data->amountWarningAt(0));
  EXPECT_EQ(*data->amountWarningAt(0), QStringLiteral("-1234.56"));
  QAbstractItemModel* model = data->dataToImportTableView()->model();
  const QModelIndex amount = model->index(0, KvImportOFXAccountDataView::AmountColumn);
  EXPECT_FALSE(model->data(amount, Qt::DecorationRole).isNull());
  EXPECT_TRUE(model->data(amount, Qt::ToolTipRole).toString().contains("-1234.56"));
  EXPECT_TRUE(model->data(model->index(0, 0), Qt::DecorationRole).isNull());
  // A number format changes no amount: the importer still holds the file's values.
  EXPECT_EQ(manager->currenciesForAccounts(), (QStringList{"EUR", "USD"}));
  // The apostrophe formats.
  ctrl->settingsView()
      ->numberFormatView()
      ->numberFormatPopUpButton()
      ->menu()
      ->itemWithTag(3)
      ->trigger();
  EXPECT_EQ(data->displayTextAt(0, 1), QStringLiteral("-1'234.56"));
  EXPECT_FALSE(data->amountWarningAt(0));
  QTest::mouseClick(ctrl->cancelAcceptView()->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return !db->isAnyImportRunning() && ofxCtrlOf(window) == nullptr; }));
  EXPECT_EQ(accountRows(), rows);
}

// The sheet opens at 700 × 500 and cannot be made smaller; the entries table takes all extra
// height, the bottom views stay at the bottom. Options toggles its popover; OK with it open
// closes it first and the importer reads the boxes' states: all off and nothing ticked imports
// nothing, and the sheet and the controller go.
TEST_F(ImportSheetFixture, OFXSheetLayoutOptionsAndAcceptWithNothingTicked) {
  ScopedOFXReader reader;
  KvOpenDatabaseGuiCtrl* window = showWindow();
  KvImportOFXGuiCtrl* ctrl =
      openOFXSheet(*db, window, writeFile(QStringLiteral("two.ofx"), bankAndCardOFX()));
  ASSERT_NE(ctrl, nullptr);
  KvImportSheetWindow* sheet = ctrl->window();
  EXPECT_EQ(sheet->size(), QSize(700, 500));
  EXPECT_EQ(sheet->minimumSize(), QSize(700, 500));
  const QRectF settings = ctrl->settingsView()->frame();
  const QRectF accounts = ctrl->accountsView()->frame();
  const QRectF data = ctrl->accountDataView()->frame();
  const QRectF info = ctrl->fileInformationView()->frame();
  EXPECT_EQ(settings, QRectF(0, 0, 700, 82));
  EXPECT_EQ(ctrl->cancelAcceptView()->frame(), QRectF(0, 450, 700, 50));
  EXPECT_EQ(info.bottom(), 450);
  EXPECT_EQ(data.top(), accounts.bottom());
  EXPECT_EQ(data.bottom(), info.top());
  const double okRight = ctrl->cancelAcceptView()->acceptButton()->frame().right();
  sheet->resize(900, 700);
  QApplication::processEvents();
  EXPECT_EQ(ctrl->accountDataView()->frame().height(), data.height() + 200);
  EXPECT_EQ(ctrl->accountsView()->frame(), QRectF(0, accounts.y(), 900, accounts.height()));
  EXPECT_EQ(ctrl->fileInformationView()->frame().height(), info.height());
  EXPECT_EQ(ctrl->cancelAcceptView()->frame(), QRectF(0, 650, 900, 50));
  EXPECT_EQ(ctrl->cancelAcceptView()->acceptButton()->frame().right(), okRight + 200);
  sheet->resize(600, 400);
  QApplication::processEvents();
  EXPECT_GE(sheet->width(), 700);
  EXPECT_GE(sheet->height(), 500);

  KvImportOFXSettingsView* view = ctrl->settingsView();
  EXPECT_EQ(ctrl->importSettings(), (QVariantMap{{"FormateWords", false},
                                                 {"AutoAssingCategory", true},
                                                 {"RemoveSpaces", true},
                                                 {"AutoContact", true},
                                                 {"CreateMissingContact", true}}));
  QTest::mouseClick(view->optionsButton(), Qt::LeftButton);
  ASSERT_NE(view->optionsPopover(), nullptr);
  EXPECT_TRUE(view->optionsView()->isVisible());
  QTest::mouseClick(view->optionsButton(), Qt::LeftButton);
  EXPECT_EQ(view->optionsPopover(), nullptr);
  // Closed by a click outside: forgotten; opened again, the states are the user's.
  QTest::mouseClick(view->optionsButton(), Qt::LeftButton);
  ASSERT_NE(view->optionsPopover(), nullptr);
  for (int i = 0; i < 5; ++i) view->optionsView()->checkbox(i)->setIsON(false);
  view->optionsPopover()->close();
  ASSERT_TRUE(waitFor([&] { return view->optionsPopover() == nullptr; }));
  QTest::mouseClick(view->optionsButton(), Qt::LeftButton);
  ASSERT_NE(view->optionsPopover(), nullptr);
  EXPECT_FALSE(view->optionsView()->checkbox(1)->isON());

  // Nothing ticked; OK is still enabled. With the popover open, OK closes it first.
  for (int row : {0, 1}) clickCheck(ctrl->accountsView()->accountsTableView(), row);
  EXPECT_EQ(ctrl->ofxManager()->checkArray(), (QList<bool>{false, false}));
  EXPECT_TRUE(ctrl->cancelAcceptView()->acceptButton()->isEnabled());
  const QList<KvCDAccount*> before = accountRows();
  std::weak_ptr<KvPopover> popover = view->optionsPopover()->weak_from_this();
  QTest::keyClick(sheet, Qt::Key_Return);
  EXPECT_EQ(view->optionsPopover(), nullptr);
  EXPECT_TRUE(popover.expired() || !popover.lock()->isOpen());
  ASSERT_TRUE(waitFor([&] { return !db->isAnyImportRunning() && ofxCtrlOf(window) == nullptr; }));
  EXPECT_EQ(accountRows(), before);
  EXPECT_TRUE(entriesOf(giro).isEmpty() && entriesOf(savings).isEmpty());
  EXPECT_TRUE(shownSheets(window->mainWindow()).isEmpty());
}

// Without database accounts the target menu is "create new" alone. The file line ends in "; "
// when the file names no OFX version, and starts with the type without encoding and format.
TEST(OFXImportViews, EmptyDatabaseAndFileLine) {
  KvImportOFXGuiCtrl ctrl(nullptr);
  auto account =
      std::make_shared<KvOFXBankAccount>(QStringLiteral("1"), QStringLiteral("<b>99</b>\nx"), 1);
  ctrl.updateGUIWithData(
      {{"AccountsFound",
        QVariantList{QVariant::fromValue(std::static_pointer_cast<KvCImportOFXAccount>(account))}},
       {"AccountsInDatabase", QVariantList()},
       {"AccountsToImportCheckArray", QVariantList{true}},
       {"AccountsToImportToAccountsArray", QVariantList{0}},
       {"AccountsCurrencyArray", QStringList{"XXZ"}},
       {"AccountsCurrencySelectionAvailableArray", QVariantList{true}},
       {"FileEncoding", "USASCII"},
       {"FileFormat", "OFXSGML"},
       {"FileHeaderVersion", 100u},
       {"FileOFXVersion", 0u}});
  KvImportOFXAccountsView* accounts = ctrl.accountsView();
  ASSERT_EQ(accounts->numberOfRows(), 1);
  EXPECT_EQ(accounts->targetPopUp(0)->menu()->actions().size(), 1);
  EXPECT_EQ(accounts->targetPopUp(0)->selectedItem()->tag(), 0);
  // A file's text is shown as it is, on one line, never as markup.
  EXPECT_EQ(accounts->accountsTableView()->item(0, 1)->text(), QStringLiteral("<b>99</b> x"));
  // An unknown currency code shows the first currency.
  EXPECT_EQ(selectedIndex(accounts->currencyPopUp(0)), 0);
  // Rows beyond the arrays and negative items send nothing and change nothing.
  accounts->toggleImportAtRow(1);
  accounts->changeTargetAtRow(-1, 0);
  accounts->changeTargetAtRow(0, -3);
  accounts->changeCurrencyAtRow(4, 0);
  EXPECT_TRUE(accounts->isRowChecked(0));
  EXPECT_EQ(accounts->targetPopUp(0)->selectedItem()->tag(), 0);

  KvLabel* line = ctrl.fileInformationView()->ofxFileInformationDetailLabel();
  EXPECT_EQ(line->text(),
            QStringLiteral("Character encoding: USASCII; Format: OFXSGML; Type: 100; "));
  ctrl.updateGUIWithData({{"FileOFXVersion", 211u}});
  EXPECT_EQ(
      line->text(),
      QStringLiteral("Character encoding: USASCII; Format: OFXSGML; Type: 100; Version: 211"));
  KvImportOFXGuiCtrl other(nullptr);
  other.updateGUIWithData({{"FileHeaderVersion", 200u}, {"FileOFXVersion", 220u}});
  EXPECT_EQ(other.fileInformationView()->ofxFileInformationDetailLabel()->text(),
            QStringLiteral("Type: 200; Version: 220"));
  // No dictionary, no change; accepting without importer just ends.
  other.updateGUIWithData({});
  EXPECT_EQ(other.fileInformationView()->ofxFileInformationDetailLabel()->text(),
            QStringLiteral("Type: 200; Version: 220"));
  other.acceptImportSettings();
}

// The file's amount text: after "<TRNAMT>", up to the next tag or line end, at most 64
// characters, trimmed; read as a plain number in the chosen format, never as arithmetic. The
// cell shows the reader's value; a text that reads otherwise (or not at all) gives the sign.
TEST(OFXImportViews, AmountTextIsOnlyACheck) {
  using View = KvImportOFXAccountDataView;
  EXPECT_EQ(View::amountStringFromOriginalDataString(QString()), std::nullopt);
  EXPECT_EQ(View::amountStringFromOriginalDataString("<STMTTRN><NAME>x"), std::nullopt);
  EXPECT_EQ(View::amountStringFromOriginalDataString("<TRNAMT> -12.50 <FITID>1"),
            QStringLiteral("-12.50"));
  EXPECT_EQ(View::amountStringFromOriginalDataString("<TRNAMT>7,5\r\n<FITID>1"),
            QStringLiteral("7,5"));
  EXPECT_EQ(View::amountStringFromOriginalDataString("<TRNAMT>" + QString(200, u'9')),
            QString(64, u'9'));
  EXPECT_EQ(View::amountStringFromOriginalDataString("<TRNAMT></TRNAMT>"), QString());

  View view;
  EXPECT_EQ(view.decimalNumberInCurrentFormatForString("1,234.50"),
            kvp::Decimal::fromString(u"1234.50"));
  EXPECT_EQ(view.decimalNumberInCurrentFormatForString(""), std::nullopt);
  EXPECT_EQ(view.decimalNumberInCurrentFormatForString("3-4"), std::nullopt);
  EXPECT_EQ(view.decimalNumberInCurrentFormatForString("2*3"), std::nullopt);
  view.updateGuiWithInformation({{"NumberFormat", 4}});
  EXPECT_EQ(view.decimalNumberInCurrentFormatForString("1'234,50"),
            kvp::Decimal::fromString(u"1234.50"));
  EXPECT_EQ(view.amountTextForValue(kvp::Decimal::fromString(u"-1234.5")),
            QStringLiteral("-1'234,50"));
  // More digits than cents: shown as imported, rounded to cents, halves away from zero.
  EXPECT_EQ(view.amountTextForValue(kvp::Decimal::fromString(u"-0.125")), QStringLiteral("-0,13"));
  EXPECT_EQ(view.amountTextForValue(std::nullopt), QString());
}
