#include "BankingTestSupport.h"
#include "KvErrorLogger.h"
#include "KvHBCIAdministrationJobGuiCtrl.h"
#include "KvHbciJobProgressSheet.h"
#include "KvHbciProgressView.h"
#include "KvHbciTANChallengeView.h"
#include "KvSheetQueueCtrl.h"
#include "KvTextField.h"
#include "LogCapture.h"
#include "Localization.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

const QString kPin = QStringLiteral("Pa:5?");
const QString kNewPin = QStringLiteral("Nq7#x");
const QString kTan = QStringLiteral("T+4'1");

bool leaks(const QString& text) {
  return text.contains(kPin) || text.contains(kNewPin) || text.contains(kTan);
}

}  // namespace

// The PIN, the new PIN and the TAN go through a refused TAN, "Send" anyway, a PIN mismatch and a
// refused new PIN: none of them shows in a Qt message, the error log or an alert on screen.
TEST(SecretLeak, PinsAndTanStayOutOfLogsAndAlerts) {
  QTemporaryDir logs;
  KvErrorLogger logger(logs.path());
  logger.setEnabled(true);
  LogCapture capture;
  QString rendered;
  QWidget window;
  window.resize(700, 600);
  window.show();

  // A TAN the sheet refuses (too long for a bank that takes at most 4 is not known here: the
  // prompt's target refuses it), then sent anyway.
  {
    RecordingTanTarget target;
    target.accept = false;
    target.maxLength = 4;
    auto* prompt = new KvHbciTANChallengeView(QRectF(0, 0, 480, 400), &target,
                                              QStringLiteral("Bitte TAN"), std::nullopt, &window);
    prompt->show();
    prompt->tanTextField()->setText(kTan);
    prompt->submitBtnClicked();
    ASSERT_TRUE(prompt->checkTanAlert());
    ASSERT_TRUE(kvtest::waitUntil([&] { return prompt->checkTanAlert()->isShown(); }));
    rendered += shownTexts(prompt->checkTanAlert()->window());
    buttonTitled(prompt->checkTanAlert()->window(), kvp::tr("_SEND"))->click();
    ASSERT_TRUE(kvtest::waitUntil([&] { return !target.entered.isEmpty(); }));
    EXPECT_EQ(target.entered, QStringList{kTan});
    EXPECT_TRUE(prompt->tanTextField()->text().isEmpty());
    delete prompt;
  }
  // The PIN change: a mismatch, then a new PIN the rule refuses.
  KvHBCIAdministrationJobGuiCtrl ctrl(nullptr, nullptr, nullptr);
  ctrl.setParentWindow(&window);
  for (const QStringList& pins : {QStringList{kPin, kNewPin, kNewPin + QLatin1Char('1')},
                                  QStringList{kPin, QString(), QString()}}) {
    ctrl.startJobChangePIN();
    KvAlert* alert = ctrl.jobValuesAlert();
    ASSERT_TRUE(alert && kvtest::waitUntil([&] { return alert->isShown(); }));
    for (int i = 0; i < 3; ++i) alert->textFields()[i]->setText(pins[i]);
    buttonTitled(alert->window(), kvp::tr("_OK"))->click();
    ASSERT_TRUE(kvtest::waitUntil(
        [&] { return ctrl.state() == KvHBCIAdministrationJobGuiCtrl::State::Idle; }));
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) rendered += shownTexts(w);
  }
  logger.saveToDisk();
  QString logged;
  for (const QString& file : logger.errorLogFiles()) {
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) logged += QString::fromUtf8(f.readAll());
  }
  EXPECT_TRUE(logged.contains(kvp::tr("_HBCI_CHECK_TAN")));  // the warning itself was logged
  EXPECT_FALSE(leaks(logged)) << logged.toStdString();
  EXPECT_FALSE(leaks(rendered)) << rendered.toStdString();
  EXPECT_TRUE(rendered.contains(kvp::tr("_HBCI_PINS_DONT_MATCH")));
  EXPECT_FALSE(leaks(capture.lines().join(QLatin1Char('\n'))));
}
