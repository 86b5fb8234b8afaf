// The payment-order window and form against the loopback FinTS test bank: the jobs it offers,
// the field limits and character rule, the job values, the window's states and a SEPA transfer
// with TAN from the form to the bank's recorded pain.001.
#include "TransferFormTestSupport.h"

#include "KvAmountEditorTextField.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"

#include <QtGui/QScreen>

#include <algorithm>
#include <gtest/gtest.h>

#include <QtWidgets/QMenu>

#include "KvColor.h"
#include "KvWorkWindow.h"

using namespace ledgertest;

TEST(TransferJobsTable, FamiliesLimitsAndChangeJobs) {
  struct Row {
    const char* code;
    bool sepa;
    const char* change;
  };
  const Row rows[] = {{"HKCCS", true, nullptr},  {"HKUEB", false, nullptr},
                      {"HKUMB", false, nullptr}, {"HKCUM", true, nullptr},
                      {"HKTUE", false, "HKTUA"}, {"HKDAE", false, "HKDAN"},
                      {"HKCSE", true, "HKCSA"},  {"HKCDE", true, "HKCDN"}};
  ASSERT_EQ(KvHbciTransferJob::all().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const KvHbciTransferJob& job = KvHbciTransferJob::all()[i];
    SCOPED_TRACE(rows[i].code);
    EXPECT_STREQ(job.code, rows[i].code);  // menu order
    EXPECT_EQ(job.isSepa(), rows[i].sepa);
    EXPECT_EQ(job.payeeLimit(), rows[i].sepa ? 70 : 54);
    EXPECT_EQ(job.purposeLineLimit(), rows[i].sepa ? 35 : 27);
    EXPECT_EQ(job.changeCode ? QString::fromLatin1(job.changeCode) : QString(),
              rows[i].change ? QString::fromLatin1(rows[i].change) : QString());
    if (rows[i].change) {
      EXPECT_EQ(KvHbciTransferJob::forChangeCode(QLatin1String(rows[i].change)), &job);
      EXPECT_TRUE(KvHbciTransferJob::isChangeJob(QLatin1String(rows[i].change)));
    }
  }
  EXPECT_EQ(KvHbciTransferJob::forCode(QStringLiteral("HKSAL")), nullptr);
  EXPECT_TRUE(KvHbciTransferJob::touchesHeldOrders(QStringLiteral("HKCDN")));
  EXPECT_FALSE(KvHbciTransferJob::touchesHeldOrders(QStringLiteral("HKCCS")));
}

// Amounts of payment codes, read exactly or not at all.
TEST(TransferQRCodeAmount, ReadsExactlyOrNotAtAll) {
  struct Row {
    const char* text;
    bool usOnly;
    const char* expected;  // null: no amount
  };
  const Row rows[] = {{"1.234,56", false, "1234.56"}, {"1234.56", false, "1234.56"},
                      {"12,50", false, "12.50"},      {"1.234,5", false, nullptr},
                      {"12.345", false, nullptr},     {"abc", false, nullptr},
                      {"-7.10", false, "7.10"},       {" 1 000.00", false, "1000.00"},
                      {"1,234.56", true, "1234.56"},  {"12,50", true, nullptr},
                      {"", false, nullptr},           {"0.001", false, nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto amount = KvHbciTransferView::qrCodeAmount(QString::fromUtf8(row.text), row.usOnly);
    if (!row.expected) {
      EXPECT_FALSE(amount);
      continue;
    }
    ASSERT_TRUE(amount);
    EXPECT_EQ(*amount, kvp::Decimal::fromString(QString::fromLatin1(row.expected)));
  }
}

TEST_F(TransferFormTest, OffersTheBanksJobsAndLimitsTheSepaFields) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  KvHbciTransferView* view = form();
  // The bank offers HKCCS only (its held-order lists are no new orders).
  ASSERT_EQ(view->transferTypePopUpButton()->menu()->items().size(), 1u);
  EXPECT_EQ(view->layoutMode(), QStringLiteral("HKCCS"));
  EXPECT_TRUE(view->layoutModeIsSEPA());
  EXPECT_EQ(ctrl->window()->windowTitle(), kvp::tr("_HBCI_SEPA_TRANSFER"));
  EXPECT_TRUE(KvHbciTransferView::isInView(view->ibanTextField()));
  EXPECT_FALSE(KvHbciTransferView::isInView(view->blzTextField()));
  EXPECT_EQ(view->maximaleVerwendungszweckZeilen(), 4u);
  // A PIN/TAN account shows the TAN rows, preselecting the bank's method.
  ASSERT_TRUE(view->tanMethodPopUpButton());
  EXPECT_EQ(view->tanMethodPopUpButton()->selectedItem()->tag(), 942);
  EXPECT_EQ(online->tanMethodCodesInBankOrderForAccount(account), QStringList{"942"});

  const QString longName = QString(80, QLatin1Char('a'));
  // Typed, pasted and filled text all stop at the family's limits.
  typeInto(view->empfaengerTextField(), longName);
  EXPECT_EQ(view->empfaengerTextField()->text().size(), 70);
  view->setTextThroughRule(view->empfaengerTextField(), QStringLiteral("Jörg Müßig & Söhne"));
  const QString converted = view->empfaengerTextField()->text();
  EXPECT_TRUE(view->isValidSepaString(converted)) << converted.toStdString();
  KvMultiPartTextField* line = view->verwendungszweckTextFields().first();
  view->setTextThroughRule(line, QString(50, QLatin1Char('x')));
  EXPECT_EQ(line->text().size(), 35);
  // Pasting deals the text out over further lines, each through the rule.
  line->setText(QString());
  QApplication::clipboard()->setText(
      QStringLiteral("%1%2").arg(QString(35, QLatin1Char('b')), QStringLiteral("Ärger_ok")));
  line->focusWithCaret(0);
  line->paste(nullptr);
  ASSERT_GE(view->verwendungszweckTextFields().size(), 2);
  EXPECT_EQ(view->verwendungszweckTextFields().first()->text(), QString(35, QLatin1Char('b')));
  EXPECT_TRUE(view->isValidSepaString(view->verwendungszweckTextFields()[1]->text()));
  // Never more than four lines.
  while (view->addVerwendungszweckZeileAndRelayout(true)) {
  }
  EXPECT_EQ(view->verwendungszweckTextFields().size(), 4);
}

TEST_F(TransferFormTest, JobValuesFollowTheSettersOfTheSepaTransfer) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  KvHbciTransferView* view = form();
  fillSepaOrder();
  view->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"-12.5"));
  auto [code, values] = view->jobCodeAndValues();
  EXPECT_EQ(code, QStringLiteral("HKCCS"));
  auto* sepa = dynamic_cast<KvHBCI_HKCCS_JobValues*>(values.get());
  ASSERT_TRUE(sepa);
  EXPECT_EQ(sepa->creditorName, QStringLiteral("Erika Mustermann"));
  EXPECT_EQ(sepa->creditorAccIBAN, QStringLiteral("DE88100900001234567892"));
  EXPECT_EQ(sepa->creditorAgentBIC, QStringLiteral("BEVODEBBXXX"));
  EXPECT_EQ(sepa->amount, QStringLiteral("12.50"));  // the sign is dropped
  EXPECT_EQ(sepa->currency, QStringLiteral("EUR"));
  EXPECT_EQ(sepa->remittanceInformation, QStringLiteral("Rechnung 42"));
  // No purpose at all goes as "-".
  for (KvMultiPartTextField* line : view->verwendungszweckTextFields()) line->setText(QString());
  EXPECT_EQ(dynamic_cast<KvHBCI_HKCCS_JobValues*>(view->jobCodeAndValues().second.get())
                ->remittanceInformation,
            QStringLiteral("-"));
}

// From the form to the bank: the saved PIN, method 942, the TAN typed into the prompt, the
// success alert without the TAN, and the bank's pain.001 holding exactly what was typed.
TEST_F(TransferFormTest, SendsATypedSepaTransferWithTan) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ASSERT_NO_FATAL_FAILURE(savePin(kTransferPin));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  fillSepaOrder();
  form()->submitButtonPressed();
  EXPECT_EQ(kvp::UserDefaults::standardUserDefaults().integerForKey(
                KvHbciTransferGuiCtrl::tanMethodPrefKeyForAccount(account)),
            942);
  ASSERT_TRUE(ctrl->runningJob());
  EXPECT_EQ(ctrl->runningJobType(), QStringLiteral("HKCCS"));
  ASSERT_TRUE(jobsRunUntil(
      [&] { return ctrl->progressView() && ctrl->progressView()->waitingForTanInput(); }));
  // The window refuses to close while the prompt waits, and so does the database.
  ctrl->window()->close();
  EXPECT_TRUE(ctrl->window()->isVisible());
  KvErrorPtr closeError;
  EXPECT_FALSE(ctrl->canBeCancelClosed(&closeError));
  ASSERT_TRUE(closeError);
  KvHbciTANChallengeView* prompt = ctrl->progressView()->tanChallengeView();
  ASSERT_NO_FATAL_FAILURE(typeInto(prompt->tanTextField(), kTransferTan));
  prompt->submitBtnClicked();
  ASSERT_TRUE(
      jobsRunUntil([&] { return ctrl->currentAlert() && ctrl->currentAlert()->isShown(); }));
  KvAlert* alert = ctrl->currentAlert();
  EXPECT_TRUE(alertTexts().contains(kvp::tr("_HBCI_JOB_SUCCESSFUL")));
  EXPECT_TRUE(alertTexts().contains(kvp::tr("_HBCI_USED_TAN")));
  EXPECT_FALSE(alertTexts().contains(kTransferTan));
  EXPECT_TRUE(buttonTitled(alert->window(), kvp::tr("_HBCI_SIMILAR_ORDER")));

  const QString pain = bank.record() + QStringLiteral(".pain1.xml");
  ASSERT_TRUE(QFile::exists(pain));
  QProcess xmllint;
  xmllint.start(QStringLiteral("xmllint"),
                {QStringLiteral("--noout"), QStringLiteral("--schema"),
                 QStringLiteral("resources/SEPA_XML_Schemata/pain.001.003.03.xsd"), pain});
  ASSERT_TRUE(xmllint.waitForFinished(60000));
  EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
  QFile file(pain);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString xml = QString::fromUtf8(file.readAll());
  for (const char* part :
       {"<Nm>Erika Mustermann</Nm>", "<IBAN>DE88100900001234567892</IBAN>",
        "<BIC>BEVODEBBXXX</BIC>", ">12.34</InstdAmt>", "<Ustrd>Rechnung 42</Ustrd>"})
    EXPECT_TRUE(xml.contains(QString::fromLatin1(part))) << part;
  EXPECT_EQ(xml.count(QStringLiteral("<CdtTrfTxInf>")), 1);
  // "Close" ends the window; the controller lets go of itself.
  buttonTitled(alert->window(), kvp::tr("_CLOSE"))->click();
  EXPECT_TRUE(kvtest::waitUntil([&] { return ctrl->isClosed(); }));
  const std::weak_ptr<KvHbciTransferGuiCtrl> weak = ctrl;
  ctrl.reset();
  EXPECT_TRUE(kvtest::waitUntil([&] { return weak.expired(); }));

  // hbci4java's SEPA parser reads the same order.
  const QMap<QString, QString> read = hbci4javaReadsPain(pain);
  if (read.isEmpty()) GTEST_SKIP() << "hbci4java with its XML binding is not installed";
  EXPECT_EQ(read.value(QStringLiteral("dst.name")), QStringLiteral("Erika Mustermann"));
  EXPECT_EQ(read.value(QStringLiteral("dst.iban")), QStringLiteral("DE88100900001234567892"));
  EXPECT_EQ(read.value(QStringLiteral("dst.bic")), QStringLiteral("BEVODEBBXXX"));
  EXPECT_EQ(read.value(QStringLiteral("value")), QStringLiteral("12.34"));
  EXPECT_EQ(read.value(QStringLiteral("curr")), QStringLiteral("EUR"));
  EXPECT_EQ(read.value(QStringLiteral("usage")), QStringLiteral("Rechnung 42"));
}

// Answers the PIN dialog that is about to open (it runs its own loop) with `button`, the PIN
// field left empty.
void answerPinDialogLater(const QString& button) {
  QTimer::singleShot(0, [button] {
    kvtest::waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal())
          if (KvButton* b = buttonTitled(w, button); b && b->isEnabled()) {
            b->click();
            return true;
          }
      return false;
    });
  });
}

TEST_F(TransferFormTest, AnEmptyPinSendsNothingAndSaysSo) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  fillSepaOrder();
  const int before = bank.records().size();
  // A cancelled PIN dialog leaves the form as it was.
  answerPinDialogLater(kvp::tr("_CANCEL"));
  form()->submitButtonPressed();
  EXPECT_EQ(ctrl->state(), KvHbciTransferGuiCtrl::State::Editing);
  EXPECT_FALSE(ctrl->currentAlert());
  // An empty PIN is not sent, and the user hears why.
  answerPinDialogLater(kvp::tr("_OK"));
  form()->submitButtonPressed();
  EXPECT_FALSE(ctrl->runningJob());
  if (ctrl->currentAlert()) EXPECT_TRUE(alertTexts().contains(kvp::tr("_HBCI_EMPTY_PIN")));
  QApplication::processEvents();
  EXPECT_EQ(bank.records().size(), before);
}

// An amount the reading refuses stays in the field, marked, and the order does not go out with
// the amount typed before it; corrected, it is read.
TEST_F(TransferFormTest, ARefusedAmountIsMarkedAndSendsNothing) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ASSERT_NO_FATAL_FAILURE(savePin(kTransferPin));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  fillSepaOrder();
  const QString savedLocale = KvCNumberFormatter::standardNumberFormatter()->locale();
  KvCNumberFormatter::standardNumberFormatter()->setLocale(QStringLiteral("C"));
  KvAmountEditorView* amount = form()->amountEditor();
  KvTextField* field = amount->amountTextField();
  field->setText(QString());
  typeInto(field, QStringLiteral("61 75"));
  field->resignFirstResponder();
  EXPECT_EQ(field->text(), QStringLiteral("61 75"));
  EXPECT_EQ(field->cell().markedCharacters().size(), 1);
  EXPECT_EQ(*amount->decimalValue(), kvp::Decimal::fromString(u"12.34"));
  form()->submitButtonPressed();
  EXPECT_FALSE(ctrl->runningJob());
  EXPECT_TRUE(field->isEditing());
  // Corrected as the user does: the refused text selected and typed over.
  field->currentEditor()->selectAll();
  QTest::keyClick(field->currentEditor(), Qt::Key_Backspace);
  typeInto(field, QStringLiteral("61,75"));
  field->resignFirstResponder();
  EXPECT_TRUE(field->cell().markedCharacters().isEmpty());
  EXPECT_EQ(*amount->decimalValue(), kvp::Decimal::fromString(u"61.75"));
  KvCNumberFormatter::standardNumberFormatter()->setLocale(savedLocale);
}

TEST_F(TransferFormTest, ACancelledTanCancelsTheJobWithAWarning) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ASSERT_NO_FATAL_FAILURE(savePin(kTransferPin));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  fillSepaOrder();
  form()->submitButtonPressed();
  ASSERT_TRUE(jobsRunUntil(
      [&] { return ctrl->progressView() && ctrl->progressView()->waitingForTanInput(); }));
  ctrl->progressView()->tanChallengeView()->cancelBtnClicked();
  EXPECT_FALSE(ctrl->progressView());
  ASSERT_TRUE(ctrl->currentAlert());
  const QString texts = alertTexts();
  EXPECT_TRUE(texts.contains(kvp::tr("_HBCI_TAN_CHALLENGE_CANCELED")));
  // The bank has the order (it asked for its TAN): the alert says so, not that nothing was sent.
  EXPECT_TRUE(texts.contains(kvp::tr("_HBCI_TAN_CHALLENGE_CANCELED_DESC")));
  EXPECT_FALSE(texts.contains(QStringLiteral("not sent"))) << texts.toStdString();
  EXPECT_TRUE(KvHbciTransferView::isInView(form()));
  EXPECT_TRUE(jobsRunUntil([&] { return !ctrl->runningJob(); }));
  // The dialog that carried the order ends with the bank.
  const QStringList lines = bank.requestLines();
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines[lines.size() - 2].contains(QStringLiteral("HKCCS HKTAN")))
      << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral("HKEND"))) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.last().section(' ', 0, 0), lines[lines.size() - 2].section(' ', 0, 0));
}

TEST_F(TransferFormTest, TheTanLengthRuleUsesTheSendingAccount) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  // Opened from a contact: no account given, the sending account is the form's.
  ctrl = std::make_shared<KvHbciTransferGuiCtrl>(db.get(), nullptr);
  ctrl->showGUI();
  ASSERT_TRUE(ctrl->transferView());
  EXPECT_EQ(ctrl->transferView()->selectedHbciAccount(), account);
  fillSepaOrder();
  savePin(kTransferPin);
  ctrl->transferView()->submitButtonPressed();
  ASSERT_TRUE(ctrl->runningJob());
  // The bank names a TAN of at most 6 characters for method 942.
  EXPECT_EQ(ctrl->expectedMaxTanLength(), online->maxTanLengthForAccount(account));
  ASSERT_TRUE(online->maxTanLengthForAccount(account));
  EXPECT_FALSE(ctrl->acceptTan(QStringLiteral("123")));
  EXPECT_TRUE(ctrl->acceptTan(QStringLiteral("1234")));
  EXPECT_FALSE(ctrl->acceptTan(
      QString(int(*online->maxTanLengthForAccount(account)) + 1, QLatin1Char('1'))));
  ASSERT_TRUE(jobsRunUntil(
      [&] { return ctrl->progressView() && ctrl->progressView()->waitingForTanInput(); }));
  ctrl->cancelTanPrompt();
}

TEST_F(TransferFormJobsTest, TheJobMenuFollowsTheBanksJobsInTheTablesOrder) {
  EXPECT_EQ(menuCodes(), (QStringList{QStringLiteral("HKCCS"), QStringLiteral("HKUEB"),
                                      QStringLiteral("HKCSE"), QStringLiteral("HKCDE")}));
  EXPECT_EQ(form()->layoutMode(), QStringLiteral("HKCCS"));
  EXPECT_FALSE(form()->selectJob(QStringLiteral("HKDAE")));  // not offered
  EXPECT_EQ(form()->layoutMode(), QStringLiteral("HKCCS"));
}

// Limits and the character rule per family, for typed, pasted and filled text.
// The IBAN warning sign grows from a point in front of its label within 0.2 s of the form's
// clock while the label moves aside; a valid IBAN sends it back from where it is, a new mistake
// turns it round again, and at the end of its way out it is gone and the label back in place.
TEST_F(TransferFormJobsTest, WarningSignsMoveInAndOutOnTheFormsClock) {
  KvHbciTransferView* view = form();
  double now = 0;
  view->setAnimationClock([&now] { return now; });
  const QRectF label = view->ibanLabel()->frame();
  const double h = label.height();
  view->ibanTextField()->setText(QStringLiteral("DE88100900001234567893"));
  view->checkIfIbanAndBicAreValidAndToggleWarningSigns();
  KvButton* sign = view->ibanWarningSign();
  ASSERT_TRUE(sign);
  EXPECT_TRUE(view->isWarningSignAnimating(true));
  EXPECT_EQ(sign->frame(),
            QRectF(std::round(label.x() + h / 2), std::round(label.y() + h / 2), 0, 0));
  EXPECT_EQ(view->ibanLabel()->frame().x(), label.x());
  now += 0.1;
  view->advanceWarningSignAnimations();
  EXPECT_NEAR(view->warningSignProgress(true), 0.5, 1e-9);
  EXPECT_NEAR(sign->frame().width(), h / 2, 1e-9);
  EXPECT_NEAR(view->ibanLabel()->frame().x(), label.x() + (h + 5) / 2, 1e-9);
  // Checking again while it moves in changes nothing.
  view->checkIfIbanAndBicAreValidAndToggleWarningSigns();
  EXPECT_NEAR(view->warningSignProgress(true), 0.5, 1e-9);
  now += 0.1;
  view->advanceWarningSignAnimations();
  EXPECT_FALSE(view->isWarningSignAnimating(true));
  EXPECT_EQ(sign->frame(), QRectF(label.x(), label.y(), h, h));
  EXPECT_NEAR(view->ibanLabel()->frame().x(), label.x() + h + 5, 1e-9);
  EXPECT_NEAR(view->ibanLabel()->frame().right(), label.right(), 1e-9);

  // Valid: out from where it stands; a mistake half-way turns it back from there.
  view->ibanTextField()->setText(QStringLiteral("DE88100900001234567892"));
  view->checkIfIbanAndBicAreValidAndToggleWarningSigns();
  now += 0.05;
  view->advanceWarningSignAnimations();
  EXPECT_NEAR(view->warningSignProgress(true), 0.75, 1e-9);
  view->ibanTextField()->setText(QStringLiteral("DE88100900001234567893"));
  view->checkIfIbanAndBicAreValidAndToggleWarningSigns();
  EXPECT_EQ(view->ibanWarningSign(), sign);
  now += 0.1;
  view->advanceWarningSignAnimations();
  EXPECT_NEAR(view->warningSignProgress(true), 0.875, 1e-9);
  view->ibanTextField()->setText(QStringLiteral("DE88100900001234567892"));
  view->checkIfIbanAndBicAreValidAndToggleWarningSigns();
  now += 0.2;
  view->advanceWarningSignAnimations();
  EXPECT_FALSE(view->ibanWarningSign());
  EXPECT_FALSE(view->isWarningSignAnimating(true));
  EXPECT_EQ(view->ibanLabel()->frame(), label);

  // The BIC sign moves on its own; the national family removes a sign at once.
  view->bicTextField()->setText(QStringLiteral("BEVO"));
  view->checkIfIbanAndBicAreValidAndToggleWarningSigns();
  EXPECT_TRUE(view->bicWarningSign());
  EXPECT_FALSE(view->ibanWarningSign());
  ASSERT_TRUE(view->selectJob(QStringLiteral("HKUEB")));
  EXPECT_FALSE(view->bicWarningSign());
  EXPECT_FALSE(view->isWarningSignAnimating(false));
}

TEST_F(TransferFormJobsTest, NationalFieldsTakeTheDtausRuleAndTheBanksLines) {
  ASSERT_TRUE(form()->selectJob(QStringLiteral("HKUEB")));
  KvHbciTransferView* view = form();
  EXPECT_FALSE(view->layoutModeIsSEPA());
  EXPECT_EQ(ctrl->window()->windowTitle(), kvp::tr("_HBCI_TRANSFER_INLAND"));
  EXPECT_TRUE(KvHbciTransferView::isInView(view->blzTextField()));
  EXPECT_FALSE(KvHbciTransferView::isInView(view->ibanTextField()));
  EXPECT_EQ(view->maximaleVerwendungszweckZeilen(), 14u);
  // The text keys of the bank.
  ASSERT_TRUE(KvHbciTransferView::isInView(view->transferSubTypePopUpButton()));
  EXPECT_EQ(view->transferSubTypePopUpButton()->menu()->items().size(), 2u);

  typeInto(view->empfaengerTextField(), QString(60, QLatin1Char('m')));
  EXPECT_EQ(view->empfaengerTextField()->text().size(), 54);
  view->empfaengerTextField()->setText(QString());
  typeInto(view->empfaengerTextField(), QStringLiteral("Jörg Müller_Söhne"));
  EXPECT_EQ(view->empfaengerTextField()->text(),
            KvDTAUSConverter::stringToValidDtausString(QStringLiteral("Jörg Müller_Söhne")));
  KvMultiPartTextField* line = view->verwendungszweckTextFields().first();
  view->setTextThroughRule(line, QString(40, QLatin1Char('z')));
  EXPECT_EQ(line->text().size(), 27);
  view->setTextThroughRule(line, QStringLiteral("Straße_1"));
  EXPECT_EQ(line->text(), KvDTAUSConverter::stringToValidDtausString(QStringLiteral("Straße_1")));
}

// The payee name splits after 27 characters; the job values follow the setters of the job.
TEST_F(TransferFormJobsTest, DomesticValuesSplitTheNameAfter27Characters) {
  ASSERT_TRUE(form()->selectJob(QStringLiteral("HKUEB")));
  KvHbciTransferView* view = form();
  view->blzTextField()->setText(QStringLiteral("10090000"));
  view->empfKontoTextField()->setText(QStringLiteral("1234567892"));
  view->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"-12.5"));
  view->setTextThroughRule(view->verwendungszweckTextFields().first(),
                           QStringLiteral("RECHNUNG 42"));
  view->transferSubTypePopUpButton()->selectItemWithTag(53);
  for (const int length : {27, 28, 54}) {
    SCOPED_TRACE(length);
    QString name;
    for (int i = 0; i < length; ++i) name += QChar(QLatin1Char('A' + i % 26));
    view->empfaengerTextField()->setText(name);
    auto [code, values] = view->jobCodeAndValues();
    EXPECT_EQ(code, QStringLiteral("HKUEB"));
    auto* domestic = dynamic_cast<KvHBCI_HKUEB_JobValues*>(values.get());
    ASSERT_TRUE(domestic);
    EXPECT_EQ(domestic->empfaengerName1, name.left(27));
    EXPECT_EQ(domestic->empfaengerName2, length < 28 ? QString() : name.mid(27));
    EXPECT_EQ(domestic->empfaengerBLZ, QStringLiteral("10090000"));
    EXPECT_EQ(domestic->empfaengerKontonummer, QStringLiteral("1234567892"));
    EXPECT_EQ(domestic->betrag, QStringLiteral("12,5"));
    EXPECT_EQ(domestic->waehrung, QStringLiteral("EUR"));
    EXPECT_EQ(domestic->empfaengerLandeskennung, 280);
    EXPECT_EQ(domestic->textschluessel, QStringLiteral("53"));
    EXPECT_EQ(domestic->verwendungszweckArray, QStringList{QStringLiteral("RECHNUNG 42")});
  }
}

// Execution dates against the bank's lead times, from an injected today.
TEST_F(TransferFormJobsTest, ScheduledDatesStayInTheBanksWindow) {
  ASSERT_TRUE(form()->selectJob(QStringLiteral("HKCSE")));
  KvDateTextView* date = form()->ausfuehrungszeitpunktDateView();
  ASSERT_TRUE(KvHbciTransferView::isInView(date));
  // An empty date silently becomes the earliest day.
  EXPECT_EQ(date->date().date(), QDate(2026, 2, 3));
  EXPECT_FALSE(ctrl->currentAlert());
  struct Row {
    QDateTime set;
    QDate expected;
    bool told;
  };
  const Row rows[] = {{noonOf(2026, 2, 2), QDate(2026, 2, 3), true},
                      {noonOf(2026, 2, 3), QDate(2026, 2, 3), false},
                      {noonOf(2026, 6, 1), QDate(2026, 6, 1), false},
                      {noonOf(2027, 1, 28), QDate(2027, 1, 28), false},
                      {noonOf(2027, 3, 1), QDate(2027, 1, 28), true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.set.toString(Qt::ISODate).toStdString());
    const KvAlert* before = ctrl->currentAlert();
    date->setDate(row.set);
    form()->dateViewDidChangeDateWithStringValue(*date, row.set, QString());
    EXPECT_EQ(date->date().date(), row.expected);
    // Told at the field, never by an alert that would take the keys typed meanwhile.
    EXPECT_EQ(ctrl->currentAlert(), before);
    EXPECT_EQ(!date->toolTip().isEmpty(), row.told);
    // The note names the bank's first and its last day.
    if (row.told) {
      const KvCDateFormatter* format = KvCDateFormatter::standardDateFormatter();
      const QString text = date->toolTip();
      const QString first = format->stringFromDate(noonOf(2026, 2, 3));
      const QString last = format->stringFromDate(noonOf(2027, 1, 28));
      EXPECT_TRUE(text.contains(last)) << text.toStdString();
      EXPECT_EQ(text.count(first), text.count(last)) << text.toStdString();
      EXPECT_FALSE(text.contains(QLatin1Char('%'))) << text.toStdString();
    }
  }
  const auto values = form()->jobCodeAndValues().second;
  auto* scheduled = dynamic_cast<KvHBCI_HKCSE_JobValues*>(values.get());
  ASSERT_TRUE(scheduled);
  EXPECT_EQ(scheduled->requestedExecutionDate, QDate(2027, 1, 28));
}

TEST_F(TransferFormJobsTest, StandingOrderDaysFollowTheBanksWeekdaysAndMonthEnds) {
  ASSERT_TRUE(form()->selectJob(QStringLiteral("HKCDE")));
  KvHbciTransferView* view = form();
  // Intervals: weekly (the single weekly value) and the four monthly ones.
  QStringList intervals;
  for (KvMenuItem* item : view->turnusPopUpButton()->menu()->items())
    intervals << QStringLiteral("%1%2")
                     .arg(*std::static_pointer_cast<const QString>(item->representedObject()))
                     .arg(item->tag());
  EXPECT_EQ(intervals,
            (QStringList{QStringLiteral("W1"), QStringLiteral("M1"), QStringLiteral("M3"),
                         QStringLiteral("M6"), QStringLiteral("M12")}));
  // Monthly: every day 1 to 30 and the three month ends.
  KvMenuItem* monthly = view->turnusPopUpButton()->menu()->items()[1];
  view->turnusPopUpButton()->selectItem(monthly);
  view->turnusChanged(monthly);
  EXPECT_EQ(view->ausfuehrungstagPopUpButton()->menu()->items().size(), 33u);
  KvDateTextView* first = view->erstmaligDateView();
  first->setDate(noonOf(2026, 2, 10));
  KvMenuItem day31(QStringLiteral("31"));
  day31.setTag(31);
  view->ausfuehrungstagChanged(&day31);  // the next 31st: February has none
  EXPECT_EQ(first->date().date(), QDate(2026, 3, 31));
  // A day earlier in the month than the bank's first day (3 February) means the next month's,
  // whatever first execution was shown.
  KvMenuItem* day1 = view->ausfuehrungstagPopUpButton()->menu()->items().front();
  ASSERT_EQ(day1->tag(), 1);
  first->setDate(noonOf(2026, 12, 17));
  view->ausfuehrungstagPopUpButton()->selectItem(day1);
  view->ausfuehrungstagChanged(day1);
  EXPECT_EQ(first->date().date(), QDate(2026, 3, 1));
  EXPECT_EQ(view->ausfuehrungstagPopUpButton()->selectedItem()->tag(), 1);
  EXPECT_TRUE(first->toolTip().isEmpty());
  KvMenuItem ultimo(QStringLiteral("99"));
  ultimo.setTag(99);
  first->setDate(noonOf(2026, 2, 10));
  view->ausfuehrungstagChanged(&ultimo);
  EXPECT_EQ(first->date().date(), QDate(2026, 2, 28));

  // Weekly: Fridays only; a chosen day moves to the Friday in the direction of the change.
  KvMenuItem* weekly = view->turnusPopUpButton()->menu()->items()[0];
  view->turnusPopUpButton()->selectItem(weekly);
  view->turnusChanged(weekly);
  ASSERT_EQ(view->ausfuehrungstagPopUpButton()->menu()->items().size(), 1u);
  EXPECT_EQ(view->ausfuehrungstagPopUpButton()->menu()->items()[0]->tag(), 5);
  EXPECT_EQ(view->realDateForDateViewWhenTryingToChangeDateFromDateToDate(
                    *first, noonOf(2026, 2, 12), noonOf(2026, 2, 11))
                ->date(),
            QDate(2026, 2, 6));  // backwards from a Thursday to a Wednesday
  EXPECT_EQ(view->realDateForDateViewWhenTryingToChangeDateFromDateToDate(
                    *first, noonOf(2026, 2, 9), noonOf(2026, 2, 11))
                ->date(),
            QDate(2026, 2, 13));  // forwards
  // A Saturday chosen in the day menu: the first Saturday from the bank's first day.
  first->setDate(noonOf(2026, 2, 11));
  KvMenuItem saturday(QStringLiteral("6"));
  saturday.setTag(6);
  view->ausfuehrungstagChanged(&saturday);
  EXPECT_EQ(first->date().date(), QDate(2026, 2, 7));

  const auto values = view->jobCodeAndValues().second;
  auto* standing = dynamic_cast<KvHBCI_HKCDE_JobValues*>(values.get());
  ASSERT_TRUE(standing);
  EXPECT_EQ(standing->zeiteinheit, QStringLiteral("W"));
  EXPECT_EQ(standing->turnus, 1);
  EXPECT_EQ(standing->erstmalsAusfuehrenAm, QStringLiteral("20260207"));
  EXPECT_FALSE(standing->letztmalsAusfuehrenAm);
}

// Each day chosen in the menu gives the first execution counted from today (here Thursday,
// 17 December 2026; the bank's first day is the 18th), never from the first execution the
// previous choice gave: "1st" and then the month's last day is 31 December, not 31 January.
TEST_F(TransferFormJobsTest, EachExecutionDayCountsFromToday) {
  ctrl = std::make_shared<KvHbciTransferGuiCtrl>(db.get(), account, KvHbciTransferView::HeldOrder(),
                                                 [] { return noonOf(2026, 12, 17); });
  ctrl->showGUI();
  ASSERT_TRUE(form());
  ASSERT_TRUE(form()->selectJob(QStringLiteral("HKCDE")));
  KvHbciTransferView* view = form();
  KvDateTextView* first = view->erstmaligDateView();
  struct Row {
    int interval;  // index in the interval menu: 0 weekly, 1 monthly
    qint64 day;
    QDate expected;
  };
  const Row rows[] = {
      {1, 1, QDate(2027, 1, 1)},    {1, 99, QDate(2026, 12, 31)}, {1, 17, QDate(2027, 1, 17)},
      {1, 18, QDate(2026, 12, 18)}, {1, 98, QDate(2026, 12, 30)}, {1, 31, QDate(2026, 12, 31)},
      {1, 97, QDate(2026, 12, 29)}, {1, 1, QDate(2027, 1, 1)},    {0, 6, QDate(2026, 12, 19)},
      {0, 5, QDate(2026, 12, 18)},  {0, 4, QDate(2026, 12, 24)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(
        QStringLiteral("interval %1, day %2").arg(row.interval).arg(row.day).toStdString());
    KvMenuItem* interval = view->turnusPopUpButton()->menu()->items()[row.interval];
    if (view->turnusPopUpButton()->selectedItem() != interval) {
      view->turnusPopUpButton()->selectItem(interval);
      view->turnusChanged(interval);
    }
    KvMenuItem day(QString::number(row.day));
    day.setTag(row.day);
    view->ausfuehrungstagChanged(&day);
    EXPECT_EQ(first->date().date(), row.expected);
  }
}

namespace {
// Chooses `item` in the pop-up's menu as the user does: a click opens the menu, a click on the
// item chooses it.
void chooseInPopUp(KvPopUpButton* popUp, KvMenuItem* item) {
  QTest::mouseClick(popUp, Qt::LeftButton);
  ASSERT_TRUE(
      kvtest::waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_EQ(menu, popUp->menu());
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
  ASSERT_TRUE(kvtest::waitUntil([menu] { return !menu->isVisible(); }));
}
QStringList dayItems(const KvHbciTransferView* view) {
  QStringList days;
  for (KvMenuItem* item : view->ausfuehrungstagPopUpButton()->menu()->items())
    days << QStringLiteral("%1%2")
                .arg(*std::static_pointer_cast<const QString>(item->representedObject()))
                .arg(item->tag());
  return days;
}
}  // namespace

// The day list follows each change of the interval at once, and a day outside the interval's
// range never reaches the bank: the form refuses it and marks the day.
TEST_F(TransferFormJobsTest, TheDayListFollowsTheIntervalAndAStrayDayIsRefused) {
  ASSERT_TRUE(form()->selectJob(QStringLiteral("HKCDE")));
  KvHbciTransferView* view = form();
  fillSepaOrder();
  // The form opens weekly, on the bank's only weekday.
  EXPECT_EQ(dayItems(view), QStringList{QStringLiteral("W5")});
  KvMenuItem* monthly = view->turnusPopUpButton()->menu()->items()[1];
  ASSERT_NO_FATAL_FAILURE(chooseInPopUp(view->turnusPopUpButton(), monthly));
  EXPECT_EQ(view->turnusPopUpButton()->selectedItem(), monthly);
  EXPECT_EQ(dayItems(view).size(), 33);
  KvMenuItem* day = view->ausfuehrungstagPopUpButton()->selectedItem();
  ASSERT_TRUE(day);
  EXPECT_EQ(*std::static_pointer_cast<const QString>(day->representedObject()),
            QStringLiteral("M"));
  EXPECT_GE(day->tag(), 1);
  EXPECT_TRUE(view->executionDayFitsInterval());
  // Back to weekly and to monthly again: each switch at once.
  ASSERT_NO_FATAL_FAILURE(
      chooseInPopUp(view->turnusPopUpButton(), view->turnusPopUpButton()->menu()->items()[0]));
  EXPECT_EQ(dayItems(view), QStringList{QStringLiteral("W5")});
  EXPECT_EQ(view->ausfuehrungstagPopUpButton()->selectedItem()->tag(), 5);
  ASSERT_NO_FATAL_FAILURE(
      chooseInPopUp(view->turnusPopUpButton(), view->turnusPopUpButton()->menu()->items()[2]));
  EXPECT_EQ(dayItems(view).size(), 33);

  // A day of another interval (a weekday kept for a monthly order) is refused before any word
  // goes to the bank, and the day shows in the warning colour until it is chosen again.
  auto* stray = new KvMenuItem(QStringLiteral("Friday"));
  stray->setTag(5);
  stray->setRepresentedObject(std::make_shared<const QString>(QStringLiteral("W")));
  view->ausfuehrungstagPopUpButton()->addItem(stray);
  view->ausfuehrungstagPopUpButton()->selectItem(stray);
  const qsizetype before = bank->records().size();
  QTest::mouseClick(view->submitButton(), Qt::LeftButton);
  const QString texts = alertTextsAndClose();
  EXPECT_TRUE(texts.contains(kvp::tr("_HBCI_EXECUTION_DAY_INVALID"))) << texts.toStdString();
  EXPECT_EQ(view->ausfuehrungstagPopUpButton()->titleColor(), KvColor::kavaroWarningColor());
  QApplication::processEvents();
  EXPECT_EQ(bank->records().size(), before);
  for (const QString& line : bank->requestLines())
    EXPECT_FALSE(line.contains(QStringLiteral("HKCDE"))) << line.toStdString();
  ASSERT_NO_FATAL_FAILURE(
      chooseInPopUp(view->turnusPopUpButton(), view->turnusPopUpButton()->menu()->items()[1]));
  EXPECT_EQ(view->ausfuehrungstagPopUpButton()->titleColor(), KvColor::kavaroButtonFontColor());
  EXPECT_TRUE(view->executionDayFitsInterval());
}

namespace {
QVariantMap paymentURL(const QString& host, const QVariantMap& fields) {
  QVariantMap code = fields;
  code.insert(QStringLiteral("IsPaymentCode"), true);
  code.insert(QStringLiteral("URL_SCHEME"), QStringLiteral("bank"));
  code.insert(QStringLiteral("URL_HOST"), host);
  return code;
}
QStringList purposeTexts(const KvHbciTransferView* view) {
  QStringList texts;
  for (const KvMultiPartTextField* line : view->verwendungszweckTextFields()) texts << line->text();
  return texts;
}
}  // namespace

// What a scanned code fills: each kind of code, missing data, the amounts and the purpose.
TEST_F(TransferFormJobsTest, PaymentCodesFillTheFormThroughTheTypingPath) {
  KvHbciTransferView* view = form();
  const QString reason60 = QString(60, QLatin1Char('r'));

  // No code at all, and a code that is no payment.
  view->qrCodeCtrlDidFinishScanningWithResults(std::nullopt);
  EXPECT_TRUE(alertTextsAndClose().contains(kvp::tr("_QRCODE_NOT_FOUND_HEADER")));
  view->qrCodeCtrlDidFinishScanningWithResults(QVariantMap{{QStringLiteral("x"), 1}});
  EXPECT_TRUE(alertTextsAndClose().contains(kvp::tr("_QRCODE_NO_PAYCODE_HEADER")));

  // A GiroCode: the reference wins over the purpose; a 500-character name is cut to 70.
  view->qrCodeCtrlDidFinishScanningWithResults(
      QVariantMap{{QStringLiteral("IsGiroCode"), true},
                  {QStringLiteral("Receiver"), QString(500, QLatin1Char('N'))},
                  {QStringLiteral("IBAN"), QStringLiteral("de88100900001234567892")},
                  {QStringLiteral("BIC"), QStringLiteral("BEVODEBBXXX")},
                  {QStringLiteral("Amount"), QStringLiteral("1,234.50")},
                  {QStringLiteral("PaymentReference"), QStringLiteral("RF18 5390 0754 7034")},
                  {QStringLiteral("UsagePurpose"), QStringLiteral("not this")}});
  EXPECT_EQ(view->layoutMode(), QStringLiteral("HKCCS"));
  EXPECT_EQ(view->empfaengerTextField()->text(), QString(70, QLatin1Char('N')));
  EXPECT_EQ(view->ibanTextField()->text(), QStringLiteral("DE88100900001234567892"));
  EXPECT_EQ(view->amountEditor()->decimalValue(), kvp::Decimal::fromString(u"1234.5"));
  EXPECT_EQ(purposeTexts(view), QStringList{QStringLiteral("RF18 5390 0754 7034")});
  // A GiroCode without an IBAN changes nothing; one without a BIC (version 002) fills the
  // payee and IBAN and leaves the BIC empty.
  view->qrCodeCtrlDidFinishScanningWithResults(
      QVariantMap{{QStringLiteral("IsGiroCode"), true},
                  {QStringLiteral("Receiver"), QStringLiteral("Other")},
                  {QStringLiteral("BIC"), QStringLiteral("BYLADEM1001")}});
  EXPECT_EQ(view->ibanTextField()->text(), QStringLiteral("DE88100900001234567892"));
  EXPECT_EQ(view->bicTextField()->text(), QStringLiteral("BEVODEBBXXX"));
  view->qrCodeCtrlDidFinishScanningWithResults(
      QVariantMap{{QStringLiteral("IsGiroCode"), true},
                  {QStringLiteral("Receiver"), QStringLiteral("Other")},
                  {QStringLiteral("IBAN"), QStringLiteral("DE02120300000000202051")}});
  EXPECT_EQ(view->empfaengerTextField()->text(), QStringLiteral("Other"));
  EXPECT_EQ(view->ibanTextField()->text(), QStringLiteral("DE02120300000000202051"));
  EXPECT_EQ(view->bicTextField()->text(), QString());

  // A SEPA payment URL with a German amount and an execution date: the scheduled transfer, and
  // 60 purpose characters in pieces of 28.
  view->qrCodeCtrlDidFinishScanningWithResults(
      paymentURL(QStringLiteral("SinglePaymentSepa"),
                 {{QStringLiteral("name"), QStringLiteral("Erika Mustermann")},
                  {QStringLiteral("iban"), QStringLiteral("DE88100900001234567892")},
                  {QStringLiteral("bic"), QStringLiteral("BEVODEBBXXX")},
                  {QStringLiteral("amount"), QStringLiteral("1.234,56")},
                  {QStringLiteral("executiondate"), QStringLiteral("31122026")},
                  {QStringLiteral("reason"), reason60}}));
  EXPECT_EQ(view->layoutMode(), QStringLiteral("HKCSE"));
  EXPECT_EQ(view->amountEditor()->decimalValue(), kvp::Decimal::fromString(u"1234.56"));
  EXPECT_EQ(view->ausfuehrungszeitpunktDateView()->date().date(), QDate(2026, 12, 31));
  EXPECT_EQ(purposeTexts(view),
            (QStringList{reason60.left(28), reason60.mid(28, 28), reason60.mid(56)}));
  // An amount that is no number fills nothing of the payee.
  view->qrCodeCtrlDidFinishScanningWithResults(
      paymentURL(QStringLiteral("singlepaymentsepa"),
                 {{QStringLiteral("name"), QStringLiteral("Someone Else")},
                  {QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")},
                  {QStringLiteral("bic"), QStringLiteral("BYLADEM1001")},
                  {QStringLiteral("amount"), QStringLiteral("12.345")}}));
  EXPECT_EQ(view->empfaengerTextField()->text(), QStringLiteral("Erika Mustermann"));

  // Numbered reasons give exactly that many lines; more than four lines are cut and said so.
  view->qrCodeCtrlDidFinishScanningWithResults(paymentURL(
      QStringLiteral("singlepaymentsepa"), {{QStringLiteral("reason1"), QStringLiteral("one")},
                                            {QStringLiteral("reason2"), QStringLiteral("two")},
                                            {QStringLiteral("reason3"), QStringLiteral("three")}}));
  EXPECT_EQ(purposeTexts(view),
            (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
  const KvAlert* before = ctrl->currentAlert();
  view->qrCodeCtrlDidFinishScanningWithResults(
      paymentURL(QStringLiteral("singlepaymentsepa"),
                 {{QStringLiteral("reason"), QString(200, QLatin1Char('p'))}}));
  EXPECT_EQ(view->verwendungszweckTextFields().size(), 4);
  EXPECT_NE(ctrl->currentAlert(), before);
  EXPECT_TRUE(alertTextsAndClose().contains(kvp::tr("_QRCODE_PURPOSE_SHORTENED")));
}

TEST_F(TransferFormJobsTest, NationalPaymentCodesFillTheDomesticTransfer) {
  KvHbciTransferView* view = form();
  const QString reason60 = QString(60, QLatin1Char('r'));
  // Without the bank directory no BIC is found: the domestic transfer the account offers.
  view->qrCodeCtrlDidFinishScanningWithResults(paymentURL(
      QStringLiteral("singlepayment"), {{QStringLiteral("name"), QStringLiteral("Jörg Müller")},
                                        {QStringLiteral("account"), QStringLiteral("1234567892")},
                                        {QStringLiteral("bnc"), QStringLiteral("10090000")},
                                        {QStringLiteral("amount"), QStringLiteral("-7.10")},
                                        {QStringLiteral("postingkey"), QStringLiteral("53")},
                                        {QStringLiteral("reason"), reason60}}));
  ASSERT_EQ(view->layoutMode(), QStringLiteral("HKUEB"));
  EXPECT_EQ(view->empfaengerTextField()->text(),
            KvDTAUSConverter::stringToValidDtausString(QStringLiteral("Jörg Müller")));
  EXPECT_EQ(view->empfKontoTextField()->text(), QStringLiteral("1234567892"));
  EXPECT_EQ(view->amountEditor()->decimalValue(), kvp::Decimal::fromString(u"7.10"));
  EXPECT_EQ(view->transferSubTypePopUpButton()->selectedItem()->tag(), 53);
  const QString converted = KvDTAUSConverter::stringToValidDtausString(reason60);
  EXPECT_EQ(purposeTexts(view),
            (QStringList{converted.left(27), converted.mid(27, 27), converted.mid(54)}));
  // Missing data: the alert, the purpose still applied.
  view->qrCodeCtrlDidFinishScanningWithResults(paymentURL(
      QStringLiteral("singlepayment"), {{QStringLiteral("name"), QStringLiteral("X")},
                                        {QStringLiteral("reason"), QStringLiteral("still here")}}));
  EXPECT_TRUE(
      alertTextsAndClose().contains(kvp::tr("_QRCODE_NOT_ALL_NECESSARY_INFORMATION_FOUND_TITLE")));
  EXPECT_EQ(purposeTexts(view), QStringList{QStringLiteral("STILL HERE")});
}

// The TAN rows and the bank's characters follow the sending account: a chip-card access has no
// TAN rows, a PIN/TAN access gets them back with the bank's method, and a bank that refuses
// umlauts in SEPA texts narrows the allowed characters.
TEST_F(TransferFormTest, TanRowsAndCharactersFollowTheSendingAccount) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  KvCDHBCIProvider* card = online->addNewHBCIProvider();
  online->changeBankIdFor(QStringLiteral("10010010"), card);
  online->changeAccessMediumFor(1, card);
  KvCDAccount* cardAccount = newAccount(QStringLiteral("Card"), QStringLiteral("EUR"));
  cardAccount->setBank_id(QStringLiteral("10010010"));
  cardAccount->setAccount_id(QStringLiteral("99"));
  cardAccount->setBic(QStringLiteral("PBNKDEFFXXX"));
  auto* relation = KvCDOnlineProviderRelation::insertNewObjectInContext(context());
  relation->setAccount(cardAccount);
  relation->setOnline_provider(card);
  ASSERT_NO_FATAL_FAILURE(openWindow());
  KvHbciTransferView* view = form();
  ASSERT_TRUE(view->tanMethodPopUpButton());
  EXPECT_TRUE(view->sepaCharacters().contains(QChar(0xE4)));  // ä
  KvTextField* payee = view->empfaengerTextField();
  view->setTextThroughRule(payee, QStringLiteral("Jörg Müller"));
  EXPECT_EQ(payee->text(), QStringLiteral("Jörg Müller"));
  EXPECT_TRUE(payee->cell().markedCharacters().isEmpty());

  view->accountChanged(cardAccount);
  EXPECT_EQ(view->selectedHbciAccount(), cardAccount);
  EXPECT_FALSE(view->tanMethodPopUpButton());
  EXPECT_FALSE(view->sepaCharacters().contains(QChar(0xE4)));
  // The text stays; only the two characters the new bank refuses are marked, each in red.
  EXPECT_EQ(payee->text(), QStringLiteral("Jörg Müller"));
  const QList<QTextLayout::FormatRange> marks = payee->cell().markedCharacters();
  ASSERT_EQ(marks.size(), 2);
  EXPECT_EQ(std::pair(marks[0].start, marks[0].length), std::pair(1, 1));
  EXPECT_EQ(std::pair(marks[1].start, marks[1].length), std::pair(6, 1));
  for (const QTextLayout::FormatRange& mark : marks)
    EXPECT_EQ(mark.format.foreground().color(), QColor(Qt::red));
  // Drawn: red where the marks are, the ordinary text colour elsewhere.
  QImage drawn(payee->size(), QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::white);
  payee->render(&drawn);
  int red = 0, dark = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) {
      const QColor c = drawn.pixelColor(x, y);
      red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
      dark += c.red() < 90 && c.green() < 90 && c.blue() < 90;
    }
  EXPECT_GT(red, 5);
  EXPECT_GT(dark, red);
  view->setTextThroughRule(view->empfaengerTextField(), QStringLiteral("Jörg"));
  EXPECT_EQ(view->empfaengerTextField()->text(), QStringLiteral("Joerg"));

  view->accountChanged(account);
  ASSERT_TRUE(view->tanMethodPopUpButton());
  EXPECT_EQ(view->tanMethodPopUpButton()->selectedItem()->tag(), 942);
  EXPECT_TRUE(view->sepaCharacters().contains(QChar(0xE4)));
  EXPECT_TRUE(payee->cell().markedCharacters().isEmpty());

  // While the field is edited its editor shows the marks too.
  view->setTextThroughRule(payee, QStringLiteral("Jörg Müller"));
  ctrl->window()->show();
  ASSERT_TRUE(payee->becomeFirstResponder());
  ASSERT_TRUE(payee->currentEditor());
  payee->currentEditor()->deselect();  // selected text is drawn in the selection's colours
  const auto redPixels = [](QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget->render(&image);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        count += c.red() > 180 && c.green() < 90 && c.blue() < 90;
      }
    return count;
  };
  EXPECT_EQ(redPixels(payee->currentEditor()), 0);
  view->accountChanged(cardAccount);
  EXPECT_GT(redPixels(payee->currentEditor()), 5);
}

// The last banking account goes: a hidden window's form loses its account, a shown one closes.
TEST_F(TransferFormTest, TheLastAccountGoingClosesTheShownWindow) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  ctrl->window()->hide();
  ctrl->accountsListUpdated();
  EXPECT_EQ(form()->selectedHbciAccount(), account);  // still there
  KvErrorPtr error;
  ASSERT_TRUE(accounts->deleteAccountError(account, &error));
  QApplication::processEvents();
  EXPECT_FALSE(ctrl->isClosed());
  EXPECT_EQ(form()->selectedHbciAccount(), nullptr);
  ctrl->close();
  ctrl.reset();

  // A shown window.
  KvCDAccount* other = newAccount(QStringLiteral("Other"), QStringLiteral("EUR"));
  other->setBank_id(QStringLiteral("12030000"));
  other->setAccount_id(QStringLiteral("1234567"));
  auto* relation = KvCDOnlineProviderRelation::insertNewObjectInContext(context());
  relation->setAccount(other);
  relation->setOnline_provider(provider);
  account = other;
  ASSERT_NO_FATAL_FAILURE(openWindow());
  ASSERT_TRUE(accounts->deleteAccountError(other, &error));
  QApplication::processEvents();
  EXPECT_TRUE(ctrl->isClosed());
}

// The placement at the window's width 564 and at 800: rows, columns, purpose lines and the TAN
// block; the window follows the needed height.
TEST_F(TransferFormTest, LayoutPlacesRowsAndColumnsAndTheWindowFollows) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  KvHbciTransferView* view = form();
  for (const double width : {564.0, 800.0}) {
    SCOPED_TRACE(width);
    view->setFrame(QRectF(0, 0, width, 600));
    const double height = view->layoutComponents();
    const double cw = width - 40;
    const double ww = std::round(double(0.6f) * cw - 6);
    const double nw = std::round(double(0.4f) * cw - 6);
    // Menus widen their frames by their own bezel; their rows are the layout's.
    EXPECT_EQ(view->fromAccountPopUpButton()->frame().y(), 20);
    EXPECT_EQ(view->transferTypePopUpButton()->frame().y(), 58);
    EXPECT_EQ(view->empfaengerTextField()->frame(), QRectF(20, 129, cw, 26));
    // Each row below its field: labels one row step after the field above.
    EXPECT_EQ(view->ibanTextField()->frame(), QRectF(20, 195, ww, 26));
    EXPECT_EQ(view->bicTextField()->frame(), QRectF(20 + ww + 12, 195, nw, 26));
    EXPECT_EQ(view->amountEditor()->frame(), QRectF(20 + ww + 12, 261, nw, 26));
    const auto& lines = view->verwendungszweckTextFields();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0]->frame(), QRectF(20, 327, cw, 26));
    EXPECT_EQ(lines[1]->frame(), QRectF(20, 365, cw, 26));
    // A PIN/TAN access without TAN media: the submit button on the method menu's row.
    EXPECT_FALSE(KvHbciTransferView::isInView(view->tanMediumPopUpButton()));
    const QRectF method = view->tanMethodPopUpButton()->frame();
    EXPECT_EQ(view->submitButton()->frame().y(), method.y());
    EXPECT_EQ(view->submitButton()->frame().right(), width - 20);
    EXPECT_EQ(height, 20 + method.y() + 26);
    // One more purpose line moves what is below by 38.
    view->addVerwendungszweckZeileAndRelayout(true);
    view->setFrame(QRectF(0, 0, width, 600));
    EXPECT_EQ(view->layoutComponents(), height + 38);
    view->removeVerwendungszweckZeileAndRelayout(true);
  }
  // The window follows the form's height as far as the screen has room, its decoration (a
  // title bar's worth before the window manager framed it) included, and no further.
  const auto expectFollows = [&] {
    QWidget* shown = ctrl->window();
    const int decoration = shown->frameGeometry().height() - shown->height();
    const int room =
        shown->screen()->availableGeometry().height() - (decoration > 0 ? decoration : 40);
    const int needed = int(std::ceil(*view->neededHeight()));
    EXPECT_EQ(shown->height(), std::min(needed, room)) << needed << " needed, " << room << " room";
    return needed;
  };
  view->setFrame(QRectF(0, 0, 564, 600));
  ctrl->relayout();
  expectFollows();
  // Every purpose line: taller than the window's former limit of 600, the send button in sight.
  for (int i = 0; i < 8; ++i) view->addVerwendungszweckZeileAndRelayout(true);
  ctrl->relayout();
  EXPECT_GT(expectFollows(), 600);
  for (int i = 0; i < 8; ++i) view->removeVerwendungszweckZeileAndRelayout(true);
}

// The window goes while the job waits for its TAN: the job's hold keeps the controller for the
// job's answers, and lets go once the job is cancelled.
TEST_F(TransferFormTest, AWindowClosedDuringTheJobStillHearsTheJob) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ASSERT_NO_FATAL_FAILURE(savePin(kTransferPin));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  fillSepaOrder();
  form()->submitButtonPressed();
  ASSERT_TRUE(jobsRunUntil(
      [&] { return ctrl->progressView() && ctrl->progressView()->waitingForTanInput(); }));
  const quint64 job = *ctrl->runningJob();
  ctrl->close();
  const std::weak_ptr<KvHbciTransferGuiCtrl> weak = ctrl;
  ctrl.reset();
  QApplication::processEvents();
  ASSERT_FALSE(weak.expired());
  online->cancelJobWithID(job);
  EXPECT_TRUE(jobsRunUntil([&] { return weak.expired(); }));
}

namespace {

// The shown questions (windows of their own) whose texts contain `part`.
QList<QWidget*> promptsShowing(const QString& part) {
  QList<QWidget*> found;
  for (QWidget* window : visibleWindowsShowing(part))
    if (KvWorkWindow::isPrompt(window)) found << window;
  return found;
}

}  // namespace

// Every order the form sends (each job the bank offers in the form's own menu) whose answer is
// lost on the way back: its alert says that the bank may have carried it out, and the form it
// keeps says so in every question. Closing it asks with that text (Return and Escape keep it);
// Send Order first asks whether to send it again, and neither Return nor Escape sends anything.
TEST_F(TransferFormTest, AnOrderThatMayHaveGoneOutIsNeverSentAgainWithoutAQuestion) {
  // The answer to the message carrying any of the form's jobs is lost.
  QJsonObject lost;
  for (const KvHbciTransferJob& job : KvHbciTransferJob::all()) {
    lost.insert(QString::fromLatin1(job.code), QStringLiteral("reset"));
    if (job.changeCode) lost.insert(QString::fromLatin1(job.changeCode), QStringLiteral("reset"));
  }
  QJsonObject scenario = moreJobsBank();
  scenario.insert(QStringLiteral("cut_answer_to"), lost);
  JobsTestBank bank(scenario);
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ASSERT_NO_FATAL_FAILURE(savePin(kTransferPin));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  QStringList codes;
  for (KvMenuItem* item : form()->transferTypePopUpButton()->menu()->items())
    codes << *std::static_pointer_cast<const QString>(item->representedObject());
  ASSERT_GE(codes.size(), 2);
  ctrl->close();
  ctrl.reset();
  const QString mayBeCarriedOut = kvp::Localization::localizedString(
      QStringLiteral("_ORDER_MAY_BE_CARRIED_OUT"), QStringLiteral("KvHBCI"));
  ASSERT_FALSE(mayBeCarriedOut.isEmpty());
  for (const QString& code : codes) {
    SCOPED_TRACE(code.toStdString());
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_TRUE(form()->selectJob(code));
    KvHbciTransferView* view = form();
    typeInto(view->empfaengerTextField(), QStringLiteral("Erika Mustermann"));
    if (KvHbciTransferJob::forCode(code)->isSepa()) {
      typeInto(view->ibanTextField(), QStringLiteral("DE88100900001234567892"));
      view->bicTextField()->setText(QStringLiteral("BEVODEBBXXX"));
    } else {
      view->blzTextField()->setText(QStringLiteral("10090000"));
      view->empfKontoTextField()->setText(QStringLiteral("1234567892"));
    }
    view->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"12.34"));
    typeInto(view->verwendungszweckTextFields().first(), QStringLiteral("Rechnung 42"));
    QWidget* window = ctrl->window();
    QTest::mouseClick(view->submitButton(), Qt::LeftButton, {},
                      view->submitButton()->rect().center());
    QList<QWidget*> alerts;
    ASSERT_TRUE(jobsRunUntil([&] {
      alerts = visibleWindowsShowing(mayBeCarriedOut);
      return !alerts.isEmpty();
    })) << alertTexts().toStdString();
    const QStringList sent = bank.requestLines();
    EXPECT_EQ(sent.filter(QStringLiteral(" ") + code).size(), 1) << sent.join('\n').toStdString();
    KvButton* ok = buttonTitled(alerts.first(), kvp::tr("_OK"));
    ASSERT_TRUE(ok);
    QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    ASSERT_TRUE(jobsRunUntil([&] { return visibleWindowsShowing(mayBeCarriedOut).isEmpty(); }));

    // Closing asks, saying that the order may have gone out; Return, Escape and Space (on the
    // button the focus ring starts on) keep the form.
    // (The window's own close, as Ctrl+W gives in the program.)
    const auto closeWindow = [window] { window->close(); };
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape}) {
      closeWindow();
      QList<QWidget*> questions;
      ASSERT_TRUE(jobsRunUntil(
          [&] {
            questions = promptsShowing(kvp::tr("_UNSENT_FORM_MAY_BE_SENT_TITLE"));
            return !questions.isEmpty();
          },
          10000))
          << "the form closed, or asked without saying that its order may have gone out";
      EXPECT_TRUE(promptsShowing(kvp::tr("_UNSENT_FORM_TITLE")).isEmpty());
      QTest::keyClick(questions.first()->windowHandle(), key);
      ASSERT_TRUE(jobsRunUntil(
          [&] { return promptsShowing(kvp::tr("_UNSENT_FORM_MAY_BE_SENT_TITLE")).isEmpty(); }));
      QApplication::processEvents();
      ASSERT_TRUE(window->isVisible()) << "the question's default discarded the form";
    }

    // Send Order asks first; neither Space nor Return nor Escape sends.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape}) {
      QTest::mouseClick(view->submitButton(), Qt::LeftButton, {},
                        view->submitButton()->rect().center());
      const QString texts = alertTexts();
      ASSERT_TRUE(texts.contains(kvp::tr("_HBCI_RESEND_TITLE")))
          << "Send Order went on without a question: " << texts.toStdString();
      EXPECT_EQ(bank.requestLines(), sent);
      KvAlert* question = ctrl->currentAlert();
      // To the widget with the keys, as a typed key goes: Space presses the focused button.
      QTest::keyClick(question->window()->windowHandle(), key);
      ASSERT_TRUE(jobsRunUntil([&] { return !question->isShown(); }));
      for (int i = 0; i < 10; ++i) QApplication::processEvents();
      EXPECT_FALSE(ctrl->runningJob());
      EXPECT_EQ(bank.requestLines(), sent) << "the order went to the bank again";
    }
    // Its Discard lets the form go.
    closeWindow();
    QList<QWidget*> questions;
    ASSERT_TRUE(jobsRunUntil([&] {
      questions = promptsShowing(kvp::tr("_UNSENT_FORM_MAY_BE_SENT_TITLE"));
      return !questions.isEmpty();
    }));
    KvButton* discard = buttonTitled(questions.first(), kvp::tr("_UNSENT_FORM_DISCARD"));
    ASSERT_TRUE(discard);
    QTest::mouseClick(discard, Qt::LeftButton, {}, discard->rect().center());
    ASSERT_TRUE(jobsRunUntil([&] { return ctrl->isClosed(); }));
    ctrl.reset();
    QApplication::processEvents();
  }
}

// Without an account that banks online, the form cannot send: Send Order and the purpose line's
// "+" say why and what to do, instead of doing nothing without a word.
TEST_F(TransferFormTest, WithoutAnOnlineAccountTheFormSaysWhyItCannotSend) {
  ASSERT_NO_FATAL_FAILURE(openWindow());
  ASSERT_FALSE(form()->selectedHbciAccount());
  const QString title = kvp::tr("_HBCI_NO_ONLINE_ACCOUNT");
  QTest::mouseClick(form()->submitButton(), Qt::LeftButton, {},
                    form()->submitButton()->rect().center());
  QString texts = alertTexts();
  EXPECT_TRUE(texts.contains(title)) << texts.toStdString();
  EXPECT_TRUE(texts.contains(kvp::tr("_HBCI_NO_ONLINE_ACCOUNT_DESC"))) << texts.toStdString();
  EXPECT_FALSE(ctrl->runningJob());
  alertTextsAndClose();
  QWidget* plus = form()->plusMinusControl()->buttonAtIndex(0);
  ASSERT_TRUE(plus);
  const qsizetype lines = form()->verwendungszweckTextFields().size();
  QTest::mouseClick(plus, Qt::LeftButton, {}, plus->rect().center());
  texts = alertTexts();
  EXPECT_TRUE(texts.contains(title)) << texts.toStdString();
  EXPECT_EQ(form()->verwendungszweckTextFields().size(), lines);
  alertTextsAndClose();
}
