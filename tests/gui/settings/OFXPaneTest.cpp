// The OFX provider pane against the loopback OFX server: the bank search with a directory that
// fills FID, ORG, address and version, the identity and version menus, the missing values that
// stop a test, and the test with the password that lists the accounts, one then connected.

// The OFX helpers read their fixtures from their own folder.
#pragma push_macro("KV_TEST_DATA_DIR")
#undef KV_TEST_DATA_DIR
// A macro has the value in force where it is used, so the helpers get this folder only between the
// push and the pop. The pop gives the headers after it the earlier value back.
#define KV_TEST_DATA_DIR "tests/ofx"
#include "OFXNetTestSupport.h"
#pragma pop_macro("KV_TEST_DATA_DIR")

#include "SettingsTestSupport.h"

#include "JobsTestBank.h"
#include "KavaroOFXController.h"
#include "KvAccountRepresentationButton.h"
#include "KvButton.h"
#include "KvCDAccount.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCMainAppManager.h"
#include "KvCOnlineImageManager.h"
#include "KvLabel.h"
#include "KvMenuItem.h"
#include "KvOFXAccount.h"
#include "KvOFXBankInfoBank.h"
#include "KvOFXBankInfoManager.h"
#include "KvOFXCacheController.h"
#include "KvOFXProviderPrefPaneView.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "WizardTestSupport.h"

using namespace settingstest;

namespace {

// Tests set a control of the pane's view, call the handler behind it, and then compare the stored
// provider with what the view shows. SetUp builds the OFX facade on a temporary bank directory,
// adds a provider with FID, ORG, user and version 102 but no server address, and opens its pane.
// Tests that need a directory, an address or a server supply it themselves. Work that runs as a
// job is awaited by turning the event loop until the view shows its end.
class OFXPaneTest : public SettingsFixture {
 protected:
  // Order matters: the facade is handed over before the base SetUp runs, while the context key can
  // be registered only afterwards, when the database exists. Without openssl there are no
  // certificates for the test server, so the tests are skipped and not failed.
  void SetUp() override {
    if (OfxTestServer::certificateFolder().isEmpty()) GTEST_SKIP() << "openssl is missing";
    ASSERT_TRUE(dir.isValid());
    // The shared cache, as the application's facade has: the pane reads the accounts from it.
    facade = std::make_unique<KavaroOFXController>(
        KvOFXCacheController::defaultOFXCacheController(), ofxnet::trustingTestCA(),
        std::make_shared<KvOFXBankInfoManager>(directoryPath()));
    // The base fixture gets a plain pointer; ownership stays with the facade member here.
    ofxController = facade.get();
    ASSERT_NO_FATAL_FAILURE(SettingsFixture::SetUp());
    facade->registerContextKeyWithSavePath(db->contextKey(), dir.filePath("ofx-cache"));
    provider = addOFX(ofxnet::kFID, ofxnet::kORG, ofxnet::kUser);
    ASSERT_TRUE(provider);
    online->changeOFXVersionForOFXProvider(102, provider);
    pane = showOFX(provider);
    ASSERT_TRUE(pane);
    view = pane->prefPaneView();
    ASSERT_TRUE(view);
  }
  // The base is torn down first because it holds a plain pointer to the facade, which must stay
  // valid until then.
  void TearDown() override {
    SettingsFixture::TearDown();
    facade.reset();
  }
  // The facade's manager and writeDirectory share this path. The file doesn't exist yet when the
  // manager is created, so a test may write it later, before its first search.
  QString directoryPath() const { return dir.filePath(QStringLiteral("OFXBankInfo.data")); }
  // A directory listing the test bank with two services: a plain-http one and the usable one.
  void writeDirectory(const QString& url) const {
    const auto coordinator = KvOFXBankInfoManager::coordinatorForStoreAtPath(
        KvOFXBankInfoManager::managedObjectModel(), directoryPath());
    const auto context = KvOFXBankInfoManager::contextForCoordinator(coordinator);
    ASSERT_TRUE(context);
    kvp::ManagedObject* bank = context->insertNewObjectForEntityForName(QStringLiteral("Bank"));
    bank->setValueForKey(QStringLiteral("Kavaro Test Bank"), QStringLiteral("name"));
    bank->setValueForKey(840, QStringLiteral("country"));
    bank->setValueForKey(7, QStringLiteral("identifier"));
    const struct {
      QString fid;
      QString address;
      int version;
    } services[] = {{QStringLiteral("1"), QStringLiteral("http://ofx.example.com/ofx"), 211},
                    {QStringLiteral("4321"), url, 102}};
    for (const auto& entry : services) {
      kvp::ManagedObject* service =
          context->insertNewObjectForEntityForName(QStringLiteral("OnlineService"));
      service->setValueForKey(entry.fid, QStringLiteral("fid"));
      service->setValueForKey(QStringLiteral("TESTORG"), QStringLiteral("org"));
      service->setValueForKey(entry.address, QStringLiteral("server_address"));
      service->setValueForKey(entry.version, QStringLiteral("protocol_version"));
      service->addRelatedObject(QStringLiteral("banks"), bank);
    }
    ASSERT_TRUE(context->save());
  }
  // An absent job alone proves nothing, since there is none before the test starts either. The
  // asked flag shows that the password window was reached, and the button's text that the view has
  // left its running state.
  bool testEnds() {
    return jobsRunUntil([&] {
      return !view->jobID() && asked &&
             view->testOFXConnectionButton()->text() != kvp::tr("_CANCEL");
    });
  }

  std::unique_ptr<KavaroOFXController> facade;
  KvCDOFXProvider* provider = nullptr;
  KvOFXProviderPrefPane* pane = nullptr;
  KvOFXProviderPrefPaneView* view = nullptr;
  // Set through a pointer by the helper that answers the password window.
  bool asked = false;
};

}  // namespace

TEST_F(OFXPaneTest, ABankFromTheDirectoryFillsFidOrgAddressAndVersion) {
  ASSERT_NO_FATAL_FAILURE(writeDirectory(QStringLiteral("https://ofx.testbank.example.com/ofx")));
  const auto banks = online->findOFXBanksWithString(QStringLiteral("Kavaro Test"));
  ASSERT_EQ(banks.size(), 1);
  // Hands over the found bank as choosing it from the completion list would. One call has to fill
  // the provider and the controls together.
  view->userDidSelectAutocompletionObject(QVariant::fromValue(banks.first()));
  // The https service, whatever the directory's order.
  EXPECT_EQ(provider->fid(), QStringLiteral("4321"));
  EXPECT_EQ(provider->org(), QStringLiteral("TESTORG"));
  EXPECT_EQ(provider->server_url(), QStringLiteral("https://ofx.testbank.example.com/ofx"));
  EXPECT_EQ(provider->version(), 102);
  EXPECT_EQ(view->fidTextField()->text(), QStringLiteral("4321"));
  EXPECT_EQ(view->ofxVersionPopUpButton()->selectedItem()->tag(), 102);
  EXPECT_EQ(view->bankInfoLabel()->text(), QStringLiteral("Kavaro Test Bank"));
  EXPECT_TRUE(errors.isEmpty());
  // Typing in the bank field takes the bank's name back to the hint, which asks for the bank's
  // name (an OFX bank has no bank code).
  view->controlTextDidChange(*view->bankSearchTextField());
  EXPECT_EQ(view->bankInfoLabel()->text(), kvp::tr("_OFX_SETTINGS_BANK_INFO"));
  EXPECT_FALSE(view->bankInfoLabel()->text().contains(QStringLiteral("bank code")));
}

TEST_F(OFXPaneTest, IdentityAndVersionChoicesAreStoredAndRefusalsShowTheStoredValue) {
  const QList<KvOFXProviderPrefPaneView::Identity> identities =
      KvOFXProviderPrefPaneView::applicationIdentities();
  ASSERT_EQ(identities.size(), 9);
  EXPECT_EQ(identities.first().appID, KvCMainAppManager::applicationNameString() + ";1000");
  for (int row = 0; row < identities.size(); ++row) {
    SCOPED_TRACE(row);
    // The menu's tags start at 1 and the list of identities at 0, hence the row plus one.
    ASSERT_TRUE(view->connectAsSoftwarePopUpButton()->selectItemWithTag(row + 1));
    view->changeOFXAppID();
    EXPECT_EQ(provider->app_id(), identities[row].appID);
  }
  // A refresh from the provider selects the stored identity.
  view->connectAsSoftwarePopUpButton()->selectItemWithTag(2);
  view->updateFromOFXProvider();
  EXPECT_EQ(view->connectAsSoftwarePopUpButton()->selectedItem()->tag(), identities.size());

  // 102 is already stored by SetUp, so it comes last: each step is then a real change, and 102 is
  // the value that the refusal below must restore.
  for (const qint64 version : {103, 200, 203, 211, 102}) {
    view->ofxVersionPopUpButton()->selectItemWithTag(version);
    view->changeOFXVersion();
    EXPECT_EQ(provider->version(), version);
  }
  auto* odd = new KvMenuItem(QStringLiteral("1.5"));
  odd->setTag(150);
  view->ofxVersionPopUpButton()->addItem(odd);
  // The added item makes it possible to select a version that is not supported. The provider must
  // keep 102, and the menu must return to it instead of showing a choice that was not stored.
  view->ofxVersionPopUpButton()->selectItemWithTag(150);
  view->changeOFXVersion();
  EXPECT_EQ(provider->version(), 102);
  EXPECT_EQ(view->ofxVersionPopUpButton()->selectedItem()->tag(), 102);
  // A typed user ID survives a refresh.
  view->userIDTextField()->setText(QStringLiteral("typing"));
  view->updateFromOFXProvider();
  EXPECT_EQ(view->userIDTextField()->text(), QStringLiteral("typing"));
  // An address a password must not travel to is not stored.
  online->changeServerURLForOFXProvider(QStringLiteral("https://ofx.example.com/a"), provider);
  // The address differs from the stored one only in its scheme, so the missing encryption is the
  // reason for the refusal. The field returns to the stored address.
  view->serverAdressTextField()->setText(QStringLiteral("http://ofx.example.com/a"));
  view->setNewServerURL();
  EXPECT_EQ(provider->server_url(), QStringLiteral("https://ofx.example.com/a"));
  EXPECT_EQ(view->serverAdressTextField()->text(), QStringLiteral("https://ofx.example.com/a"));
  // One error for the whole test: the refused address is reported, while the refused version
  // before it was put back without a message.
  EXPECT_EQ(errors.size(), 1);
}

TEST_F(OFXPaneTest, MissingValuesStopTheTestWithTheirReason) {
  // The rows build on each other and can't be reordered: each leaves or repairs the values of the
  // one before. ORG goes first, then FID as well; both return as the user goes; the user returns
  // with the address still unset; last the address is set and the country removed.
  const struct {
    const char* name;
    std::function<void()> prepare;
    const char* title;
  } rows[] = {
      {"no ORG", [&] { online->changeOrgForOFXProvider(QString(), provider); },
       "_OFX_MISSING_ORG_ID"},
      {"neither FID nor ORG", [&] { online->changeFIDForOFXProvider(QString(), provider); },
       "_OFX_MISSING_FID"},
      {"no user",
       [&] {
         online->changeFIDForOFXProvider(ofxnet::kFID, provider);
         online->changeOrgForOFXProvider(ofxnet::kORG, provider);
         online->changeUserIdForOFXProvider(QString(), provider);
       },
       "_OFX_MISSING_USER_ID"},
      {"no address", [&] { online->changeUserIdForOFXProvider(ofxnet::kUser, provider); },
       "_OFX_MISSING_SERVER_URL"},
      {"no country",
       [&] {
         online->changeServerURLForOFXProvider(QStringLiteral("https://ofx.example.com/a"),
                                               provider);
         // A null value clears the country, so that every earlier check passes and only this one
         // is left to stop the test.
         provider->setValueForKey(QVariant(), QStringLiteral("country_id"));
       },
       "_SETTINGS_TEST_NO_COUNTRY"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.prepare();
    // A refresh leaves a typed user ID in its field, so the field is set by hand to match the
    // provider. Otherwise it could still hold the value of an earlier row.
    view->userIDTextField()->setText(provider->user_id());
    errors.clear();
    view->testOFXConnection();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first()->title(), kvp::tr(row.title));
    EXPECT_FALSE(view->jobID());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // no password asked
  }
}

TEST_F(OFXPaneTest, TheTestWithThePasswordListsTheAccountsAndOneIsConnected) {
  // Declared before the server because the answering lambda refers to it. The address is known
  // only once the server has its port, and it is filled in before the first request is made.
  QString url;
  OfxTestServer bank(OfxTestServer::certificateFolder(), "server",
                     [&](const OfxTestServer::Request& request) {
                       // The profile answer has to name the server's own address; any other
                       // request gets the list of accounts.
                       if (request.body.contains("<PROFRQ>"))
                         return OfxTestServer::Answer{ofxnet::profileAnswer(url)};
                       return OfxTestServer::Answer{ofxnet::accountsAnswer()};
                     });
  url = bank.url();
  online->changeServerURLForOFXProvider(url, provider);
  EXPECT_EQ(view->testOFXConnectionButton()->text(), kvp::tr("_HBCI_SETTINGS_TEST_CONNECTION"));
  // Arranged before the test starts, so that the password window finds its answer when it opens.
  wizardtest::answerPinWindow(&window, ofxnet::kPassword, &asked);
  view->testOFXConnection();
  ASSERT_TRUE(testEnds());
  // The buttons are awaited separately, since the end of the job doesn't by itself promise that
  // the accounts are on display.
  ASSERT_TRUE(jobsRunUntil([&] { return view->accountButtons().size() == 2; }))
      << (errors.isEmpty() ? std::string() : errors.first()->logDescription().toStdString());
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(view->testOFXConnectionButton()->text(), kvp::tr("_HBCI_SETTINGS_UPDATE_CONNECTION"));
  EXPECT_TRUE(view->availableAccountsPlaceholderLabel()->isHidden());
  KvAccountRepresentationButton* first = view->accountButtons().first();
  ASSERT_TRUE(first && first->ofxAccountObj());
  EXPECT_TRUE(first->isEnabled());
  EXPECT_FALSE(first->active());
  const QString number = first->ofxAccountObj()->bankingAccountID();

  // A database account of that number and bank is connected, not a new one.
  KvCDAccount* existing = accounts->addNewAccountToAccountList(nullptr);
  // Number and bank are both copied from the bank's account, so that the button's action finds
  // this account and connects it instead of adding another.
  existing->setAccount_id(number);
  existing->setBank_id(first->ofxAccountObj()->bankingBankID());
  view->accountButtonAction(*first);
  ASSERT_EQ(provider->account_relations().size(), 1);
  EXPECT_EQ(provider->account_relations().first()->account(), existing);
  // The button is fetched anew on each pass and not through the earlier pointer, since the view
  // may have rebuilt its buttons. The null check covers the time in between.
  ASSERT_TRUE(jobsRunUntil([&] {
    return view->accountButtons().size() == 2 && view->accountButtons().first() &&
           view->accountButtons().first()->active();
  }));
  // Removing the connection keeps the account.
  view->removeOnlineConnectionsForAccounts({existing});
  // Only the relation between account and provider goes; the account itself must stay in the
  // database.
  EXPECT_TRUE(provider->account_relations().isEmpty());
  EXPECT_FALSE(existing->isDeleted());
  // The password is in no value of the provider.
  for (const QString& key : {QStringLiteral("user_id"), QStringLiteral("server_url"),
                             QStringLiteral("app_id"), QStringLiteral("title")})
    EXPECT_FALSE(provider->valueForKey(key).toString().contains(ofxnet::kPassword));
}

TEST_F(OFXPaneTest, ALogoInTheLogoCacheReplacesTheSymbolAndStays) {
  EXPECT_TRUE(pane->svgIcon());
  EXPECT_TRUE(pane->icon().isNull());
  KvCOnlineImageManager* logos = KvCOnlineImageManager::sharedManager();
  ASSERT_TRUE(logos);
  ASSERT_TRUE(QDir().mkpath(logos->imageCacheFolder()));
  // The file name is derived from an id made of a number, the FID and the ORG. It has to match the
  // id that the pane looks up for this provider, or the logo would not be found.
  const QString file = QDir(logos->imageCacheFolder())
                           .filePath(KvCOnlineImageManager::cacheFileNameForImgID(
                               QStringLiteral("840-%1-%2").arg(ofxnet::kFID, ofxnet::kORG)));
  QImage logo(16, 16, QImage::Format_ARGB32);
  logo.fill(Qt::red);
  ASSERT_TRUE(logo.save(file, "PNG"));
  // The title itself doesn't matter; any change to the provider makes the pane look for a logo
  // again.
  online->changeTitleForOnlineProvider(QStringLiteral("Card"), provider);  // a change notice
  EXPECT_FALSE(pane->icon().isNull());
  EXPECT_FALSE(pane->svgIcon());
  // Never back to the symbol, also when a later look-up finds nothing.
  QFile::remove(file);
  online->changeTitleForOnlineProvider(QStringLiteral("Card 2"), provider);
  EXPECT_FALSE(pane->icon().isNull());
}
