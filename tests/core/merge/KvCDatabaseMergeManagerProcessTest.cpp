// Merges in processes of their own: one that has opened no database before, and one killed in
// the middle of its merge, whose working copy the next start and the next merge clear away.

#include "KvCDatabaseMergeManager.h"
#include "KvDatabaseMergeDelegateProtocol.h"
#include "ManagedObjectFactory.h"
#include "TestEnvironment.h"
#include "MergeTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>

#include <cstdio>

using namespace mergetest;

namespace {

const char kChildVariable[] = "KV_MERGE_PROCESS_CHILD";

QString childRole() { return qEnvironmentVariable(kChildVariable); }

// The merge's end as the child prints it, and the password question it is stopped at.
class ChildDelegate : public KvDatabaseMergeDelegateProtocol {
 public:
  QString end;
  bool answerPasswords = true;

  void mergeFailedWithErrorForMergeManager(const KvErrorPtr& error, Engine*) override {
    end = QStringLiteral("failed: ") +
          (error ? error->title() + " / " + error->description() : QStringLiteral("no error"));
  }
  void mergeCanceledforMergeManager(Engine*) override { end = QStringLiteral("cancelled"); }
  void mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(const QUrl& store,
                                                                     Engine*) override {
    end = QStringLiteral("finished");
    QFile::remove(store.toLocalFile());
  }
  void passwordForDatabaseNameForMergeManager(const QString&, Engine* manager) override {
    if (answerPasswords) {
      manager->databasePasswordAnswer(QString());
      return;
    }
    // Stopped here for good: the parent kills the process.
    std::printf("ASKED\n");
    std::fflush(stdout);
  }
  void localURLOfKeyFileForDatabaseURLForMergeManager(const QUrl&, Engine* manager) override {
    manager->fileURLAnswer(QUrl());
  }
  void saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(const QUrl& file, const QUrl&,
                                                               Engine*) override {
    QFile::remove(file.toLocalFile());
  }
};

// The child's part: a merge of the two databases the parent named, with nothing else done in
// this process before it.
TEST(MergeProcessChild, RunsOneMerge) {
  if (childRole().isEmpty()) GTEST_SKIP() << "run by the tests below in a process of its own";
  const QString dataHome = qEnvironmentVariable("KV_MERGE_DATA_HOME");
  if (!dataHome.isEmpty()) qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
  std::printf("REGISTERED %d\n", int(kvp::ManagedObjectFactory::isClassRegistered("KvCDUser")));
  ChildDelegate delegate;
  delegate.answerPasswords = childRole() != QStringLiteral("stop at the password");
  auto engine =
      KvCDatabaseMergeManager::create(QUrl::fromLocalFile(qEnvironmentVariable("KV_MERGE_A")),
                                      QUrl::fromLocalFile(qEnvironmentVariable("KV_MERGE_B")));
  engine->setSyncLogsPauseMilliseconds(0);
  engine->setMergeDelegate(&delegate);
  std::weak_ptr<KvCDatabaseMergeManager> weak = engine;
  ASSERT_TRUE(engine->startMergeWithError(nullptr));
  engine.reset();
  ASSERT_TRUE(kvtest::waitUntil([&] { return weak.expired(); }, std::chrono::seconds(120)));
  std::printf("END %s\n", qPrintable(delegate.end));
  std::fflush(stdout);
}

// Starts the child's part in a new process of this program.
void startChild(QProcess& child, const QString& role, const QUrl& a, const QUrl& b,
                const QString& dataHome = QString()) {
  QProcessEnvironment environment = kvtest::childTestEnvironment();
  environment.insert(QString::fromLatin1(kChildVariable), role);
  environment.insert(QStringLiteral("KV_MERGE_A"), a.toLocalFile());
  environment.insert(QStringLiteral("KV_MERGE_B"), b.toLocalFile());
  environment.insert(QStringLiteral("KV_MERGE_DATA_HOME"), dataHome);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=MergeProcessChild.RunsOneMerge")});
}

class MergeProcessTest : public LocalMergeTest {
 protected:
  void SetUp() override {
    if (!childRole().isEmpty()) GTEST_SKIP();
    LocalMergeTest::SetUp();
  }
  void TearDown() override {
    if (childRole().isEmpty()) LocalMergeTest::TearDown();
  }

  // A byte copy of `a`, listed as a database of its own.
  QUrl copyOf(const QUrl& a, const QString& name) {
    const QString copy =
        QDir(manager->databasesFolderURL().toLocalFile())
            .filePath(KvCDatabaseManager::newDatabaseID() + " - " + name + ".kvdb");
    copyPackage(a.toLocalFile(), copy);
    manager->reloadAvailableDatabases();
    return QUrl::fromLocalFile(copy);
  }

  // A merge reports its end before its thread lets go of the working copy's lock.
  bool enginesEnded() {
    return kvtest::waitUntil([&] {
      for (const auto& engine : factory->engines)
        if (!engine.expired()) return false;
      return true;
    });
  }

  static QStringList mergeFolderEntries() {
    return QDir(KvCMainAppManager::mergeFolderURL().toLocalFile())
        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  }
};

TEST_F(MergeProcessTest, AMergeInAProcessThatOpenedNoDatabaseMakesTheEntityClasses) {
  const QUrl a = makeDatabase("Fresh");
  const QUrl b = copyOf(a, "Fresh copy");
  const QByteArray digestA = packageDigest(a.toLocalFile());
  QProcess child;
  startChild(child, QStringLiteral("merge"), a, b);
  ASSERT_TRUE(child.waitForFinished(180000));
  const QString out = QString::fromUtf8(child.readAllStandardOutput());
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
  // Nothing in the child had registered them before the merge.
  EXPECT_TRUE(out.contains("REGISTERED 0")) << out.toStdString();
  EXPECT_TRUE(out.contains("END finished")) << out.toStdString();
  EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
}

TEST_F(MergeProcessTest, AKilledMergesWorkingCopyIsClearedAtStartAndBeforeTheNextMerge) {
  const QString password = "kill me";
  const QUrl a = makeDatabase("Killed", password);
  const QUrl b = makeDatabase("Other");
  const QByteArray digestA = packageDigest(a.toLocalFile());
  const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  ASSERT_FALSE(dataHome.isEmpty());
  const auto copies = [] { return mergeFolderEntries().filter(".kvcryptdata"); };

  // B opens without a password, A's copy is made, and A's password is asked: the child stops
  // there, its copy in the merge folder, and is killed.
  const auto runChildUntilAsked = [&](QProcess& child) {
    startChild(child, QStringLiteral("stop at the password"), a, b, dataHome);
    QString out;
    EXPECT_TRUE(kvtest::waitUntil(
        [&] {
          child.waitForReadyRead(10);
          out += QString::fromUtf8(child.readAllStandardOutput());
          return out.contains("ASKED") || child.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(180)));
    EXPECT_TRUE(out.contains("ASKED"))
        << out.toStdString() << child.readAllStandardError().toStdString();
  };
  const auto kill = [](QProcess& child) {
    child.kill();  // SIGKILL: nothing of the child runs any more
    ASSERT_TRUE(child.waitForFinished(30000));
  };

  {
    QProcess child;
    runChildUntilAsked(child);
    ASSERT_EQ(copies().size(), 1) << mergeFolderEntries().join(", ").toStdString();
    // The copy of a merge in progress stays.
    EXPECT_EQ(KvCDatabaseMergeManager::removeAbandonedWorkingCopies(), 0);
    EXPECT_EQ(copies().size(), 1);
    kill(child);
  }
  ASSERT_EQ(copies().size(), 1);
  // What the program does at start-up.
  EXPECT_GT(KvCDatabaseMergeManager::removeAbandonedWorkingCopies(), 0);
  EXPECT_EQ(mergeFolderEntries().join(", "), "");
  EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);

  {
    QProcess child;
    runChildUntilAsked(child);
    const QStringList childCopy = copies();
    ASSERT_EQ(childCopy.size(), 1);
    // A merge of this process meanwhile makes and clears its own copy and leaves the child's.
    gui.passwords = {password};
    EXPECT_FALSE(merge(a, b).isEmpty());
    ASSERT_TRUE(enginesEnded());
    EXPECT_EQ(copies(), childCopy);
    kill(child);
  }
  // Before the next merge makes its copy, the killed one's goes.
  gui.passwords = {password};
  EXPECT_FALSE(merge(a, b).isEmpty());
  ASSERT_TRUE(enginesEnded());
  EXPECT_EQ(mergeFolderEntries().join(", "), "");
  EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
}

}  // namespace
