// A payment QR code end to end: the application's services with a fake camera, the real database
// window on a database opened with a password, an account of the loopback FinTS test bank, the
// payment-order window's QR button, a GiroCode frame made by the independent `qrencode` tool,
// and the form filled from it once the scanner sheet has closed.
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <gtest/gtest.h>

#include "AppWindowTestSupport.h"
#include "BankingTestSupport.h"
#include "FakeQRCameraSource.h"
#include "AppBankTestSupport.h"
#include "JobsTestBank.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAmountEditorView.h"
#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCDAccount.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHbciTransferView.h"
#include "KvMultiPartTextField.h"
#include "KvOsxAppDelegate.h"
#include "KvQRCameraPreviewView.h"
#include "KvQRCodeController.h"
#include "KvTextField.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "Localization.h"
#include "UserDefaults.h"

using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("Tr0ub4dor&3");
const QString kPin = QStringLiteral("Pa:5?");

TEST(KvAppQRCodeTest, ScannedGiroCodeFillsThePaymentOrder) {
  if (QStandardPaths::findExecutable(QStringLiteral("qrencode")).isEmpty())
    GTEST_SKIP() << "qrencode missing";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The code as a printed GiroCode would hold it, drawn by qrencode into a camera frame.
  const QString giroCode = QStringLiteral(
      "BCD\n002\n1\nSCT\nBEVODEBBXXX\nErika Mustermann\nDE88100900001234567892\nEUR12.34\n\n\n"
      "Rechnung 42");
  const QString png = dir.filePath(QStringLiteral("code.png"));
  QProcess qrencode;
  qrencode.start(QStringLiteral("qrencode"),
                 {QStringLiteral("-8"), QStringLiteral("-l"), QStringLiteral("M"),
                  QStringLiteral("-s"), QStringLiteral("4"), QStringLiteral("-o"), png, giroCode});
  ASSERT_TRUE(qrencode.waitForFinished(30000));
  const QImage code(png);
  ASSERT_FALSE(code.isNull());
  QImage frame(640, 480, QImage::Format_RGB32);
  frame.fill(QColor(110, 100, 90));
  for (int y = 0; y < code.height(); ++y)
    for (int x = 0; x < code.width(); ++x)
      frame.setPixel(320 - code.width() / 2 + x, 240 - code.height() / 2 + y, code.pixel(x, y));

  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  kvtest::forgetEarlierRuns();
  KvAppServices::installServices();
  // One camera, the test's own.
  auto camera = std::make_shared<FakeQRCameraSource::State>();
  camera->devices = {{QByteArray("cam0"), QStringLiteral("Desk camera")}};
  camera->defaultId = "cam0";
  KvQRCodeServices::install(std::make_shared<FakeQRCodeServices>(camera));
  KvOsxAppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(delegate, bank, dir.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Household"), kPassword, kPin, banked);
  ASSERT_FALSE(HasFatalFailure());
  KvCDAccount* account = banked.account;

  KvTransactionListGuiCtrl* list = kvtest::showAccountTransactionList(banked);
  ASSERT_TRUE(list);
  list->hbciActionTransferal(account, nullptr);
  KvHbciTransferView* form = nullptr;
  ASSERT_TRUE(
      jobsRunUntil([&] { return (form = kvtest::shownChild<KvHbciTransferView>()) != nullptr; }));

  // A camera is connected: the form offers its QR button.
  ASSERT_TRUE(form->qrButton());
  ASSERT_TRUE(form->qrCodeController());
  form->qrButton()->click();
  KvQRCodeController* scanner = form->qrCodeController();
  ASSERT_TRUE(jobsRunUntil([&] { return scanner->windowForPreview() && camera->live; }));
  QPointer<QDialog> sheet = scanner->windowForPreview();
  EXPECT_TRUE(sheet->isVisible());
  camera->live->deliverFrame(frame);
  ASSERT_TRUE(jobsRunUntil([&] { return !sheet; }));

  EXPECT_EQ(form->empfaengerTextField()->text(), QStringLiteral("Erika Mustermann"));
  EXPECT_EQ(form->ibanTextField()->text().remove(QLatin1Char(' ')),
            QStringLiteral("DE88100900001234567892"));
  EXPECT_EQ(form->bicTextField()->text(), QStringLiteral("BEVODEBBXXX"));
  ASSERT_TRUE(form->amountEditor()->decimalValue());
  EXPECT_EQ(form->amountEditor()->decimalValue()->toString(), QStringLiteral("12.34"));
  ASSERT_FALSE(form->verwendungszweckTextFields().isEmpty());
  EXPECT_EQ(form->verwendungszweckTextFields().first()->text(), QStringLiteral("Rechnung 42"));

  KvQRCodeServices::install(nullptr);
  kvtest::closeBankedDatabase(delegate, banked);
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      KvQRCameraPreviewView::lastUsedDeviceKey());
}

}  // namespace
