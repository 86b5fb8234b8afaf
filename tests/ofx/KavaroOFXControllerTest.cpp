/*
 * Exercises the OFX facade without a server: context keys are registered and released, jobs
 * started, refused and cancelled, settings checked and files imported. The fixture builds a cache
 * controller, hands it to the facade and counts the two context-key notifications, so a test can
 * compare the facade's answers with the state of the cache and the notices posted. Jobs get a
 * loopback URL and a recording target, and the tests run no event loop of their own.
 */
#include "KavaroOFXController.h"
#include "KvOFXCacheController.h"
#include "KvOFXCommunicationController.h"
#include "KvOFXJobGetFIProfile.h"
#include "KvOFXMessage.h"
#include "NotificationCenter.h"
#include "OFXNetTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

using namespace std::chrono_literals;

namespace {

class OFXFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The callback holds a plain pointer to a counter in the fixture, so it must not outlive the
    // fixture.
    const auto count = [this](const QString& name, int* counter) {
      return kvp::NotificationCenter::defaultCenter().addObserver(
          name, &facade, [counter](const kvp::Notification&) { ++*counter; });
    };
    tokens = {count("KvOFXNewContextKeyRegisteredNotification", &registered),
              count("KvOFXContextKeyUnregisteredNotification", &unregistered)};
  }
  // The default notification center is shared beyond this fixture; an observer left behind would
  // write to a counter that is gone.
  void TearDown() override {
    for (const auto token : tokens) kvp::NotificationCenter::defaultCenter().removeObserver(token);
  }

  QTemporaryDir folder;
  // Must be declared before the facade, because members are initialised in order and the facade
  // takes this pointer. The tests use it to look into the cache that the facade works with.
  std::shared_ptr<KvOFXCacheController> cache = std::make_shared<KvOFXCacheController>(20ms);
  KavaroOFXController facade{cache, KvCTransportSettings()};
  ofxnet::RecordingTarget target;
  int registered = 0;
  int unregistered = 0;
  QList<kvp::NotificationCenter::Token> tokens;
};

TEST_F(OFXFacadeTest, RegistrationSetsTheFoldersAndNotifiesOncePerNewKey) {
  // Registering the same key and path twice posts one notification, and both cache folders are
  // derived from the one save path.
  facade.registerContextKeyWithSavePath("ctx", folder.path());
  facade.registerContextKeyWithSavePath("ctx", folder.path());
  EXPECT_EQ(registered, 1);
  EXPECT_EQ(facade.managedContextKeys(), QStringList{"ctx"});
  EXPECT_EQ(cache->fiProfileSavePathForContextKey("ctx"), folder.filePath("FIProfiles"));
  EXPECT_EQ(cache->accountInfoSavePathForContextKey("ctx"), folder.filePath("AccountInfos"));

  // A known key with another path: folders change, no notification.
  facade.registerContextKeyWithSavePath("ctx", folder.filePath("other"));
  EXPECT_EQ(registered, 1);
  EXPECT_EQ(cache->fiProfileSavePathForContextKey("ctx"), folder.filePath("other/FIProfiles"));

  // An empty key or an empty path posts nothing, so the count stays at 1.
  facade.registerContextKeyWithSavePath("", folder.path());
  facade.registerContextKeyWithSavePath("x", "");
  EXPECT_EQ(registered, 1);

  // Unregistering posts even for a key that was not registered, hence two notifications for one
  // known key.
  facade.unregisterContextKey("ctx");
  facade.unregisterContextKey("never");
  EXPECT_EQ(unregistered, 2);
  // The key list is still there but empty, while the folder lookup for the removed key returns no
  // value.
  EXPECT_TRUE(facade.managedContextKeys()->isEmpty());
  EXPECT_FALSE(cache->fiProfileSavePathForContextKey("ctx"));
}

TEST_F(OFXFacadeTest, StartChecksComeInOrderAndChainAHeldError) {
  facade.registerContextKeyWithSavePath("ctx", folder.path());
  const auto job = std::make_shared<KvOFXJobGetFIProfile>();
  struct Case {
    const char* name;
    std::function<void(KvOFXUserSettings&)> change;
    QString description;
  };
  // The first case also lacks a password, an institute and a URL, yet expects the message about
  // the context key. This fixes the order: the key is checked before the other settings.
  const QList<Case> cases{
      {"unregistered key, no password",
       [](KvOFXUserSettings& s) {
         s = KvOFXUserSettings("unknown");
         s.setUserID("u");
       },
       "Missing context key."},
      {"no password", [](KvOFXUserSettings& s) { s.setUserPassword(u""); },
       "Missing information to start job."},
      {"no user", [](KvOFXUserSettings& s) { s.setUserID(""); },
       "Missing information to start job."},
      {"no FID", [](KvOFXUserSettings& s) { s.setFinancialInstituteID(""); },
       "Missing information to start job."},
      {"no ORG", [](KvOFXUserSettings& s) { s.setFinancialInstituteOrganization(""); },
       "Missing information to start job."},
      {"no URL", [](KvOFXUserSettings& s) { s.setServerURL(""); },
       "Missing information to start job."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets fresh settings, so a change made by one case does not leak into the next.
    auto settings = ofxnet::settings("ctx", "https://127.0.0.1:9/ofx");
    c.change(*settings);
    const auto held = KvOFXError::errorWithTitleDescription("Earlier", "held");
    // The error slot already holds an error on entry. The refusal must put a new error there and
    // keep the earlier one as its single sub-error.
    KvOFXErrorPtr error = held;
    EXPECT_FALSE(facade.startJobUserSettingsResultTargetError(job, settings, &target, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->title(), "Error starting job");
    EXPECT_EQ(error->error_description(), c.description);
    ASSERT_EQ(error->ofxSubErrors().size(), 1);
    EXPECT_EQ(error->ofxSubErrors().first(), held);
    // Without an error slot the refusal is silent.
    EXPECT_FALSE(facade.startJobUserSettingsResultTargetError(job, settings, &target, nullptr));
  }
  // The queue's refusal (no target) sets no error.
  KvOFXErrorPtr error;
  // These settings pass the checks above, so the refusal comes from the missing target, and the
  // error slot stays empty.
  EXPECT_FALSE(facade.startJobUserSettingsResultTargetError(
      job, ofxnet::settings("ctx", "https://127.0.0.1:9/ofx"), nullptr, &error));
  EXPECT_FALSE(error);
  // With no jobs the ID list is absent rather than empty, unlike the list of context keys.
  EXPECT_FALSE(facade.idsOfRunningJobs());
}

TEST_F(OFXFacadeTest, JobIDsCountFromOneAndQueuedJobsCancelSilently) {
  facade.registerContextKeyWithSavePath("ctx", folder.path());
  const auto settings = ofxnet::settings("ctx", "https://127.0.0.1:9/ofx");
  const auto first = facade.startJobUserSettingsResultTargetError(
      std::make_shared<KvOFXJobGetFIProfile>(), settings, &target, nullptr);
  const auto second = facade.startJobUserSettingsResultTargetError(
      std::make_shared<KvOFXJobGetFIProfile>(), settings, &target, nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, 1u);
  EXPECT_EQ(*second, 2u);
  EXPECT_EQ(facade.idsOfRunningJobs()->size(), 2);
  // Cancelling works in any order, here the later job first. A second cancel of the same ID
  // returns false.
  EXPECT_TRUE(facade.cancelJobWithID(*second));
  EXPECT_TRUE(facade.cancelJobWithID(*first));
  EXPECT_FALSE(facade.cancelJobWithID(*first));
  EXPECT_FALSE(facade.idsOfRunningJobs());
  // The target hears nothing about the two cancelled jobs.
  EXPECT_TRUE(target.events.isEmpty());
}

TEST_F(OFXFacadeTest, SettingsChecksAndCacheQuestions) {
  EXPECT_FALSE(KavaroOFXController::userSettingsValidCheck(nullptr));
  EXPECT_TRUE(KavaroOFXController::userSettingsValidCheck(
      ofxnet::settings("ctx", "https://example.test").get()));
  // A null user is a valid question with the answer false. For the real user nothing has been
  // cached, so the profile is missing and the account list has no value.
  EXPECT_FALSE(facade.isFIProfileAvailableForUser(nullptr));
  const auto user = ofxnet::settings("ctx", "https://example.test");
  EXPECT_FALSE(facade.isFIProfileAvailableForUser(user.get()));
  EXPECT_FALSE(facade.allAccountsForUser(*user));
}

TEST_F(OFXFacadeTest, FilesAreReadThroughTheFacade) {
  KvOFXErrorPtr error;
  const QUrl missing = QUrl::fromLocalFile(folder.filePath("missing.ofx"));
  EXPECT_FALSE(facade.importOFXFileFromURLError(missing, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->title(), "Error importing file.");
  // The message shows the URL in its full form, as QUrl::toString() gives it, not the local path.
  EXPECT_EQ(error->error_description(),
            QStringLiteral("The file at %1 was not found.").arg(missing.toString()));

  // The slot is cleared so that the check after the successful import proves that success sets no
  // error.
  error.reset();
  const auto message = facade.importOFXFileFromURLError(
      QUrl::fromLocalFile(ofxtest::fixturePath("stmt_102_ascii.ofx")), &error);
  EXPECT_FALSE(error);
  ASSERT_TRUE(message);
  EXPECT_FALSE(message->accountsFound().isEmpty());

  // Data that is not OFX gives both a null message and an error.
  EXPECT_FALSE(facade.importOFXFileFromDataError("<html>no</html>", &error));
  ASSERT_TRUE(error);
}

}  // namespace
