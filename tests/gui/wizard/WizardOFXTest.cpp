// The OFX way of the set-up wizard against the loopback OFX server, with the bank settings and
// the server address typed by hand: the application identities tried in turn, and a refused
// password ending the test at once.

// The OFX helpers read their fixtures from their own folder.
#pragma push_macro("KV_TEST_DATA_DIR")
#undef KV_TEST_DATA_DIR
#define KV_TEST_DATA_DIR "tests/ofx"
#include "OFXNetTestSupport.h"
#pragma pop_macro("KV_TEST_DATA_DIR")

#include "JobsTestBank.h"
#include "OnlineTestDatabase.h"
#include "WizardTestSupport.h"

#include "KavaroOFXController.h"
#include "KvCDOFXProvider.h"
#include "KvOFXCacheController.h"
#include "KvTextField.h"
#include "KvWizardCtrl.h"
#include "KvWizardInformations.h"
#include "KvWizardOFXBankSearchView.h"
#include "KvWizardOFXBankSettingsView.h"
#include "KvWizardProtocol.h"
#include "KvWizardSummary.h"
#include "KvWizardView.h"
#include "Localization.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Step = KvWizardCtrl::Step;

class Host : public KvWizardProtocol {
 public:
  void showWizardView(QWidget* view) override {
    view->setParent(&window);
    if (auto* v = dynamic_cast<kvp::ViewInterface*>(view)) v->setFrame(QRectF(0, 0, 1000, 650));
    view->show();
  }
  void wizardDidFinishWithObject(kvp::ManagedObject* provider) override { finishedWith = provider; }
  void wizardWasCanceled() override {}
  QWidget window;
  kvp::ManagedObject* finishedWith = nullptr;
};

class WizardOFXTest : public onlinetest::OnlineTestDatabase {
 protected:
  void SetUp() override {
    if (OfxTestServer::certificateFolder().isEmpty()) GTEST_SKIP() << "openssl is missing";
    facade = std::make_unique<KavaroOFXController>(std::make_shared<KvOFXCacheController>(20ms),
                                                   ofxnet::trustingTestCA());
    ofxController = facade.get();
    ASSERT_NO_FATAL_FAILURE(OnlineTestDatabase::SetUp());
    facade->registerContextKeyWithSavePath(db->contextKey(), dir.filePath("ofx-cache"));
    host.window.resize(1000, 650);
    host.window.show();
  }
  void TearDown() override {
    ctrl.reset();
    if (online) online->databaseWillBeClosed();
    if (db && facade) facade->unregisterContextKey(db->contextKey());
    OnlineTestDatabase::TearDown();
    facade.reset();
  }
  template <class T>
  T* step() const {
    return dynamic_cast<T*>(ctrl->currentView());
  }
  // Bank name, settings, address and user ID typed; on to the summary, whose test then runs
  // with the password.
  void walkToSummary(const QString& url) {
    ctrl = std::make_unique<KvWizardCtrl>(online, 2, &host);
    ctrl->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
    auto* search = step<KvWizardOFXBankSearchView>();
    search->textField()->setText(QStringLiteral("Kavaro Test Bank"));
    search->controlTextDidChange(*search->textField());
    ctrl->nextView();
    auto* settings = step<KvWizardOFXBankSettingsView>();
    ASSERT_TRUE(settings);
    settings->fidTextField()->setText(ofxnet::kFID);
    settings->orgTextField()->setText(ofxnet::kORG);
    settings->versionPopUpButton()->selectItemWithTag(102);
    ctrl->nextView();
    ASSERT_EQ(ctrl->currentStep(), Step::OFXServerURL);
    step<KvWizardTextFieldStep>()->textField()->setText(url);
    ctrl->nextView();
    ASSERT_EQ(ctrl->currentStep(), Step::OFXUserID);
    step<KvWizardTextFieldStep>()->textField()->setText(ofxnet::kUser);
    ctrl->nextView();
    ctrl->nextView();
    ASSERT_EQ(ctrl->currentStep(), Step::Summary);
    ASSERT_TRUE(errors.isEmpty());
  }
  bool testEnds() {
    return jobsRunUntil([&] {
      KvWizardSummary* summary = step<KvWizardSummary>();
      return summary && !summary->isTesting() && asked;
    });
  }

  std::unique_ptr<KavaroOFXController> facade;
  Host host;
  std::unique_ptr<KvWizardCtrl> ctrl;
  QList<KvErrorPtr> errors;
  bool asked = false;
};

// The application identity a request names.
QByteArray appIDOf(const QByteArray& body) {
  const qsizetype at = body.indexOf("<APPID>");
  if (at < 0) return {};
  const qsizetype end = body.indexOf('<', at + 7);
  return body.mid(at + 7, end - at - 7).trimmed();
}

}  // namespace

TEST_F(WizardOFXTest, TheFirstIdentityTheBankTakesIsStored) {
  QString url;
  QList<QByteArray> tried;
  OfxTestServer bank(OfxTestServer::certificateFolder(), "server",
                     [&](const OfxTestServer::Request& request) {
                       const QByteArray id = appIDOf(request.body);
                       if (tried.isEmpty() || tried.last() != id) tried << id;
                       // The first two identities are turned away before any sign-on.
                       if (id == "BreloraOFX" || id == "QWIN")
                         return OfxTestServer::Answer{QByteArray("Forbidden"), 403};
                       if (request.body.contains("<PROFRQ>"))
                         return OfxTestServer::Answer{ofxnet::profileAnswer(url)};
                       return OfxTestServer::Answer{ofxnet::accountsAnswer()};
                     });
  url = bank.url();
  ASSERT_NO_FATAL_FAILURE(walkToSummary(url));
  wizardtest::answerPinWindow(&host.window, ofxnet::kPassword, &asked);
  ASSERT_TRUE(testEnds());
  KvWizardSummary* summary = step<KvWizardSummary>();
  EXPECT_TRUE(summary->testWasSuccess()) << summary->testSuccessLabel()->text().toStdString();
  EXPECT_EQ(tried, (QList<QByteArray>{"BreloraOFX", "QWIN", "Money"}));
  EXPECT_EQ(ctrl->wizardInformations().ofxAppID, QStringLiteral("Money;1600"));
  EXPECT_TRUE(errors.isEmpty());  // the refused identities are not reported
  ctrl->nextView();
  ASSERT_EQ(ctrl->currentStep(), Step::AccountSelection);
  ctrl->nextView();
  auto* provider = dynamic_cast<KvCDOFXProvider*>(host.finishedWith);
  ASSERT_TRUE(provider);
  EXPECT_EQ(provider->valueForKey(QStringLiteral("app_id")).toString(),
            QStringLiteral("Money;1600"));
}

TEST_F(WizardOFXTest, ARefusedPasswordStopsAfterOneAttempt) {
  int signOns = 0;
  OfxTestServer bank(OfxTestServer::certificateFolder(), "server",
                     [&](const OfxTestServer::Request&) {
                       ++signOns;
                       return OfxTestServer::Answer{ofxnet::errorAnswer(true, false)};
                     });
  ASSERT_NO_FATAL_FAILURE(walkToSummary(bank.url()));
  wizardtest::answerPinWindow(&host.window, QStringLiteral("wrong"), &asked);
  ASSERT_TRUE(testEnds());
  jobsRunUntil([] { return false; }, 300);
  EXPECT_FALSE(step<KvWizardSummary>()->testWasSuccess());
  EXPECT_EQ(signOns, 1);
  EXPECT_FALSE(ctrl->wizardInformations().cachedPIN);
  EXPECT_EQ(errors.size(), 1);
}
