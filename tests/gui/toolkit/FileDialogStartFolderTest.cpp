// Where a file dialog opens: the folder used last for its kind of file, else the dialog's own
// folder, else the user's documents, else home; never the program's working folder.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "FileDialogStartFolder.h"
#include "UserDefaults.h"

namespace {

TEST(FileDialogStartFolder, TakesTheFirstFolderThatExistsNeverTheWorkingFolder) {
  // The folders of all cases live here and are deleted with this object when the test ends.
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // The documents folder the desktop names (not necessarily "Documents" in the home folder).
  const QString config = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
  const QString userDirs = QDir(config).filePath(QStringLiteral("user-dirs.dirs"));
  // Must come before the cleanup guard below: if a real settings file is there, the test stops
  // without overwriting or removing it.
  ASSERT_FALSE(QFile::exists(userDirs));
  const QString key = QStringLiteral("fileDialogStartFolderTestFolder");
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  // Runs on any way out, a failed ASSERT included, so neither the stored folder nor the settings
  // file leaks into other tests.
  const auto restore = qScopeGuard([&] {
    defaults.removeObjectForKey(key);
    QFile::remove(userDirs);
  });
  const QString documents = root.filePath(QStringLiteral("Papers"));
  {
    // The inner block closes the file, so its text is written out before QStandardPaths reads it
    // below.
    QFile file(userDirs);
    ASSERT_TRUE(QDir().mkpath(config) && file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents).toUtf8());
  }
  // Makes sure the written file is honoured; otherwise the Documents cases would test some other
  // folder.
  ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);

  const QString last = root.filePath(QStringLiteral("Bank statements"));
  const QString own = root.filePath(QStringLiteral("Own"));
  const QString gone = root.filePath(QStringLiteral("Deleted"));
  // Used as an index into `expected` in the loop, so both must keep the same order.
  enum Answer { Last, Own, Documents, Home };
  struct Case {
    const char* name;
    QString stored;  // under the key; empty: nothing stored
    QString preferred;
    bool documentsExist;
    Answer expected;
  };
  const Case cases[] = {
      {"last folder exists", last, own, true, Last},
      {"last folder exists, no folder of its own", last, QString(), false, Last},
      {"last folder was deleted", gone, own, true, Own},
      {"last folder was deleted, no folder of its own", gone, QString(), true, Documents},
      {"nothing stored", QString(), QString(), true, Documents},
      {"nothing stored, own folder deleted", QString(), gone, true, Documents},
      {"documents missing", QString(), QString(), false, Home},
      {"last folder deleted, documents missing", gone, gone, false, Home},
      {"a relative last folder is not the working folder", QStringLiteral("src"), QString(), true,
       Documents},
      {"a relative own folder is not the working folder", QString(), QStringLiteral("."), true,
       Documents},
  };
  // "Deleted" is never created, which is what makes it a missing folder.
  ASSERT_TRUE(QDir().mkpath(last) && QDir().mkpath(own));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stored value and documents folder outlast a case, so each case sets or clears both and does
    // not depend on the one before.
    if (c.stored.isEmpty())
      defaults.removeObjectForKey(key);
    else
      defaults.setObjectForKey(c.stored, key);
    if (c.documentsExist)
      ASSERT_TRUE(QDir().mkpath(documents));
    else
      ASSERT_TRUE(QDir(documents).removeRecursively());
    const QString expected[] = {last, own, documents, QDir::homePath()};
    const QString folder = kvp::fileDialogStartFolder(key, c.preferred);
    EXPECT_EQ(folder, expected[c.expected]);
    // Canonical paths are compared, so a relative answer such as "." would be recognised as the
    // working folder too.
    EXPECT_NE(QDir(folder).canonicalPath(), QDir::current().canonicalPath());
  }
  // A dialog that remembers nothing passes no key.
  defaults.setObjectForKey(last, key);
  // The stored folder exists and would win if the key were used, so getting the dialog's own
  // folder shows that nothing was looked up.
  EXPECT_EQ(kvp::fileDialogStartFolder(QString(), own), own);
}

}  // namespace
