// Printing a transfer form end to end: the application's services, the real database window on
// a database opened with its password, one transaction selected in the account's list, the
// function bar's form button, the printing window (over the database window) filled from the
// transaction, the built-in SEPA form chosen, one field typed over (Ctrl+W then asks before it
// goes), printed to PDF through the print controller's test file, after which the form closes
// at once; pdftotext -bbox (through the transfer tests' oracle) finds every text, the IBANs,
// the amount and the date among them, where the template places it.
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPageSize>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "KvAccountsSectionGuiCtrl.h"
#include "AppTestDatabase.h"
#include "KvAppServices.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountRelationship.h"
#include "KvCDEntry.h"
#include "KvCDatabaseManager.h"
#include "KvCDateFormatter.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvFunctionBarButton.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxFieldEditor.h"
#include "KvPrintController.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "KvTransferPrintingControlsView.h"
#include "KvTransferPrintingTextField.h"
#include "KvTransferTemplateStore.h"
#include "KvLabel.h"
#include "KvWorkWindow.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

const QString kPassword = QStringLiteral("Tr0ub4dor&3");

// The first child of that class (the views have no meta-object of their own: findChild would
// answer any widget).
template <class T>
T* childOf(QWidget* window) {
  for (QWidget* child : window->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<T*>(child)) return found;
  return nullptr;
}

// The texts of a window's labels, joined by new lines.
QString shownLabels(const QWidget* window) {
  QStringList texts;
  for (const QWidget* child : window->findChildren<QWidget*>())
    if (const auto* label = dynamic_cast<const KvLabel*>(child)) texts << label->text();
  return texts.join(QLatin1Char('\n'));
}

QWidget* shownWindowTitled(const QString& title) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowTitle() == title) return top;
  return nullptr;
}

TEST(KvAppTransferTemplateTest, FormButtonOpensTheFilledFormAndPrintsItsTexts) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  defaults.removeObjectForKey(KvCDatabaseManager::kOpenLastDatabaseKey);
  defaults.removeObjectForKey(KvTransferTemplateStore::lastUsedTemplatePathKey());
  KvAppServices::installServices();
  auto delegate = std::make_unique<KvOsxAppDelegate>();
  delegate->applicationDidFinishLaunching();
  KvCDatabaseManager* databases = delegate->mainAppManager()->theDatabaseManager();
  const QUrl url = kvtest::createProtectedDatabase(databases, QStringLiteral("Forms"), kPassword);
  ASSERT_FALSE(url.isEmpty());
  ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(url, kPassword));
  KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url);
  ASSERT_TRUE(db);
  QTest::qWait(400);  // the automatic updates after opening find nothing to do

  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
  ASSERT_TRUE(tm);
  KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
  account->setTitle(QStringLiteral("Giro"));
  account->setCurrency(QStringLiteral("EUR"));
  account->setIban(QStringLiteral("DE89370400440532013000"));
  account->setBic(QStringLiteral("COBADEFFXXX"));
  account->setHolder_name(QStringLiteral("Erika Mustermann"));
  auto* payee = KvCDAccountRelationship::insertNewObjectInContext(db->managedObjectContext());
  payee->setIban(QStringLiteral("DE02100100100006820101"));
  payee->setBic(QStringLiteral("PBNKDEFFXXX"));
  // Today's: the list shows the current period.
  const QDate today = QDate::currentDate();
  KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
      QDateTime(today, QTime(12, 0), Qt::UTC), kvp::Decimal::fromString(u"-1234.56"), account);
  entry->setTitle(QStringLiteral("Rechnung 42"));
  entry->setTransfer_text(QStringLiteral("Max Mustermann"));
  entry->setTransfer_account_relation(payee);
  KvCDEntry* other = tm->addNewTransactionWithDateAmountToAccount(
      QDateTime(today, QTime(11, 0), Qt::UTC), kvp::Decimal(-5), account);
  other->setTitle(QStringLiteral("Other"));
  ASSERT_TRUE(db->saveChanges(nullptr));

  auto* window = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
  ASSERT_TRUE(window);
  db->setLastRunningSetupVersion(2);
  window->showOpenDatabaseMainGUI(db);
  window->openAccountGui(nullptr);
  auto* finances = dynamic_cast<KvAccountsSectionGuiCtrl*>(window->currentSectionGuiController());
  ASSERT_TRUE(finances);
  finances->selectElements({account});
  QCoreApplication::processEvents();
  auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(finances->currentContentCtrl());
  ASSERT_TRUE(pane);
  KvTransactionListGuiCtrl* listGui = pane->transactionListGuiCtrl();
  ASSERT_TRUE(listGui);
  listGui->recalculateTableViewContents();
  listGui->osx_selectRowsInIndexSet(listGui->indexSetForEntries({entry}));
  ASSERT_EQ(listGui->selectedEntriesForEvent(nullptr), QList<KvCDBasisEntry*>({entry}));
  KvFunctionBarButton* formButton = listGui->transactionListCtrl()->printTransactionButton();
  ASSERT_TRUE(formButton);
  // Shown (in the bar or its overflow menu): the application offers the printing window.
  EXPECT_FALSE(formButton->isHiddenByOwner());
  formButton->click();

  QWidget* form = nullptr;
  const QString title = kvp::Localization::localizedStringOrEmpty(
      QStringLiteral("_TRANSFER_PRINTING_WINDOW_TITLE"), QStringLiteral("KvCoreLocalizable"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return (form = shownWindowTitled(title)) != nullptr; }));
  // Over the database window it was opened from (in its middle across, as far down as the
  // screen lets it be), not in a corner of the screen.
  const QRect under = window->mainWindow()->frameGeometry();
  const QPoint middle = form->frameGeometry().center();
  EXPECT_LE(std::abs(middle.x() - under.center().x()), 2)
      << middle.x() << " " << under.center().x();
  EXPECT_TRUE(under.contains(middle)) << middle.y() << " " << under.top() << "-" << under.bottom();
  auto* controls = childOf<KvTransferPrintingControlsView>(form);
  ASSERT_TRUE(controls);
  // The built-in German SEPA form, as the template menus choose it.
  const QString sepa = QDir(KvTransferTemplateStore::builtInTemplatesFolder())
                           .filePath(QStringLiteral("DE/Standards/SEPA-Überweisung.kvotmpl"));
  controls->openTemplateWithPath(sepa);
  QList<KvTransferPrintingTextField*> fields;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    fields.clear();
    for (QWidget* child : form->findChildren<QWidget*>())
      if (auto* field = dynamic_cast<KvTransferPrintingTextField*>(child);
          field && field->isVisibleTo(form))
        fields << field;
    return fields.size() == 9;
  }));
  const QString date = KvCDateFormatter::standardDateFormatter()->stringFromDate(entry->date());
  // The form's fields in reading order: payee, payee IBAN, BIC, amount, two title lines,
  // payer, payer IBAN, date.
  QStringList texts;
  for (const auto* field : fields) texts << field->stringValue();
  EXPECT_EQ(texts,
            QStringList({"Max Mustermann", "DE02100100100006820101", "PBNKDEFFXXX", texts.value(3),
                         "Rechnung 42", "", "Erika Mustermann", "DE89370400440532013000", date}));
  EXPECT_TRUE(texts.value(3) == QStringLiteral("1234.56") ||
              texts.value(3) == QStringLiteral("1234,56"))
      << texts.value(3).toStdString();
  // The user types over the payer's name.
  KvTransferPrintingTextField* payer = fields[6];
  payer->focusWithCaret(int(payer->text().size()));
  ASSERT_TRUE(payer->currentEditor());
  payer->currentEditor()->selectAll();
  QTest::keyClicks(payer->currentEditor(), QStringLiteral("E MUSTERMANN"));
  QTest::keyClick(payer->currentEditor(), Qt::Key_Tab);
  texts[6] = QStringLiteral("E MUSTERMANN");
  EXPECT_EQ(payer->stringValue(), texts[6]);
  // Typed and not printed: Ctrl+W asks first, and the question's Escape keeps the form as typed.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, Qt::Key_W,
                  Qt::ControlModifier);
  const auto discardQuestion = [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && KvWorkWindow::isPrompt(top) &&
          shownLabels(top).contains(kvp::tr("_UNSENT_FORM_TITLE")))
        return top;
    return static_cast<QWidget*>(nullptr);
  };
  QWidget* question = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (question = discardQuestion()) != nullptr; }))
      << "the typed form closed without a question";
  ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == question; }));
  QTest::keyClick(question->windowHandle(), Qt::Key_Escape);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !discardQuestion(); }));
  ASSERT_TRUE(form->isVisible());
  EXPECT_EQ(payer->stringValue(), texts[6]);

  KvPrintController* printCtrl = KvPrintController::getSharedPrintCtrl();
  ASSERT_TRUE(printCtrl);
  const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
  printCtrl->setPrintsToPDFFileForTesting(pdf, QPageSize(QPageSize::A4));
  controls->printButton()->click();
  ASSERT_TRUE(kvtest::waitUntil([&] { return QFile::exists(pdf) && !printCtrl->isPrinting(); }));
  EXPECT_EQ(printCtrl->printState(), 1);
  printCtrl->setPrintsToPDFFileForTesting(QString());

  QProcess oracle;
  oracle.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("tests/gui/transfer/transfer_print_oracle.py"), pdf,
                QDir(sepa).filePath(QStringLiteral("data.tempdat")), QStringLiteral("0")});
  oracle.write(QJsonDocument(QJsonArray::fromStringList(texts)).toJson());
  oracle.closeWriteChannel();
  ASSERT_TRUE(oracle.waitForFinished(60000));
  EXPECT_EQ(oracle.exitCode(), 0) << oracle.readAll().toStdString();

  form->close();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !shownWindowTitled(title); }));
  db->waitForCryptAndSyncThread();
  delegate->terminate();
  delegate.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
