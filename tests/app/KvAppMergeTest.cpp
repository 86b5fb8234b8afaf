// A local merge end to end through the real windows: two password-protected databases made by
// the database manager (one a copy of the other, then edited apart), tile B dropped on tile A in
// the database-manager window and "Merge" chosen, every question answered by a click in the
// merge window; the merged store read back with the independent sqlcipher shell. A second merge,
// cancelled at its first question, closes the window and leaves both databases as they were.
#include <QtCore/QDirIterator>
#include <QtCore/QCryptographicHash>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "AppWindowTestSupport.h"
#include "../core/cryptstore/SqlcipherCli.h"
#include "DarkThemeSwitch.h"
#include "FetchRequest.h"
#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDatabaseGuiCtrl.h"
#include "KvDatabaseMergeInfoView.h"
#include "KvDatabaseMergeQuestionCell.h"
#include "KvDatabaseMergeQuestionProgressView.h"
#include "KvDatabaseView.h"
#include "KvDatabasesView.h"
#include "KvLabel.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxSecureTextField.h"
#include "KvQuickSelectionMenu.h"
#include "KvQuickSelectionMenuCtrl.h"
#include "KvQuickSelectionMenuView.h"
#include "LocalizedCount.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"
#include "WindowFocus.h"

namespace {

using kvtest::childOf;
using kvtest::mergeWindow;

using kvtest::packageDigest;

const QString kPassword = QStringLiteral("Merge & Mix 7");

QString mergeText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

void copyPackage(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QFileInfo& entry :
       QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    const QString target = QDir(to).filePath(entry.fileName());
    if (entry.isDir())
      copyPackage(entry.absoluteFilePath(), target);
    else
      QFile::copy(entry.absoluteFilePath(), target);
  }
}

void clickAt(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Answers the program's password questions with the password, and each merge question by the
// rule given, with a click as the user would; records the question texts.
class Answerer {
 public:
  using Rule = std::function<QWidget*(KvDatabaseMergeQuestionProgressView&)>;
  explicit Answerer(Rule rule) : rule_(std::move(rule)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
  }
  QStringList questions;
  int passwords = 0;
  // What the user types into password questions.
  QString password = kPassword;
  // Set: the user at a password window instead (the index counts the windows); true when the
  // window was answered.
  std::function<bool(int index, QWidget& window, KvOsxSecureTextField& field, KvButton& ok)>
      atPasswordWindow;

 private:
  void tick() {
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* field = dynamic_cast<KvOsxSecureTextField*>(widget);
      if (!field || field->objectName() != QLatin1String("secureField") || !field->isVisible())
        continue;
      QWidget* window = field->window();
      if (answered_.contains(window)) continue;
      KvButton* ok = window->findChild<KvButton*>(QStringLiteral("okButton"));
      for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* button = dynamic_cast<KvButton*>(child); !ok && button && button->text() == "OK")
          ok = button;
      if (!ok) continue;
      if (atPasswordWindow) {
        if (!atPasswordWindow(passwords, *window, *field, *ok)) return;
      } else {
        QTest::keyClicks(field, password);
        ok->click();
      }
      answered_ << window;
      ++passwords;
      return;
    }
    auto* view = childOf<KvDatabaseMergeQuestionProgressView>(mergeWindow());
    if (!view || !view->isQuestionOpen()) return;
    questions << view->questionLabel()->text();
    if (QWidget* target = rule_(*view)) clickAt(target);
  }

  Rule rule_;
  QTimer timer_;
  QList<QPointer<QWidget>> answered_;
};

class KvAppMergeTest : public testing::Test {
 protected:
  void SetUp() override {
    QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCDatabaseManager::kOpenLastDatabaseKey);
    KvAppServices::installServices();
    delegate = std::make_unique<KvOsxAppDelegate>();
    delegate->applicationDidFinishLaunching();
    ctrl = dynamic_cast<KvDatabaseGuiCtrl*>(delegate->databaseGuiCtrl().get());
    ASSERT_TRUE(ctrl);
    ASSERT_TRUE(kvtest::waitUntil([&] { return ctrl->isVisible(); }));
    databases = delegate->mainAppManager()->theDatabaseManager();
  }
  void TearDown() override {
    EXPECT_TRUE(kvtest::waitUntil([&] { return databases->countOfRunningMerges() == 0; },
                                  std::chrono::seconds(30)));
    // The window closes one second after the merge ended.
    EXPECT_TRUE(kvtest::waitUntil([] { return !mergeWindow(); }));
    delegate->terminate();
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  using Edit = std::function<void(kvp::ManagedObjectContext*)>;
  void edit(const QUrl& url, const Edit& change, bool withPassword) {
    if (withPassword) {
      Answerer answerer([](KvDatabaseMergeQuestionProgressView&) { return nullptr; });
      ctrl->databasesView()->openDatabaseAtURL(url);
      ASSERT_TRUE(kvtest::waitUntil([&] { return databases->isDatabaseOpenAtURL(url); },
                                    std::chrono::seconds(30)));
    } else {
      ASSERT_TRUE(databases->openDatabaseAtURL(url));
    }
    KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url);
    ASSERT_TRUE(db);
    db->setLastRunningSetupVersion(2);
    change(db->managedObjectContext());
    ASSERT_TRUE(db->saveChanges(nullptr));
    db->waitForCryptAndSyncThread();
    databases->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  }
  static kvp::ManagedObject* named(kvp::ManagedObjectContext* context, const char* entity,
                                   const char* key, const QString& value) {
    kvp::FetchRequest request;
    request.setEntityName(QLatin1String(entity));
    for (kvp::ManagedObject* object :
         context->executeFetchRequest(request, nullptr).value_or(QList<kvp::ManagedObject*>()))
      if (object->stringValue(QLatin1String(key)) == value) return object;
    return nullptr;
  }

  // A and a copy B of it with one entry and one category, edited apart afterwards.
  void makePair() {
    a = databases->createNewDatabaseWithName(QStringLiteral("Alpha"));
    ASSERT_FALSE(a.isEmpty());
    edit(
        a,
        [](kvp::ManagedObjectContext* context) {
          kvp::ManagedObject* account = context->insertNewObjectForEntityForName("Account");
          account->setValueForKey(QStringLiteral("Giro"), "title");
          kvp::ManagedObject* day = context->insertNewObjectForEntityForName("DayBalance");
          day->setValueForKey(QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()), "date");
          day->setRelatedObject("account", account);
          kvp::ManagedObject* entry = context->insertNewObjectForEntityForName("Entry");
          entry->setValueForKey(QStringLiteral("Rent"), "title");
          entry->setValueForKey(QVariant::fromValue(kvp::Decimal::fromString(u"800")), "amount");
          entry->setValueForKey(true, "is_active");
          entry->setRelatedObject("day_balance", day);
          kvp::ManagedObject* category = context->insertNewObjectForEntityForName("Category");
          category->setValueForKey(QStringLiteral("Household"), "name");
        },
        false);
    {
      ASSERT_TRUE(databases->openDatabaseAtURL(a));
      KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(a);
      KvErrorPtr error;
      ASSERT_TRUE(db->setNewPasswordWithOldPasswordError(kPassword, QString(), &error));
      db->waitForCryptAndSyncThread();
      databases->closeDatabaseAtURL(a);
      ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(a); }));
    }
    const QString copy = QDir(databases->databasesFolderURL().toLocalFile())
                             .filePath(KvCDatabaseManager::newDatabaseID() + " - Beta.kvdb");
    copyPackage(a.toLocalFile(), copy);
    databases->reloadAvailableDatabases();
    b = QUrl::fromLocalFile(copy);
    const QDateTime changed = QDateTime::currentDateTimeUtc().addDays(-1);
    edit(
        a,
        [&](kvp::ManagedObjectContext* context) {
          named(context, "Entry", "title", "Rent")
              ->setValueForKey(QStringLiteral("paid by A"), "comment");
          named(context, "Category", "name", "Household")
              ->setValueForKey(QStringLiteral("Home A"), "name");
        },
        true);
    edit(
        b,
        [&](kvp::ManagedObjectContext* context) {
          named(context, "Entry", "title", "Rent")
              ->setValueForKey(QStringLiteral("paid by B"), "comment");
          named(context, "Category", "name", "Household")
              ->setValueForKey(QStringLiteral("Home B"), "name");
        },
        true);
    (void)changed;
  }

  // Drops tile B on tile A and chooses "Merge" in the menu at A.
  void dropBOnA() {
    KvDatabasesView* grid = ctrl->databasesView();
    grid->rebuildDatabaseArray();
    KvDatabaseView *tileA = nullptr, *tileB = nullptr;
    for (KvDatabaseView* tile : grid->localDatabaseViewsArray()) {
      if (tile->databaseIdentifier() == a.toLocalFile()) tileA = tile;
      if (tile->databaseIdentifier() == b.toLocalFile()) tileB = tile;
    }
    ASSERT_TRUE(tileA && tileB);
    grid->setDraggingObject(grid->draggingObjectAtLocalPoint(QRectF(tileB->geometry()).center()));
    ASSERT_TRUE(grid->updateDraggingWithLocalPoint(QRectF(tileA->geometry()).center()));
    ASSERT_TRUE(grid->performTileDrop());
    grid->tileDraggingEnded();
    KvQuickSelectionMenuCtrl* menu = grid->lastQuickSelectionMenu();
    ASSERT_TRUE(menu);
    KvButton* merge = nullptr;
    for (const auto& button :
         menu->quickSelectionMainView()->quickSelectionMenu()->quickSelectionButtons())
      if (button && button->text() == kvp::tr("_MERGE")) merge = button;
    ASSERT_TRUE(merge);
    merge->click();
  }

  // With KV_SCREENSHOT_DIR set, the window in the standard and in a dark theme.
  static void screenshot(QWidget* window, const char* name) {
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (folder.isEmpty() || !window) return;
    const QString base = QDir(folder).filePath(QString::fromLatin1(name));
    window->grab().save(base + ".png");
    kvtest::DarkThemeSwitch theme;
    theme.use(true);
    QCoreApplication::processEvents();
    window->grab().save(base + "-dark.png");
    theme.use(false);
    QCoreApplication::processEvents();
  }

  QUrl mergedPackage(const QList<QUrl>& before) {
    for (const QUrl& url : databases->availableDatabases())
      if (!before.contains(url)) return url;
    return QUrl();
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvDatabaseGuiCtrl* ctrl = nullptr;
  KvCDatabaseManager* databases = nullptr;
  QUrl a, b;
};

TEST_F(KvAppMergeTest, ALocalMergeFromTheTilesIsAnsweredByClicksInTheMergeWindow) {
  makePair();
  const QList<QUrl> before = databases->availableDatabases();
  // B's comment for the entry (a click on B's cell), A's name for the category (A's cell);
  // same-object questions: "the same".
  Answerer answerer([](KvDatabaseMergeQuestionProgressView& view) -> QWidget* {
    const QString text = view.questionLabel()->text();
    if (view.isShown(view.chooseIsSameButton())) return view.chooseIsSameButton();
    if (text == mergeText("_TRANSACTIONS_CONFLICT_COMMENT")) return view.clientObjectCell();
    if (text == mergeText("_CAT_CONFLICT_NAME")) return view.serverObjectCell();
    return view.chooseServerObjectButton();
  });
  dropBOnA();
  ASSERT_TRUE(kvtest::waitUntil([] { return mergeWindow() != nullptr; }));
  // The window names both databases.
  auto* info = childOf<KvDatabaseMergeInfoView>(mergeWindow());
  ASSERT_TRUE(info);
  ASSERT_TRUE(kvtest::waitUntil([&] { return databases->countOfRunningMerges() == 0; },
                                std::chrono::seconds(60)));
  EXPECT_TRUE(answerer.questions.contains(mergeText("_TRANSACTIONS_CONFLICT_COMMENT")))
      << answerer.questions.join(" | ").toStdString();
  EXPECT_TRUE(answerer.questions.contains(mergeText("_CAT_CONFLICT_NAME")));
  const QUrl merged = mergedPackage(before);
  ASSERT_FALSE(merged.isEmpty());
  // Read back independently: the merged store, opened by the sqlcipher shell with the password.
  const QString store =
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(merged).toLocalFile();
  const auto comment = SqlcipherCli::run(
      store, "SELECT ZCOMMENT FROM TE_BASISENTRY WHERE ZTITLE = 'Rent';", kPassword);
  EXPECT_EQ(comment.exitCode, 0) << comment.errors.toStdString();
  EXPECT_EQ(comment.output.trimmed(), "paid by B");
  const auto names = SqlcipherCli::run(
      store, "SELECT ZNAME FROM TE_CATEGORY WHERE ZNAME LIKE 'Home%';", kPassword);
  EXPECT_EQ(names.output.trimmed(), "Home A") << names.errors.toStdString();
}

TEST_F(KvAppMergeTest, AMergeCancelledAtItsFirstQuestionLeavesBothDatabasesUnchanged) {
  makePair();
  const QByteArray digestA = packageDigest(a.toLocalFile());
  const QByteArray digestB = packageDigest(b.toLocalFile());
  const QList<QUrl> before = databases->availableDatabases();
  Answerer answerer([](KvDatabaseMergeQuestionProgressView& view) -> QWidget* {
    auto* info = childOf<KvDatabaseMergeInfoView>(view.window());
    return info ? info->cancelButton() : nullptr;
  });
  dropBOnA();
  ASSERT_TRUE(kvtest::waitUntil([&] { return databases->countOfRunningMerges() == 0; },
                                std::chrono::seconds(60)));
  EXPECT_EQ(answerer.questions.size(), 1);
  EXPECT_TRUE(kvtest::waitUntil([] { return !mergeWindow(); }));
  EXPECT_EQ(mergedPackage(before), QUrl());
  EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
  EXPECT_EQ(packageDigest(b.toLocalFile()), digestB);
}

}  // namespace

namespace {

TEST_F(KvAppMergeTest, QuittingWhileAQuestionWaitsCancelsTheMergeAndWaitsForItsEnd) {
  makePair();
  const QByteArray digestA = packageDigest(a.toLocalFile());
  const QList<QUrl> before = databases->availableDatabases();
  bool asked = false;
  Answerer answerer([&](KvDatabaseMergeQuestionProgressView&) -> QWidget* {
    asked = true;
    return nullptr;  // the user walks away
  });
  dropBOnA();
  ASSERT_TRUE(kvtest::waitUntil([&] { return asked; }, std::chrono::seconds(30)));
  delegate->terminate();
  // The quit returned only after the merge thread ended.
  EXPECT_EQ(databases->countOfRunningMerges(), 0);
  EXPECT_EQ(mergedPackage(before), QUrl());
  EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
}

// A wrong password typed into a merge's question (B's, whose password A then shares) counts as one
// typed at B's open: from the third on, the merge's question waits as long as the open's would
// (typing works, OK waits, a line counts down); a right password ends the count.
TEST_F(KvAppMergeTest, TheMergesPasswordQuestionCountsWrongPasswordsAndWaitsAsTheOpens) {
  makePair();
  QDateTime now = QDateTime::currentDateTimeUtc();
  delegate->mainAppManager()->setCurrentDateForTesting([&now] { return now; });
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Answerer answerer([](KvDatabaseMergeQuestionProgressView&) { return nullptr; });
    answerer.password = QStringLiteral("not the password");
    dropBOnA();
    ASSERT_TRUE(kvtest::waitUntil(
        [&] { return answerer.passwords == 1 && databases->countOfRunningMerges() == 0; },
        std::chrono::seconds(30)));
    // The merge ends with its alert of the wrong password.
    ASSERT_TRUE(kvtest::waitUntil([] { return !kvtest::visibleAlertWindows().isEmpty(); }));
    for (QWidget* alert : kvtest::visibleAlertWindows())
      for (KvButton* button : alert->findChildren<KvButton*>())
        if (button->text() == kvp::tr("_OK")) button->click();
    ASSERT_TRUE(kvtest::waitUntil([] { return kvtest::visibleAlertWindows().isEmpty(); }));
    ASSERT_TRUE(kvtest::waitUntil([] { return !mergeWindow(); }));
  }
  // The third wrong password makes the next one wait, at the open as in the merge.
  EXPECT_EQ(databases->secondsBeforeNextPasswordTry(b), 2);

  const QList<QUrl> before = databases->availableDatabases();
  bool sawWait = false;
  bool waited = false;
  Answerer answerer([](KvDatabaseMergeQuestionProgressView& view) -> QWidget* {
    if (view.isShown(view.chooseIsSameButton())) return view.chooseIsSameButton();
    return view.chooseServerObjectButton();
  });
  answerer.atPasswordWindow = [&](int index, QWidget& window, KvOsxSecureTextField& field,
                                  KvButton& ok) {
    auto* line = window.findChild<KvLabel*>(QStringLiteral("waitLine"));
    if (index == 0 && !sawWait) {
      sawWait = true;
      QTest::keyClicks(&field, kPassword);
      EXPECT_FALSE(ok.isEnabled());
      EXPECT_TRUE(line && line->isVisibleTo(&window));
      if (line) EXPECT_EQ(line->text(), kvp::trCount("_DB_PASSWORD_WAIT", 2).arg(2));
      // Nowhere to remember it: no offer to.
      auto* save = window.findChild<QWidget*>(QStringLiteral("saveToKeychain"));
      EXPECT_TRUE(!save || !save->isVisibleTo(&window));
      screenshot(&window, "merge-password-waiting");
      now = now.addSecs(2);
      return false;
    }
    if (index == 0) {
      if (!ok.isEnabled()) return false;
      waited = true;
      EXPECT_TRUE(!line || !line->isVisibleTo(&window));
      EXPECT_EQ(field.text(), kPassword);  // what was typed is kept
      ok.click();
      return true;
    }
    // A's own password is B's: no second question.
    ADD_FAILURE() << "a second password question";
    return true;
  };
  dropBOnA();
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return answerer.passwords == 1 && databases->countOfRunningMerges() == 0; },
      std::chrono::seconds(60)));
  EXPECT_TRUE(sawWait);
  EXPECT_TRUE(waited);
  EXPECT_FALSE(mergedPackage(before).isEmpty());
  // The right password ended the count.
  EXPECT_EQ(databases->secondsBeforeNextPasswordTry(b), 0);
}

}  // namespace

namespace {

// A merge with conflicts answered with keys only. When the merge's password question closes, the
// window manager hands the keys back to the database list behind the merge window (the user
// worked there before); each question then comes forward with the keys itself, and they start
// on the answer that drops nothing, which Return gives: "Not the same" for two objects that may
// be one, "Keep both" where offered, else A's version (the database merged into). Tab stays in
// the merge window.
TEST_F(KvAppMergeTest, EachConflictQuestionTakesTheKeysAndReturnGivesTheAnswerThatDropsNothing) {
  makePair();
  const QList<QUrl> before = databases->availableDatabases();
  QPointer<QWidget> list = ctrl->window();
  ASSERT_TRUE(list);
  Answerer answerer([](KvDatabaseMergeQuestionProgressView&) { return nullptr; });
  answerer.atPasswordWindow = [&](int, QWidget&, KvOsxSecureTextField& field, KvButton& ok) {
    QTest::keyClicks(&field, kPassword);
    ok.click();
    if (list) {
      list->raise();
      list->activateWindow();
    }
    return true;
  };
  dropBOnA();
  QStringList answered, keptBoth;
  const auto ended = [&] { return databases->countOfRunningMerges() == 0 && !mergeWindow(); };
  while (!ended()) {
    KvDatabaseMergeQuestionProgressView* view = nullptr;
    ASSERT_TRUE(kvtest::waitUntil(
        [&] {
          view = childOf<KvDatabaseMergeQuestionProgressView>(mergeWindow());
          return ended() || (view && view->isQuestionOpen());
        },
        std::chrono::seconds(60)));
    if (ended()) break;
    const QString question = view->questionLabel()->text();
    SCOPED_TRACE(question.toStdString());
    ASSERT_LT(answered.size(), 20) << "the questions do not end";
    QWidget* window = view->window();
    ASSERT_TRUE(kvtest::waitUntil([&] { return kvtest::holdsTheKeys(window); }))
        << "the keys are with "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString()
                                         : std::string("no window"));
    KvButton* safe = view->isShown(view->chooseIsNotSameButton()) ? view->chooseIsNotSameButton()
                     : view->isShown(view->chooseBothButton())    ? view->chooseBothButton()
                                                               : view->chooseServerObjectButton();
    EXPECT_EQ(view->defaultButton(), safe);
    ASSERT_EQ(QApplication::focusWidget(), safe)
        << "the keys start on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
    // Tab walks the answers and stays in the window; Shift+Tab comes back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::activeWindow(), window);
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), safe);
    answered << question;
    if (safe == view->chooseBothButton()) keptBoth << question;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(view->isQuestionOpen()) << "Return did not answer";
  }
  EXPECT_TRUE(answered.contains(mergeText("_TRANSACTIONS_CONFLICT_COMMENT")))
      << answered.join(" | ").toStdString();
  EXPECT_TRUE(answered.contains(mergeText("_CAT_CONFLICT_NAME")));
  const QUrl merged = mergedPackage(before);
  ASSERT_FALSE(merged.isEmpty());
  const QString store =
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(merged).toLocalFile();
  // A's version, and B's beside it where both could be kept.
  const auto expected = [&](const char* question, const char* a, const char* b) {
    return keptBoth.contains(mergeText(question)) ? QStringLiteral("%1\n%2").arg(a, b)
                                                  : QString::fromLatin1(a);
  };
  const auto comment = SqlcipherCli::run(
      store, "SELECT ZCOMMENT FROM TE_BASISENTRY WHERE ZTITLE = 'Rent' ORDER BY ZCOMMENT;",
      kPassword);
  EXPECT_EQ(comment.output.trimmed(),
            expected("_TRANSACTIONS_CONFLICT_COMMENT", "paid by A", "paid by B"))
      << comment.errors.toStdString();
  const auto names = SqlcipherCli::run(
      store, "SELECT ZNAME FROM TE_CATEGORY WHERE ZNAME LIKE 'Home%' ORDER BY ZNAME;", kPassword);
  EXPECT_EQ(names.output.trimmed(), expected("_CAT_CONFLICT_NAME", "Home A", "Home B"))
      << names.errors.toStdString();
}

}  // namespace
