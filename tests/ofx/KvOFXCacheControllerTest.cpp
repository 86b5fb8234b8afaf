/*
 * Exercises a cache that holds bank profiles and account lists in memory per context key and
 * writes them to two folders after a short delay. A context must have its folders registered
 * before entries can be stored or found under it. The tests store entries, then let the delay
 * pass, save at once, change the folder or remove the context, and look at the files left behind.
 * Where the files themselves matter, a second cache on the same folders, or the same one
 * registered again, has to read them back.
 */
#include "KvOFXAccount.h"
#include "KvOFXAccountInfoResponse.h"
#include "KvOFXCacheController.h"
#include "KvOFXFIProfile.h"
#include "KvOFXFIProfileResponse.h"
#include "KvOFXInterpreter.h"
#include "KvOFXParser.h"
#include "KvOFXUserAccountInfo.h"
#include "KvOFXUserSettings.h"
#include "OFXTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// The interpreter must run before its response is read. Each call parses the fixture afresh, so a
// test can compare a reread profile with an independent copy.
std::shared_ptr<KvOFXFIProfile> cacheTestProfile() {
  const auto dict = KvOFXParser(ofxtest::readFixture("profile_102.ofx")).parseWithError(nullptr);
  KvOFXInterpreter interpreter(*dict);
  interpreter.interpret();
  return std::make_shared<KvOFXFIProfile>(interpreter.fiProfileResponse());
}

// Wraps the first ACCTINFORS response of the fixture. The cast yields null if that response is of
// another type, so the fixture has to keep an account info response there.
std::shared_ptr<KvOFXUserAccountInfo> cacheTestAccounts() {
  const auto dict = KvOFXParser(ofxtest::readFixture("acctinfo_102.ofx")).parseWithError(nullptr);
  KvOFXInterpreter interpreter(*dict);
  interpreter.interpret();
  const auto list = interpreter.responsesForKey("ACCTINFORS");
  return std::make_shared<KvOFXUserAccountInfo>(
      std::dynamic_pointer_cast<KvOFXAccountInfoResponse>(list->first()));
}

// Each test gets an empty temporary folder and a new cache with a 20 ms delay. The cache is passed
// to registerContext as an argument so that a second one can be pointed at the same folders.
class OFXCacheTest : public ::testing::Test {
 protected:
  QString profiles() const { return dir.filePath("FIProfiles"); }
  QString accounts() const { return dir.filePath("AccountInfos"); }
  void registerContext(KvOFXCacheController& cache, const QString& key = "ctx") const {
    cache.setFIProfileSavePathForContextKey(profiles(), key);
    cache.setAccountInfoSavePathForContextKey(accounts(), key);
  }
  // The context "ctx" matches the default key of registerContext. With the defaults, the account
  // file is named from FID, ORG and user: 1234-BANK-jdoe.acctInfo.
  KvOFXUserSettings user(const QString& userID = "jdoe", const QString& org = "BANK") const {
    KvOFXUserSettings settings("ctx");
    settings.setUserID(userID);
    settings.setFinancialInstituteID("1234");
    settings.setFinancialInstituteOrganization(org);
    return settings;
  }

  // Members are destroyed in reverse order, so the cache goes before its folder is deleted. Keep
  // the folder declared first.
  QTemporaryDir dir;
  KvOFXCacheController cache{20ms};
};

TEST_F(OFXCacheTest, ChangesInARowAreWrittenOnceAfterTheDelayUnderTheKeyNames) {
  registerContext(cache);
  cache.setFIProfileForFIDOrgContextKey(cacheTestProfile(), "1234", "BANK", "ctx");
  cache.setFIProfileForFIDOrgContextKey(cacheTestProfile(), "99", "OTHER", "ctx");
  cache.setAccountInfosForUserSettings(cacheTestAccounts(), user());
  // These two checks must come before the wait: they show that storing only schedules the write
  // and leaves the disk alone.
  EXPECT_TRUE(cache.hasPendingFIProfileWrite("ctx"));
  EXPECT_FALSE(QFile::exists(profiles() + "/1234-BANK"));
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return QFile::exists(profiles() + "/1234-BANK") && QFile::exists(profiles() + "/99-OTHER") &&
           QFile::exists(accounts() + "/1234-BANK-jdoe.acctInfo");
  }));
  EXPECT_FALSE(cache.hasPendingFIProfileWrite("ctx"));

  // A new cache reads them back.
  KvOFXCacheController reread(20ms);
  registerContext(reread);
  // The new cache has nothing in memory, so a hit here can come only from the file, with the key
  // recovered from it.
  const auto profile = reread.fiProfileForFIDOrgContextKey("1234", "BANK", "ctx");
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->fiName(), cacheTestProfile()->fiName());
  const auto infos = reread.accountInfosForUserSettings(user());
  ASSERT_TRUE(infos);
  EXPECT_EQ(infos->allAccounts().size(), cacheTestAccounts()->allAccounts().size());
}

TEST_F(OFXCacheTest, KeysThatCannotBeFormedOrUnknownContextsStoreAndFindNothing) {
  registerContext(cache);
  struct Case {
    QString fid, org, context;
  };
  // Each case spoils one part: the FID, the ORG or the context. The first two aim at the
  // registered "ctx", which is why it must still be empty after the loop.
  for (const Case& c : {Case{"", "BANK", "ctx"}, Case{"1234", "", "ctx"},
                        Case{"1234", "BANK", "never-registered"}}) {
    cache.setFIProfileForFIDOrgContextKey(cacheTestProfile(), c.fid, c.org, c.context);
    EXPECT_FALSE(cache.fiProfileForFIDOrgContextKey(c.fid, c.org, c.context))
        << c.fid.toStdString();
  }
  EXPECT_TRUE(cache.allAvailableFIProfilesForContextKey("ctx").isEmpty());
  EXPECT_FALSE(cache.hasPendingFIProfileWrite("never-registered"));
}

TEST_F(OFXCacheTest, AnEmptyAccountListNeitherIsStoredNorReplacesAnEarlierOne) {
  registerContext(cache);
  cache.setAccountInfosForUserSettings(cacheTestAccounts(), user());
  // An account info built from empty data has no accounts. Stored under the same user key, it must
  // leave the earlier list in place, so a reply without accounts cannot wipe known ones.
  cache.setAccountInfosForUserSettings(std::make_shared<KvOFXUserAccountInfo>(QByteArray()),
                                       user());
  const auto infos = cache.accountInfosForUserSettings(user());
  ASSERT_TRUE(infos);
  EXPECT_FALSE(infos->allAccounts().isEmpty());
}

TEST_F(OFXCacheTest, AHostileORGStaysInsideTheFolderAndComesBackUnderItsKey) {
  registerContext(cache);
  cache.setFIProfileForFIDOrgContextKey(cacheTestProfile(), "1234", "../x", "ctx");
  cache.setFIProfileForFIDOrgContextKey(cacheTestProfile(), ".hidden", "%2F", "ctx");
  // Saving at once avoids waiting for the delay, so the folder can be inspected on the next line.
  cache.saveFIProfilesImmediatelyForContextKey("ctx");
  EXPECT_FALSE(QFile::exists(dir.filePath("x")));
  EXPECT_FALSE(QFile::exists(dir.filePath("FIProfiles/../x")));
  // Hidden files are listed too, so a name that kept its leading dot would show up here and fail
  // the comparison.
  const QStringList files = QDir(profiles()).entryList(QDir::Files | QDir::Hidden);
  // The slash becomes %2F and a leading dot %2E, while the dots after "1234-" stay as they are.
  // The percent sign is escaped as well: "%2F" is stored as "%252F" and so reads back as "%2F",
  // not as a slash.
  EXPECT_EQ(files, (QStringList{"%2Ehidden-%252F", "1234-..%2Fx"}));

  KvOFXCacheController reread(20ms);
  registerContext(reread);
  EXPECT_TRUE(reread.fiProfileForFIDOrgContextKey("1234", "../x", "ctx"));
  EXPECT_TRUE(reread.fiProfileForFIDOrgContextKey(".hidden", "%2F", "ctx"));
}

TEST_F(OFXCacheTest, StrayFilesLoadByTheirRulesAndLinksAndFoldersAreSkipped) {
  QDir().mkpath(profiles());
  // A folder with the right suffix, to show that the suffix alone does not make an account entry.
  // Creating it also creates the parent that the copy below needs.
  QDir().mkpath(accounts() + "/sub.acctInfo");
  QFile stray(profiles() + "/stray");
  ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
  stray.write("not OFX at all");
  stray.close();
  QFile::copy(profiles() + "/stray", accounts() + "/ignored.txt");
  // The link's target does not exist. The link must not be counted as a profile.
  QFile::link(dir.filePath("elsewhere"), profiles() + "/link");
  registerContext(cache);
  // A profile file needs no suffix and counts even though its content is not OFX. Account files do
  // need .acctInfo, so ignored.txt is passed over.
  EXPECT_EQ(cache.allAvailableFIProfilesForContextKey("ctx").size(), 1);  // only "stray"
  EXPECT_TRUE(cache.allAvailableAccountInfosForContextKey("ctx").isEmpty());
}

TEST_F(OFXCacheTest, AFolderPathThatIsAFileGetsNothingWrittenAndMemoryKeepsTheEntry) {
  // An ordinary file now occupies the path where the profile folder would be created. The save
  // must leave it a file, and the entry must still be found in memory.
  QFile plain(profiles());
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  registerContext(cache);
  cache.setFIProfileForFIDOrgContextKey(cacheTestProfile(), "1234", "BANK", "ctx");
  cache.saveFIProfilesImmediatelyForContextKey("ctx");
  EXPECT_TRUE(QFileInfo(profiles()).isFile());
  EXPECT_TRUE(cache.fiProfileForFIDOrgContextKey("1234", "BANK", "ctx"));
}

TEST_F(OFXCacheTest, ANewFolderGetsThePendingChangesWrittenToTheOldOneFirst) {
  registerContext(cache);
  cache.setFIProfileForFIDOrgContextKey(cacheTestProfile(), "1234", "BANK", "ctx");
  const QString moved = dir.filePath("moved/FIProfiles");
  // No wait follows, so changing the folder must itself write the pending entry to the old one.
  // The entries in memory are not carried over to the new folder.
  cache.setFIProfileSavePathForContextKey(moved, "ctx");
  EXPECT_TRUE(QFile::exists(profiles() + "/1234-BANK"));
  EXPECT_FALSE(cache.fiProfileForFIDOrgContextKey("1234", "BANK", "ctx"));  // new folder empty
  EXPECT_EQ(cache.fiProfileSavePathForContextKey("ctx"), moved);
}

TEST_F(OFXCacheTest, RemovingTheContextWritesWhatIsPendingAndRemovingAnEntryDeletesItsFile) {
  registerContext(cache);
  cache.setAccountInfosForUserSettings(cacheTestAccounts(), user());
  // Removing a context writes its pending changes at once and keeps the files, but look-ups under
  // the key then find nothing until it is registered again.
  cache.removeCachesForContextKey("ctx");
  EXPECT_TRUE(QFile::exists(accounts() + "/1234-BANK-jdoe.acctInfo"));
  EXPECT_FALSE(cache.accountInfosForUserSettings(user()));

  registerContext(cache);
  ASSERT_TRUE(cache.accountInfosForUserSettings(user()));
  // Removing a single entry does delete its file, without waiting for the delay. The second call
  // returns false because the entry is already gone.
  EXPECT_TRUE(cache.removeAccountInfosForUserSettings(user()));
  EXPECT_FALSE(cache.removeAccountInfosForUserSettings(user()));
  EXPECT_FALSE(QFile::exists(accounts() + "/1234-BANK-jdoe.acctInfo"));
}

TEST_F(OFXCacheTest, DroppedTimersWriteNothing) {
  registerContext(cache);
  cache.setFIProfileForFIDOrgContextKey(cacheTestProfile(), "1234", "BANK", "ctx");
  cache.invalidateAllFIProfileSaveTimer();
  EXPECT_FALSE(cache.hasPendingFIProfileWrite("ctx"));
  // Another change's write comes and goes; the dropped one never arrives on its own.
  kvtest::waitUntil([] { return false; }, 60ms);
  EXPECT_FALSE(QFile::exists(profiles() + "/1234-BANK"));
}

}  // namespace
