/*
 * These tests check the process-wide wiring that KvAppBankingServices::install sets up for FinTS
 * banking. In the first two, a context key goes in through KvCBankingContextKeyRegistrar, reaches
 * the default controller, and from there the cache of its backend, which keeps its files below the
 * folder given with the key. The third leaves install out and puts its own bank directory, built
 * on a freshly imported store, behind IBAN creation. Because the installed objects are shared by
 * the whole process, the tests end by clearing them or putting the earlier one back.
 */
#include "KavaroHBCIController.h"
#include "KvAppBankingServices.h"
#include "KvAppIBANBankDirectory.h"
#include "KvBankInfoImporter.h"
#include "KvBankInfoManager.h"
#include "KvCBankingContextKeyRegistrar.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvHBCICacheDataController.h"
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIControllerServices.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvHBCIUPDObject.h"
#include "KvIBANBankDirectory.h"
#include "KvIBANCreationManager.h"
#include "NotificationCenter.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Opening and closing a database register its context key and FinTS cache folder with the FinTS
// front controller through the registrar start-up installs.
TEST(KvAppBankingServicesTest, OpenAndCloseRegisterTheFinTSCaches) {
  KvAppBankingServices::install();
  auto& facade = KavaroHBCIController::defaultHBCIController();
  // The cast gives null both for a missing backend and for one of another type, so the assertion
  // has to come before backend->cache() is used.
  const auto backend = std::dynamic_pointer_cast<KvHBCIJobsControllerBackend>(facade.backend());
  ASSERT_TRUE(backend);
  // Comparing shared pointers compares addresses: the installed controller must be the very object
  // the backend uses, not an equal second cache.
  EXPECT_EQ(KvHBCICacheDataController::installed(),
            std::static_pointer_cast<KvHBCICacheDataController>(backend->cache()));
  // The account settings read their TAN procedures from the same caches.
  EXPECT_NE(dynamic_cast<const KvHBCICacheTanParameterSource*>(
                KvHBCITanParameterSource::installed().get()),
            nullptr);
  int registered = 0;
  int unregistered = 0;
  auto& center = kvp::NotificationCenter::defaultCenter();
  // The two lambdas hold references to counters on this stack frame, so both observers have to be
  // removed before the test returns.
  const auto a = center.addObserver(QStringLiteral("KvHBCINewContextKeyRegisteredNotification"),
                                    &facade, [&](const kvp::Notification&) { ++registered; });
  const auto b = center.addObserver(QStringLiteral("KvHBCIContextKeyUnregisteredNotification"),
                                    &facade, [&](const kvp::Notification&) { ++unregistered; });
  QTemporaryDir dir;
  const QString hbci = dir.filePath(QStringLiteral("db.kvdb/HBCI"));
  // Start-up running twice still registers once.
  KvAppBankingServices::install();
  // Fetched anew, so that the folder check below looks at the backend in place after the second
  // install, whether or not that call replaced the first.
  const auto again = std::dynamic_pointer_cast<KvHBCIJobsControllerBackend>(facade.backend());
  KvCBankingContextKeyRegistrar::registerWithAll(QStringLiteral("db-key"), hbci,
                                                 dir.filePath(QStringLiteral("db.kvdb/OFX")));
  // One registerWithAll call must post one notification; a count of 2 would mean the key was
  // announced twice.
  EXPECT_EQ(registered, 1);
  EXPECT_TRUE(facade.managedContextKeys().contains(QStringLiteral("db-key")));
  // The cache derives its own subfolder: a key registered with ".../db.kvdb/HBCI" keeps its UPDs
  // in ".../db.kvdb/HBCI/UPDs".
  EXPECT_EQ(again->cache()->updsFolderSavePathForContextKey(QStringLiteral("db-key")),
            hbci + QStringLiteral("/UPDs"));
  KvCBankingContextKeyRegistrar::unregisterWithAll(QStringLiteral("db-key"));
  EXPECT_EQ(unregistered, 1);
  EXPECT_FALSE(facade.managedContextKeys().contains(QStringLiteral("db-key")));
  center.removeObserver(a);
  center.removeObserver(b);
  // The key is unregistered above while the backend is still installed; only then are the shared
  // slots emptied.
  facade.installBackend(nullptr);
  KvHBCICacheDataController::install(nullptr);
  KvHBCIControllerServices::install(nullptr);
  KvIBANBankDirectory::install(nullptr);
  KvHBCITanParameterSource::install(nullptr);
}

// A protected database's FinTS caches are written with its banking file password, in the
// program's file encryption format, and read back through it.
TEST(KvAppBankingServicesTest, AProtectedDatabasesCachesAreEncryptedWithItsFilePassword) {
  KvAppBankingServices::install();
  auto& facade = KavaroHBCIController::defaultHBCIController();
  const auto backend = std::dynamic_pointer_cast<KvHBCIJobsControllerBackend>(facade.backend());
  ASSERT_TRUE(backend);
  QTemporaryDir dir;
  const QString hbci = dir.filePath(QStringLiteral("db.kvdb/HBCI"));
  const QString password = QStringLiteral("resource-password");
  // The password is handed over as a callable that refers to the local string, so the key must be
  // unregistered before that string goes out of scope.
  KvCBankingContextKeyRegistrar::registerWithAll(QStringLiteral("sealed-key"), hbci,
                                                 dir.filePath(QStringLiteral("db.kvdb/OFX")),
                                                 [&password] { return password; });
  backend->cache()->setUPDForCountryCodeAndBankCodeAndUserIDContextKey(
      KvHBCIUPDObject::initWithUserID(QStringLiteral("user-4711")), QStringLiteral("280"),
      QStringLiteral("10050000"), QStringLiteral("user-4711"), QStringLiteral("sealed-key"));
  // The file is opened on the next lines, so the test can't wait for a deferred save.
  backend->cache()->saveImmediatelyUPDsForContextKey(QStringLiteral("sealed-key"));
  // The name joins the country, bank code and user ID passed above: 280, 10050000 and user-4711.
  // The test creates none of these folders itself, so opening the file also shows that they were
  // made along the way.
  QFile file(hbci + QStringLiteral("/UPDs/280-10050000-user-4711.upd"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray stored = file.readAll();
  EXPECT_FALSE(stored.contains("bplist")) << "an archive in the clear";
  KvErrorPtr error;
  // Decrypting with a separate KvCFileEncryptDecrypt checks the file format independently of the
  // cache; "bplist00" is the header of a binary property list.
  const QByteArray clear =
      KvCFileEncryptDecrypt().decryptDataWithPasswordError(stored, password, &error);
  EXPECT_FALSE(error);
  EXPECT_TRUE(clear.startsWith("bplist00"));
  // Registered again (the next opening), the cache reads its file back.
  KvCBankingContextKeyRegistrar::unregisterWithAll(QStringLiteral("sealed-key"));
  KvCBankingContextKeyRegistrar::registerWithAll(QStringLiteral("sealed-key"), hbci, QString(),
                                                 [&password] { return password; });
  EXPECT_TRUE(backend->cache()->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
      QStringLiteral("280"), QStringLiteral("10050000"), QStringLiteral("user-4711"),
      QStringLiteral("sealed-key")));
  KvCBankingContextKeyRegistrar::unregisterWithAll(QStringLiteral("sealed-key"));
  facade.installBackend(nullptr);
  KvHBCICacheDataController::install(nullptr);
  KvHBCIControllerServices::install(nullptr);
  KvIBANBankDirectory::install(nullptr);
  KvHBCITanParameterSource::install(nullptr);
}

// IBAN creation asks the FinTS bank directory: a bank without an IBAN rule is refused.
TEST(KvAppBankingServicesTest, IbanCreationAsksTheBankDirectory) {
  QTemporaryDir dir;
  const QString store = dir.filePath(QStringLiteral("BankInfo.data"));
  KvBankInfoImporter importer(store);
  // The list's path is relative, so the test depends on being run from the directory that contains
  // "tests".
  ASSERT_TRUE(importer.importGermanListFinTSList(
      QStringLiteral("tests/hbci/jobs/bankinfo/blz_small.txt"), QString()));
  const auto previous = KvIBANBankDirectory::installed();
  const auto directory =
      std::make_shared<const KvAppIBANBankDirectory>(std::make_shared<KvBankInfoManager>(store));
  // The creation call below is static and takes no directory, so it can only find this one through
  // the installed slot.
  KvIBANBankDirectory::install(directory);
  EXPECT_EQ(directory->ibanRuleForBankIDCountry(QStringLiteral("10020890"), 280), 503);
  EXPECT_EQ(directory->pruefzifferMethodeForBankIDCountry(QStringLiteral("10060198"), 280), 6);
  EXPECT_TRUE(directory->isBankMarkedForDeletionForBankIDCountry(QStringLiteral("10060198"), 280));
  // Being marked for deletion doesn't hide a bank: 10060198 still yields a record, which names
  // 37060193 as its follow-up.
  const auto pax = directory->mainBankForBankIDCountry(QStringLiteral("10060198"), 280);
  ASSERT_TRUE(pax);
  EXPECT_EQ(pax->follow_up_bank_id, QStringLiteral("37060193"));
  KvErrorPtr error;
  EXPECT_TRUE(KvIBANCreationManager::createIBANForBLZAndKTOAndCountryWithError(
                  QStringLiteral("10000000"), QStringLiteral("1234567"), 280, &error)
                  .isEmpty());
  EXPECT_TRUE(error);
  KvIBANBankDirectory::install(previous);
}

}  // namespace
