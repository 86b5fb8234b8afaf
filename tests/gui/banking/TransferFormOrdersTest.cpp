// The payment-order window's other ways through the loopback FinTS test bank: a wrong TAN, the
// one-step TAN method 920, and orders held at the bank opened for a change: the form's edit mode
// per kind of held order, with and without the bank's change parameters, and a held standing
// order changed and sent as HKCDN, after which the orders are fetched again.
#include "TransferFormTestSupport.h"

#include "DEG_Dauerauftragdetails.h"
#include "KvHBCIResultObject.h"
#include "KvHBCISegmentHICDB.h"
#include "KvHBCISegmentHICSB.h"
#include "KvHBCI_HKCDB_JobValues.h"
#include "KvHBCI_HKCSB_JobValues.h"
#include "KvHBCI_ResultObject_HIDAB.h"
#include "KvHBCI_ResultObject_HITUB.h"
#include "KvHBCI_HHD_UC_Challenge.h"
#include "KvHbciFlickerStepper.h"
#include "KvHbciOpticalTANChallengeView.h"
#include "KvSingleErrorView.h"

#include <QtCore/QScopeGuard>
#include <gtest/gtest.h>

using namespace ledgertest;

namespace {

// Keeps each job's result beside what the plain target writes down.
class ResultTarget : public commtest::HBCITarget {
 public:
  void jobFinishedSuccessfullyWithResultJobID(const std::shared_ptr<KvHBCIResultObject>& result,
                                              quint64 jobID) override {
    results[jobID] = result;
    commtest::HBCITarget::jobFinishedSuccessfullyWithResultJobID(result, jobID);
  }
  std::map<quint64, std::shared_ptr<KvHBCIResultObject>> results;
};

// A bank with SEPA scheduled transfers and standing orders, one standing order held ("D-7",
// monthly on the 1st, from March 2026 to December 2027); `changeParameters` adds HKCDN with its
// parameters: payee account, purpose and first date fixed, the rest changeable.
QJsonObject heldOrdersBank(bool changeParameters) {
  QJsonArray parameters{QStringLiteral("HICSES:#:1:4+1+1+0+1:360"),
                        QStringLiteral("HICDES:#:1:4+1+1+1+4:1:360:01030612:00:01:5")};
  QJsonArray jobs{QStringLiteral("HKSAL"), QStringLiteral("HKKAZ"), QStringLiteral("HKSPA"),
                  QStringLiteral("HKCCS"), QStringLiteral("HKCSB"), QStringLiteral("HKCDB"),
                  QStringLiteral("HKCSE"), QStringLiteral("HKCDE")};
  QString pinTanJobs =
      QStringLiteral("HKTAN:N:HKSAL:N:HKKAZ:N:HKCCS:J:HKCSB:N:HKCDB:N:HKSPA:N:HKCSE:J:HKCDE:J");
  if (changeParameters) {
    parameters << QStringLiteral("HICDNS:#:1:4+1+1+1+0:1:360:N:J:J:N:N:J:J:J:J:01030612:00:01:5");
    jobs << QStringLiteral("HKCDN");
    pinTanJobs += QStringLiteral(":HKCDN:J");
    // National standing orders and their changes, with the same fields fixed and two purpose
    // lines.
    parameters << QStringLiteral("HIDAES:#:5:4+1+1+0+2:1:360:01030612:00:01:5")
               << QStringLiteral(
                      "HIDANS:#:5:4+1+1+0+0:1:360:N:J:J:N:N:N:J:J:J:J:2:01030612:00:01:5");
    jobs << QStringLiteral("HKDAE") << QStringLiteral("HKDAN");
    pinTanJobs += QStringLiteral(":HKDAE:J:HKDAN:J");
  }
  return QJsonObject{
      {QStringLiteral("pin_tan_jobs"), pinTanJobs},
      {QStringLiteral("extra_parameters"), parameters},
      {QStringLiteral("standing_orders"),
       QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("D-7")},
                              {QStringLiteral("name"), QStringLiteral("Hausverwaltung Beispiel")},
                              {QStringLiteral("iban"), QStringLiteral("DE12500105170648489890")},
                              {QStringLiteral("bic"), QStringLiteral("INGDDEFFXXX")},
                              {QStringLiteral("amount"), QStringLiteral("820.00")},
                              {QStringLiteral("purpose"), QStringLiteral("Kaltmiete")},
                              {QStringLiteral("first"), QStringLiteral("20260301")},
                              {QStringLiteral("unit"), QStringLiteral("M")},
                              {QStringLiteral("turn"), 1},
                              {QStringLiteral("day"), 1},
                              {QStringLiteral("last"), QStringLiteral("20271201")}}}},
      {QStringLiteral("accounts"),
       QJsonArray{QJsonObject{{QStringLiteral("number"), QStringLiteral("1234567")},
                              {QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")},
                              {QStringLiteral("bic"), QStringLiteral("BYLADEM1001")},
                              {QStringLiteral("jobs"), jobs}}}}};
}

}  // namespace

class TransferFormOrdersTest : public TransferFormTest {
 protected:
  // The first order of the bank's list answered to `values` (HKCDB or HKCSB).
  template <class Segment>
  std::shared_ptr<const Segment> fetchFirstOrder(const std::shared_ptr<KvHBCIJobValues>& values) {
    const auto target = std::make_shared<ResultTarget>();
    KvErrorPtr error;
    const auto id = online->startJobForProviderAccountIDTargetJobValuesPINTAN_methodTAN_mediumError(
        provider, account->account_id(), target, values, kvp::SecureBuffer(kTransferPin), 942,
        std::nullopt, &error);
    if (!id || !jobsRunUntil([&] { return target->ends(*id) > 0; })) return nullptr;
    const auto found = target->results.find(*id);
    if (found == target->results.end() || !found->second) return nullptr;
    const std::any list = found->second->objectForKey(QStringLiteral("result"));
    const auto* orders = std::any_cast<QList<QVariantMap>>(&list);
    if (!orders || orders->isEmpty()) return nullptr;
    return orders->first()
        .value(QStringLiteral("MessageParserResultSegment"))
        .value<std::shared_ptr<Segment>>();
  }
  std::shared_ptr<const KvHBCISegmentHICDB> heldStandingOrder() {
    return fetchFirstOrder<KvHBCISegmentHICDB>(std::make_shared<KvHBCI_HKCDB_JobValues>(
        online->parameterForJobAccountError(QStringLiteral("HKCDB"), account, nullptr)));
  }
  std::shared_ptr<const KvHBCISegmentHICSB> heldScheduledTransfer() {
    return fetchFirstOrder<KvHBCISegmentHICSB>(std::make_shared<KvHBCI_HKCSB_JobValues>(
        online->parameterForJobAccountError(QStringLiteral("HKCSB"), account, nullptr)));
  }
  void openFor(KvHbciTransferView::HeldOrder held) {
    ctrl = std::make_shared<KvHbciTransferGuiCtrl>(db.get(), account, std::move(held),
                                                   [] { return fixedToday(); });
    ctrl->showGUI();
    ASSERT_TRUE(form());
  }
  // The enabled state of the fields a change may fix, in a fixed order.
  QString enabledFields() const {
    KvHbciTransferView* view = form();
    const auto mark = [](bool on) { return on ? QLatin1Char('1') : QLatin1Char('0'); };
    QString out;
    out += mark(view->empfaengerTextField()->isEnabled());
    out += mark(view->ibanTextField()->isEnabled());
    out += mark(view->amountEditor()->editable());
    // "-": no purpose line, for a job the bank names no purpose lines for.
    out += view->verwendungszweckTextFields().isEmpty()
               ? QLatin1Char('-')
               : mark(view->verwendungszweckTextFields().first()->isEnabled());
    out += mark(view->erstmaligDateView()->isEnabled());
    out += mark(view->turnusPopUpButton()->isEnabled());
    out += mark(view->ausfuehrungstagPopUpButton()->isEnabled());
    out += mark(view->letztmaligDateView()->isEnabled());
    return out;
  }
  void checkEditModes(bool changeParameters);
  void waitForTanPrompt() {
    ASSERT_TRUE(jobsRunUntil(
        [&] { return ctrl->progressView() && ctrl->progressView()->waitingForTanInput(); }));
  }
  void typeTan(const QString& tan) {
    KvHbciTANChallengeView* prompt = ctrl->progressView()->tanChallengeView();
    ASSERT_NO_FATAL_FAILURE(typeInto(prompt->tanTextField(), tan));
    prompt->submitBtnClicked();
  }
};

// A TAN the bank refuses: the error alert carries the bank's own message beneath it, the job has
// ended and the form stays for another try.
TEST_F(TransferFormOrdersTest, AWrongTanShowsTheBanksMessageAsSubError) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ASSERT_NO_FATAL_FAILURE(savePin(kTransferPin));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  fillSepaOrder();
  form()->submitButtonPressed();
  ASSERT_NO_FATAL_FAILURE(waitForTanPrompt());
  ASSERT_NO_FATAL_FAILURE(typeTan(QStringLiteral("999999")));
  ASSERT_TRUE(
      jobsRunUntil([&] { return ctrl->currentAlert() && ctrl->currentAlert()->isShown(); }));
  EXPECT_FALSE(ctrl->runningJob());
  EXPECT_FALSE(ctrl->progressView());
  EXPECT_FALSE(alertTexts().contains(kvp::tr("_HBCI_JOB_SUCCESSFUL")));
  bool bankMessageBeneath = false;
  for (KvSingleErrorView* row : ctrl->currentAlert()->singleErrorViews())
    if (row->errorLevel() > 0 &&
        row->titleLabel()->text().contains(QStringLiteral("TAN ungueltig")))
      bankMessageBeneath = true;
  EXPECT_TRUE(bankMessageBeneath) << alertTexts().toStdString();
  const QJsonArray records = bank.records();
  ASSERT_FALSE(records.isEmpty());
  bool refused = false;
  for (const QJsonValue& entry : records)
    refused = refused || entry.toObject().value(QStringLiteral("note")).toString() ==
                             QStringLiteral("wrong TAN");
  EXPECT_TRUE(refused);
  buttonTitled(ctrl->currentAlert()->window(), kvp::tr("_OK"))->click();
  EXPECT_TRUE(KvHbciTransferView::isInView(form()));
  EXPECT_TRUE(
      kvtest::waitUntil([&] { return ctrl->state() == KvHbciTransferGuiCtrl::State::Editing; }));
}

// The refused TAN's error alert answers the keys as every alert does: Return, and keypad Enter
// on a second try, close it through its one button, sent to the alert's window as the window
// system sends them, and the form is back for editing.
TEST_F(TransferFormOrdersTest, TheWrongTanAlertClosesWithReturnAndKeypadEnter) {
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ASSERT_NO_FATAL_FAILURE(savePin(kTransferPin));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  fillSepaOrder();
  for (const Qt::KeyboardModifiers modifiers :
       {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
    const Qt::Key key = modifiers == Qt::NoModifier ? Qt::Key_Return : Qt::Key_Enter;
    SCOPED_TRACE(modifiers == Qt::NoModifier ? "return" : "keypad enter");
    form()->submitButtonPressed();
    ASSERT_NO_FATAL_FAILURE(waitForTanPrompt());
    ASSERT_NO_FATAL_FAILURE(typeTan(QStringLiteral("999999")));
    ASSERT_TRUE(
        jobsRunUntil([&] { return ctrl->currentAlert() && ctrl->currentAlert()->isShown(); }));
    ASSERT_TRUE(alertTexts().contains(QStringLiteral("TAN ungueltig")));
    QWidget* window = ctrl->currentAlert()->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->windowHandle(), key, modifiers);
    ASSERT_TRUE(kvtest::waitUntil(
        [&] { return !ctrl->currentAlert() || !ctrl->currentAlert()->isShown(); }));
    EXPECT_TRUE(
        kvtest::waitUntil([&] { return ctrl->state() == KvHbciTransferGuiCtrl::State::Editing; }));
    EXPECT_TRUE(KvHbciTransferView::isInView(form()));
  }
}

// A bank whose only method is 920 (one-step HKTAN process 1): the form preselects and stores it,
// the order goes out after HKTAN with its hash and the TAN typed into the prompt.
TEST_F(TransferFormOrdersTest, MethodNineTwentySendsTheOrderInProcessOne) {
  JobsTestBank bank(QJsonObject{{QStringLiteral("tan_method"), QStringLiteral("920")}});
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ASSERT_NO_FATAL_FAILURE(savePin(kTransferPin));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  ASSERT_TRUE(form()->tanMethodPopUpButton());
  ASSERT_TRUE(form()->tanMethodPopUpButton()->selectedItem());
  EXPECT_EQ(form()->tanMethodPopUpButton()->selectedItem()->tag(), 920);
  fillSepaOrder();
  form()->submitButtonPressed();
  EXPECT_EQ(kvp::UserDefaults::standardUserDefaults().integerForKey(
                KvHbciTransferGuiCtrl::tanMethodPrefKeyForAccount(account)),
            920);
  ASSERT_NO_FATAL_FAILURE(waitForTanPrompt());
  ASSERT_NO_FATAL_FAILURE(typeTan(kTransferTan));
  ASSERT_TRUE(
      jobsRunUntil([&] { return ctrl->currentAlert() && ctrl->currentAlert()->isShown(); }));
  EXPECT_TRUE(alertTexts().contains(kvp::tr("_HBCI_JOB_SUCCESSFUL"))) << alertTexts().toStdString();
  EXPECT_FALSE(alertTexts().contains(kTransferTan));
  for (const QJsonValue& entry : bank.records())
    EXPECT_EQ(entry.toObject().value(QStringLiteral("note")).toString(), QStringLiteral("ok"));
  // HKTAN with the hash first, then the order itself with the TAN.
  const QStringList lines = bank.requestLines();
  const auto hktan = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
    return line.endsWith(QStringLiteral(" HKTAN"));
  });
  ASSERT_NE(hktan, lines.end()) << lines.join('\n').toStdString();
  ASSERT_NE(std::next(hktan), lines.end());
  EXPECT_TRUE(std::next(hktan)->contains(QStringLiteral("HKCCS")))
      << lines.join('\n').toStdString();
  QFile pain(bank.record() + QStringLiteral(".pain1.xml"));
  ASSERT_TRUE(pain.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pain.readAll().contains("<IBAN>DE88100900001234567892</IBAN>"));
}

// Each kind of held order opens its job's form in edit mode; the bank's change parameters fix
// fields of a held standing order, a held scheduled transfer and a bank without them fix none.
// Fields: payee, IBAN, amount, purpose, first date, interval, day, last date. With its change
// parameters the bank also offers national standing orders and their change: a held one is
// fixed as the SEPA one is; without them the bank offers neither national job, so their held
// orders open without purpose lines and unrestricted.
void TransferFormOrdersTest::checkEditModes(bool changeParameters) {
  {
    JobsTestBank bank(heldOrdersBank(changeParameters));
    ASSERT_GT(bank.port, 0);
    ASSERT_NO_FATAL_FAILURE(connect(bank));
    const auto standing = heldStandingOrder();
    ASSERT_TRUE(standing);
    const auto scheduled = heldScheduledTransfer();
    ASSERT_TRUE(scheduled);
    auto national = std::make_shared<KvHBCI_ResultObject_HITUB>();
    national->setNameEmpfaenger1(QStringLiteral("Erika Mustermann"));
    national->setAuftragsidentifikation(QStringLiteral("T-9"));
    auto nationalStanding = std::make_shared<KvHBCI_ResultObject_HIDAB>();
    nationalStanding->setNameEmpfaenger1(QStringLiteral("Hausverwaltung"));
    nationalStanding->setVerwendungszweck(QStringList{QStringLiteral("Miete")});
    const struct {
      const char* name;
      KvHbciTransferView::HeldOrder held;
      const char* layout;
      const char* enabled;
      const char* payee;
    } cases[] = {
        {"HICDB", standing, "HKCDE", changeParameters ? "10100111" : "11111111",
         "Hausverwaltung Beispiel"},
        {"HICSB", scheduled, "HKCSE", "11111111", "Erika Mustermann"},
        {"HITUB",
         KvHbciTransferView::HeldOrder(
             std::in_place_type<std::shared_ptr<const KvHBCI_ResultObject_HITUB>>, national),
         "HKTUE", "111-1111", "ERIKA MUSTERMANN"},
        {"HIDAB",
         KvHbciTransferView::HeldOrder(
             std::in_place_type<std::shared_ptr<const KvHBCI_ResultObject_HIDAB>>,
             nationalStanding),
         "HKDAE", changeParameters ? "10100111" : "111-1111", "HAUSVERWALTUNG"},
        {"none", KvHbciTransferView::HeldOrder(), "HKCCS", "11111111", ""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_NO_FATAL_FAILURE(openFor(c.held));
      EXPECT_EQ(form()->layoutMode(), QLatin1String(c.layout));
      EXPECT_EQ(form()->isEditMode(), std::string(c.name) != "none");
      EXPECT_EQ(form()->empfaengerTextField()->text(), QString::fromUtf8(c.payee));
      EXPECT_EQ(enabledFields(), QLatin1String(c.enabled));
      EXPECT_FALSE(form()->dataDidChange());
      ctrl->close();
      ctrl.reset();
      QApplication::processEvents();
    }
    if (changeParameters) {
      // The held standing order's values reach the form.
      ASSERT_NO_FATAL_FAILURE(openFor(standing));
      EXPECT_EQ(form()->ibanTextField()->text(), QStringLiteral("DE12500105170648489890"));
      EXPECT_EQ(form()->amountEditor()->decimalValue(), kvp::Decimal::fromString(u"820.00"));
      EXPECT_EQ(form()->verwendungszweckTextFields().first()->text(), QStringLiteral("Kaltmiete"));
      EXPECT_EQ(form()->ausfuehrungstagPopUpButton()->selectedItem()->tag(), 1);
      ctrl->close();
      ctrl.reset();
    }
  }
}

TEST_F(TransferFormOrdersTest, HeldOrdersOpenInEditModeWithTheBanksChangeRestrictions) {
  checkEditModes(true);
}

TEST_F(TransferFormOrdersTest, HeldOrdersOpenInEditModeFreelyWithoutChangeParameters) {
  checkEditModes(false);
}

// A held standing order from the bank's list changed in the form goes out as HKCDN with its order
// ID and the new amount; after the success the bank's orders are fetched again.
TEST_F(TransferFormOrdersTest, AChangedStandingOrderGoesOutAsChangeAndTheOrdersAreFetchedAgain) {
  JobsTestBank bank(heldOrdersBank(true));
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ASSERT_NO_FATAL_FAILURE(savePin(kTransferPin));
  const auto standing = heldStandingOrder();
  ASSERT_TRUE(standing);
  ASSERT_NO_FATAL_FAILURE(openFor(standing));
  ASSERT_TRUE(form()->isEditMode());
  form()->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"830.50"));
  const int before = bank.requestLines().size();
  form()->submitButtonPressed();
  ASSERT_TRUE(ctrl->runningJob()) << (ctrl->currentAlert() ? alertTexts().toStdString() : "");
  EXPECT_EQ(ctrl->runningJobType(), QStringLiteral("HKCDN"));
  ASSERT_NO_FATAL_FAILURE(waitForTanPrompt());
  ASSERT_NO_FATAL_FAILURE(typeTan(kTransferTan));
  ASSERT_TRUE(
      jobsRunUntil([&] { return ctrl->currentAlert() && ctrl->currentAlert()->isShown(); }));
  EXPECT_TRUE(alertTexts().contains(kvp::tr("_HBCI_JOB_SUCCESSFUL"))) << alertTexts().toStdString();
  // A change offers no similar order.
  EXPECT_FALSE(buttonTitled(ctrl->currentAlert()->window(), kvp::tr("_HBCI_SIMILAR_ORDER")));

  QStringList sent;
  ASSERT_TRUE(jobsRunUntil([&] {
    sent = bank.requestLines().mid(before);
    const int change =
        int(std::find_if(sent.begin(), sent.end(),
                         [](const QString& l) { return l.contains(QStringLiteral("HKCDN")); }) -
            sent.begin());
    for (int i = change + 1; i < sent.size(); ++i)
      if (sent[i].contains(QStringLiteral("HKCDB"))) return true;
    return false;
  })) << sent.join('\n').toStdString();
  for (const QJsonValue& entry : bank.records())
    EXPECT_EQ(entry.toObject().value(QStringLiteral("note")).toString(), QStringLiteral("ok"));
  // The change names the held order and carries the new amount for the same payee.
  bool namesOrder = false;
  for (const QJsonValue& entry : bank.records()) {
    const QString request = entry.toObject().value(QStringLiteral("request")).toString();
    if (request.contains(QStringLiteral("'HKCDN:")))
      namesOrder = request.contains(QStringLiteral("+D-7+"));
  }
  EXPECT_TRUE(namesOrder);
  QFile pain(bank.record() + QStringLiteral(".pain1.xml"));
  ASSERT_TRUE(pain.open(QIODevice::ReadOnly));
  const QByteArray xml = pain.readAll();
  EXPECT_TRUE(xml.contains(">830.50</InstdAmt>")) << xml.toStdString();
  EXPECT_TRUE(xml.contains("<IBAN>DE12500105170648489890</IBAN>"));
  EXPECT_TRUE(xml.contains("<Nm>Hausverwaltung Beispiel</Nm>"));
}

// The optical method 972 (HHD 1.4): the bank's HITAN carries a flicker challenge built from the
// order (start code, the payee's IBAN, the amount); the prompt in the window flickers it, and the
// half-bytes read back from the window's pixels, step by step, are exactly that challenge's.
TEST_F(TransferFormOrdersTest, TheOpticalMethodFlickersTheBanksChallengeForTheOrder) {
  JobsTestBank bank(QJsonObject{
      {QStringLiteral("tan_media"), true},
      {QStringLiteral("pin_tan_jobs"),
       QStringLiteral("HKTAN:N:HKSAL:N:HKKAZ:N:HKCCS:J:HKSPA:N:HKTAB:N")},
      {QStringLiteral("accounts"),
       QJsonArray{QJsonObject{
           {QStringLiteral("number"), QStringLiteral("1234567")},
           {QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")},
           {QStringLiteral("bic"), QStringLiteral("BYLADEM1001")},
           {QStringLiteral("jobs"),
            QJsonArray{QStringLiteral("HKSAL"), QStringLiteral("HKKAZ"), QStringLiteral("HKSPA"),
                       QStringLiteral("HKCCS"), QStringLiteral("HKTAB")}}}}}});
  ASSERT_GT(bank.port, 0);
  ASSERT_NO_FATAL_FAILURE(connect(bank));
  ASSERT_NO_FATAL_FAILURE(savePin(kTransferPin));
  const QString preference = KvHbciTransferGuiCtrl::tanMethodPrefKeyForAccount(account);
  kvp::UserDefaults::standardUserDefaults().setIntegerForKey(972, preference);
  const auto forget = qScopeGuard(
      [&] { kvp::UserDefaults::standardUserDefaults().removeObjectForKey(preference); });
  ASSERT_NO_FATAL_FAILURE(openWindow());
  ASSERT_TRUE(form()->tanMethodPopUpButton()->selectedItem());
  EXPECT_EQ(form()->tanMethodPopUpButton()->selectedItem()->tag(), 972);
  fillSepaOrder();
  form()->submitButtonPressed();
  ASSERT_NO_FATAL_FAILURE(waitForTanPrompt());
  QFile recorded(bank.record() + QStringLiteral(".hhduc1.txt"));
  ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
  const QByteArray challenge = recorded.readAll();
  EXPECT_EQ(challenge, QByteArray("0428701178401122DE881009000012345678920512,34"));
  KvHbciOpticalTANChallengeView* flicker = ctrl->progressView()->tanChallengeView()->flickerView();
  ASSERT_TRUE(flicker);
  ASSERT_TRUE(flicker->isVisible());
  const QList<quint8> code = KvHBCI_HHD_UC_Challenge(challenge).HHD_UC_data();
  ASSERT_FALSE(code.isEmpty());

  QWidget* window = ctrl->window();
  const auto g = KvHbciFlickerStepper::geometryForBounds(flicker->bounds());
  QString rebuilt;
  bool clockOk = true;
  // From the first frame: the view starts its sequence again.
  while (flicker->stepper().frameNumber() != 0) flicker->timerFired();
  for (int step = 0; step < 2 * code.size(); ++step) {
    const QImage image = window->grab().toImage();
    const double ratio = image.devicePixelRatio();
    bool white[5];
    for (int k = 0; k < 5; ++k) {
      const QPoint at = flicker->mapTo(window, g.bars[k].center().toPoint());
      white[k] = image.pixelColor(QPointF(at * ratio).toPoint()).red() > 128;
    }
    if (white[0] != (step % 2 == 0)) clockOk = false;
    if (step % 2 == 0)
      rebuilt +=
          QString::number(int(white[1]) + 2 * white[2] + 4 * white[3] + 8 * white[4], 16).toUpper();
    flicker->timerFired();
  }
  EXPECT_TRUE(clockOk);
  QString expected;
  for (const quint8 v : code) expected += QString::number(v, 16).toUpper();
  EXPECT_EQ(rebuilt, expected);

  ASSERT_NO_FATAL_FAILURE(typeTan(kTransferTan));
  ASSERT_TRUE(
      jobsRunUntil([&] { return ctrl->currentAlert() && ctrl->currentAlert()->isShown(); }));
  EXPECT_TRUE(alertTexts().contains(kvp::tr("_HBCI_JOB_SUCCESSFUL"))) << alertTexts().toStdString();
}
