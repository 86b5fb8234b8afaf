// WLAN synchronisation end to end: this program's windows offscreen as one device, on a database
// opened with a password, and a second device beside it in this process over the loopback
// directory, with the real merge engine. The database settings' WLAN pane lists the other
// device; its synchronise button pairs the two (the pairing alert of this side, the code both
// show), asks the other user and closes the database for the run. The first run gives the other
// device the whole package (the merge window shows it in initial-sync mode); later runs merge,
// with either device merging: the passwords and the conflict question are answered by clicks in
// this program's windows, both databases reopen and hold the merged entry. Cancel in the merge
// window (during the transfer or at a question) and a wrong password leave both databases as
// they were. Every run this side starts ends with one alert here. Started by the other device,
// a run puts the package into this device's own databases folder.
#include <QtCore/QCryptographicHash>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtGui/QScreen>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "AppTestDatabase.h"
#include "AppWindowTestSupport.h"
#include "../core/cryptstore/SqlcipherCli.h"
#include "FetchRequest.h"
#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerWLAN.h"
#include "KvCDatabaseMergeManager.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCWLANPairingStore.h"
#include "KvDBSettingsSectionGuiCtrl.h"
#include "KvDatabaseMergeInfoDatabaseView.h"
#include "KvDatabaseMergeGuiCtrl.h"
#include "KvDatabaseMergeInfoView.h"
#include "KvDatabaseMergeMainView.h"
#include "KvDatabaseMergeQuestionCell.h"
#include "KvDatabaseMergeQuestionProgressView.h"
#include "KvKeychainController.h"
#include "KvLabel.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxDBWindow.h"
#include "KvOsxSecureTextField.h"
#include "KvSettingsOrganizerDataSource.h"
#include "KvWLANSyncPrefPane.h"
#include "KvWLANSyncPrefPaneView.h"
#include "KvWorkWindow.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"
#include "PeerProcess.h"
#include "ShippedKeyDerivation.h"
#include "WLANTestHost.h"
#include "WindowFocus.h"

using namespace std::chrono_literals;

namespace {

using kvtest::childOf;
using kvtest::mergeWindow;
using kvtest::visibleAlertWindows;

using kvtest::packageDigest;

const QString kPassword = QStringLiteral("Haushalt 2026!");

QString alertText(QWidget* window) {
  QStringList texts;
  for (const QWidget* child : window->findChildren<QWidget*>())
    if (const auto* label = dynamic_cast<const KvLabel*>(child); label && !label->text().isEmpty())
      texts << label->text();
  return texts.join(QLatin1Char('\n'));
}

// The visible alert whose texts contain `text`, or null.
QWidget* alertShowing(const QString& text) {
  for (QWidget* window : visibleAlertWindows())
    if (alertText(window).contains(text)) return window;
  return nullptr;
}

bool pressWindowButton(QWidget* window, const QString& title) {
  for (QWidget* child : window->findChildren<QWidget*>())
    if (auto* button = dynamic_cast<KvButton*>(child); button && button->text() == title) {
      button->click();
      return true;
    }
  return false;
}

QString mergeText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

// The three texts a run can end with on the initiating device.
const char* const kOutcomeTitles[] = {"_WLAN_SYNC_DATABASE_SYNC_SUCCESSFUL_TITLE",
                                      "_WLAN_SYNC_DATABASE_SYNC_CANCELED_TITLE",
                                      "_WLAN_SYNC_DATABASE_SYNC_NOT_SUCCESSFUL_TITLE"};

QList<QWidget*> outcomeAlerts() {
  QList<QWidget*> shown;
  for (QWidget* window : visibleAlertWindows())
    for (const char* title : kOutcomeTitles)
      if (alertText(window).contains(kvp::tr(title))) shown << window;
  return shown;
}

// A shown question for the database's password. Its words are the merge's own question's, so
// the one that opens the database again is told by the time it comes: after the run.
bool isPasswordQuestion(const QWidget* window) {
  return window && window->isVisible() &&
         window->objectName() == QLatin1String("KvPasswordWindow") &&
         alertText(const_cast<QWidget*>(window))
             .contains(kvp::tr("_DB_PASSWORD_FOR").arg(QStringLiteral("Household")));
}

QWidget* passwordQuestion() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (isPasswordQuestion(top)) return top;
  return nullptr;
}

// Whether `window` is the active window and the keys go to its password field.
bool takesTheKeys(const QWidget* window) {
  const auto* field = dynamic_cast<KvOsxSecureTextField*>(QApplication::focusWidget());
  return window && QApplication::activeWindow() == window && field && field->window() == window;
}

// The user at the question that opens the database again after a run. The question runs its own
// event loop, so the user acts from a timer, which runs inside that loop as well. Once the run's
// windows have gone (the merge window), the user answers what has the keys: the run's alert when
// it stands in front (Return), else the question, whose field is to have the keys then (the
// password, Return). Bounded: a question not answered in time is closed, so that its loop ends
// and the test fails instead of waiting for ever.
class ReopeningUser {
 public:
  // `runIsOver` tells when the run has let the database go.
  ReopeningUser(std::chrono::milliseconds bound, std::function<bool()> runIsOver)
      : runIsOver_(std::move(runIsOver)) {
    deadline_.setRemainingTime(bound);
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
  }
  bool done() const { return typed || gaveUp; }

  // The run's alert stood beside the question; its text when it was answered first.
  bool alertBeside = false;
  QString alertAnswered;
  // The question stayed until it was answered.
  bool questionStayed = true;
  // Set: when no window has the keys, the user clicks into the question first; counted.
  bool clicksIntoAQuestionWithoutTheKeys = false;
  int clickedIntoTheQuestion = 0;
  bool typed = false;
  bool gaveUp = false;

 private:
  void tick() {
    if (done()) return;
    // A question that went (hidden, or deleted along with another window) was taken away.
    const bool taken = seen_ && (!question_ || !question_->isVisible());
    if (taken) questionStayed = false;
    if (deadline_.hasExpired() || taken) {
      giveUp();
      return;
    }
    QWidget* shown = question_ ? question_.data() : passwordQuestion();
    if (!shown) return;
    if (!question_) {
      if (!runIsOver_()) return;
      seen_ = true;
      question_ = shown;
      settled_.start();
      return;
    }
    // A moment for the window manager, as a user takes it.
    if (settled_.elapsed() < 500) return;
    if (mergeWindow()) {
      settled_.start();
      return;
    }
    if (!outcomeAlerts().isEmpty()) alertBeside = true;
    if (clicksIntoAQuestionWithoutTheKeys && !QApplication::activeWindow()) {
      ++clickedIntoTheQuestion;
      shown->activateWindow();
      settled_.start();
      return;
    }
    // Whatever has the keys is answered: the question, or the run's alert in front of it first.
    if (!takesTheKeys(shown)) {
      const QList<QWidget*> alerts = outcomeAlerts();
      if (alerts.size() != 1 || QApplication::activeWindow() != alerts.first()) return;
      alertAnswered = alertText(alerts.first());
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : alerts.first(),
                      Qt::Key_Return);
      settled_.start();
      return;
    }
    typed = true;
    QTest::keyClicks(QApplication::focusWidget(), kPassword);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  void giveUp() {
    gaveUp = true;
    // Hidden or not, a closed question ends its loop.
    if (question_) question_->close();
  }

  std::function<bool()> runIsOver_;
  QTimer timer_;
  QDeadlineTimer deadline_;
  QElapsedTimer settled_;
  QPointer<QWidget> question_;
  bool seen_ = false;
};

// Counts the activations of the database list while it lives that leave it with the keys: a
// list brought back behind a question is never left the active window. The offscreen window
// system has no window manager to leave a window shown without activating inactive: it activates
// every window it shows, and the question's activation follows in the same pass over its events.
// So an activation counts if the list still has the keys once that pass is over.
class ListActivations : public QObject {
 public:
  ListActivations() { qApp->installEventFilter(this); }
  ~ListActivations() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate &&
        object->objectName() == QLatin1String("KvDatabaseManagerWindow"))
      QTimer::singleShot(0, this, [this, list = QPointer<QObject>(object)] {
        if (list && QApplication::activeWindow() == list) ++count;
      });
    return false;
  }
};

// The user at this program's windows: types the password into each password question and
// answers each merge question by the rule given, with a click; records the questions.
class User {
 public:
  using Rule = std::function<QWidget*(KvDatabaseMergeQuestionProgressView&)>;
  explicit User(Rule rule) : rule_(std::move(rule)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
  }
  QStringList questions;
  int passwords = 0;
  // The database the merge window showed in initial-sync mode, and the devices it knew.
  QString initialSyncDatabaseName;
  QVariantMap initialSyncDevices;
  // Set: the user cancels the transfer in the initial-sync window as soon as it shows.
  bool cancelsInitialSync = false;
  bool cancelledInitialSync = false;
  // The merge's progress as the window showed it.
  bool sawProgress = false;
  QStringList progressTexts;
  // What the user types into password questions.
  QString password = kPassword;
  // Set and true: the run is over, and the question that opens the database again is left to
  // another user.
  std::function<bool()> leavesReopening;
  // Set: the user reads each password question until the database list, which comes back by
  // itself once the run has closed the database, has shown (and a while longer), then types
  // where the keys are. Counted: the questions so read, and those that lost the keys meanwhile
  // (to the list, even for a moment, or still without them at the end).
  bool readsFirst = false;
  // Run as such a question shows, as things that happen meanwhile by themselves.
  std::function<void()> whileReading;
  int questionsRead = 0;
  int questionsThatLostTheKeys = 0;

 private:
  void tick() {
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* field = dynamic_cast<KvOsxSecureTextField*>(widget);
      if (!field || field->objectName() != QLatin1String("secureField") || !field->isVisible())
        continue;
      QWidget* window = field->window();
      if (answered_.contains(window) || (leavesReopening && leavesReopening())) continue;
      KvButton* ok = nullptr;
      for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* button = dynamic_cast<KvButton*>(child);
            button && button->text() == kvp::tr("_OK"))
          ok = button;
      if (!ok) continue;
      if (readsFirst) {
        if (reading_ != window) {
          reading_ = window;
          readingFor_.start();
          listActivations_ = std::make_unique<ListActivations>();
          if (whileReading) whileReading();
          return;
        }
        // Past the list's coming back and more, bounded.
        if ((readingFor_.elapsed() < 600 || !databaseListShows()) && readingFor_.elapsed() < 20000)
          return;
        ++questionsRead;
        const bool listTookTheKeys = listActivations_ && listActivations_->count > 0;
        listActivations_.reset();
        if (takesTheKeys(window) && !listTookTheKeys) {
          answered_ << window;
          ++passwords;
          QTest::keyClicks(QApplication::focusWidget(), password);
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
          return;
        }
        ++questionsThatLostTheKeys;
      }
      answered_ << window;
      ++passwords;
      QTest::keyClicks(field, password);
      ok->click();
      return;
    }
    QWidget* window = mergeWindow();
    if (auto* info = childOf<KvDatabaseMergeInfoView>(window); info && info->isInitialSync()) {
      // The initial-sync display: the one database being transferred, no questions.
      if (info->initialSyncDatabaseView())
        initialSyncDatabaseName = info->initialSyncDatabaseView()->databaseName();
      // The devices as the window reads them from whoever stands as its merge manager.
      auto* main = childOf<KvDatabaseMergeMainView>(window);
      KvCDatabaseMergeEngineInterface* manager =
          main && main->guiCtrl() ? main->guiCtrl()->mergeManager() : nullptr;
      if (manager && manager->extraDevicesInformation())
        initialSyncDevices = *manager->extraDevicesInformation();
      if (cancelsInitialSync && !cancelledInitialSync && info->cancelButton()) {
        cancelledInitialSync = true;
        QTest::mouseClick(info->cancelButton(), Qt::LeftButton, {},
                          info->cancelButton()->rect().center());
      }
      return;
    }
    auto* view = childOf<KvDatabaseMergeQuestionProgressView>(window);
    if (view && view->progressBar() &&
        view->progressBar()->value() > view->progressBar()->minimum())
      sawProgress = true;
    if (view && view->progressTextLabel() && !view->progressTextLabel()->text().isEmpty() &&
        !progressTexts.contains(view->progressTextLabel()->text()))
      progressTexts << view->progressTextLabel()->text();
    if (!view || !view->isQuestionOpen() || view == lastView_) return;
    questions << view->questionLabel()->text();
    if (QWidget* target = rule_(*view)) {
      lastView_ = view;
      QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
      lastView_ = nullptr;
    }
  }

  static bool databaseListShows() {
    for (const QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("KvDatabaseManagerWindow") && top->isVisible())
        return true;
    return false;
  }

  Rule rule_;
  QTimer timer_;
  QPointer<QWidget> reading_;
  QElapsedTimer readingFor_;
  std::unique_ptr<ListActivations> listActivations_;
  QList<QPointer<QWidget>> answered_;
  KvDatabaseMergeQuestionProgressView* lastView_ = nullptr;
};

// One value of the store, read by the independent sqlcipher shell with the password.
QString storeValue(const QUrl& package, const QString& query) {
  const auto result = SqlcipherCli::run(
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(package).toLocalFile(), query,
      kPassword);
  return result.exitCode == 0 ? result.output.trimmed() : QStringLiteral("error: ") + result.errors;
}

QString rentComment(const QUrl& package) {
  return storeValue(package, QStringLiteral("SELECT ZCOMMENT FROM TE_BASISENTRY WHERE ZTITLE = "
                                            "'Rent';"));
}

QString entryCount(const QUrl& package, const QString& title) {
  return storeValue(
      package,
      QStringLiteral("SELECT COUNT(*) FROM TE_BASISENTRY WHERE ZTITLE = '%1';").arg(title));
}

kvp::ManagedObject* named(kvp::ManagedObjectContext* context, const char* entity, const char* key,
                          const QString& value) {
  kvp::FetchRequest request;
  request.setEntityName(QLatin1String(entity));
  for (kvp::ManagedObject* object :
       context->executeFetchRequest(request, nullptr).value_or(QList<kvp::ManagedObject*>()))
    if (object->stringValue(QLatin1String(key)) == value) return object;
  return nullptr;
}

// An entry beside "Rent", on the same day of the same account.
void addEntry(kvp::ManagedObjectContext* context, const QString& title) {
  kvp::ManagedObject* rent = named(context, "Entry", "title", QStringLiteral("Rent"));
  ASSERT_TRUE(rent);
  kvp::ManagedObject* entry = context->insertNewObjectForEntityForName("Entry");
  entry->setValueForKey(title, "title");
  entry->setValueForKey(QVariant::fromValue(kvp::Decimal::fromString(u"12")), "amount");
  entry->setValueForKey(true, "is_active");
  entry->setRelatedObject("day_balance", rent->relatedObject(QStringLiteral("day_balance")));
}

void setRentComment(kvp::ManagedObjectContext* context, const QString& comment) {
  kvp::ManagedObject* rent = named(context, "Entry", "title", QStringLiteral("Rent"));
  ASSERT_TRUE(rent);
  rent->setValueForKey(comment, "comment");
}

class AppWLANSyncTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
    kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(KvCDatabaseManager::kOpenLastDatabaseKey);
    defaults.removeObjectForKey(QStringLiteral("DevicesWiFiSyncAlwaysAllowed"));
    // Each test's second device is a new one: no pairing from an earlier test stands for it.
    KvKeychainController::deletePasswordForServiceAccount(
        KvCWLANPairingStore::keychainServiceName(), QStringLiteral("paired-devices"));
    // The preferences would switch it on.
    defaults.setBoolForKey(true, QStringLiteral("WiFiSyncActiveKey"));
    KvCDatabaseManagerWLAN::Configuration configuration;
    configuration.loopbackDirectoryFile = folder.filePath("directory.json");
    configuration.deviceName = QStringLiteral("Anna");
    configuration.adjustSettings = [](kvp::NearbySettings& settings) {
      settings.heartbeatMs = 200;
      settings.silenceMs = 3000;
    };
    adjustConfiguration(configuration);
    KvCDatabaseManagerWLAN::setConfiguration(configuration);
    kvtest::useTestScreenFrames();
    delegate = kvtest::launchApplication();
    databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
    url = databases->createNewDatabaseWithName(QStringLiteral("Household"));
    ASSERT_TRUE(databases->openDatabaseAtURL(url));
    KvErrorPtr error;
    KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(url);
    ASSERT_TRUE(database->setNewPasswordWithOldPasswordError(kPassword, QString(), &error));
    // One entry on one account: what the runs carry and merge.
    database->setLastRunningSetupVersion(2);
    kvp::ManagedObjectContext* context = database->managedObjectContext();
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
    ASSERT_TRUE(database->saveChanges(nullptr));
    database->waitForCryptAndSyncThread();
    databases->closeDatabaseAtURL(url);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
    // The database opens again after a run without asking: its password is in the keychain.
    ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
        KvKeychainController::databasePasswordServiceName(),
        databases->databaseIDFromDatabaseFileName(QFileInfo(url.toLocalFile()).fileName()),
        kPassword));
    openWithPassword();
  }
  void TearDown() override {
    kvtest::quitApplication(delegate);
    QCoreApplication::processEvents();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    KvCDatabaseManagerWLAN::setConfiguration(KvCDatabaseManagerWLAN::Configuration());
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("WiFiSyncActiveKey"));
  }
  // Closes this database and copies it into `folder` under another ID and the name "Travel",
  // as the other device's own database; `travel` is the copy's path.
  void copyAsTravel(const QDir& folder, QString& travel) {
    databases->closeDatabaseAtURL(url);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
    travel =
        folder.filePath(KvCDatabaseManager::newDatabaseID() + QStringLiteral(" - Travel.kvdb"));
    ASSERT_TRUE(QDir().mkpath(travel));
    QDirIterator files(url.toLocalFile(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString from = files.next();
      const QString to = QDir(travel).filePath(QDir(url.toLocalFile()).relativeFilePath(from));
      ASSERT_TRUE(QDir().mkpath(QFileInfo(to).path()));
      ASSERT_TRUE(QFile::copy(from, to));
    }
  }
  // The package "Travel" the other device gave, once it lies in this device's databases folder
  // and is listed; empty when it did not within a minute.
  QUrl receivedTravel() {
    const QDir ours(databases->databasesFolderURL().toLocalFile());
    QUrl received;
    const bool listed = kvtest::waitUntil(
        [&] {
          for (const QString& name : ours.entryList({"* - Travel.kvdb"}, QDir::Dirs))
            received = QUrl::fromLocalFile(ours.filePath(name));
          return !received.isEmpty() && databases->availableDatabases().contains(received);
        },
        60s);
    return listed ? received : QUrl();
  }
  // How this program's WLAN part is set up for the test (before the program starts).
  virtual void adjustConfiguration(KvCDatabaseManagerWLAN::Configuration&) {}
  void openWithPassword() {
    ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(url, kPassword));
    QTest::qWait(400);  // the automatic updates at opening find nothing to do
    window = dynamic_cast<KvOpenDatabaseGuiCtrl*>(
        databases->openDatabaseManagerForURL(url)->openDatabaseGuiCtrl());
    ASSERT_TRUE(window);
  }
  KvWLANSyncPrefPaneView* wlanPane() {
    auto* section = dynamic_cast<KvDBSettingsSectionGuiCtrl*>(window->loadDatabaseSettingsGui());
    auto* rows =
        section ? dynamic_cast<KvSettingsOrganizerDataSource*>(section->datasource()) : nullptr;
    if (!rows) return nullptr;
    rows->selectRow(3);
    auto* pane = dynamic_cast<KvWLANSyncPrefPane*>(rows->currentPane());
    return pane ? pane->paneView() : nullptr;
  }
  // The pane of the database's window as it is now, with the other device selected.
  // Whether the WLAN thread has run everything handed to it before this call: a marker handed to
  // it now runs after all of that.
  bool wlanThreadCaughtUp() {
    auto* wlan = dynamic_cast<KvCWLANManager*>(databases->wlanManager());
    if (!wlan) return false;
    const auto reached = std::make_shared<std::atomic<bool>>(false);
    wlan->runOnWLANThread([reached] { *reached = true; });
    return kvtest::waitUntil([&] { return reached->load(); });
  }
  KvWLANSyncPrefPaneView* paneWithDeviceSelected(const QString& prefix,
                                                 std::shared_ptr<KvCWLANPeerObject>* found) {
    KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(url);
    window =
        database ? dynamic_cast<KvOpenDatabaseGuiCtrl*>(database->openDatabaseGuiCtrl()) : nullptr;
    KvWLANSyncPrefPaneView* view = window ? wlanPane() : nullptr;
    if (!view) return nullptr;
    std::shared_ptr<KvCWLANPeerObject> peer;
    if (!kvtest::waitUntil([&] {
          view->availableDevicesChanged();
          for (const auto& row : view->rows())
            if (row.peer && row.peer->peerIdentity().startsWith(prefix)) peer = row.peer;
          return bool(peer);
        }))
      return nullptr;
    view->selectPeerObject(peer);
    if (found) *found = peer;
    return view;
  }
  // Ben's user allows the run (each run asks anew).
  static void allowOn(synctest::WLANDevice& ben) {
    const auto question = [&] {
      auto* alert = ben.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE");
      return alert && !alert->closed ? alert : nullptr;
    };
    ASSERT_TRUE(kvtest::waitUntil([&] { return question() != nullptr; })) << ben.host.seen();
    synctest::WLANTestHost::press(question(), "_WLAN_ALLOW_SYNC_TITLE");
  }
  // Waits for the run's end: the one alert on this side (its text returned, then closed), both
  // devices free again and this database open again.
  QString awaitEndOfRun(synctest::WLANDevice& ben) {
    QString text;
    EXPECT_TRUE(kvtest::waitUntil([&] { return !outcomeAlerts().isEmpty(); }, 60s))
        << ben.host.seen();
    EXPECT_TRUE(kvtest::waitUntil(
        [&] {
          return databases->URLForDatabaseInWiFiSync().isEmpty() && ben.manager->canSynchronize() &&
                 ben.manager->databaseURLToSynchronize().isEmpty() &&
                 databases->isDatabaseOpenAtURL(url);
        },
        30s));
    const QList<QWidget*> shown = outcomeAlerts();
    EXPECT_EQ(shown.size(), 1);
    if (shown.isEmpty()) return text;
    text = alertText(shown.first());
    for (QWidget* alert : shown) pressWindowButton(alert, kvp::tr("_OK"));
    EXPECT_TRUE(kvtest::waitUntil([] { return outcomeAlerts().isEmpty(); }));
    return text;
  }
  // Changes a database that is not open here through the database manager, opened with the
  // password, and closes it again.
  void editClosedPackage(const QUrl& package,
                         const std::function<void(kvp::ManagedObjectContext*)>& change) {
    ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(package, kPassword));
    QTest::qWait(400);
    KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(package);
    ASSERT_TRUE(database);
    database->setLastRunningSetupVersion(2);
    change(database->managedObjectContext());
    ASSERT_TRUE(database->saveChanges(nullptr));
    database->waitForCryptAndSyncThread();
    databases->closeDatabaseAtURL(package);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(package); }));
  }
  void editOpenDatabase(const std::function<void(kvp::ManagedObjectContext*)>& change) {
    KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(url);
    ASSERT_TRUE(database);
    database->setLastRunningSetupVersion(2);
    change(database->managedObjectContext());
    ASSERT_TRUE(database->saveChanges(nullptr));
    database->waitForCryptAndSyncThread();
  }
  // The first run from the pane: pairing, Ben's consent, the whole package to Ben. Returns
  // Ben's new package.
  // With `cancelInWindow` the user cancels in the merge window instead; nothing is returned.
  QUrl runInitialSync(synctest::WLANDevice& ben, bool cancelInWindow = false) {
    std::shared_ptr<KvCWLANPeerObject> peer;
    KvWLANSyncPrefPaneView* view = paneWithDeviceSelected(QStringLiteral("Ben"), &peer);
    EXPECT_TRUE(view);
    if (!view) return QUrl();
    const auto benPaired = [&] {
      for (const auto& row : view->rows())
        if (row.peer && row.peer->isEqual(*peer)) return row.paired;
      return false;
    };
    EXPECT_FALSE(benPaired());
    EXPECT_TRUE(view->syncButton()->isEnabled());
    User user([](KvDatabaseMergeQuestionProgressView&) { return nullptr; });
    user.cancelsInitialSync = cancelInWindow;
    view->syncButton()->click();

    // Pairing: this side's alert shows the code the other side shows too.
    EXPECT_TRUE(kvtest::waitUntil([&] { return !ben.trust.codesShown.isEmpty(); }));
    if (ben.trust.codesShown.isEmpty()) return QUrl();
    const QString code = ben.trust.codesShown.first();
    QWidget* pairing = nullptr;
    EXPECT_TRUE(kvtest::waitUntil([&] { return (pairing = alertShowing(code)) != nullptr; }));
    if (!pairing) return QUrl();
    EXPECT_TRUE(alertText(pairing).contains(kvp::tr("_WLAN_PAIR_TITLE")));
    EXPECT_TRUE(pressWindowButton(pairing, kvp::tr("_WLAN_PAIR_BUTTON")));

    // The other user is asked while this side waits; the button is off meanwhile.
    EXPECT_TRUE(kvtest::waitUntil(
        [&] { return ben.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE") != nullptr; }));
    EXPECT_TRUE(ben.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE")
                    ->error->error_description()
                    .contains("Household"));
    EXPECT_TRUE(kvtest::waitUntil([&] {
      return alertShowing(kvp::tr("_WLAN_SYNC_WAITING_FOR_REMOTE_DEVICE_TO_ACCEPT_TITLE")) !=
             nullptr;
    }));
    EXPECT_FALSE(view->syncButton()->isEnabled());
    // Both users confirmed: the pane lists Ben as paired from the next list on.
    view->availableDevicesChanged();
    EXPECT_TRUE(benPaired());
    allowOn(ben);

    // The database closes for the run; the merge window shows the transfer of the one database.
    EXPECT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
    const QString text = awaitEndOfRun(ben);
    EXPECT_TRUE(text.contains(QStringLiteral("Household"))) << text.toStdString();
    EXPECT_EQ(user.initialSyncDatabaseName, "Household");
    if (cancelInWindow) {
      EXPECT_TRUE(user.cancelledInitialSync);
      EXPECT_TRUE(text.contains(kvp::tr("_WLAN_SYNC_DATABASE_SYNC_CANCELED_TITLE")))
          << text.toStdString() << " / " << ben.host.seen();
      EXPECT_TRUE(kvtest::waitUntil([] { return mergeWindow() == nullptr; }));
      return QUrl();
    }
    EXPECT_TRUE(text.contains(kvp::tr("_WLAN_SYNC_DATABASE_SYNC_SUCCESSFUL_TITLE")))
        << text.toStdString() << " / " << ben.host.seen();
    // This device's database is B: its name and model are the ones it announces (a machine that
    // tells no hardware model gives the window no devices, which then shows database pictures).
    const QString model = KvCMainAppManager::defaultManager()->deviceModel();
    if (model.isEmpty()) {
      EXPECT_TRUE(user.initialSyncDevices.isEmpty());
    } else {
      EXPECT_EQ(user.initialSyncDevices.value("DatabaseBDeviceName").toString(), "Anna");
      EXPECT_EQ(user.initialSyncDevices.value("DatabaseBDeviceType").toString(), model);
      EXPECT_EQ(user.initialSyncDevices.value("DatabaseADeviceName").toString(), "Ben");
      EXPECT_EQ(user.initialSyncDevices.value("DatabaseADeviceType").toString(), "MacBookPro11,1");
    }
    EXPECT_TRUE(user.questions.isEmpty());
    EXPECT_EQ(user.passwords, 0);
    EXPECT_FALSE(alertShowing(kvp::tr("_WLAN_SYNC_WAITING_FOR_REMOTE_DEVICE_TO_ACCEPT_TITLE")));
    EXPECT_TRUE(kvtest::waitUntil([] { return mergeWindow() == nullptr; }));
    EXPECT_EQ(ben.trust.paired.size(), 1);

    const QStringList received = benDatabases().entryList({"*.kvdb"}, QDir::Dirs);
    EXPECT_EQ(received.size(), 1) << ben.host.seen();
    if (received.size() != 1) return QUrl();
    return QUrl::fromLocalFile(benDatabases().filePath(received.first()));
  }
  // One more run from the pane; `benMerges` decides the election by Ben's memory.
  void runSync(synctest::WLANDevice& ben, bool benMerges) {
    ben.host.memory = benMerges ? (quint64(1) << 50) : quint64(1);
    KvWLANSyncPrefPaneView* view = paneWithDeviceSelected(QStringLiteral("Ben"), nullptr);
    ASSERT_TRUE(view);
    ASSERT_TRUE(kvtest::waitUntil([&] { return view->syncButton()->isEnabled(); }));
    view->syncButton()->click();
    allowOn(ben);
  }
  QDir benDatabases() const { return QDir(folder.filePath("ben/Kavaro4")); }
  std::unique_ptr<synctest::WLANDevice> makeBen() {
    // Ben's engine is the real one; it has no window of its own and never asks its own user.
    KvCWLANManager::Setup::SyncHooks hooks;
    hooks.newDatabaseMergeManager =
        [](const QUrl& a, const QUrl& b) -> std::shared_ptr<KvCDatabaseMergeEngineInterface> {
      return KvCDatabaseMergeManager::create(a, b);
    };
    return std::make_unique<synctest::WLANDevice>("Ben", folder.filePath("directory.json"),
                                                  folder.filePath("ben/TempSync/Received"), 0,
                                                  20000, hooks);
  }

  QTemporaryDir folder;
  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCDatabaseManager* databases = nullptr;
  QUrl url;
  KvOpenDatabaseGuiCtrl* window = nullptr;
};

TEST_F(AppWLANSyncTest, TheFirstRunGivesThePackageAndLaterRunsMergeWithEitherDeviceMerging) {
  const auto ben = makeBen();
  const QUrl copy = runInitialSync(*ben);
  ASSERT_FALSE(copy.isEmpty());
  // Ben's copy: a database ID of its own, the same sync identifier, inside Ben's own folder.
  EXPECT_TRUE(copy.toLocalFile().startsWith(folder.path() + QStringLiteral("/ben/")));
  EXPECT_TRUE(copy.fileName().endsWith(QStringLiteral(" - Household.kvdb")));
  EXPECT_NE(databases->databaseIDFromDatabaseFileName(copy.fileName()),
            databases->databaseIDFromDatabaseFileName(url.fileName()));
  const QString identifier = KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(url);
  ASSERT_FALSE(identifier.isEmpty());
  EXPECT_EQ(KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(copy), identifier);
  EXPECT_EQ(rentComment(copy), QString());
  EXPECT_EQ(entryCount(copy, "Rent"), "1");
  EXPECT_TRUE(QDir(folder.filePath("ben/TempSync")).entryList({"*.kvdb"}, QDir::Dirs).isEmpty());
  // Ben holds the database now (open there): the next runs merge.
  ben->addDatabase(copy.toLocalFile(), identifier, true);

  // Each round changes the entry on both sides (a conflict) and adds an entry on one side; the
  // question is answered with the merge server's version, so the winner tells who merged.
  struct Round {
    bool benMerges;
    QString anna, ben, added;
    bool addedByBen;
  };
  const Round rounds[] = {
      {false, "Anna 1", "Ben 1", "Books", true},
      {true, "Anna 2", "Ben 2", "Coffee", false},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.benMerges ? "Ben merges" : "Anna merges");
    editOpenDatabase([&](kvp::ManagedObjectContext* context) {
      setRentComment(context, round.anna);
      if (!round.addedByBen) addEntry(context, round.added);
    });
    editClosedPackage(copy, [&](kvp::ManagedObjectContext* context) {
      setRentComment(context, round.ben);
      if (round.addedByBen) addEntry(context, round.added);
    });
    const qsizetype benOpened = ben->host.opened.count(copy);
    User user([](KvDatabaseMergeQuestionProgressView& view) -> QWidget* {
      if (view.isShown(view.chooseIsSameButton())) return view.chooseIsSameButton();
      if (view.questionLabel()->text() == mergeText("_TRANSACTIONS_CONFLICT_COMMENT"))
        return view.serverObjectCell();
      return view.chooseServerObjectButton();
    });
    runSync(*ben, round.benMerges);
    const QString text = awaitEndOfRun(*ben);
    EXPECT_TRUE(text.contains(kvp::tr("_WLAN_SYNC_DATABASE_SYNC_SUCCESSFUL_TITLE")))
        << text.toStdString() << " / " << ben->host.seen();
    EXPECT_TRUE(user.questions.contains(mergeText("_TRANSACTIONS_CONFLICT_COMMENT")))
        << user.questions.join(" | ").toStdString();
    // The password was asked on this side, also when Ben merged, and the merge's progress
    // showed here.
    EXPECT_GE(user.passwords, 1);
    EXPECT_TRUE(user.sawProgress);
    EXPECT_FALSE(user.progressTexts.isEmpty());
    const QString winner = round.benMerges ? round.ben : round.anna;
    EXPECT_EQ(rentComment(url), winner);
    EXPECT_EQ(rentComment(copy), winner);
    for (const QUrl& package : {url, copy}) {
      EXPECT_EQ(entryCount(package, round.added), "1") << package.fileName().toStdString();
      EXPECT_EQ(entryCount(package, "Rent"), "1") << package.fileName().toStdString();
    }
    // Both reopen: this one in its window, Ben's where it was open.
    EXPECT_TRUE(databases->isDatabaseOpenAtURL(url));
    EXPECT_TRUE(kvtest::waitUntil([&] { return ben->host.opened.count(copy) == benOpened + 1; }));
    EXPECT_TRUE(kvtest::waitUntil([] { return mergeWindow() == nullptr; }));
    for (const QString& temp : {folder.filePath("ben/TempSync"),
                                QDir(KvCMainAppManager::basisFolderURL().toLocalFile())
                                    .filePath(KvCDatabaseManagerWLAN::kTempSyncFolderName)})
      EXPECT_TRUE(QDir(temp).entryList({"*.kvdb"}, QDir::Dirs).isEmpty()) << temp.toStdString();
  }
}

TEST_F(AppWLANSyncTest, CancelInTheMergeWindowLeavesBothDatabasesAsTheyWere) {
  const auto ben = makeBen();
  const QUrl copy = runInitialSync(*ben);
  ASSERT_FALSE(copy.isEmpty());
  ben->addDatabase(copy.toLocalFile(), KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(url),
                   false);
  editOpenDatabase([](kvp::ManagedObjectContext* context) { setRentComment(context, "Anna"); });
  editClosedPackage(copy,
                    [](kvp::ManagedObjectContext* context) { setRentComment(context, "Ben"); });
  const QByteArray benBefore = packageDigest(copy.toLocalFile());
  // Ben merges: the cancel crosses the link.
  User user([](KvDatabaseMergeQuestionProgressView& view) -> QWidget* {
    auto* info = childOf<KvDatabaseMergeInfoView>(view.window());
    return info ? info->cancelButton() : nullptr;
  });
  runSync(*ben, true);
  const QString text = awaitEndOfRun(*ben);
  EXPECT_TRUE(text.contains(kvp::tr("_WLAN_SYNC_DATABASE_SYNC_CANCELED_TITLE")))
      << text.toStdString() << " / " << ben->host.seen();
  EXPECT_EQ(user.questions.size(), 1);
  EXPECT_TRUE(kvtest::waitUntil([] { return mergeWindow() == nullptr; }));
  EXPECT_EQ(rentComment(url), "Anna");
  EXPECT_EQ(rentComment(copy), "Ben");
  EXPECT_EQ(packageDigest(copy.toLocalFile()), benBefore);
  EXPECT_TRUE(QDir(folder.filePath("ben/TempSync")).entryList({"*.kvdb"}, QDir::Dirs).isEmpty());
  // Ben's copy was not open before the run: it stays closed.
  EXPECT_FALSE(ben->host.opened.contains(copy));
}

// The other device stops answering while this device merges (its program hangs, or it leaves
// the network) and a question waits here: the run fails, the database opens again, and the run's
// alert comes over the database's window with the keys and names the cause.
TEST_F(AppWLANSyncTest, AnotherDeviceThatStopsAnsweringIsNamedOverTheReopenedDatabase) {
  const auto ben = makeBen();
  const QUrl copy = runInitialSync(*ben);
  ASSERT_FALSE(copy.isEmpty());
  ben->addDatabase(copy.toLocalFile(), KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(url),
                   true);
  editOpenDatabase([](kvp::ManagedObjectContext* context) { setRentComment(context, "Anna"); });
  editClosedPackage(copy,
                    [](kvp::ManagedObjectContext* context) { setRentComment(context, "Ben"); });
  // At the first question Ben's device goes silent: its thread, which answers the link, hangs.
  const auto hung = std::make_shared<std::atomic<bool>>(false);
  const auto released = std::make_shared<std::atomic<bool>>(false);
  User user([&](KvDatabaseMergeQuestionProgressView&) -> QWidget* {
    if (!hung->exchange(true))
      ben->manager->runOnWLANThread([released] {
        while (!released->load()) QThread::msleep(5);
      });
    return nullptr;
  });
  runSync(*ben, false);
  KvOpenDatabaseGuiCtrl* opened = nullptr;
  const bool reopened = kvtest::waitUntil(
      [&] {
        KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(url);
        opened = database ? dynamic_cast<KvOpenDatabaseGuiCtrl*>(database->openDatabaseGuiCtrl())
                          : nullptr;
        return databases->URLForDatabaseInWiFiSync().isEmpty() && opened && opened->mainWindow() &&
               opened->mainWindow()->isVisible();
      },
      60s);
  released->store(true);
  ASSERT_TRUE(*hung) << "no question came";
  ASSERT_TRUE(reopened) << ben->host.seen();
  // The alert, over the database's window and with the keys.
  QWidget* alert = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    const QList<QWidget*> shown = outcomeAlerts();
    alert = shown.size() == 1 ? shown.first() : nullptr;
    return alert && kvtest::holdsTheKeys(alert);
  })) << outcomeAlerts().size()
      << " alerts";
  EXPECT_EQ(KvWorkWindow::of(alert), opened->mainWindow());
  const QString text = alertText(alert);
  EXPECT_TRUE(text.contains(kvp::tr("_WLAN_SYNC_DATABASE_SYNC_NOT_SUCCESSFUL_TITLE")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(
      kvp::filledInOrder(kvp::tr("_WLAN_SYNC_PEER_STOPPED_ANSWERING"), {QStringLiteral("Ben")})))
      << text.toStdString();
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : alert,
                  Qt::Key_Return);
  EXPECT_TRUE(kvtest::waitUntil([] { return outcomeAlerts().isEmpty(); }));
  // Nothing of the run reached this database.
  EXPECT_EQ(rentComment(url), "Anna");
}

TEST_F(AppWLANSyncTest, CancelInTheInitialSyncWindowLeavesTheOtherDeviceWithoutAPackage) {
  const auto ben = makeBen();
  EXPECT_TRUE(runInitialSync(*ben, true).isEmpty());
  EXPECT_TRUE(benDatabases().entryList({"*.kvdb"}, QDir::Dirs).isEmpty());
  EXPECT_TRUE(QDir(folder.filePath("ben/TempSync")).entryList({"*.kvdb"}, QDir::Dirs).isEmpty());
  EXPECT_TRUE(databases->isDatabaseOpenAtURL(url));
}

TEST_F(AppWLANSyncTest, APackageFromTheOtherDeviceJoinsThisDevicesOwnDatabases) {
  const auto ben = makeBen();
  // Ben's database: a copy of this one under another ID and name, in Ben's own folder.
  QString travel;
  ASSERT_NO_FATAL_FAILURE(copyAsTravel(benDatabases(), travel));
  const QUrl bensDatabase = ben->addDatabase(travel, QString(), false);
  std::shared_ptr<KvCWLANPeerObject> anna;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (anna = ben->peerNamed("Anna")) != nullptr; }));
  ben->manager->startConnectingToPeerObjectToSyncDatabaseAtURL(anna, bensDatabase);

  // This user pairs with Ben and allows the run.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !ben->trust.codesShown.isEmpty(); }));
  QWidget* pairing = nullptr;
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return (pairing = alertShowing(ben->trust.codesShown.first())) != nullptr; }));
  ASSERT_TRUE(pressWindowButton(pairing, kvp::tr("_WLAN_PAIR_BUTTON")));
  QWidget* allow = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return (allow = alertShowing(kvp::tr("_WLAN_DATABASE_SYNC_ALLOW_TITLE"))) != nullptr;
  }));
  EXPECT_TRUE(alertText(allow).contains(QStringLiteral("Travel")));
  ASSERT_TRUE(pressWindowButton(allow, kvp::tr("_WLAN_ALLOW_SYNC_TITLE")));

  // The package lands in this device's databases folder and is listed; it opens with its
  // password. Ben, who started the run, is told of its success; this side shows nothing.
  const QUrl received = receivedTravel();
  ASSERT_FALSE(received.isEmpty()) << ben->host.seen();
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return ben->host.hasErrorTitled("_WLAN_SYNC_DATABASE_SYNC_SUCCESSFUL_TITLE");
  })) << ben->host.seen();
  EXPECT_TRUE(outcomeAlerts().isEmpty());
  EXPECT_NE(databases->databaseIDFromDatabaseFileName(received.fileName()),
            databases->databaseIDFromDatabaseFileName(QFileInfo(travel).fileName()));
  EXPECT_EQ(KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(received),
            KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(bensDatabase));
  EXPECT_EQ(entryCount(received, "Rent"), "1");
  ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(received, kPassword));
  QTest::qWait(400);
  EXPECT_TRUE(databases->isDatabaseOpenAtURL(received));
}

TEST_F(AppWLANSyncTest, AWrongPasswordFailsTheRunWithOneAlertAndChangesNothing) {
  const auto ben = makeBen();
  const QUrl copy = runInitialSync(*ben);
  ASSERT_FALSE(copy.isEmpty());
  ben->addDatabase(copy.toLocalFile(), KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(url),
                   false);
  editClosedPackage(copy,
                    [](kvp::ManagedObjectContext* context) { setRentComment(context, "Ben"); });
  const QByteArray benBefore = packageDigest(copy.toLocalFile());
  // Ben merges: the typed password crosses the link and opens nothing.
  User user([](KvDatabaseMergeQuestionProgressView&) { return nullptr; });
  user.password = QStringLiteral("not the password");
  runSync(*ben, true);
  const QString text = awaitEndOfRun(*ben);
  EXPECT_TRUE(text.contains(kvp::tr("_WLAN_SYNC_DATABASE_SYNC_NOT_SUCCESSFUL_TITLE")))
      << text.toStdString() << " / " << ben->host.seen();
  EXPECT_GE(user.passwords, 1);
  EXPECT_TRUE(user.questions.isEmpty());
  EXPECT_TRUE(kvtest::waitUntil([] { return mergeWindow() == nullptr; }));
  EXPECT_EQ(rentComment(url), QString());
  EXPECT_EQ(rentComment(copy), "Ben");
  EXPECT_EQ(packageDigest(copy.toLocalFile()), benBefore);
  EXPECT_TRUE(QDir(folder.filePath("ben/TempSync")).entryList({"*.kvdb"}, QDir::Dirs).isEmpty());
}

TEST_F(AppWLANSyncTest, ADatabaseSynchronisedBeforeStillOpens) {
  QString identifier;
  ASSERT_TRUE(KvCDatabaseManagerWLAN::createSyncMetadataFileForDatabaseAtURL(url, &identifier));
  databases->closeDatabaseAtURL(url);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  EXPECT_TRUE(databases->isDatabaseAtURLSyncedOverWiFi(url));
  openWithPassword();
  EXPECT_TRUE(databases->isDatabaseOpenAtURL(url));
}

// A copy of the package made in a file manager carries the database's ID and sync identifier.
// Synchronise in the open database's pane never picks one of the two: the user is told which
// copy carries the identity, nothing is synchronised, and the copy is untouched.
TEST_F(AppWLANSyncTest, ACopyWithTheSameIdentityIsNeverSynchronisedInstead) {
  const auto ben = makeBen();
  const QUrl bens = runInitialSync(*ben);
  ASSERT_FALSE(bens.isEmpty());
  ben->addDatabase(bens.toLocalFile(), KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(url),
                   false);
  // The copy, as a file manager makes it, beside the original.
  databases->closeDatabaseAtURL(url);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  const QString copy = QDir(databases->databasesFolderURL().toLocalFile())
                           .filePath(QFileInfo(url.toLocalFile()).completeBaseName() +
                                     QStringLiteral(" (Kopie).kvdb"));
  QDirIterator files(url.toLocalFile(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString from = files.next();
    const QString to = QDir(copy).filePath(QDir(url.toLocalFile()).relativeFilePath(from));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(to).path()));
    ASSERT_TRUE(QFile::copy(from, to));
  }
  ASSERT_TRUE(kvtest::waitUntil([&] { return databases->availableDatabases().size() == 2; }));
  openWithPassword();
  const QByteArray copyBefore = packageDigest(copy);
  const qsizetype benAsked = ben->host.alerts.size();

  KvWLANSyncPrefPaneView* view = paneWithDeviceSelected(QStringLiteral("Ben"), nullptr);
  ASSERT_TRUE(view);
  ASSERT_TRUE(kvtest::waitUntil([&] { return view->syncButton()->isEnabled(); }));
  view->syncButton()->click();
  QWidget* told = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return (told = alertShowing(kvp::tr("_WLAN_SYNC_SHARED_IDENTITY_TITLE"))) != nullptr;
  }));
  EXPECT_TRUE(alertText(told).contains(QStringLiteral("Household (Kopie)")))
      << alertText(told).toStdString();
  ASSERT_TRUE(pressWindowButton(told, kvp::tr("_OK")));
  // Nothing ran: a run would have begun on the WLAN thread (holding the database, then inviting
  // Ben) before anything handed to that thread after the click. Ben was not asked, no run waits
  // to start, no database is held, and the open one stays open.
  ASSERT_TRUE(wlanThreadCaughtUp());
  EXPECT_TRUE(databases->wlanManager()->canSynchronize()) << "a run is waiting to start";
  EXPECT_EQ(ben->host.alerts.size(), benAsked) << ben->host.seen();
  EXPECT_TRUE(databases->URLForDatabaseInWiFiSync().isEmpty());
  EXPECT_TRUE(databases->isDatabaseOpenAtURL(url));
  EXPECT_TRUE(mergeWindow() == nullptr);
  EXPECT_EQ(packageDigest(copy), copyBefore);
  EXPECT_EQ(rentComment(QUrl::fromLocalFile(copy)), QString());
}

// The other device as a program of its own (kv_sync_peer), and this program with its own times:
// the heartbeat and silence of a real installation, which differ from the other program's.
class AppWLANSyncPeerProcessTest : public AppWLANSyncTest {
 protected:
  // The invitation lapses this long after it went out; the users take longer to compare the
  // pairing codes.
  static constexpr int kInviteCancelMs = 2500;
  static constexpr int kThinkMs = 3500;

  void adjustConfiguration(KvCDatabaseManagerWLAN::Configuration& configuration) override {
    configuration.adjustSettings = nullptr;
    configuration.inviteCancelMs = kInviteCancelMs;
  }
  void TearDown() override {
    if (ben.process && ben.process->state() != QProcess::NotRunning)
      EXPECT_TRUE(ben.quit()) << ben.errors();
    AppWLANSyncTest::TearDown();
  }
  bool startBen() { return ben.startDevice(folder.filePath("directory.json"), 1, {}, kPassword); }
  // Ben's user: allows each run, types the password into the merge's password question and
  // answers conflicts with the merge server's version.
  void respondOnBen() {
    while (ben.answered < ben.events.size()) {
      const QJsonObject event = ben.events[ben.answered++];
      const QString kind = event.value("event").toString();
      if (kind == "alert" &&
          event.value("title").toString() == kvp::tr("_WLAN_DATABASE_SYNC_ALLOW_TITLE"))
        ben.send(
            {{"cmd", "press"}, {"alert", event.value("id")}, {"button", "_WLAN_ALLOW_SYNC_TITLE"}});
      else if (kind == "passwordQuestion" && event.value("merge").toBool())
        ben.send({{"cmd", "password"}, {"text", kPassword}});
      else if (kind == "question")
        ben.send({{"cmd", "answer"}, {"code", event.value("sameObject").toBool() ? 6 : 1}});
    }
  }
  // The open alert of Ben titled by `key`, or an empty object.
  QJsonObject benAlert(const char* key) const {
    QJsonObject found;
    for (const QJsonObject& event : ben.events) {
      if (event.value("event").toString() != "alert") continue;
      if (event.value("title").toString() == kvp::tr(key))
        found = event;
      else if (event.value("closed").toBool() && event.value("id") == found.value("id"))
        found = QJsonObject();
    }
    return found;
  }
  // The run's end on this side (its one alert's text, then closed) and on Ben's.
  QString awaitEndOfRunWithBen() {
    QString text;
    EXPECT_TRUE(kvtest::waitUntil(
        [&] {
          respondOnBen();
          return !outcomeAlerts().isEmpty();
        },
        90s))
        << ben.seen();
    EXPECT_TRUE(kvtest::waitUntil(
        [&] {
          return databases->URLForDatabaseInWiFiSync().isEmpty() &&
                 databases->isDatabaseOpenAtURL(url);
        },
        30s));
    EXPECT_TRUE(ben.idle()) << ben.seen();
    const QList<QWidget*> shown = outcomeAlerts();
    EXPECT_EQ(shown.size(), 1);
    if (shown.isEmpty()) return text;
    text = alertText(shown.first());
    for (QWidget* alert : shown) clickWindowButton(alert, kvp::tr("_OK"));
    EXPECT_TRUE(kvtest::waitUntil([] { return outcomeAlerts().isEmpty(); }));
    return text;
  }
  static bool clickWindowButton(QWidget* window, const QString& title) {
    for (QWidget* child : window->findChildren<QWidget*>())
      if (auto* button = dynamic_cast<KvButton*>(child); button && button->text() == title) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return true;
      }
    return false;
  }
  // Both devices show the pairing question; the user of each confirms it, the other device
  // first. False when the questions do not come up on both.
  bool pairsOnBothDevices() {
    QWidget* pairing = nullptr;
    if (!kvtest::waitUntil([&] {
          pairing = alertShowing(kvp::tr("_WLAN_PAIR_TITLE"));
          return pairing && !benAlert("_WLAN_PAIR_TITLE").isEmpty();
        }))
      return false;
    ben.send({{"cmd", "press"},
              {"alert", benAlert("_WLAN_PAIR_TITLE").value("id")},
              {"button", "_WLAN_PAIR_BUTTON"}});
    return clickWindowButton(pairing, kvp::tr("_WLAN_PAIR_BUTTON"));
  }
  QString benPackage() const {
    const QDir folder(ben.databasesFolder());
    const QStringList packages = folder.entryList({"*.kvdb"}, QDir::Dirs);
    return packages.size() == 1 ? folder.filePath(packages.first()) : QString();
  }
  static QString accountCount(const QUrl& package, const QString& title) {
    return storeValue(
        package, QStringLiteral("SELECT COUNT(*) FROM TE_ACCOUNTLISTOBJECT WHERE ZTITLE = '%1';")
                     .arg(title));
  }

  synctest::PeerProcess ben{folder.filePath("benhome"), QStringLiteral("Ben")};
};

// The users pair this program's window with the other program (each compares the code the other
// shows, taking longer than the other program's patience with silence and than the invitation's
// time-out), the first run gives the other device the package, each side changes it, and the
// next run (already paired, no question) merges both changes into both packages.
TEST_F(AppWLANSyncPeerProcessTest, PairingInTheWindowsThenInitialSyncThenMerge) {
  ASSERT_TRUE(startBen()) << ben.errors();
  std::shared_ptr<KvCWLANPeerObject> peer;
  KvWLANSyncPrefPaneView* view = paneWithDeviceSelected(QStringLiteral("Ben"), &peer);
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->syncButton()->isEnabled());
  QTest::mouseClick(view->syncButton(), Qt::LeftButton, {}, view->syncButton()->rect().center());

  // Both sides ask; the code here is the code there.
  QWidget* pairing = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    pairing = alertShowing(kvp::tr("_WLAN_PAIR_TITLE"));
    return pairing && !benAlert("_WLAN_PAIR_TITLE").isEmpty();
  })) << ben.seen();
  const QString benText = benAlert("_WLAN_PAIR_TITLE").value("description").toString();
  const QRegularExpressionMatch code =
      QRegularExpression(QStringLiteral("\\b\\d{6}\\b")).match(benText);
  ASSERT_TRUE(code.hasMatch()) << benText.toStdString();
  EXPECT_TRUE(alertText(pairing).contains(code.captured())) << alertText(pairing).toStdString();

  // Ben's user looks first and confirms; then this user does.
  QTest::qWait(kThinkMs);
  ASSERT_FALSE(benAlert("_WLAN_PAIR_TITLE").isEmpty()) << ben.seen();
  ben.send({{"cmd", "press"},
            {"alert", benAlert("_WLAN_PAIR_TITLE").value("id")},
            {"button", "_WLAN_PAIR_BUTTON"}});
  QTest::qWait(kThinkMs);
  ASSERT_TRUE(alertShowing(kvp::tr("_WLAN_PAIR_TITLE"))) << ben.seen();
  ASSERT_TRUE(clickWindowButton(pairing, kvp::tr("_WLAN_PAIR_BUTTON")));
  EXPECT_TRUE(kvtest::waitUntil([&] {
    return alertShowing(kvp::tr("_WLAN_SYNC_WAITING_FOR_REMOTE_DEVICE_TO_ACCEPT_TITLE")) != nullptr;
  })) << ben.seen();
  EXPECT_FALSE(alertShowing(kvp::tr("_WLAN_ERROR_PEER_REQUEST_TIMEOUT_TITLE")));

  // The first run: Ben allows and gets the whole package.
  User user([](KvDatabaseMergeQuestionProgressView& view) -> QWidget* {
    if (view.isShown(view.chooseIsSameButton())) return view.chooseIsSameButton();
    return view.chooseServerObjectButton();
  });
  QString text = awaitEndOfRunWithBen();
  EXPECT_TRUE(text.contains(kvp::tr("_WLAN_SYNC_DATABASE_SYNC_SUCCESSFUL_TITLE")))
      << text.toStdString() << " / " << ben.seen();
  EXPECT_EQ(user.initialSyncDatabaseName, "Household");
  const QString copy = benPackage();
  ASSERT_FALSE(copy.isEmpty()) << ben.seen();
  EXPECT_EQ(KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(QUrl::fromLocalFile(copy)),
            KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(url));
  EXPECT_EQ(entryCount(QUrl::fromLocalFile(copy), "Rent"), "1");
  view = paneWithDeviceSelected(QStringLiteral("Ben"), &peer);
  ASSERT_TRUE(view);
  bool paired = false;
  for (const auto& row : view->rows())
    if (row.peer && row.peer->isEqual(*peer)) paired = row.paired;
  EXPECT_TRUE(paired);

  // A change on each side.
  editOpenDatabase([](kvp::ManagedObjectContext* context) { addEntry(context, "Coffee"); });
  const int edited = ben.countOf("edited");
  ben.send(
      {{"cmd", "edit"}, {"database", copy}, {"password", kPassword}, {"newAccount", "Savings"}});
  ASSERT_TRUE(ben.waitFor("edited", edited + 1));
  ASSERT_TRUE(ben.lastEvent("edited")->value("ok").toBool()) << ben.seen();

  // The merge run: paired already, so only Ben's user is asked.
  view = paneWithDeviceSelected(QStringLiteral("Ben"), nullptr);
  ASSERT_TRUE(view);
  ASSERT_TRUE(kvtest::waitUntil([&] { return view->syncButton()->isEnabled(); }));
  const int pairingQuestions =
      int(std::count_if(ben.events.begin(), ben.events.end(), [](const QJsonObject& e) {
        return e.value("title").toString() == kvp::tr("_WLAN_PAIR_TITLE");
      }));
  QTest::mouseClick(view->syncButton(), Qt::LeftButton, {}, view->syncButton()->rect().center());
  text = awaitEndOfRunWithBen();
  EXPECT_TRUE(text.contains(kvp::tr("_WLAN_SYNC_DATABASE_SYNC_SUCCESSFUL_TITLE")))
      << text.toStdString() << " / " << ben.seen();
  EXPECT_EQ(std::count_if(ben.events.begin(), ben.events.end(),
                          [](const QJsonObject& e) {
                            return e.value("title").toString() == kvp::tr("_WLAN_PAIR_TITLE");
                          }),
            pairingQuestions);
  EXPECT_GE(user.passwords, 1);
  for (const QUrl& package : {url, QUrl::fromLocalFile(copy)}) {
    EXPECT_EQ(entryCount(package, "Coffee"), "1") << package.fileName().toStdString();
    EXPECT_EQ(entryCount(package, "Rent"), "1") << package.fileName().toStdString();
    EXPECT_EQ(accountCount(package, "Savings"), "1") << package.fileName().toStdString();
  }
  EXPECT_TRUE(kvtest::waitUntil([] { return mergeWindow() == nullptr; }));
  EXPECT_FALSE(alertShowing(kvp::tr("_WLAN_ERROR_PEER_REQUEST_TIMEOUT_TITLE")));
}

// After each run (the first, which gives the other device the package, and a merge) the
// database opens again; its password not remembered, it asks for it. The question survives the
// run's windows (the alert, the merge window that closes after the run) and gets the keys in
// its field, at once or once the run's alert in front of it is answered with Return; the
// password typed into it opens the database's window. The database list, shown meanwhile, stays
// where the user left it, and in the merge run it comes back behind the merge's password
// question: the question keeps the keys until it is answered.
TEST_F(AppWLANSyncPeerProcessTest, AfterEachRunTheDatabaseOpensAgainThroughItsPasswordQuestion) {
  ASSERT_TRUE(startBen()) << ben.errors();
  ASSERT_TRUE(KvKeychainController::deletePasswordForServiceAccount(
      KvKeychainController::databasePasswordServiceName(),
      databases->databaseIDFromDatabaseFileName(QFileInfo(url.toLocalFile()).fileName())));
  databases->showDatabaseManagerGui();
  QWidget* list = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == QLatin1String("KvDatabaseManagerWindow") && top->isVisible())
      list = top;
  ASSERT_TRUE(list);
  // Dragged away from where it opened, to a place where it lies whole on the screen: a window
  // left reaching past the screen's edge is brought back onto it when it shows again.
  const QPoint listAt = list->screen()->availableGeometry().topLeft() + QPoint(140, 90);
  ASSERT_NE(list->pos(), listAt);
  ASSERT_TRUE(
      list->screen()->availableGeometry().contains(QRect(listAt, list->frameGeometry().size())));
  list->move(listAt);
  ASSERT_TRUE(kvtest::waitUntil([&] { return list->pos() == listAt; }));
  window->mainWindow()->activateWindow();

  for (const bool initial : {true, false}) {
    SCOPED_TRACE(initial ? "initial run" : "merge run");
    if (!initial)
      editOpenDatabase([](kvp::ManagedObjectContext* context) { addEntry(context, "Coffee"); });
    KvWLANSyncPrefPaneView* view = paneWithDeviceSelected(QStringLiteral("Ben"), nullptr);
    ASSERT_TRUE(view);
    ASSERT_TRUE(kvtest::waitUntil([&] { return view->syncButton()->isEnabled(); }));
    User user([](KvDatabaseMergeQuestionProgressView& view) -> QWidget* {
      if (view.isShown(view.chooseIsSameButton())) return view.chooseIsSameButton();
      return view.chooseServerObjectButton();
    });
    const auto runIsOver = [&] { return databases->URLForDatabaseInWiFiSync().isEmpty(); };
    user.leavesReopening = runIsOver;
    // The merge's own password question stays in front of the list with the keys. The list
    // comes back by itself once the run has closed the database, after a short time, which on
    // a fast machine runs out after the question has come: so it is brought back here too.
    user.readsFirst = !initial;
    user.whileReading = [&] { databases->showDatabaseManagerGui(); };
    ReopeningUser reopening(90s, runIsOver);
    QTest::mouseClick(view->syncButton(), Qt::LeftButton, {}, view->syncButton()->rect().center());
    if (initial) ASSERT_TRUE(pairsOnBothDevices()) << ben.seen();
    ASSERT_TRUE(kvtest::waitUntil(
        [&] {
          respondOnBen();
          return reopening.done();
        },
        120s))
        << ben.seen();
    EXPECT_FALSE(reopening.gaveUp) << ben.seen();
    // The keys came to the question by themselves (the test never moves them there), and it
    // stayed until it was answered.
    EXPECT_TRUE(reopening.typed);
    EXPECT_TRUE(reopening.questionStayed) << "the question went unanswered";
    // The database window is open on the synchronised database.
    KvOpenDatabaseGuiCtrl* opened = nullptr;
    EXPECT_TRUE(kvtest::waitUntil(
        [&] {
          KvCOpenDatabaseManager* database = databases->openDatabaseManagerForURL(url);
          opened = database ? dynamic_cast<KvOpenDatabaseGuiCtrl*>(database->openDatabaseGuiCtrl())
                            : nullptr;
          return opened && opened->mainWindow() && opened->mainWindow()->isVisible();
        },
        30s));
    // The run's one alert, answered with Return before the question or after it.
    EXPECT_TRUE(reopening.alertBeside);
    QString outcome = reopening.alertAnswered;
    if (outcome.isEmpty()) {
      QWidget* alert = nullptr;
      ASSERT_TRUE(kvtest::waitUntil([&] {
        const QList<QWidget*> shown = outcomeAlerts();
        alert = shown.size() == 1 ? shown.first() : nullptr;
        if (alert && QApplication::activeWindow() != alert) alert->activateWindow();
        return alert && QApplication::activeWindow() == alert;
      }));
      outcome = alertText(alert);
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : alert,
                      Qt::Key_Return);
    }
    EXPECT_TRUE(outcome.contains(kvp::tr("_WLAN_SYNC_DATABASE_SYNC_SUCCESSFUL_TITLE")))
        << outcome.toStdString() << " / " << ben.seen();
    EXPECT_TRUE(kvtest::waitUntil([] { return outcomeAlerts().isEmpty(); }));
    EXPECT_TRUE(ben.idle()) << ben.seen();
    if (!initial) {
      EXPECT_EQ(entryCount(url, "Coffee"), "1");
      EXPECT_GE(user.questionsRead, 1);
      EXPECT_EQ(user.questionsThatLostTheKeys, 0) << "the database list took the keys";
    }
    if (list->isVisible()) EXPECT_EQ(list->pos(), listAt);
    window = opened;
  }
  databases->showDatabaseManagerGui();
  EXPECT_EQ(list->pos(), listAt);
}

// This program's main thread is busy for longer than the other program tolerates silence (as
// deriving the keys of a protected database with the shipped counts is on a loaded machine),
// just when the run has closed the database and its data session begins, and the run needs the
// main thread for its window: the other program still hears from this one, and the initial run
// gives it the package.
TEST_F(AppWLANSyncPeerProcessTest, TheInitialSyncGoesOnWhileThisProgramIsBusy) {
  ASSERT_TRUE(startBen()) << ben.errors();
  KvWLANSyncPrefPaneView* view = paneWithDeviceSelected(QStringLiteral("Ben"), nullptr);
  ASSERT_TRUE(view);
  qint64 busyMs = 0;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (busyMs > 0 || databases->URLForDatabaseInWiFiSync() != url ||
        databases->isDatabaseOpenAtURL(url))
      return;
    const ShippedKeyDerivation shipped;
    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < 6000)
      KvCFileEncryptDecrypt().encryptSaltedDataWithPasswordError(QByteArrayLiteral("keys"),
                                                                 kPassword, nullptr);
    busyMs = busy.elapsed();
  });
  watch.start();
  QTest::mouseClick(view->syncButton(), Qt::LeftButton, {}, view->syncButton()->rect().center());
  ASSERT_TRUE(pairsOnBothDevices()) << ben.seen();

  const QString text = awaitEndOfRunWithBen();
  EXPECT_GE(busyMs, 6000);
  EXPECT_TRUE(text.contains(kvp::tr("_WLAN_SYNC_DATABASE_SYNC_SUCCESSFUL_TITLE")))
      << text.toStdString() << " / " << ben.seen();
  const QString copy = benPackage();
  ASSERT_FALSE(copy.isEmpty()) << ben.seen();
  EXPECT_EQ(entryCount(QUrl::fromLocalFile(copy), "Rent"), "1");
  for (const QJsonObject& event : ben.events)
    if (event.value("event").toString() == "outcome")
      EXPECT_EQ(event.value("outcome").toString(), "succeeded") << ben.seen();
}

// Started by the other program: this user answers the pairing question after the other user,
// both taking their time, allows the run, and the package joins this device's own databases.
TEST_F(AppWLANSyncPeerProcessTest, PairingStartedByTheOtherProgramThenItsPackageArrives) {
  // Ben's database: a copy of this one under another ID and name, in Ben's own folder.
  QString travel;
  ASSERT_NO_FATAL_FAILURE(copyAsTravel(QDir(ben.databasesFolder()), travel));
  ASSERT_TRUE(startBen()) << ben.errors();
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        const QJsonObject* devices = ben.lastEvent("devices");
        return devices && devices->value("names").toArray().contains("Anna");
      },
      30s))
      << ben.seen();
  ben.send({{"cmd", "sync"}, {"database", travel}, {"device", "Anna"}});

  QWidget* pairing = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    pairing = alertShowing(kvp::tr("_WLAN_PAIR_TITLE"));
    return pairing && !benAlert("_WLAN_PAIR_TITLE").isEmpty();
  })) << ben.seen();
  QTest::qWait(kThinkMs);
  ASSERT_FALSE(benAlert("_WLAN_PAIR_TITLE").isEmpty()) << ben.seen();
  ben.send({{"cmd", "press"},
            {"alert", benAlert("_WLAN_PAIR_TITLE").value("id")},
            {"button", "_WLAN_PAIR_BUTTON"}});
  QTest::qWait(kThinkMs);
  ASSERT_TRUE(alertShowing(kvp::tr("_WLAN_PAIR_TITLE"))) << ben.seen();
  ASSERT_TRUE(clickWindowButton(pairing, kvp::tr("_WLAN_PAIR_BUTTON")));

  QWidget* allow = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return (allow = alertShowing(kvp::tr("_WLAN_DATABASE_SYNC_ALLOW_TITLE"))) != nullptr;
  })) << ben.seen();
  EXPECT_TRUE(alertText(allow).contains(QStringLiteral("Travel")));
  ASSERT_TRUE(clickWindowButton(allow, kvp::tr("_WLAN_ALLOW_SYNC_TITLE")));

  const QUrl received = receivedTravel();
  ASSERT_FALSE(received.isEmpty()) << ben.seen();
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        const QJsonObject* outcome = ben.lastEvent("outcome");
        return outcome && outcome->value("outcome").toString() == "succeeded";
      },
      60s))
      << ben.seen();
  EXPECT_TRUE(ben.idle()) << ben.seen();
  EXPECT_EQ(entryCount(received, "Rent"), "1");
  EXPECT_FALSE(alertShowing(kvp::tr("_WLAN_ERROR_PEER_REQUEST_TIMEOUT_TITLE")));
  for (const QJsonObject& event : ben.events)
    EXPECT_NE(event.value("title").toString(), kvp::tr("_WLAN_ERROR_PEER_REQUEST_TIMEOUT_TITLE"))
        << ben.seen();
}

}  // namespace
