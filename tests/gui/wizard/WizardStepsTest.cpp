// The wizard controller's ways through its steps and the steps' own rules, without a database:
// the bank directory is a table of the test's own.
#include "KvAccountRepresentationButton.h"
#include "KvCOnlineImageManager.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"
#include "KvCCountryManager.h"
#include "KvOFXBankInfoBank.h"
#include "KvScrollView.h"
#include "KvTextField.h"
#include "KvWizardAccountSelectionView.h"
#include "KvWizardBankGroups.h"
#include "KvWizardCountryView.h"
#include "KvWizardCtrl.h"
#include "KvWizardHBCIBankNumberView.h"
#include "KvWizardHBCIServerURLView.h"
#include "KvWizardHBCIUserIDView.h"
#include "KvWizardInformations.h"
#include "KvWizardOFXBankSearchView.h"
#include "KvWizardOFXBankSettingsView.h"
#include "KvWizardProtocol.h"
#include "KvWizardServerAddress.h"
#include "KvWizardSummary.h"
#include "KvWizardView.h"
#include "Localization.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QUrlQuery>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <random>

using namespace std::chrono_literals;

namespace {

using Step = KvWizardCtrl::Step;

// Holds the wizard's view in a window and writes down how the wizard ended.
class Host : public KvWizardProtocol {
 public:
  Host() {
    window.resize(1000, 600);
    window.show();
  }
  void showWizardView(QWidget* view) override {
    view->setParent(&window);
    if (auto* v = dynamic_cast<kvp::ViewInterface*>(view)) v->setFrame(QRectF(0, 0, 1000, 600));
    view->show();
    shown = view;
  }
  void wizardDidFinishWithObject(kvp::ManagedObject* provider) override {
    ends << QStringLiteral("finished");
    finishedWith = provider;
  }
  void wizardWasCanceled() override { ends << QStringLiteral("canceled"); }
  QWidget window;
  QPointer<QWidget> shown;
  QStringList ends;
  kvp::ManagedObject* finishedWith = nullptr;
};

// What the test's bank directory knows of the bank code 12345678.
struct DirectoryKnows {
  bool address;
  bool version;
};

class WizardSteps : public ::testing::Test {
 protected:
  void start(int mode, DirectoryKnows knows = {true, true}) {
    ctrl = std::make_unique<KvWizardCtrl>(nullptr, mode, &host);
    KvWizardCtrl::Directory directory;
    directory.serverURL = [knows](const QString& bank, std::optional<qint64>,
                                  std::optional<qint64>) {
      return knows.address && bank == QLatin1String("12345678")
                 ? QStringLiteral("https://fints.example.de/pintan")
                 : QString();
    };
    directory.hbciVersion = [knows](const QString& bank, std::optional<qint64>,
                                    std::optional<qint64>) -> std::optional<qint64> {
      if (knows.version && bank == QLatin1String("12345678")) return 300;
      return std::nullopt;
    };
    ctrl->setDirectory(directory);
    ctrl->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
  }
  KvWizardView* view() const { return ctrl->wizardMainView(); }
  template <class T>
  T* step() const {
    return dynamic_cast<T*>(ctrl->currentView());
  }
  // Fills the current step so that it lets the wizard go on, then presses Next.
  void fillAndNext() {
    switch (ctrl->currentStep().value_or(Step::Country)) {
      case Step::Country:
        step<KvWizardCountryView>()->changeCountryAction(280);
        break;
      case Step::BankCode: {
        auto* s = step<KvWizardHBCIBankNumberView>();
        s->bankNumberTextField()->setText(QStringLiteral("12345678"));
        s->textFieldStringDidChange();
        break;
      }
      case Step::UserID:
        step<KvWizardHBCIUserIDView>()->firstTextField()->setText(QStringLiteral("user1"));
        break;
      case Step::ServerURL:
        step<KvWizardHBCIServerURLView>()->serverURLField()->setText(
            QStringLiteral("https://typed.example.de/fints"));
        break;
      case Step::Summary:
        step<KvWizardSummary>()->testFinishedSuccessfully(true, nullptr);
        break;
      case Step::OFXBankSearch:
        step<KvWizardOFXBankSearchView>()->textField()->setText(QStringLiteral("First Bank"));
        break;
      case Step::OFXBankSettings: {
        auto* s = step<KvWizardOFXBankSettingsView>();
        s->fidTextField()->setText(QStringLiteral("1001"));
        s->orgTextField()->setText(QStringLiteral("FBANK"));
        s->versionPopUpButton()->selectItemWithTag(102);
        break;
      }
      case Step::OFXServerURL:
        step<KvWizardTextFieldStep>()->textField()->setText(
            QStringLiteral("https://ofx.example.com/ofx"));
        break;
      case Step::OFXUserID:
        step<KvWizardTextFieldStep>()->textField()->setText(QStringLiteral("ofxuser"));
        break;
      default:
        break;
    }
    ctrl->nextView();
  }

  Host host;
  std::unique_ptr<KvWizardCtrl> ctrl;
  QList<KvErrorPtr> errors;
};

struct Way {
  int mode;
  DirectoryKnows knows;
  bool ofx;
  std::vector<Step> steps;
};

}  // namespace

// Forward through every step and back again, for each start mode and what the directory knows:
// the steps in order, Back hidden exactly on the first step, Done only on the last.
TEST_F(WizardSteps, ForwardAndBackTables) {
  const std::vector<Way> ways = {
      {1,
       {true, true},
       false,
       {Step::BankCode, Step::AccessMedium, Step::UserID, Step::ImportSettings, Step::Summary,
        Step::AccountSelection}},
      {1,
       {false, false},
       false,
       {Step::BankCode, Step::AccessMedium, Step::UserID, Step::ServerURL, Step::HBCIVersion,
        Step::ImportSettings, Step::Summary, Step::AccountSelection}},
      {1,
       {true, false},
       false,
       {Step::BankCode, Step::AccessMedium, Step::UserID, Step::HBCIVersion, Step::ImportSettings,
        Step::Summary, Step::AccountSelection}},
      {1,
       {false, true},
       false,
       {Step::BankCode, Step::AccessMedium, Step::UserID, Step::ServerURL, Step::ImportSettings,
        Step::Summary, Step::AccountSelection}},
      {0,
       {true, true},
       false,
       {Step::Country, Step::BankCode, Step::AccessMedium, Step::UserID, Step::ImportSettings,
        Step::Summary, Step::AccountSelection}},
      {2,
       {true, true},
       true,
       {Step::OFXBankSearch, Step::OFXBankSettings, Step::OFXServerURL, Step::OFXUserID,
        Step::ImportSettings, Step::Summary, Step::AccountSelection}},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(testing::Message() << "mode " << way.mode << " address " << way.knows.address
                                    << " version " << way.knows.version);
    start(way.mode, way.knows);
    for (size_t i = 0; i < way.steps.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(ctrl->currentStep(), way.steps[i]);
      EXPECT_EQ(view()->isFirstView(), i == 0);
      EXPECT_EQ(view()->backButton()->isVisibleTo(view()), i != 0);
      const bool last = i + 1 == way.steps.size();
      EXPECT_EQ(view()->isLastView(), last);
      EXPECT_EQ(view()->nextButton()->text(), kvp::tr(last ? "_DONE" : "_NEXT"));
      if (!last) fillAndNext();
    }
    EXPECT_TRUE(errors.isEmpty());
    if (way.mode == 1) EXPECT_EQ(ctrl->wizardInformations().country->hbci_code(), 280);
    if (way.mode == 2) EXPECT_EQ(ctrl->wizardInformations().country->hbci_code(), 840);
    for (size_t i = way.steps.size() - 1; i > 0; --i) {
      ctrl->previousView();
      ASSERT_EQ(ctrl->currentStep(), way.steps[i - 1]) << i;
      EXPECT_FALSE(view()->isLastView());
    }
    EXPECT_TRUE(view()->isFirstView());
    ctrl->previousView();  // the first step has no way back
    EXPECT_EQ(ctrl->currentStep(), way.steps.front());
    EXPECT_TRUE(host.ends.isEmpty());
    ctrl.reset();
  }
}

// The account choice is cleared only when the summary is reached going forward.
TEST_F(WizardSteps, AccountChoiceClearedOnlyGoingForwardOntoTheSummary) {
  start(1);
  while (ctrl->currentStep() != Step::Summary) fillAndNext();
  fillAndNext();
  ASSERT_EQ(ctrl->currentStep(), Step::AccountSelection);
  ctrl->wizardInformations().accountObjects = QList<std::shared_ptr<KvHBCIUPDAccountObject>>{};
  ctrl->previousView();
  EXPECT_TRUE(ctrl->wizardInformations().accountObjects.has_value());
  ctrl->previousView();
  ASSERT_EQ(ctrl->currentStep(), Step::ImportSettings);
  fillAndNext();
  EXPECT_FALSE(ctrl->wizardInformations().accountObjects.has_value());
}

// A step that refuses keeps the wizard where it is and says why; a missing country or bank code
// stops Next too.
TEST_F(WizardSteps, RefusalsKeepTheStep) {
  start(0);
  ASSERT_EQ(ctrl->currentStep(), Step::Country);
  step<KvWizardCountryView>()->changeCountryAction(250);  // France: refused when chosen
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0]->title(), kvp::tr("_HBCI_WIZARD_ERROR_COUNTRY_TITLE"));
  ctrl->nextView();
  EXPECT_EQ(ctrl->currentStep(), Step::Country);
  step<KvWizardCountryView>()->changeCountryAction(-1);
  EXPECT_FALSE(ctrl->wizardInformations().country);
  ctrl->nextView();
  EXPECT_EQ(ctrl->currentStep(), Step::Country);
  step<KvWizardCountryView>()->changeCountryAction(840);
  ctrl->nextView();
  EXPECT_EQ(ctrl->currentStep(), Step::OFXBankSearch);
  ctrl->previousView();
  EXPECT_EQ(ctrl->currentStep(), Step::Country);
  EXPECT_TRUE(view()->isFirstView());
  step<KvWizardCountryView>()->changeCountryAction(280);
  ctrl->nextView();
  ASSERT_EQ(ctrl->currentStep(), Step::BankCode);
  errors.clear();
  ctrl->nextView();  // empty bank code
  EXPECT_EQ(ctrl->currentStep(), Step::BankCode);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0]->error_description(), kvp::tr("_HBCI_WIZARD_ERROR_ENTERBANKID_DESCRIPTION"));
}

TEST_F(WizardSteps, BankCodeInput) {
  struct Case {
    const char* text;
    const char* description;  // null: accepted
  } cases[] = {
      {"12345678", nullptr},
      {"1234567", "_HBCI_WIZARD_ERROR_BANKID_TO_SHORT_DESCRIPTION"},
      {"123456789", "_HBCI_WIZARD_ERROR_BANKID_TO_LONG_DESCRIPTION"},
      {"1234567a", "_HBCI_WIZARD_ERROR_BANKID_NOT_NUMERIC_DESCRIPTION"},
      {"", "_HBCI_WIZARD_ERROR_ENTERBANKID_DESCRIPTION"},
  };
  start(1);
  auto* s = step<KvWizardHBCIBankNumberView>();
  ASSERT_TRUE(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    errors.clear();
    s->bankNumberTextField()->setText(QString::fromLatin1(c.text));
    s->textFieldStringDidChange();
    EXPECT_EQ(s->canCloseForNextView(), c.description == nullptr);
    EXPECT_EQ(ctrl->wizardInformations().blz.has_value(), c.description == nullptr);
    if (c.description) {
      ASSERT_EQ(errors.size(), 1);
      EXPECT_EQ(errors[0]->error_description(), kvp::tr(c.description));
    }
  }
  // A new code takes the directory's server data and drops the login data of the old bank.
  KvWizardInformations& info = ctrl->wizardInformations();
  info.userID = QStringLiteral("old");
  info.customerID = QStringLiteral("old");
  s->bankNumberTextField()->setText(QStringLiteral("12345678"));
  s->textFieldStringDidChange();
  EXPECT_EQ(info.serverURL, QStringLiteral("https://fints.example.de/pintan"));
  EXPECT_EQ(info.hbciVersion, 300);
  EXPECT_EQ(info.serverByUser, false);
  EXPECT_FALSE(info.userID);
  EXPECT_FALSE(info.customerID);
}

TEST(WizardServerAddress, Checks) {
  using V = KvWizardServerAddress::Verdict;
  const struct {
    const char* text;
    V verdict;
  } cases[] = {
      {"", V::Empty},
      {"https://", V::Invalid},
      {"https://a.de", V::Valid},
      {"https://:443/fints", V::Invalid},  // no host
      {"https://ab.de/x", V::Valid},
      {"HTTPS://fints.bank.de/pintan", V::Valid},
      {"http://fints.bank.de/pintan", V::MissingProtocol},
      {"ftp://fints.bank.de/pintan", V::MissingProtocol},
      {"fints.bank.de/pintan/x", V::MissingProtocol},
      {"http://a.example/x?https://b.de", V::MissingProtocol},
      {"https://user@fints.bank.de/x", V::Invalid},
      {"https://fints.bank.de/x ", V::Invalid},
      {"https://fintsbank.d/xyz", V::Valid},
      {"https://127.0.0.1:4443/ofx", V::Valid},
      {"https://fintsbankde/xyz", V::Valid},        // an intranet name
      {"https://localhost:44300/fints", V::Valid},  // no full stop in the host
      {"https://[::1]:44300/fints", V::Valid},      // an address
      {"https://bank intern/fints", V::Invalid},    // a blank
      {"https://xn--bcher-kva.de/fints", V::Valid},
      {"https://bücher.de/fints", V::Valid},  // an IDN host
  };
  for (const auto& c : cases)
    EXPECT_EQ(KvWizardServerAddress::check(QString::fromUtf8(c.text)), c.verdict) << c.text;
}

// The bank groups from BIC, bank code and the directory's address of the group's banks.
TEST(WizardBankGroups, Groups) {
  const auto directory = [](const QString& code) -> QString {
    if (code == QLatin1String("10010010"))
      return QStringLiteral("https://hbci.postbank.de/banking/hbci.do");
    if (code == QLatin1String("10090000"))
      return QStringLiteral("https://hbci11.fiducia.de/cgi-bin/hbciservlet");
    if (code == QLatin1String("13090000"))
      return QStringLiteral("https://hbci-pintan.gad.de/cgi-bin/hbciservlet");
    if (code == QLatin1String("10070000")) return QStringLiteral("https://fints.deutsche-bank.de/");
    if (code == QLatin1String("70020270"))
      return QStringLiteral("https://hbci-01.hypovereinsbank.de/bank/hbci");
    return QString();
  };
  const struct {
    const char* bic;
    const char* code;
    const char* url;
    int group;
  } cases[] = {
      {"DAAEDEDDXXX", "30060601", "https://hbci-pintan.gad.de/cgi-bin/hbciservlet", 4},
      {"PBNKDEFF", "10010010", "https://hbci.postbank.de/banking/hbci.do", 1},
      {"", "10090000", "https://hbci11.fiducia.de/cgi-bin/hbciservlet", 2},
      {"", "13090000", "https://hbci-pintan.gad.de/cgi-bin/hbciservlet", 3},
      {"", "10070000", "https://fints.deutsche-bank.de/", 6},
      {"", "10070000", "https://fints.deutsche-bank.de", 0},  // character for character
      {"", "70020000", "https://hbci-01.hypovereinsbank.de/bank/hbci", 7},
      {"", "76030080", "", 8},
      {"CSDBDE71XXX", "12345678", "", 0},
      {"CSDBDE71", "12345678", "", 8},
      {"", "12345678", "https://other.example.de/", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KvWizardBankGroups::groupFor(QString::fromLatin1(c.bic), QString::fromLatin1(c.code),
                                           QString::fromLatin1(c.url), directory),
              c.group)
        << c.code << " " << c.url;
  EXPECT_EQ(KvWizardBankGroups::deutscheBankAddress(directory),
            QStringLiteral("https://fints.deutsche-bank.de/"));
}

TEST(WizardBankGroups, DeutscheBankUserID) {
  using KvWizardBankGroups::deutscheBankUserID;
  const auto text = [](const char* s) { return std::optional<QString>(QString::fromLatin1(s)); };
  EXPECT_EQ(deutscheBankUserID(text("123"), text("4567")), QStringLiteral("123000456700"));
  EXPECT_EQ(deutscheBankUserID(text("123"), text("1234567")), QStringLiteral("123123456700"));
  EXPECT_EQ(deutscheBankUserID(text("123"), std::nullopt), QStringLiteral("123000000000"));
  EXPECT_EQ(deutscheBankUserID(text("123"), text("12345678")), QStringLiteral("12300"));
  EXPECT_FALSE(deutscheBankUserID(text("12"), text("4567")));
  EXPECT_FALSE(deutscheBankUserID(std::nullopt, text("4567")));
}

// The user-ID step's rules per group, through the step itself.
TEST_F(WizardSteps, UserIDRules) {
  start(1);
  KvWizardInformations& info = ctrl->wizardInformations();
  // Group 0: two fields; only a user ID stores it and drops the customer ID.
  fillAndNext();  // bank code → access medium
  info.customerID = QStringLiteral("old");
  fillAndNext();  // access medium → user ID
  EXPECT_EQ(step<KvWizardHBCIUserIDView>()->secondTextField()->text(), QStringLiteral("old"));
  ASSERT_EQ(ctrl->currentStep(), Step::UserID);
  auto* s = step<KvWizardHBCIUserIDView>();
  EXPECT_EQ(s->bankIdentifier(), 0);
  EXPECT_TRUE(s->secondFieldShown());
  s->firstTextField()->setText(QStringLiteral("u1"));
  s->secondTextField()->setText(QString());
  EXPECT_TRUE(s->canCloseForNextView());
  EXPECT_EQ(info.userID, QStringLiteral("u1"));
  EXPECT_FALSE(info.customerID);
  s->firstTextField()->setText(QString());
  errors.clear();
  EXPECT_FALSE(s->canCloseForNextView());
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0]->title(), kvp::tr("_HBCI_WIZARD_ERROR_USERID_EMPTY_TITLE"));
  // Consorsbank: both fields joined into the user ID.
  info.blz = QStringLiteral("76030080");
  info.bic.reset();
  auto* consors = KvWizardContextView::create<KvWizardHBCIUserIDView>(
      ctrl.get(), std::shared_ptr<KvWizardInformations>(std::shared_ptr<void>(), &info));
  ASSERT_TRUE(consors);
  std::unique_ptr<KvWizardHBCIUserIDView> owned(consors);
  EXPECT_EQ(consors->bankIdentifier(), 8);
  EXPECT_EQ(info.bankType, 8);
  consors->firstTextField()->setText(QStringLiteral("1234"));
  consors->secondTextField()->setText(QStringLiteral("99"));
  EXPECT_TRUE(consors->canCloseForNextView());
  EXPECT_EQ(info.userID, QStringLiteral("123499"));
  EXPECT_FALSE(info.customerID);
  consors->secondTextField()->setText(QString());
  EXPECT_FALSE(consors->canCloseForNextView());
  // apoBank by its BIC (group 4): the user ID is copied into the customer ID.
  info.blz = QStringLiteral("30060601");
  info.bic = QStringLiteral("DAAEDEDDXXX");
  std::unique_ptr<KvWizardHBCIUserIDView> apo(KvWizardContextView::create<KvWizardHBCIUserIDView>(
      ctrl.get(), std::shared_ptr<KvWizardInformations>(std::shared_ptr<void>(), &info)));
  EXPECT_EQ(apo->bankIdentifier(), 4);
  EXPECT_FALSE(apo->secondFieldShown());
  apo->firstTextField()->setText(QStringLiteral("apo7"));
  EXPECT_TRUE(apo->canCloseForNextView());
  EXPECT_EQ(info.customerID, QStringLiteral("apo7"));
  apo->firstTextField()->setText(QString());
  errors.clear();
  EXPECT_FALSE(apo->canCloseForNextView());
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0]->error_description(),
            kvp::tr("_HBCI_WIZARD_ERROR_USERID_APOBANK_VRK_EMPTY_DESCRIPTION"));
}

// The service an OFX directory bank is set up from does not depend on the services' order.
TEST(WizardOFXBankSearch, PreferredServiceIgnoresOrder) {
  using Service = KvOFXBankInfoBank::OnlineService;
  QList<Service> services = {
      Service(QStringLiteral("3000"), QStringLiteral("C"),
              QStringLiteral("http://c.example.com/ofx"), 211),
      Service(QStringLiteral("2000"), QStringLiteral("B"),
              QStringLiteral("https://b.example.com/ofx"), 102),
      Service(QStringLiteral("1500"), QStringLiteral("A"),
              QStringLiteral("https://a.example.com/ofx"), 103),
      Service(QStringLiteral("1000"), QStringLiteral("A2"),
              QStringLiteral("https://a2.example.com/ofx"), 103),
  };
  std::mt19937 random(7);
  for (int round = 0; round < 8; ++round) {
    std::shuffle(services.begin(), services.end(), random);
    KvOFXBankInfoBank bank(QStringLiteral("Bank"), services);
    const auto index = KvWizardOFXBankSearchView::preferredService(bank);
    ASSERT_TRUE(index);
    EXPECT_EQ(services[*index].fid, QStringLiteral("1000")) << round;
  }
  EXPECT_FALSE(KvWizardOFXBankSearchView::preferredService(KvOFXBankInfoBank()));
}

// A typed name drops what a directory bank brought; the settings step says why it refuses.
TEST_F(WizardSteps, OFXBankSearchAndSettings) {
  start(2);
  auto* search = step<KvWizardOFXBankSearchView>();
  ASSERT_TRUE(search);
  KvWizardInformations& info = ctrl->wizardInformations();
  info.bankDatabaseIdentifier.reset();
  info.bankFID = QStringLiteral("1");
  info.bankORG = QStringLiteral("O");
  info.serverURL = QStringLiteral("https://x.example.com/ofx");
  info.ofxVersion = 102;
  search->textField()->setText(QStringLiteral("Typed Bank"));
  search->controlTextDidChange(*search->textField());
  EXPECT_EQ(info.bankName, QStringLiteral("Typed Bank"));
  EXPECT_FALSE(info.bankFID);
  EXPECT_FALSE(info.bankORG);
  EXPECT_FALSE(info.serverURL);
  EXPECT_FALSE(info.ofxVersion);
  fillAndNext();
  ASSERT_EQ(ctrl->currentStep(), Step::OFXBankSettings);
  errors.clear();
  ctrl->nextView();
  EXPECT_EQ(ctrl->currentStep(), Step::OFXBankSettings);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0]->error_description(), kvp::tr("_OFX_WIZARD_ERROR_SETTINGS_FID_DESCRIPTION"));
}

// A step shown while a slide runs ends that slide: the old step goes, the new one stands in the
// card's frame; the clock decides the frames in between.
TEST_F(WizardSteps, SlideOnATestClock) {
  double now = 0;
  start(1);
  view()->setClock([&now] { return now; });
  QPointer<KvWizardContextView> bankCode = ctrl->currentView();
  fillAndNext();
  ASSERT_EQ(ctrl->currentStep(), Step::AccessMedium);
  QPointer<KvWizardContextView> medium = ctrl->currentView();
  ASSERT_TRUE(view()->isAnimatingContextViews());
  const QRectF card = view()->contextViewFrame();
  EXPECT_LT(medium->frame().bottom(), 0.5);  // above the top edge
  now = 0.15;
  view()->advanceAnimation();
  EXPECT_GT(medium->frame().y(), -medium->frame().height());
  EXPECT_LT(medium->frame().y(), card.y());
  // Next is ignored while sliding; the controller's own move ends the slide cleanly.
  view()->nextButtonAction();
  EXPECT_EQ(ctrl->currentStep(), Step::AccessMedium);
  ctrl->nextView();
  ASSERT_EQ(ctrl->currentStep(), Step::UserID);
  // The first slide ended: the bank-code step has left, the medium step stood in the card.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(bankCode);
  EXPECT_EQ(medium->frame(), card);
  now = 1;
  view()->advanceAnimation();
  EXPECT_FALSE(view()->isAnimatingContextViews());
  EXPECT_EQ(ctrl->currentView()->frame(), view()->contextViewFrame());
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(medium);
}

// In a view lower than a step (the set-up pane of a window at ratio 2 on 1600 × 1000) the step
// keeps the height it needs and the view scrolls: its top and its bottom can each be brought
// into sight, the summary's long failure text too.
TEST_F(WizardSteps, AStepHigherThanTheViewScrollsInsteadOfBeingCut) {
  double now = 0;
  start(1);
  view()->setClock([&now] { return now; });
  host.window.resize(800, 304);
  view()->setFrame(QRectF(0, 0, 800, 304));
  auto* scroll = view()->findChild<KvScrollView*>();
  ASSERT_TRUE(scroll);
  QWidget* viewport = scroll->viewport();
  int higher = 0;
  const auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    now += 1;
    view()->advanceAnimation();
    QApplication::processEvents();
    KvWizardContextView* card = ctrl->currentView();
    ASSERT_TRUE(card);
    const double needed = card->neededContextHeightForWidth(card->frame().width());
    EXPECT_GE(card->frame().height(), needed);
    if (needed > viewport->height()) ++higher;
    for (const int value : {0, scroll->verticalScrollBar()->maximum()}) {
      scroll->verticalScrollBar()->setValue(value);
      const QRect shown(card->mapTo(viewport, QPoint(0, 0)), card->size());
      if (value == 0)
        EXPECT_GE(shown.top(), 0);
      else
        EXPECT_LE(shown.bottom(), viewport->rect().bottom());
    }
  };
  while (ctrl->currentStep() != Step::Summary) {
    check("step");
    fillAndNext();
  }
  step<KvWizardSummary>()->testFinishedSuccessfully(
      false, KvError::errorWithTitleDescription(QStringLiteral("9942"),
                                                QStringLiteral("PIN falsch. Die PIN ist nach drei "
                                                               "Fehlversuchen gesperrt.")));
  check("failed summary");
  EXPECT_GE(higher, 2) << "the view was meant to be lower than some steps";
}

// The frames of the card and the buttons.
TEST_F(WizardSteps, Frames) {
  start(1);
  view()->setFrame(QRectF(0, 0, 1200, 700));
  const QRectF card = view()->contextViewFrame();
  EXPECT_EQ(card.width(), 500);
  EXPECT_EQ(card.x(), 350);
  EXPECT_EQ(view()->nextButtonRect(), QRectF(985, 320, 80, 60));
  EXPECT_EQ(view()->cancelButtonRect(), QRectF(135, 320, 80, 60));
  fillAndNext();
  EXPECT_EQ(view()->prevButtonRect(), QRectF(135, 285, 80, 60));
  EXPECT_EQ(view()->cancelButtonRect(), QRectF(135, 355, 80, 60));
}

TEST_F(WizardSteps, CancelTellsTheDelegateOnce) {
  start(1);
  ctrl->wizardInformations().cachedPIN = kvp::SecureBuffer(u"Pa:5?");
  view()->cancelButtonAction();
  EXPECT_EQ(host.ends, QStringList{QStringLiteral("canceled")});
  EXPECT_FALSE(ctrl->wizardInformations().cachedPIN);
  ctrl->cancelWizard();
  EXPECT_EQ(host.ends.size(), 1);
}

namespace {

// A logo keeper whose downloads take a while and answer with a picture of the bank code's own
// colour (none for codes starting with 9).
class SlowLogos {
 public:
  SlowLogos() {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        QStringLiteral("https://logos.example.com/"),
        KvCOnlineImageManager::bankInfoServerURLKey());
    manager = std::make_unique<KvCOnlineImageManager>(folder.path());
    manager->setDownloaderForTesting([](const QUrl& url) -> std::optional<QByteArray> {
      QThread::msleep(200);
      const QString code = QUrlQuery(url).queryItemValue(QStringLiteral("bc"));
      if (code.startsWith(QLatin1Char('9'))) return std::nullopt;
      QImage image(20, 16, QImage::Format_RGB32);
      image.fill(QColor::fromRgb(code.right(2).toInt() * 2, 10, 10));
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "PNG");
      return png;
    });
  }
  ~SlowLogos() {
    manager.reset();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCOnlineImageManager::bankInfoServerURLKey());
  }
  QTemporaryDir folder;
  std::unique_ptr<KvCOnlineImageManager> manager;
};

}  // namespace

// The bank-code step never waits for a logo; a late logo of an earlier code is dropped.
TEST_F(WizardSteps, LogosArriveWithoutWaiting) {
  SlowLogos logos;
  start(1);
  ctrl->setLogoManager(logos.manager.get());
  auto* s = step<KvWizardHBCIBankNumberView>();
  s->bankNumberTextField()->setText(QStringLiteral("12345640"));
  s->textFieldStringDidChange();
  EXPECT_TRUE(s->imageView()->image().isNull());  // not there yet: the step went on at once
  // A second code before the first logo came: only its own logo may show.
  s->bankNumberTextField()->setText(QStringLiteral("12345680"));
  s->textFieldStringDidChange();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !s->imageView()->image().isNull(); }));
  EXPECT_EQ(s->imageView()->image().pixelColor(0, 0).red(), 160);
  // Both answers have come; the first one changed nothing.
  kvtest::waitUntil([] { return false; }, 500ms);
  EXPECT_EQ(s->imageView()->image().pixelColor(0, 0).red(), 160);
  // The logo is cached now and a code without a logo shows none.
  s->bankNumberTextField()->setText(QStringLiteral("92345678"));
  s->textFieldStringDidChange();
  EXPECT_TRUE(s->imageView()->image().isNull());
}

// Going away while a download runs: the step, then the logo keeper itself.
TEST_F(WizardSteps, LogoRequestsOutliveNothing) {
  auto logos = std::make_unique<SlowLogos>();
  start(1);
  ctrl->setLogoManager(logos->manager.get());
  auto* s = step<KvWizardHBCIBankNumberView>();
  s->bankNumberTextField()->setText(QStringLiteral("12345611"));
  s->textFieldStringDidChange();
  ctrl.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  kvtest::waitUntil([] { return false; }, 400ms);
  start(1);
  ctrl->setLogoManager(logos->manager.get());
  s = step<KvWizardHBCIBankNumberView>();
  s->bankNumberTextField()->setText(QStringLiteral("12345622"));
  s->textFieldStringDidChange();
  logos.reset();  // waits for the running download; its answer is never delivered
  ctrl->setLogoManager(nullptr);
  kvtest::waitUntil([] { return false; }, 300ms);
  EXPECT_TRUE(s->imageView()->image().isNull());
}
