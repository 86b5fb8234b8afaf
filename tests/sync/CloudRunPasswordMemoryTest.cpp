// A run that brings a password-protected database up to date from its copy keeps the password
// to open the result, and once the result is open again the password stands nowhere in memory:
// not in the ended run, the reopening's timer, nor in freed blocks.
#include "CloudTestSupport.h"
#include "KvCDatabaseUpdateAndReplaceManager.h"
#include "PasswordMemoryScan.h"

using cloudtest::Device;
using cloudtest::spinUntil;
using cloudtest::writeArchive;
using passwordscan::MaskedPassword;
using passwordscan::placesOf;

namespace {

void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QFileInfo& entry :
       QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    const QString target = QDir(to).filePath(entry.fileName());
    if (entry.isDir())
      copyFolder(entry.absoluteFilePath(), target);
    else
      ASSERT_TRUE(QFile::copy(entry.absoluteFilePath(), target));
  }
}

// Each way a run comes to the password: taken from the open database (a replace), or given by
// the opening that asked for the update (the database closed meanwhile).
TEST(CloudRunPasswordMemoryTest, NoCopyOfThePasswordStaysAfterARunReopensTheDatabase) {
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replace of the open database" : "update asked for by the opening");
    Device device;
    device.cloud().setRunIntervalsMs(0, 0, 0, 0);
    const MaskedPassword password;
    KvCDatabaseManager& manager = device.manager();
    // A protected database connected to its copy in the cloud folder (a byte copy of it).
    const QUrl url = manager.createNewDatabaseWithName("Home");
    ASSERT_TRUE(manager.openDatabaseAtURLWithPassword(url, QString()));
    {
      KvCOpenDatabaseManager* handle = manager.openDatabaseManagerForURL(url);
      QString text = password.text();
      ASSERT_TRUE(handle->setNewPasswordWithOldPasswordError(text, QString(), nullptr));
      kvp::SecureBuffer::wipe(text);
      ASSERT_TRUE(handle->saveChanges(nullptr));
      handle->waitForCryptAndSyncThread();
    }
    manager.closeDatabaseAtURL(url);
    writeArchive(url.toLocalFile() + "/syncIDs.kvsync", {{"iCloud", "C1"}});
    copyFolder(url.toLocalFile(), device.documents() + "/C1 - Home.kvdb");
    device.settle();
    manager.reloadAvailableDatabases();

    QUrl result = url;
    if (replace) {
      // Open with the password; the run closes it and opens the new package.
      QString text = password.text();
      ASSERT_TRUE(manager.openDatabaseAtURLWithPassword(url, text));
      kvp::SecureBuffer::wipe(text);
      ASSERT_FALSE(device.cloud().replaceLocalDatabaseWithiCloudVersionFor(url));
    } else {
      QString text = password.text();
      device.cloud().updateLocalDatabaseWithiCloudVersionForPasswordForceOpenAfterUpdate(url, text,
                                                                                         true);
      kvp::SecureBuffer::wipe(text);
    }
    ASSERT_TRUE(spinUntil([&] { return device.cloud().countOfRunningRuns() == 0; }, 30000));
    if (replace) {
      result = QUrl();
      for (const QUrl& listed : manager.availableDatabases())
        if (listed != url && listed.fileName().endsWith(" - Home.kvdb")) result = listed;
      ASSERT_FALSE(result.isEmpty());
    }
    ASSERT_TRUE(spinUntil([&] { return manager.isDatabaseOpenAtURL(result); }, 30000))
        << "the result opens with the password the run kept";
    EXPECT_TRUE(manager.openDatabaseManagerForURL(result)->isPasswordProtected());
    // The ended run goes on a later turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList places = placesOf(password);
    EXPECT_TRUE(places.isEmpty()) << places.join(QLatin1Char('\n')).toStdString();
    manager.closeAllOpenDatabases();
    QDir(KvCDatabaseUpdateAndReplaceManager::backupFolderPath()).removeRecursively();
  }
}

}  // namespace
