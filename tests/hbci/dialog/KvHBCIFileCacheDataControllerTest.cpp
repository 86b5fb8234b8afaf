/*
 * Tests a cache controller that keeps bank parameter data, user parameter data and public key
 * lists in memory and on disk. A test registers save paths under a context key, changes data
 * through the setters, awaits or forces the write, and then inspects the disk or loads the same
 * files into a second controller. Parameter data wait for a delayed save or a flush, while key
 * lists are expected on disk as soon as the adding call returns. Archive content is judged by an
 * external Python script with a relative path, so the working directory must be the one that holds
 * tests/.
 */
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIFileCacheDataController.h"

#include "KvHBCIBPDObject.h"
#include "KvHBCIKeyObject.h"
#include "KvHBCIKeys.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCIUPDObject.h"

#include "../../support/LogCapture.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// Gives up after ms milliseconds, one minute by default. The result must be checked by the caller,
// since a timeout does not fail the test by itself.
template <typename Done>
bool cacheRunUntil(Done done, int ms = 60000) {
  return kvtest::waitUntil(done, std::chrono::milliseconds(ms));
}

// Builds the dictionary form of a parsed parameter segment. The head is inserted after the fields
// are copied, so a head passed in fields would be replaced by the one made from code and version.
QVariantMap cacheParameterSegment(const QString& code, qint64 version,
                                  const QVariantMap& fields = {}) {
  QVariantMap segment = fields;
  segment.insert(KV_HBCI_KEY(Segmentkopf), QVariantMap{{KV_HBCI_KEY(Segmentkennung), code},
                                                       {KV_HBCI_KEY(Segmentversion), version}});
  segment.insert(QStringLiteral("-MessageParserKnownSegment-"), true);
  return segment;
}

// With withJobs the object carries one HITANS segment of version 5, offering the TAN method "942"
// with process "2". Without it the object has a bank code but no job parameters, the case that is
// not served again after a reload.
std::shared_ptr<KvHBCIBPDObject> cacheBpd(const char* bank, bool withJobs) {
  auto b = KvHBCIBPDObject::initWithCountryCodeBankCode(QStringLiteral("280"),
                                                        QString::fromLatin1(bank));
  if (withJobs)
    b->addOrUpdateJobParameterWithParsedSegmentDict(cacheParameterSegment(
        QStringLiteral("HITANS"), 5,
        {{KV_HBCI_KEY(TAN_VerfahrensParameter_Array),
          QVariantList{QVariantMap{{KV_HBCI_KEY(TAN_SicherheitsfunktionKodiert), "942"},
                                   {KV_HBCI_KEY(TAN_Prozess), "2"}}}}}));
  return b;
}

// Bank, key kind and key material are fixed, so two keys of the same country differ in their
// version alone and compete for one place in the list "country-10050000".
std::shared_ptr<KvHBCIKeyObject> cacheKey(qint64 country, qint64 version) {
  auto k = std::make_shared<KvHBCIKeyObject>();
  k->setCountry_code(country);
  k->setBank_id(QStringLiteral("10050000"));
  k->setKey_kind(QStringLiteral("V"));
  k->setKey_version(version);
  k->setModulus(QByteArray(16, '\x5a'));
  // The length is given because the exponent has a zero byte in the middle. Without it the array
  // would end after the first byte and hold 1 instead of 65537.
  k->setExponent(QByteArray("\x01\x00\x01", 3));
  return k;
}

// Runs the archive oracle (plistlib alone) on a file; its JSON root, or empty on a mismatch.
QString checkArchive(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"),
          {QStringLiteral("tests/hbci/parser/check_parameter_archive.py"), QStringLiteral("check"),
           path});
  // A script that cannot start, takes over 30 seconds or exits with an error marks the test as
  // failed but does not end it. The caller goes on with an empty string, so its own checks on the
  // JSON may fail as well.
  if (!p.waitForFinished(30000) || p.exitCode() != 0) {
    ADD_FAILURE() << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Gives each test its own temporary folder and a controller with a short save delay. The folder is
// declared before the controller, so it is destroyed after the fixture has let go of the
// controller.
class KvHBCIFileCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    cache = std::make_shared<KvHBCIFileCacheDataController>(40ms);
  }
  // Bank parameter data share one file for the context, whereas user data and key lists get a
  // folder with a file per entry. None of these folders is created here. A second controller given
  // the same paths reads what the first one wrote.
  void registerContext(KvHBCIFileCacheDataController& c) {
    c.setBpdSavePathForContextKey(dir.filePath(QStringLiteral("BPDs/allBPDs.bpds")), ctx);
    c.setUpdsFolderSavePathForContextKey(dir.filePath(QStringLiteral("UPDs")), ctx);
    c.setPublicKeysFolderSavePathForContextKey(dir.filePath(QStringLiteral("PublicKeys")), ctx);
  }
  QTemporaryDir dir;
  const QString ctx = QStringLiteral("db1");
  std::shared_ptr<KvHBCIFileCacheDataController> cache;
};

TEST_F(KvHBCIFileCacheTest, BankParameterDataSurviveARestartOnlyWithJobParameters) {
  registerContext(*cache);
  cache->setBPDForCountryCodeAndBankCodeContextKey(
      cacheBpd("10050000", true), QStringLiteral("280"), QStringLiteral("10050000"), ctx);
  cache->setBPDForCountryCodeAndBankCodeContextKey(
      cacheBpd("20050000", false), QStringLiteral("280"), QStringLiteral("20050000"), ctx);
  // Checked before anything has waited: the change is noted as pending and no file exists yet. The
  // wait further down gives the 40 ms delay time to pass.
  EXPECT_TRUE(cache->hasPendingBPDSave(ctx));
  const QString file = dir.filePath(QStringLiteral("BPDs/allBPDs.bpds"));
  EXPECT_FALSE(QFileInfo::exists(file));
  ASSERT_TRUE(cacheRunUntil([&] { return QFileInfo::exists(file); }));
  // The file is an archive the desktop platform reads: "bpds" → both banks.
  const QString json = checkArchive(file);
  EXPECT_TRUE(json.contains(QStringLiteral("280-10050000"))) << json.toStdString();
  EXPECT_TRUE(json.contains(QStringLiteral("280-20050000")));

  // A second controller has nothing in memory, so what it returns must come from the file.
  KvHBCIFileCacheDataController again(40ms);
  registerContext(again);
  EXPECT_TRUE(again.BPDForCountryCodeAndBankCodeContextKey(QStringLiteral("280"),
                                                           QStringLiteral("10050000"), ctx));
  // The archive does contain this bank, as the JSON check has shown, but an entry without job
  // parameters is not handed out after loading.
  EXPECT_FALSE(again.BPDForCountryCodeAndBankCodeContextKey(QStringLiteral("280"),
                                                            QStringLiteral("20050000"), ctx));
}

// Five users are stored in a row without waiting between them. Nothing may reach the folder during
// the loop, and one wait afterwards must be enough for all five files.
TEST_F(KvHBCIFileCacheTest, ABurstOfChangesIsOneWriteAfterTheLast) {
  registerContext(*cache);
  const QString folder = dir.filePath(QStringLiteral("UPDs"));
  for (int i = 0; i < 5; ++i) {
    auto upd = KvHBCIUPDObject::initWithUserID(QStringLiteral("user%1").arg(i));
    cache->setUPDForCountryCodeAndBankCodeAndUserIDContextKey(upd, QStringLiteral("280"),
                                                              QStringLiteral("10050000"),
                                                              QStringLiteral("user%1").arg(i), ctx);
    // Both states are accepted here: a folder that does not exist yet and one that exists but is
    // empty.
    EXPECT_FALSE(QDir(folder).exists() && !QDir(folder).isEmpty());
  }
  ASSERT_TRUE(cacheRunUntil([&] { return !cache->hasPendingUPDSave(ctx); }));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 5);
  // This counter goes up with every change that asks for a save, so it shows five here although
  // the changes share one delay.
  EXPECT_EQ(cache->updSaveRequests(ctx), 5);
  EXPECT_FALSE(
      checkArchive(QDir(folder).filePath(QStringLiteral("280-10050000-user3.upd"))).isEmpty());
}

TEST_F(KvHBCIFileCacheTest, UnregisteringWritesPendingChangesAtOnce) {
  // With a delay of one hour the timer cannot fire during the test, so the file found at the end
  // must have been written by the removal.
  auto slow = std::make_shared<KvHBCIFileCacheDataController>(1h);
  registerContext(*slow);
  // The object holds the user ID "anonymous" but the argument is empty. The file name follows the
  // argument, which gives "(null)" and not "anonymous".
  slow->setUPDForCountryCodeAndBankCodeAndUserIDContextKey(
      KvHBCIUPDObject::initWithUserID(QStringLiteral("anonymous")), QStringLiteral("280"),
      QStringLiteral("10050000"), std::nullopt, ctx);
  slow->removeCachesForContextKey(ctx);
  EXPECT_FALSE(slow->isContextLoaded(ctx));
  // A user without user ID is filed under the text a missing object formats to.
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("UPDs/280-10050000-(null).upd"))));
}

TEST_F(KvHBCIFileCacheTest, ExtensionsAndKeysThatAreNoFileNames) {
  registerContext(*cache);
  auto upd = KvHBCIUPDObject::initWithUserID(QStringLiteral("u"));
  cache->setUPDForCountryCodeAndBankCodeAndUserIDContextKey(
      upd, QStringLiteral("280"), QStringLiteral("1"), QStringLiteral("u"), ctx);
  // A user ID with a slash would leave the folder: it stays in memory only.
  cache->setUPDForCountryCodeAndBankCodeAndUserIDContextKey(
      KvHBCIUPDObject::initWithUserID(QStringLiteral("../x")), QStringLiteral("280"),
      QStringLiteral("1"), QStringLiteral("../x"), ctx);
  // The capture has to exist before the save, because the message about the skipped file is logged
  // during that call.
  LogCapture log;
  cache->saveImmediatelyUPDsForContextKey(ctx);
  EXPECT_TRUE(log.contains(QStringLiteral("kept in memory")));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.upd"))));
  cache->addNewPublicKeyForContextKey(cacheKey(280, 1), ctx);
  // Unregistering flushes what is pending. The files must be complete before they are renamed and
  // copied below.
  cache->removeCachesForContextKey(ctx);
  // Capital extensions: user data load, key lists do not.
  QDir updDir(dir.filePath(QStringLiteral("UPDs")));
  // The user file is renamed, so the capital spelling is the only one left and a successful lookup
  // proves that it was loaded. The key file is copied instead: the lower-case original must load
  // and the copy for bank 20050000 must not.
  ASSERT_TRUE(QFile::rename(updDir.filePath(QStringLiteral("280-1-u.upd")),
                            updDir.filePath(QStringLiteral("280-1-u.UPD"))));
  QDir keyDir(dir.filePath(QStringLiteral("PublicKeys")));
  ASSERT_TRUE(QFile::copy(keyDir.filePath(QStringLiteral("280-10050000.keys")),
                          keyDir.filePath(QStringLiteral("280-20050000.KEYS"))));
  KvHBCIFileCacheDataController again(40ms);
  registerContext(again);
  EXPECT_TRUE(again.UPDForCountryCodeAndBankCodeAndUserIDContextKey(
      QStringLiteral("280"), QStringLiteral("1"), QStringLiteral("u"), ctx));
  EXPECT_EQ(again.allPublicKeysForContextKey(ctx).keys(),
            QStringList{QStringLiteral("280-10050000")});
}

TEST_F(KvHBCIFileCacheTest, KeyListsKeepTheHighestVersionAndAnEmptyListDeletesTheFile) {
  registerContext(*cache);
  // Version 3 replaces version 1 for the same bank. The key with country 0 has the higher version
  // 9 but belongs to another list, so it must not push out version 3.
  cache->addNewPublicKeyForContextKey(cacheKey(280, 1), ctx);
  cache->addNewPublicKeyForContextKey(cacheKey(280, 3), ctx);
  cache->addNewPublicKeyForContextKey(cacheKey(0, 9), ctx);  // filed under "0-…", then dropped
  const QString file = dir.filePath(QStringLiteral("PublicKeys/280-10050000.keys"));
  // No wait and no flush stands before this check: adding a key must have written the list by the
  // time the call returns.
  ASSERT_TRUE(QFileInfo::exists(file));
  const QString json = checkArchive(file);
  EXPECT_TRUE(json.contains(QStringLiteral("\"key_version\": 3"))) << json.toStdString();
  EXPECT_FALSE(json.contains(QStringLiteral("\"key_version\": 1")));
  KvHBCIFileCacheDataController again(40ms);
  registerContext(again);
  const auto keys =
      again.publicKeysForCountryCodeAndBankCodeContextKey(280, QStringLiteral("10050000"), ctx);
  // Has to be an ASSERT, because first() on an empty list is not allowed.
  ASSERT_EQ(keys.size(), 1);
  EXPECT_EQ(keys.first()->key_version(), 3);

  again.savePublicKeysArrayWithFileNameForContextKey({}, QStringLiteral("280-10050000.keys"), ctx);
  EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(KvHBCIFileCacheTest, AFileInPlaceOfTheFolderIsLoggedAndNothingIsLost) {
  // An ordinary file takes the name of the user data folder, so the folder cannot be created and
  // the save has to fail. It is closed at once because only its presence matters.
  QFile blocker(dir.filePath(QStringLiteral("UPDs")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  registerContext(*cache);
  cache->setUPDForCountryCodeAndBankCodeAndUserIDContextKey(
      KvHBCIUPDObject::initWithUserID(QStringLiteral("u")), QStringLiteral("280"),
      QStringLiteral("1"), QStringLiteral("u"), ctx);
  LogCapture log;
  cache->saveImmediatelyUPDsForContextKey(ctx);
  EXPECT_TRUE(log.contains(QStringLiteral("because it is not a folder!")));
  // The failed write must not drop the entry from memory.
  EXPECT_TRUE(cache->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
      QStringLiteral("280"), QStringLiteral("1"), QStringLiteral("u"), ctx));
  // An unregistered context has nothing to write.
  cache->saveImmediatelyBPDsForContextKey(QStringLiteral("unknown"));
  EXPECT_TRUE(log.contains(QStringLiteral("no BPDs found for contextKey!")));
}

// A stand-in for the database's encryption: a marker and the bytes reversed.
class ReversingSealer : public KvHBCICacheFileSealer {
 public:
  // Reversing is enough to make a plain text search miss: "abc" is stored as "SEALEDcba".
  QByteArray sealed(const QByteArray& clear) const override {
    QByteArray out = clear;
    std::reverse(out.begin(), out.end());
    return "SEALED" + out;
  }
  // Content without the marker gives no value, which is different from an empty array, the result
  // for a sealed empty file. The 6 is the length of the marker.
  std::optional<QByteArray> opened(const QByteArray& stored) const override {
    if (!stored.startsWith("SEALED")) return std::nullopt;
    QByteArray out = stored.mid(6);
    std::reverse(out.begin(), out.end());
    return out;
  }
};

// The mask removes the file type and keeps the permission bits together with setuid, setgid and
// sticky. A path that cannot be examined gives 0, which matches neither 0700 nor 0600, so a
// missing file fails the comparison.
mode_t modeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The caches hold account numbers and user IDs: owner-only, and through the database's sealer.
TEST_F(KvHBCIFileCacheTest, CacheFilesAreOwnerOnlyAndWrittenThroughTheSealer) {
  // This folder does not exist yet, so the controller has to create it along with its subfolders,
  // and its mode is checked too.
  const QString hbci = dir.filePath(QStringLiteral("HBCI"));
  // Used for the writing and for the reading controller, since both need the same sealer. It is
  // set before the paths, so no path is known without it.
  const auto registerUnder = [&](KvHBCIFileCacheDataController& c) {
    c.setSealerForContextKey(std::make_shared<ReversingSealer>(), ctx);
    c.setBpdSavePathForContextKey(hbci + QStringLiteral("/BPDs/allBPDs.bpds"), ctx);
    c.setUpdsFolderSavePathForContextKey(hbci + QStringLiteral("/UPDs"), ctx);
    c.setPublicKeysFolderSavePathForContextKey(hbci + QStringLiteral("/PublicKeys"), ctx);
  };
  registerUnder(*cache);
  cache->setBPDForCountryCodeAndBankCodeContextKey(
      cacheBpd("10050000", true), QStringLiteral("280"), QStringLiteral("10050000"), ctx);
  cache->setUPDForCountryCodeAndBankCodeAndUserIDContextKey(
      KvHBCIUPDObject::initWithUserID(QStringLiteral("secret-user-4711")), QStringLiteral("280"),
      QStringLiteral("10050000"), QStringLiteral("secret-user-4711"), ctx);
  cache->addNewPublicKeyForContextKey(cacheKey(280, 2), ctx);
  // Writes what is pending now instead of after the delay, so the files can be examined without
  // waiting.
  cache->invalidateAllSaveTimerAndSaveForContextKey(ctx);
  const QString upd = hbci + QStringLiteral("/UPDs/280-10050000-secret-user-4711.upd");
  const QString bpd = hbci + QStringLiteral("/BPDs/allBPDs.bpds");
  const QString keys = hbci + QStringLiteral("/PublicKeys/280-10050000.keys");
  for (const QString& folder :
       {hbci, hbci + QStringLiteral("/BPDs"), hbci + QStringLiteral("/UPDs"),
        hbci + QStringLiteral("/PublicKeys")})
    EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
  for (const QString& file : {upd, bpd, keys}) {
    SCOPED_TRACE(file.toStdString());
    EXPECT_EQ(modeOf(file), 0600u);
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray bytes = stored.readAll();
    EXPECT_TRUE(bytes.startsWith("SEALED"));
  }
  QFile stored(upd);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  // The stored bytes hold the user ID backwards, so finding it forwards would mean that the
  // content had bypassed the sealer.
  EXPECT_FALSE(stored.readAll().contains("secret-user-4711"));

  // Read back through the sealer.
  KvHBCIFileCacheDataController again(40ms);
  registerUnder(again);
  EXPECT_TRUE(again.UPDForCountryCodeAndBankCodeAndUserIDContextKey(
      QStringLiteral("280"), QStringLiteral("10050000"), QStringLiteral("secret-user-4711"), ctx));
  EXPECT_TRUE(again.BPDForCountryCodeAndBankCodeContextKey(QStringLiteral("280"),
                                                           QStringLiteral("10050000"), ctx));
  EXPECT_EQ(again.allPublicKeysForContextKey(ctx).keys(),
            QStringList{QStringLiteral("280-10050000")});
}

// The account settings derive their TAN values from this cache once it is the shared one.
TEST_F(KvHBCIFileCacheTest, SettingsReadTheirTanProcessFromTheCache) {
  registerContext(*cache);
  // Both installs change process-wide state. The checks below are EXPECTs, so the function always
  // reaches the lines that undo them; an ASSERT in between could leave this cache installed for
  // later tests.
  KvHBCICacheDataController::install(cache);
  KvHBCICacheTanParameterSource::installShared();
  cache->setBPDForCountryCodeAndBankCodeContextKey(
      cacheBpd("10050000", true), QStringLiteral("280"), QStringLiteral("10050000"), ctx);
  auto upd = KvHBCIUPDObject::initWithUserID(QStringLiteral("u"));
  upd->addTANCode(QStringLiteral("942"));
  upd->setFavoriteTanMethod(QStringLiteral("942"));
  cache->setUPDForCountryCodeAndBankCodeAndUserIDContextKey(
      upd, QStringLiteral("280"), QStringLiteral("10050000"), QStringLiteral("u"), ctx);
  KvHBCIOnlineAccountSettings s(ctx);
  s.country = QStringLiteral("280");
  s.bank_id = QStringLiteral("10050000");
  s.user_id = QStringLiteral("u");
  // The 5 is the version of the HITANS segment from cacheBpd. The process type is a numbering of
  // its own: the parameter data say "2" for method "942" and the settings report 3.
  EXPECT_EQ(s.hktan_segment_version(), 5u);
  EXPECT_EQ(s.tanProcessType(), 3);
  KvHBCITanParameterSource::install(nullptr);
  KvHBCICacheDataController::install(nullptr);
  // Removing the context writes pending changes, so it is done while the temporary folder still
  // exists.
  cache->removeCachesForContextKey(ctx);
}

}  // namespace
