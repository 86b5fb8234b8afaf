// The data sheet printed to PDF through the print controller, read back with pdftotext.
#include "AccountSettingsTestSupport.h"

#include "KvAccountSettingsPaneCtrl.h"
#include "KvPrintController.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QPageSize>

using namespace accountsettingstest;

namespace {

// Each test owns the controller it prints through. printToText takes an account from its settings
// view through a finished print job to the plain text of the PDF.
class PrintTest : public AccountSettingsFixture {
 protected:
  void SetUp() override {
    // If the base setup fails fatally, this returns at once and no controller is made.
    ASSERT_NO_FATAL_FAILURE(AccountSettingsFixture::SetUp());
    // The application makes the one shared controller at launch; the test makes its own.
    printController = std::make_unique<KvPrintController>();
  }
  void TearDown() override {
    // The settings view is destroyed before the controller it printed through, and both go before
    // the base fixture takes down its own state.
    settings.reset();
    printController.reset();
    AccountSettingsFixture::TearDown();
  }
  std::unique_ptr<KvPrintController> printController;
  QString printToText(KvCDAccount* account, const QString& name) {
    KvAccountSettings* view = show(account);
    // The data segment is loaded before anything is printed; with it in place the view has to
    // report that printing is available.
    view->loadAccountSettings();
    EXPECT_TRUE(view->isPrintAvailable());
    KvPrintController* controller = KvPrintController::getSharedPrintCtrl();
    // ASSERT macros need a void function and this one returns a QString, so the checks only record
    // failures and a null controller needs its own early return.
    EXPECT_EQ(controller, printController.get());
    if (!controller) return QString();
    const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
    controller->setPrintsToPDFFileForTesting(pdf, QPageSize(QPageSize::A4));
    view->printAction(nullptr);
    // The job advances in the event loop, so the loop has to be turned here until it ends. After
    // 20000 ms the wait gives up and the next check reports the hang.
    QElapsedTimer timer;
    timer.start();
    while (controller->isPrinting() && timer.elapsed() < 20000) QCoreApplication::processEvents();
    EXPECT_FALSE(controller->isPrinting());
    QProcess pdftotext;
    // The final "-" sends the text to standard output, where it is read below, and -layout keeps
    // the arrangement of the page.
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(pdftotext.waitForFinished(20000));
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
  }
};

}  // namespace

TEST_F(PrintTest, GermanSheetHoldsTheAccountsData) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
  const QString text = printToText(giro, QStringLiteral("giro"));
  for (const char* expected : {"Giro", "Erika Mustermann", "DE02120300000000202051", "BYLADEM1001",
                               "12030000", "1234567890"})
    EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n"
                                                              << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Code Banque")));
}

TEST_F(PrintTest, FrenchSheetHoldsTheCodesAndTheRIBKey) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
  const QString text = printToText(courant, QStringLiteral("courant"));
  // The parts add up to the IBAN: FR14, bank 20041, branch 01005, account 0500013M026 and key 06.
  // The last string is the same four parts without FR14, separated by spaces.
  for (const char* expected :
       {"Compte courant", "Marianne Dupont", "Code Banque", "20041", "Code Guichet", "01005",
        "0500013M026", "La Banque Postale", "PSSTFRPPPAR", "FR1420041010050500013M02606",
        "20041 01005 0500013M026 06"})
    EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n"
                                                              << text.toStdString();
}

TEST_F(PrintTest, PageCountFollowsTheSetAttributes) {
  accounts->changeCurrencyForAccount(QStringLiteral("EUR"), courant);
  KvAccountSettings* view = show(courant);
  // Title, country, account id, holder, bank name, BIC, IBAN and currency set (8) + French 3.
  view->printCtrlInitializeLayoutWithSize(QSizeF(500, 220));
  EXPECT_EQ(view->numberOfPages(), 1);
  // If the eleven rows are equally high and fit a height of 220, each takes at most 20. Three
  // pages at height 100 then mean 5 + 5 + 1 rows.
  view->printCtrlInitializeLayoutWithSize(QSizeF(500, 100));
  EXPECT_EQ(view->numberOfPages(), 3);
  // The French codes of the sheet.
  using Codes = std::pair<QString, QString>;
  // An id shorter than five digits is all bank code, padded with zeros on the left, and the empty
  // rest becomes 00000.
  EXPECT_EQ(KvAccountSettings::frenchCodesForBankID(QStringLiteral("3000")),
            Codes(QStringLiteral("03000"), QStringLiteral("00000")));
  // The first five digits are the bank code; the rest, 0081, is padded to the five digits of a
  // branch code.
  EXPECT_EQ(KvAccountSettings::frenchCodesForBankID(QStringLiteral("300040081")),
            Codes(QStringLiteral("30004"), QStringLiteral("00081")));
  // A rest longer than five digits is kept whole: 008199 is not cut.
  EXPECT_EQ(KvAccountSettings::frenchCodesForBankID(QStringLiteral("30004008199")),
            Codes(QStringLiteral("30004"), QStringLiteral("008199")));
}
