// After a database opens, its password stands nowhere in the process's memory: not in the
// objects of the open, nor in freed blocks (which the sanitizer's quarantine keeps unchanged, so
// a copy freed without being wiped is found too).
#include "DatabaseTestSupport.h"

#include "PersistentStoreCoordinator.h"
#include "SecureBuffer.h"

#include "PasswordMemoryScan.h"

namespace {

using passwordscan::MaskedPassword;
using passwordscan::placesOf;

class PasswordMemoryTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QUrl package() const {
    return QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Household.kvdb")));
  }
  QTemporaryDir dir;
};

TEST_F(PasswordMemoryTest, TheScanFindsAPasswordThatIsStillHeld) {
  // The scan itself: a text held and one freed unwiped are both found, in their encodings.
  const MaskedPassword password;
  QString held = password.text();
  EXPECT_FALSE(placesOf(password).isEmpty());
  QByteArray utf8 = held.toUtf8();
  kvp::SecureBuffer::wipe(held);
  EXPECT_FALSE(placesOf(password).isEmpty());
  kvp::SecureBuffer::wipe(utf8);
  EXPECT_EQ(placesOf(password), QStringList());
}

TEST_F(PasswordMemoryTest, NoCopyOfThePasswordStaysAfterTheDatabaseOpens) {
  const MaskedPassword password;
  const QUrl url = package();
  {
    // A database protected with the password, then closed.
    KvCOpenDatabaseManager db(url);
    ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
    KvErrorPtr error;
    QString text = password.text();
    ASSERT_TRUE(db.setNewPasswordWithOldPasswordError(text, QString(), &error))
        << (error ? error->description().toStdString() : "");
    kvp::SecureBuffer::wipe(text);
    ASSERT_TRUE(db.saveChanges(&error));
    db.waitForCryptAndSyncThread();
    db.closeDatabase();
  }
  KvCOpenDatabaseManager db(url);
  QString text = password.text();
  ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(text, nullptr));
  kvp::SecureBuffer::wipe(text);
  // The open's own work: a save, the encryption thread, a worker's read-only store.
  KvErrorPtr error;
  ASSERT_TRUE(db.saveChanges(&error));
  db.waitForCryptAndSyncThread();
  ASSERT_TRUE(db.isPasswordProtected());
  ASSERT_EQ(db.keysDict()->size(), 7);
  kvp::StoreError workerError;
  const auto worker =
      db.managedObjectContext()->persistentStoreCoordinator()->newReadOnlyCoordinator({},
                                                                                      &workerError);
  ASSERT_TRUE(worker) << workerError.localizedDescription().toStdString();
  const QStringList places = placesOf(password);
  EXPECT_TRUE(places.isEmpty()) << places.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
