// The program on links planted where its own folders belong. One run as a user has it (start, a
// protected database made or opened with its password, an entry saved, a bank's logo asked for,
// a merge with a copy answered in the merge window, quit) leaves a tree of folders in the data
// folder; then, for every folder of that tree, the same run again on the same tree with that
// folder replaced by a link to a folder of the user's documents elsewhere. Whatever the links
// point to keeps every name, kind and content. A folder the program makes later is covered as
// soon as a run makes it.
#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "AppTestDatabase.h"
#include "AppWindowTestSupport.h"
#include "DataFolder.h"
#include "Decimal.h"
#include "FetchRequest.h"
#include "KvAppFolderLinkNotice.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCContactManager.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "KvCDMediaObject.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCMediaObjectThumbnailCreationDelegate.h"
#include "KvCMediaObjectsManager.h"
#include "KvCTransactionsManager.h"
#include "KvTransferTemplateStore.h"
#include "KvCOnlineImageManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvLabel.h"
#include "KvDatabaseMergeQuestionProgressView.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxSecureTextField.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "OpenedFolder.h"
#include "StandardPaths.h"
#include "TestEnvironment.h"
#include "UndoManager.h"
#include "UserDefaults.h"

using namespace std::chrono_literals;

namespace {

using kvtest::childOf;
using kvtest::mergeWindow;

const QString kPassword = QStringLiteral("Ordner 4 Links!");

// Every entry below `root` (links not followed) with its kind and, for a file, its content's hash.
std::map<std::string, std::string> listing(const QString& root) {
  std::map<std::string, std::string> entries;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo entry(it.next());
    const std::string name = QDir(root).relativeFilePath(entry.filePath()).toStdString();
    if (entry.isSymLink()) {
      entries[name] = "link to " + entry.symLinkTarget().toStdString();
    } else if (entry.isDir()) {
      entries[name] = "folder";
    } else {
      QFile file(entry.filePath());
      entries[name] = file.open(QIODevice::ReadOnly)
                          ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                .toHex()
                                .toStdString()
                          : std::string("unreadable");
    }
  }
  return entries;
}

// Copies the tree `from` into `to` (made), files and folders; a link below is left out.
void copyTree(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot)) {
    const QString target = QDir(to).filePath(entry.fileName());
    if (entry.isSymLink()) continue;
    if (entry.isDir())
      copyTree(entry.filePath(), target);
    else
      QFile::copy(entry.filePath(), target);
  }
}

// Every folder below `root` (not `root` itself), relative to it.
QStringList foldersBelow(const QString& root) {
  QStringList folders;
  QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo entry(it.next());
    if (!entry.isSymLink()) folders << QDir(root).relativeFilePath(entry.filePath());
  }
  folders.sort();
  return folders;
}

// Every folder and file below `root` (not `root` itself), relative to it, links left out.
QStringList entriesBelow(const QString& root) {
  QStringList entries;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo entry(it.next());
    if (!entry.isSymLink()) entries << QDir(root).relativeFilePath(entry.filePath());
  }
  entries.sort();
  return entries;
}

QString writtenFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) ADD_FAILURE() << "cannot write " << path.toStdString();
  file.write(bytes);
  return path;
}

// The user's documents a planted link leads to, made in `outside`: the folder holding them.
QString userDocuments(const QTemporaryDir& outside) {
  const QString documents = outside.filePath("Documents");
  for (const QString& name : {QString("CV.odt"), QString("IMG_2041.jpg"), QString("notes.txt"),
                              QString("tax/2026.pdf"), QString(".hidden")})
    writtenFile(QDir(documents).filePath(name), "document " + name.toUtf8());
  return documents;
}

// Answers the program's password questions with the password and each merge question with this
// device's side, with clicks and keys as the user gives them.
class Answerer {
 public:
  Answerer() {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_timer.start();
  }

 private:
  void tick() {
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* field = dynamic_cast<KvOsxSecureTextField*>(widget);
      if (!field || field->objectName() != QLatin1String("secureField") || !field->isVisible())
        continue;
      QWidget* window = field->window();
      if (m_answered.contains(window)) continue;
      KvButton* ok = window->findChild<KvButton*>(QStringLiteral("okButton"));
      for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* button = dynamic_cast<KvButton*>(child); !ok && button && button->text() == "OK")
          ok = button;
      if (!ok) continue;
      QTest::keyClicks(field, kPassword);
      ok->click();
      m_answered << window;
      return;
    }
    auto* view = childOf<KvDatabaseMergeQuestionProgressView>(mergeWindow());
    if (!view || !view->isQuestionOpen()) return;
    if (QWidget* cell = view->clientObjectCell())
      QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
  }

  QTimer m_timer;
  QList<QPointer<QWidget>> m_answered;
};

// Answers the alert that tells of links found among the program's folders with Return, as the
// user does, and keeps what each one said. The window it stood over gets the keys back as a
// window manager gives them (the offscreen platform gives them to no window).
class LinkAlertAnswerer {
 public:
  LinkAlertAnswerer() {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_timer.start();
  }

  QStringList said;           // the texts of each alert answered
  bool answerErrors = false;  // whether other alerts are acknowledged too

 private:
  void tick() {
    if (m_under && (!m_alert || !m_alert->isVisible())) {
      if (!QApplication::activeWindow() && m_under->isVisible()) {
        m_under->raise();
        m_under->activateWindow();
      }
      m_under = nullptr;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible() || m_answered.contains(window)) continue;
      QStringList texts;
      for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* label = dynamic_cast<KvLabel*>(child); label && label->isVisible())
          texts << label->text();
      // The links alert, also in the moment before it is named.
      const bool linksAlert = window->objectName() == QLatin1String("folderLinksAlert");
      bool linksAlertUnnamed = false;
      for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* label = dynamic_cast<KvLabel*>(child);
            label && label->text() == kvp::tr("_FOLDER_LINKS_FOUND_TITLE"))
          linksAlertUnnamed = true;
      // An error the run meets with links in its way (a store or a key that cannot be read) is
      // acknowledged as the user does; a question asking for a password is the other answerer's.
      if (answerErrors && !linksAlert && !linksAlertUnnamed &&
          window == QApplication::activeModalWidget() &&
          window->objectName() == QLatin1String("KvAlertWindow") &&
          window->findChildren<QWidget*>(QStringLiteral("secureField")).isEmpty()) {
        // Answered when still there at the next look: the links alert is named only once shown.
        if (m_error != window) {
          m_error = window;
          return;
        }
        m_answered << window;
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key_Return);
        return;
      }
      if (!linksAlert) continue;
      said << texts.join(QLatin1Char('\n'));
      m_answered << window;
      m_under = window->parentWidget() ? window->parentWidget()->window() : nullptr;
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key_Return);
      m_alert = window->isVisible() ? window : nullptr;
      return;
    }
  }

  QTimer m_timer;
  QList<QPointer<QWidget>> m_answered;
  QPointer<QWidget> m_alert;  // answered, still closing
  QPointer<QWidget> m_under;  // the window it stood over
  QPointer<QWidget> m_error;  // an error alert seen, answered at the next look
};

// Counts the thumbnails made for it.
class ThumbnailWaiter : public KvCMediaObjectThumbnailCreationDelegate {
 public:
  void thumbnailCreationDidFinishForMediaObject(KvCDMediaObject*) override { ++finished; }
  int finished = 0;
};

// Every picture and attachment of the database read as the windows read them: the pictures of
// its accounts, categories and contacts, and each attachment's file and thumbnail (made anew
// where it is missing, waited for).
void readEverything(kvp::ManagedObjectContext* context, KvCMediaObjectsManager* media) {
  ThumbnailWaiter waiter;
  int asked = 0;
  for (const char* entity : {"Account", "Category", "Contact", "MediaObject"}) {
    kvp::FetchRequest request;
    request.setEntityName(QString::fromLatin1(entity));
    const auto found = context->executeFetchRequest(request);
    if (!found) continue;
    for (kvp::ManagedObject* object : *found) {
      if (auto* account = dynamic_cast<KvCDAccount*>(object)) account->image();
      if (auto* category = dynamic_cast<KvCDCategory*>(object)) category->image();
      if (auto* contact = dynamic_cast<KvCDContact*>(object)) contact->image();
      auto* attachment = dynamic_cast<KvCDMediaObject*>(object);
      if (!attachment || !media->fileForMediaObjectExists(attachment)) continue;
      if (media->thumbnailForMediaObjectWithCreationEndingDelegate(attachment, &waiter).isNull())
        ++asked;
    }
  }
  EXPECT_TRUE(kvtest::waitUntil([&] { return waiter.finished >= asked; }, 60s));
  media->removeDelegateForThumbnailCreation(&waiter);
}

QByteArray logoBytes() {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(Qt::darkBlue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class AppDataFolderLinksTest : public testing::Test {
 protected:
  // The folder every data folder of the program lies in (XDG data).
  static QString dataHome() { return kvp::StandardPaths::applicationSupportFolder(); }

  static void clearDataHome() {
    for (const QString& name :
         QDir(dataHome()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
      kvp::OpenedFolder::removeTreeAtPath(QDir(dataHome()).filePath(name));
  }

  // One run of the program as described above. `database` is the database of the first run,
  // opened again when it is still where it was; made anew (and kept) otherwise. Steps that
  // cannot be done with a link in the way are not counted as failures: what is checked is what
  // the run did outside.
  void run(bool firstRun) {
    kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(KvCDatabaseManager::kOpenLastDatabaseKey);
    // The logo cache is cleaned at the first logo of every run.
    defaults.removeObjectForKey(KvCOnlineImageManager::lastCleanKey());
    defaults.setObjectForKey(QStringLiteral("https://logos.test"),
                             KvCOnlineImageManager::bankInfoServerURLKey());
    LinkAlertAnswerer links;
    auto delegate = kvtest::launchApplication();
    KvCDatabaseManager* databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
    QUrl url = database;
    if (url.isEmpty() || !QFileInfo(url.toLocalFile()).isDir()) {
      url = kvtest::createProtectedDatabase(databases, QStringLiteral("Household"), kPassword);
      if (firstRun) database = url;
    }
    // An entry saved.
    if (databases->openDatabaseAtURLWithPassword(url, kPassword)) {
      KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url);
      db->setLastRunningSetupVersion(2);
      kvp::ManagedObjectContext* context = db->managedObjectContext();
      kvp::ManagedObject* account = context->insertNewObjectForEntityForName("Account");
      account->setValueForKey(QStringLiteral("Giro"), "title");
      kvp::ManagedObject* day = context->insertNewObjectForEntityForName("DayBalance");
      day->setValueForKey(QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()), "date");
      day->setRelatedObject("account", account);
      kvp::ManagedObject* entry = context->insertNewObjectForEntityForName("Entry");
      entry->setValueForKey(QStringLiteral("Rent"), "title");
      entry->setValueForKey(QVariant::fromValue(kvp::Decimal::fromString(u"800")), "amount");
      entry->setRelatedObject("day_balance", day);
      EXPECT_TRUE(db->saveChanges(nullptr) || !firstRun);
      db->waitForCryptAndSyncThread();
      databases->closeDatabaseAtURL(url);
      EXPECT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
    } else {
      EXPECT_FALSE(firstRun) << "the database did not open with its password";
    }
    // A bank's logo, downloaded and cached.
    {
      KvCOnlineImageManager* images = KvCOnlineImageManager::sharedManager();
      images->setDownloaderForTesting(
          [bytes = logoBytes()](const QUrl&) { return std::optional<QByteArray>(bytes); });
      QObject receiver;
      bool answered = false;
      images->requestImageForBankIDAndCountry(QStringLiteral("12030000"), 280, &receiver,
                                              [&](const QImage&) { answered = true; });
      EXPECT_TRUE(kvtest::waitUntil([&] { return answered; }));
    }
    // A merge with a copy of the database, every question answered in the merge window.
    {
      const QString copy = QDir(databases->databasesFolderURL().toLocalFile())
                               .filePath(KvCDatabaseManager::newDatabaseID() + " - Copy.kvdb");
      copyTree(url.toLocalFile(), copy);
      databases->reloadAvailableDatabases();
      Answerer answerer;
      KvErrorPtr error;
      const bool started =
          databases->mergeDatabaseAWithDatabaseBError(url, QUrl::fromLocalFile(copy), &error);
      EXPECT_TRUE(started || !firstRun) << (error ? error->description().toStdString() : "");
      EXPECT_TRUE(kvtest::waitUntil(
          [&] { return databases->countOfRunningMerges() == 0 && !mergeWindow(); }, 60s));
    }
    backAtTheList(*delegate);
    kvtest::quitApplication(delegate);
    KvCOnlineImageManager::shutdown();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    told = links.said;
    toldAfterTheNextStart();
  }

  // Back at the database list, as the user is after the merge: links found in the run are told
  // there before the quit.
  static void backAtTheList(const KvOsxAppDelegate& delegate) {
    QWidget* list = kvtest::databaseListWindow();
    if (list && list->isVisible() && !QApplication::activeWindow()) kvtest::activateAndWait(list);
    EXPECT_TRUE(kvtest::waitUntil([&] {
      const KvAppFolderLinkNotice* notice = delegate.folderLinkNotice();
      return !notice->hasWaitingReports() && !notice->shownAlert();
    })) <<
        [] {
          std::string shown = "active: ";
          shown += QApplication::activeWindow()
                       ? QApplication::activeWindow()->metaObject()->className()
                       : "none";
          if (QApplication::activeModalWidget())
            shown += " modal: " + QApplication::activeModalWidget()->objectName().toStdString();
          for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
              shown += " | " + std::string(w->metaObject()->className()) + " " +
                       w->objectName().toStdString() + " " + w->windowTitle().toStdString();
          return shown;
        }();
  }

  // The merge of the run: a copy of the database merged in, every question answered.
  static void mergeWithCopy(KvCDatabaseManager* databases, const QUrl& url, bool firstRun) {
    const QString copy = QDir(databases->databasesFolderURL().toLocalFile())
                             .filePath(KvCDatabaseManager::newDatabaseID() + " - Copy.kvdb");
    copyTree(url.toLocalFile(), copy);
    databases->reloadAvailableDatabases();
    Answerer answerer;
    KvErrorPtr error;
    const bool started =
        databases->mergeDatabaseAWithDatabaseBError(url, QUrl::fromLocalFile(copy), &error);
    EXPECT_TRUE(started || !firstRun) << (error ? error->description().toStdString() : "");
    EXPECT_TRUE(kvtest::waitUntil(
        [&] { return databases->countOfRunningMerges() == 0 && !mergeWindow(); }, 60s));
  }

  // One run on the database's own files: opened with its password, the resource clean-up
  // forced, attachments added (a picture with its thumbnail, a text), one deleted and saved,
  // the deletion undone and redone, a new one added and undone, pictures of an account, a
  // category and a contact, a transfer template saved with its picture, a merge with a copy,
  // quit.
  void runOnPackage(bool firstRun) {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCDatabaseManager::kOpenLastDatabaseKey);
    LinkAlertAnswerer links;
    links.answerErrors = acknowledgeErrors;
    auto delegate = kvtest::launchApplication();
    KvCDatabaseManager* databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
    QUrl url = database;
    if (url.isEmpty() || !QFileInfo(url.toLocalFile()).isDir()) {
      url = kvtest::createProtectedDatabase(databases, QStringLiteral("Household"), kPassword);
      if (firstRun) database = url;
    }
    QImage picture(48, 32, QImage::Format_RGB32);
    picture.fill(qRgb(200, 40, 30));
    if (databases->openDatabaseAtURLWithPassword(url, kPassword)) {
      KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url);
      db->setLastRunningSetupVersion(2);
      kvp::ManagedObjectContext* context = db->managedObjectContext();
      auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
      auto* transactions =
          accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager())
                   : nullptr;
      auto* media = transactions
                        ? dynamic_cast<KvCMediaObjectsManager*>(transactions->mediaObjectsManager())
                        : nullptr;
      ASSERT_TRUE(media);
      if (!firstRun) readEverything(context, media);
      db->runResourceFilesGarbageCollector();
      auto* account =
          dynamic_cast<KvCDAccount*>(context->insertNewObjectForEntityForName("Account"));
      account->setValueForKey(QStringLiteral("Giro"), "title");
      kvp::ManagedObject* day = context->insertNewObjectForEntityForName("DayBalance");
      day->setValueForKey(QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc()), "date");
      day->setRelatedObject("account", account);
      auto* entry = dynamic_cast<KvCDEntry*>(context->insertNewObjectForEntityForName("Entry"));
      entry->setValueForKey(QStringLiteral("Rent"), "title");
      entry->setValueForKey(QVariant::fromValue(kvp::Decimal::fromString(u"800")), "amount");
      entry->setRelatedObject("day_balance", day);
      // Pictures of an account, a category and a contact.
      accounts->changeImageForAccount(picture, account);
      if (auto* categories = dynamic_cast<KvCCategoryManager*>(db->categoryManager()))
        categories->setImageForCategory(
            picture,
            dynamic_cast<KvCDCategory*>(context->insertNewObjectForEntityForName("Category")));
      if (auto* contacts = dynamic_cast<KvCContactManager*>(db->contactManager()))
        contacts->setImageForContact(
            picture,
            dynamic_cast<KvCDContact*>(context->insertNewObjectForEntityForName("Contact")));
      // Attachments: a picture (and its thumbnail) and a text.
      const QString jpeg = sources.filePath("scan.jpg");
      picture.save(jpeg, "JPEG");
      const QString text = writtenFile(sources.filePath("receipt.txt"), "receipt");
      media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(jpeg), entry, 2);
      media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(text), entry, 2);
      KvCDMediaObject* scan = nullptr;
      KvCDMediaObject* receipt = nullptr;
      for (KvCDMediaObject* m : entry->media_objects())
        (m->title() == QLatin1String("scan") ? scan : receipt) = m;
      if (scan) {
        media->thumbnailForMediaObject(scan);
        const QString thumbnail = media->urlForThumbnailOfMediaObject(scan).toLocalFile();
        const bool made =
            kvtest::waitUntil([&] { return QFileInfo(thumbnail).isFile(); }, firstRun ? 20s : 1s);
        EXPECT_TRUE(made || !firstRun) << "no thumbnail";
      }
      EXPECT_TRUE(db->saveChanges(nullptr) || !firstRun);
      db->waitForCryptAndSyncThread();
      kvp::UndoManager* undo = context->undoManager();
      if (!firstRun && receipt && undo) {
        // Deleted and saved, undone, redone; a new one added and undone.
        media->deleteMediaObjectForEntry(receipt, entry);
        db->saveChanges(nullptr);
        db->waitForCryptAndSyncThread();
        undo->undo();
        undo->redo();
        undo->closeEventGroup();
        media->saveMediaObjectFromURLForEntryWithOption(QUrl::fromLocalFile(text), entry, 2);
        undo->closeEventGroup();
        undo->undo();
        db->runResourceFilesGarbageCollector();
        db->saveChanges(nullptr);
        db->waitForCryptAndSyncThread();
      }
      // A transfer template with its picture, saved twice (made, then replaced).
      KvTransferTemplateStore templates;
      const QString templatePath = KvTransferTemplateStore::packagePathForName("Rent");
      if (firstRun || !templates.loadTemplateAtPath(templatePath)) templates.createEmptyTemplate();
      templates.setPicture(picture);
      templates.forceSaveActualTemplate(templatePath, nullptr);
      templates.setPicture(QImage());
      templates.forceSaveActualTemplate(templatePath, nullptr);
      templates.setPicture(picture);
      EXPECT_TRUE(templates.forceSaveActualTemplate(templatePath, nullptr) || !firstRun);
      databases->closeDatabaseAtURL(url);
      EXPECT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
    } else {
      EXPECT_FALSE(firstRun) << "the database did not open with its password";
    }
    mergeWithCopy(databases, url, firstRun);
    backAtTheList(*delegate);
    QCoreApplication::processEvents();
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    told = links.said;
    toldAfterTheNextStart();
  }

  // Links the run found as it ended are told after the next start: a start that only comes to
  // the database list and quits.
  void toldAfterTheNextStart() {
    if (!KvAppFolderLinkNotice::hasLinksLeftForTheNextStart()) return;
    LinkAlertAnswerer links;
    auto delegate = kvtest::launchApplication();
    backAtTheList(*delegate);
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    told << links.said;
    EXPECT_FALSE(KvAppFolderLinkNotice::hasLinksLeftForTheNextStart());
  }

  void TearDown() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCOnlineImageManager::bankInfoServerURLKey());
    clearDataHome();
  }

  QUrl database;
  QStringList told;  // what the alerts of links among the program's folders said in a run
  bool acknowledgeErrors = false;  // the runs on the package acknowledge the errors they meet
  QTemporaryDir sources;           // the files attached, the user's elsewhere
};

TEST_F(AppDataFolderLinksTest, NoRunListsCleansRemovesOrWritesThroughALinkAtAnyOfItsFolders) {
  clearDataHome();
  kvtest::forgetEarlierRuns();
  // What a WLAN run killed at a question of its merge leaves: the other device's package in the
  // synchronisation's folder, which the start clears.
  {
    const QString left =
        QDir(KvCMainAppManager::basisFolderURL().toLocalFile())
            .filePath("TempSync/" + KvCDatabaseManager::newDatabaseID() + " - Travel.kvdb");
    ASSERT_TRUE(QDir().mkpath(left));
    QFile store(QDir(left).filePath(KvCOpenDatabaseManager::kStoreFileName));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write("store");
  }
  ASSERT_NO_FATAL_FAILURE(run(true));
  ASSERT_FALSE(database.isEmpty());
  QTemporaryDir snapshot;
  ASSERT_TRUE(snapshot.isValid());
  copyTree(dataHome(), snapshot.path());
  // The folders of the run below the program's data folder and beside it. The data folder itself
  // and the folders above it are the user's to place; a database package, and what is in it, is
  // the user's database, opened wherever the user keeps it.
  const QString dataFolder =
      QDir(dataHome()).relativeFilePath(KvCMainAppManager::basisFolderURL().toLocalFile());
  QStringList folders;
  for (const QString& folder : foldersBelow(snapshot.path()))
    if (folder != dataFolder && !folder.contains(QLatin1String(".kvdb"))) folders << folder;
  for (const char* expected : {"Merge", "Caches/imgs", "DeviceInfo", "Kavaro4", "TempSync"})
    EXPECT_TRUE(folders.contains(dataFolder + "/" + expected)) << expected;

  for (const QString& folder : folders) {
    SCOPED_TRACE(folder.toStdString());
    clearDataHome();
    copyTree(snapshot.path(), dataHome());
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = outside.filePath("Documents");
    for (const QString& name : {QString("letter.txt"), QString("0.kvcryptdata"),
                                QString("tax/2026.pdf"), QString(".hidden")}) {
      QDir().mkpath(QFileInfo(QDir(target).filePath(name)).path());
      QFile file(QDir(target).filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("document " + name.toUtf8());
    }
    const std::map<std::string, std::string> before = listing(outside.path());
    const QString place = QDir(dataHome()).filePath(folder);
    ASSERT_TRUE(kvp::OpenedFolder::removeTreeAtPath(place));
    ASSERT_TRUE(QFile::link(target, place));
    ASSERT_NO_FATAL_FAILURE(run(false));
    EXPECT_EQ(listing(outside.path()), before);
    // A link found is told in one alert at most, naming where it stood and where it pointed.
    EXPECT_LE(told.size(), 1) << told.join("\n---\n").toStdString();
    if (!told.isEmpty()) {
      EXPECT_TRUE(told.first().contains(place)) << told.first().toStdString();
      EXPECT_TRUE(told.first().contains(target)) << told.first().toStdString();
    }
    if (folder == dataFolder + "/Kavaro4" || folder == dataFolder + "/TempSync")
      EXPECT_EQ(told.size(), 1);
  }
}

// A link where the databases folder belongs (the user moved the databases and left a link) and
// one at the synchronisation's folder: the start follows neither, and once the database list is
// up one alert tells of both, and that the databases are still where the link pointed. After it,
// the list works on the new, empty folder.
TEST_F(AppDataFolderLinksTest, LinksFoundAtTheStartAreToldInOneAlertOverTheDatabaseList) {
  clearDataHome();
  kvtest::forgetEarlierRuns();
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const QString moved = outside.filePath("Moved databases");
  const QString store =
      QDir(moved).filePath(KvCDatabaseManager::newDatabaseID() + " - Household.kvdb/" +
                           KvCOpenDatabaseManager::kStoreFileName);
  writtenFile(store, "store");
  const QString elsewhere = outside.filePath("Elsewhere");
  writtenFile(QDir(elsewhere).filePath("notes.txt"), "notes");
  const std::map<std::string, std::string> before = listing(outside.path());
  const QString basis = KvCMainAppManager::basisFolderURL().toLocalFile();
  ASSERT_TRUE(QDir().mkpath(basis));
  const QString databasesFolder = QDir(basis).filePath("Kavaro4");
  const QString syncFolder = QDir(basis).filePath("TempSync");
  ASSERT_TRUE(QFile::link(moved, databasesFolder));
  ASSERT_TRUE(QFile::link(elsewhere, syncFolder));

  LinkAlertAnswerer links;
  auto delegate = kvtest::launchApplication();
  KvCDatabaseManager* databases = delegate->mainAppManager()->theDatabaseManager();
  ASSERT_TRUE(databases);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !links.said.isEmpty(); }));
  const QString said = links.said.first();
  EXPECT_TRUE(said.contains(kvp::tr("_FOLDER_LINKS_FOUND_TITLE"))) << said.toStdString();
  EXPECT_TRUE(said.contains(kvp::tr("_FOLDER_LINK_DATABASES_REPLACED").arg(databasesFolder, moved)))
      << said.toStdString();
  EXPECT_TRUE(said.contains(syncFolder) && said.contains(elsewhere)) << said.toStdString();
  EXPECT_TRUE(QFileInfo(databasesFolder).isDir() && !QFileInfo(databasesFolder).isSymLink());
  // Answered, the list has the keys again and works: a database is made, listed, closed.
  EXPECT_TRUE(kvtest::waitUntil(kvtest::databaseListInFront));
  const QUrl url = kvtest::createProtectedDatabase(databases, QStringLiteral("Fresh"), kPassword);
  ASSERT_FALSE(url.isEmpty());
  EXPECT_TRUE(url.toLocalFile().startsWith(databasesFolder + "/")) << url.toString().toStdString();
  EXPECT_TRUE(databases->openDatabaseAtURLWithPassword(url, kPassword));
  databases->closeDatabaseAtURL(url);
  EXPECT_TRUE(kvtest::waitUntil(kvtest::databaseListInFront));
  kvtest::quitApplication(delegate);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Told once, whatever the run did in those places afterwards; nothing changed where they point.
  EXPECT_EQ(links.said.size(), 1) << links.said.join("\n---\n").toStdString();
  EXPECT_EQ(listing(outside.path()), before);
}

namespace {

// What the alerts of a start say that tells the links the last run left, over a database list
// that has the keys.
QStringList toldAfterAStart() {
  QWidget list;
  list.setObjectName(QStringLiteral("KvDatabaseManagerWindow"));
  list.resize(600, 400);
  list.show();
  EXPECT_TRUE(kvtest::activateAndWait(&list));
  LinkAlertAnswerer links;
  KvAppFolderLinkNotice next([] { return QString(); });
  EXPECT_TRUE(kvtest::waitUntil(
      [&] { return !next.hasWaitingReports() && !next.shownAlert() && !links.said.isEmpty(); }));
  return links.said;
}

}  // namespace

// A notice that goes after the next one was made (a program's delegate deleted late, after the
// next start) leaves the newer one its reports: with the reporter taken away, links were found
// and written around but never named.
TEST(AppFolderLinkNoticeTest, ANoticeGoingLateLeavesTheNewerOneItsReports) {
  const QString folder = QDir(kvp::DataFolder::root()).filePath(QStringLiteral("Kavaro4"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString place = QDir(folder).filePath(QStringLiteral("late.png"));
  QFile::remove(place);
  ASSERT_TRUE(QFile::link(QStringLiteral("/nowhere/late.png"), place));
  {
    auto earlier = std::make_unique<KvAppFolderLinkNotice>([] { return QString(); });
    KvAppFolderLinkNotice newer([] { return QString(); });
    earlier.reset();
    QByteArray bytes;
    EXPECT_FALSE(kvp::DataFolder::readFile(place, &bytes));
    EXPECT_TRUE(newer.hasWaitingReports()) << "the link went unnamed";
  }
  QFile::remove(place);
  // Never told in that run, it is told after the next start.
  EXPECT_TRUE(toldAfterAStart().join(QLatin1Char('\n')).contains(place));
}

// A link named by another part of the program while an alert of links is being made (a thread
// reading a package meanwhile) is told in the next alert: making the first one dropped every
// report that came in after it was begun, and such a link was never named.
// A link found as the program ends (no window to tell it over any more, or its alert not yet
// answered) is told after the next start, and only then.
TEST(AppFolderLinkNoticeTest, ALinkFoundAsTheProgramEndsIsToldAfterTheNextStart) {
  const QString folder = QDir(kvp::DataFolder::root()).filePath(QStringLiteral("Kavaro4"));
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool alertShown : {false, true}) {
    SCOPED_TRACE(alertShown ? "its alert unanswered" : "no alert yet");
    const QString place = QDir(folder).filePath(QStringLiteral("at-the-end.png"));
    QFile::remove(place);
    ASSERT_TRUE(QFile::link(QStringLiteral("/nowhere/d.png"), place));
    {
      QWidget database;
      database.setObjectName(QStringLiteral("KvDatabaseManagerWindow"));
      database.resize(600, 400);
      if (alertShown) {
        database.show();
        ASSERT_TRUE(kvtest::activateAndWait(&database));
      }
      KvAppFolderLinkNotice ending([] { return QString(); });
      QByteArray bytes;
      EXPECT_FALSE(kvp::DataFolder::readFile(place, &bytes));
      if (alertShown)
        ASSERT_TRUE(kvtest::waitUntil([&] { return ending.shownAlert() != nullptr; }));
      else
        EXPECT_TRUE(ending.hasWaitingReports());
    }
    QFile::remove(place);
    EXPECT_TRUE(toldAfterAStart().join(QLatin1Char('\n')).contains(place));
    // Told once: the start after that has nothing to tell.
    KvAppFolderLinkNotice later([] { return QString(); });
    EXPECT_FALSE(later.hasWaitingReports());
  }
}

// An alert of links shown over a window that closes or goes before it was answered told nothing:
// its places are told in the next alert, over the window the user then works in.
TEST(AppFolderLinkNoticeTest, AnAlertGoneUnansweredWithItsWindowIsToldAgain) {
  const QString folder = QDir(kvp::DataFolder::root()).filePath(QStringLiteral("Kavaro4"));
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "window deleted" : "window closed");
    const QString place = QDir(folder).filePath(QStringLiteral("unanswered.png"));
    QFile::remove(place);
    ASSERT_TRUE(QFile::link(QStringLiteral("/nowhere/c.png"), place));
    KvAppFolderLinkNotice notice([] { return QString(); });
    auto database = std::make_unique<QWidget>();
    database->setObjectName(QStringLiteral("KvDatabaseManagerWindow"));
    database->resize(600, 400);
    database->show();
    ASSERT_TRUE(kvtest::activateAndWait(database.get()));
    QByteArray bytes;
    EXPECT_FALSE(kvp::DataFolder::readFile(place, &bytes));
    ASSERT_TRUE(kvtest::waitUntil([&] { return notice.shownAlert() != nullptr; }));
    if (deleted)
      database.reset();
    else
      database->close();
    QWidget list;
    list.setObjectName(QStringLiteral("KvDatabaseManagerWindow"));
    list.resize(600, 400);
    list.show();
    ASSERT_TRUE(kvtest::activateAndWait(&list));
    LinkAlertAnswerer links;
    EXPECT_TRUE(kvtest::waitUntil([&] {
      return !notice.hasWaitingReports() && !notice.shownAlert() &&
             links.said.join(QLatin1Char('\n')).contains(place);
    })) << links.said.join(QStringLiteral("\n---\n")).toStdString();
    QFile::remove(place);
  }
}

TEST(AppFolderLinkNoticeTest, ALinkNamedWhileAnAlertIsMadeIsToldInTheNext) {
  const QString folder = QDir(kvp::DataFolder::root()).filePath(QStringLiteral("Kavaro4"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString first = QDir(folder).filePath(QStringLiteral("first.png"));
  const QString second = QDir(folder).filePath(QStringLiteral("second.png"));
  QFile::remove(first);
  QFile::remove(second);
  ASSERT_TRUE(QFile::link(QStringLiteral("/nowhere/a.png"), first));
  ASSERT_TRUE(QFile::link(QStringLiteral("/nowhere/b.png"), second));
  bool namedMeanwhile = false;
  KvAppFolderLinkNotice notice([] { return QString(); });
  // The second link is named right after the first was looked at for the alert.
  notice.setAfterLookForTesting([&] {
    if (namedMeanwhile) return;
    namedMeanwhile = true;
    QByteArray bytes;
    EXPECT_FALSE(kvp::DataFolder::readFile(second, &bytes));
  });
  QWidget list;
  list.setObjectName(QStringLiteral("KvDatabaseManagerWindow"));
  list.resize(600, 400);
  list.show();
  ASSERT_TRUE(kvtest::activateAndWait(&list));
  LinkAlertAnswerer links;
  ASSERT_TRUE(kvp::DataFolder::writeFile(first, "picture"));
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return namedMeanwhile && !notice.hasWaitingReports() && !notice.shownAlert() &&
           links.said.join(QLatin1Char('\n')).contains(second);
  })) << links.said.join(QStringLiteral("\n---\n")).toStdString();
  EXPECT_TRUE(links.said.join(QLatin1Char('\n')).contains(first));
  QFile::remove(first);
  QFile::remove(second);
}

}  // namespace

namespace {

// A database package's own tree and a transfer template's on links: a run as above (attachments
// with their thumbnails and encrypted copies, pictures of an account, a category and a contact, a
// template) makes them; then, for every folder and file of those trees, the run again with that
// entry replaced by a link (absolute and relative in turn) to the user's documents elsewhere.
// What the links point to keeps every name, kind and content.
TEST_F(AppDataFolderLinksTest, NoRunRemovesOrWritesThroughALinkInsideADatabaseOrTemplatePackage) {
  // A link at the store or a key file stops the database from opening: the user acknowledges
  // the error, and the links alert follows.
  acknowledgeErrors = true;
  clearDataHome();
  kvtest::forgetEarlierRuns();
  ASSERT_TRUE(sources.isValid());
  ASSERT_NO_FATAL_FAILURE(runOnPackage(true));
  ASSERT_FALSE(database.isEmpty());
  const QString package = database.toLocalFile();
  const QString templates = KvTransferTemplateStore::pathOfCustomTemplatesFolder();
  QStringList planted;
  for (const QString& entry : entriesBelow(package)) planted << QDir(package).filePath(entry);
  for (const QString& entry : entriesBelow(templates)) planted << QDir(templates).filePath(entry);
  for (const char* expected : {"MediaObjects", "ThumbnailCache", "AccountImages", "CategoryImages",
                               "ContactImages", "Encrypted/MediaObjects"})
    EXPECT_TRUE(planted.contains(QDir(package).filePath(expected))) << expected;
  EXPECT_TRUE(planted.contains(KvTransferTemplateStore::packagePathForName("Rent")));
  QTemporaryDir snapshot;
  ASSERT_TRUE(snapshot.isValid());
  copyTree(dataHome(), snapshot.path());

  for (qsizetype i = 0; i < planted.size(); ++i) {
    const QString place = planted.at(i);
    SCOPED_TRACE(place.toStdString());
    clearDataHome();
    copyTree(snapshot.path(), dataHome());
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString documents = userDocuments(outside);
    const std::map<std::string, std::string> before = listing(outside.path());
    const bool folder = QFileInfo(place).isDir();
    const QString target = folder ? documents : QDir(documents).filePath("notes.txt");
    ASSERT_TRUE(kvp::OpenedFolder::removeTreeAtPath(place));
    const QString link = i % 2 ? QDir(QFileInfo(place).path()).relativeFilePath(target) : target;
    ASSERT_TRUE(QFile::link(link, place));
    ASSERT_NO_FATAL_FAILURE(runOnPackage(false));
    EXPECT_EQ(listing(outside.path()), before);
    EXPECT_LE(told.size(), 1) << told.join("\n---\n").toStdString();
    if (!told.isEmpty()) EXPECT_TRUE(told.first().contains(place)) << told.first().toStdString();
    if (place == QDir(package).filePath("MediaObjects")) EXPECT_EQ(told.size(), 1);
  }
}

}  // namespace

namespace {

// The kinds of link a package that arrived from elsewhere may hold at any of its places.
enum class LinkKind { Absolute, Relative, Dangling, Chain, ToALinkInside };

constexpr LinkKind kLinkKinds[] = {LinkKind::Absolute, LinkKind::Relative, LinkKind::Dangling,
                                   LinkKind::Chain, LinkKind::ToALinkInside};

const char* nameOf(LinkKind kind) {
  switch (kind) {
    case LinkKind::Absolute:
      return "absolute";
    case LinkKind::Relative:
      return "relative";
    case LinkKind::Dangling:
      return "dangling";
    case LinkKind::Chain:
      return "a chain of two";
    case LinkKind::ToALinkInside:
      return "to a link inside the package";
  }
  return "";
}

// Replaces what stands at `place` (the `number`th place planted) by a link of `kind` to
// `target`, the user's own file or folder: a dangling one names a file beside `target` that is
// not there, a chain goes through a second link in `outside`, and a link inside goes to a second
// link at the top of `package` that points to `target`.
bool plant(LinkKind kind, const QString& place, const QString& target, const QString& outside,
           const QString& package, int number) {
  if (!kvp::OpenedFolder::removeTreeAtPath(place)) return false;
  const QString tag = QString::number(number);
  switch (kind) {
    case LinkKind::Absolute:
      return QFile::link(target, place);
    case LinkKind::Relative:
      return QFile::link(QDir(QFileInfo(place).path()).relativeFilePath(target), place);
    case LinkKind::Dangling:
      return QFile::link(target + ".absent-" + tag, place);
    case LinkKind::Chain: {
      const QString hop = QDir(outside).filePath("hop-" + tag);
      return QFile::link(target, hop) && QFile::link(hop, place);
    }
    case LinkKind::ToALinkInside: {
      const QString inner = QDir(package).filePath(".inner-" + tag);
      return QFile::link(target, inner) && QFile::link(inner, place);
    }
  }
  return false;
}

class AppPackageLinkKindsTest : public AppDataFolderLinksTest {
 protected:
  // The first run, on a fresh data folder; its tree is kept in `snapshot`.
  void firstRun() {
    // With links at every place at once, errors come up (a key or store that cannot be read);
    // the user acknowledges them, and the links alert follows.
    acknowledgeErrors = true;
    clearDataHome();
    kvtest::forgetEarlierRuns();
    ASSERT_TRUE(sources.isValid());
    ASSERT_NO_FATAL_FAILURE(runOnPackage(true));
    ASSERT_FALSE(database.isEmpty());
    ASSERT_TRUE(snapshot.isValid());
    copyTree(dataHome(), snapshot.path());
  }

  // The entries below the package and the template folder of the first run that `pick` takes.
  QStringList placesOfFirstRun(const std::function<bool(const QFileInfo&)>& pick) const {
    QStringList places;
    for (const QString& root :
         {database.toLocalFile(), KvTransferTemplateStore::pathOfCustomTemplatesFolder()})
      for (const QString& entry : entriesBelow(root))
        if (pick(QFileInfo(QDir(root).filePath(entry)))) places << QDir(root).filePath(entry);
    return places;
  }

  // One run on the first run's tree with every place in `places` a link of `kind`: what the
  // links point to keeps every name, kind and content, nothing appears beside them, and every
  // link is named in the alerts of the run.
  void runWithLinksAt(const QStringList& places, LinkKind kind) {
    SCOPED_TRACE(nameOf(kind));
    clearDataHome();
    copyTree(snapshot.path(), dataHome());
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString documents = userDocuments(outside);
    const QString package = database.toLocalFile();
    for (qsizetype i = 0; i < places.size(); ++i) {
      const QString& place = places.at(i);
      const QString target = QFileInfo(place).isDir() ? documents
                             : i % 2                  ? QDir(documents).filePath("CV.odt")
                                                      : QDir(documents).filePath("notes.txt");
      ASSERT_TRUE(plant(kind, place, target, outside.path(), package, int(i)))
          << place.toStdString();
    }
    const std::map<std::string, std::string> before = listing(outside.path());
    ASSERT_NO_FATAL_FAILURE(runOnPackage(false));
    EXPECT_EQ(listing(outside.path()), before);
    const QString said = told.join(QLatin1Char('\n'));
    for (const QString& place : places)
      EXPECT_TRUE(said.contains(place)) << "not named: " << place.toStdString();
  }

  QTemporaryDir snapshot;
};

// Every file of a database package and of a template package (taken from a real run's trees) a
// link of each kind in turn, all of them in three runs per kind: open with the password, every
// picture and attachment read with its thumbnail, clean-up, attach, delete, undo and redo,
// template load and save, merge, close.
TEST_F(AppPackageLinkKindsTest, NoRunReadsOrWritesThroughALinkOfAnyKindAtAFileOfAPackage) {
  ASSERT_NO_FATAL_FAILURE(firstRun());
  const QStringList files = placesOfFirstRun([](const QFileInfo& entry) { return entry.isFile(); });
  for (const char* expected : {"AccountImages/", "CategoryImages/", "ContactImages/",
                               "MediaObjects/", "ThumbnailCache/", "Encrypted/MediaObjects/"})
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const QString& file) {
      return file.contains(expected);
    })) << expected;
  // The files at the top of the database package (its store and what the open reads with it) in
  // a run of their own: with links there the database does not open, and every other step would
  // be left out.
  // The encrypted copies and the key to them in a run of their own too: with those intact, the
  // clear files at links are restored from them, the write a link must never carry.
  const QString encrypted =
      KvCOpenDatabaseManager::databaseEncryptedFilesURLForDatabaseURL(database).toLocalFile();
  QStringList top, copies, clear;
  for (const QString& file : files)
    (QFileInfo(file).path() == database.toLocalFile() ? top
     : file.startsWith(encrypted + "/")               ? copies
                                                      : clear)
        << file;
  EXPECT_FALSE(copies.isEmpty());
  for (const LinkKind kind : kLinkKinds)
    for (const QStringList* group : {&clear, &copies, &top})
      ASSERT_NO_FATAL_FAILURE(runWithLinksAt(*group, kind));
}

// Every folder of those trees a link of each kind in turn, in one run per kind and depth: the
// folders at the top of each package, then the folders inside those, and so on (a link at a
// folder hides what is in it, so a folder and one inside it cannot be links in the same run).
TEST_F(AppPackageLinkKindsTest, NoRunReadsOrWritesThroughALinkOfAnyKindAtAFolderOfAPackage) {
  ASSERT_NO_FATAL_FAILURE(firstRun());
  const QStringList folders =
      placesOfFirstRun([](const QFileInfo& entry) { return entry.isDir(); });
  // By depth: the folders of the same depth are never inside one another.
  QList<QStringList> levels;
  for (const QString& folder : folders) {
    qsizetype depth = 0;
    for (QString above = QFileInfo(folder).path(); folders.contains(above);
         above = QFileInfo(above).path())
      ++depth;
    while (levels.size() <= depth) levels.append(QStringList());
    levels[depth] << folder;
  }
  EXPECT_GE(levels.size(), 2);
  for (const LinkKind kind : kLinkKinds)
    for (const QStringList& level : std::as_const(levels))
      ASSERT_NO_FATAL_FAILURE(runWithLinksAt(level, kind));
}

}  // namespace
