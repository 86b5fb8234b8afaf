// What a user attaches and undoes is kept, through the real window offscreen on a database
// opened with a password: attachments of a deleted entry come back with their bytes when the
// deletion is undone after a save (by key or on its own) and a clean-up pass, and a closed and
// reopened database holds no file without its record nor a record without its file; an
// attachment taken out through the popover's export is the stored file byte for byte; and
// looking at an imported entry clears its "new" mark without standing between the user's own
// changes on the undo stack. An account deleted from the sidebar, alone or with others chosen
// with it, comes back whole on Ctrl+Z: its entries, splits, categories, attachments, balance
// and bank connection. The deletion questions say so, and Return, Space and Escape on them keep
// everything.

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include <memory>

#include "AppTestDatabase.h"
#include "AppWindowTestSupport.h"
#include "FetchRequest.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAlert.h"
#include "KvAppFolderLinkNotice.h"
#include "KvButton.h"
#include "KvLabel.h"
#include "KvCMediaObjectsManager.h"
#include "KvAppOrganizer.h"
#include "KvAppOrganizerEditBar.h"
#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDDayBalance.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDSplitEntry.h"
#include "KvCOnlineManager.h"
#include "KvFunctionBarButton.h"
#include "KvLabel.h"
#include "KvOrganizerEditBar.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerMacView.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"
#include "KvCDMediaObject.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvMediaObjectsContentView.h"
#include "KvMediaObjectsGuiCtrl.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxTableView.h"
#include "KvPopover.h"
#include "KvTableView.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "ManagedObjectContext.h"
#include "TestEnvironment.h"
#include "UndoManager.h"
#include "UserDefaults.h"
#include "WindowFocus.h"

namespace {

using kvtest::activate;
using kvtest::clickOn;

const QString kPassword = QStringLiteral("Anh4ng bleibt 2026");

QDateTime day(int month, int dayOfMonth) {
  return QDateTime(QDate(2026, month, dayOfMonth), QTime(12, 0), Qt::UTC);
}

QString sha256(const QString& path) {
  QProcess process;
  process.start(QStringLiteral("/usr/bin/sha256sum"), {path});
  process.waitForFinished();
  return QString::fromLatin1(process.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

// Every entry below `root` (links not followed) with its kind, a link's target or a file's bytes.
QStringList listingOf(const QString& root) {
  QStringList entries;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo entry(it.next());
    QString line = QDir(root).relativeFilePath(entry.filePath()) + QStringLiteral(": ");
    QFile file(entry.filePath());
    if (entry.isSymLink())
      line += QStringLiteral("link to ") + entry.symLinkTarget();
    else if (entry.isDir())
      line += QStringLiteral("folder");
    else
      line += file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex())
                                             : QStringLiteral("unreadable");
    entries << line;
  }
  entries.sort();
  return entries;
}

// The question on screen once it has the keys, else null.
QWidget* questionWithTheKeys() {
  if (!kvtest::waitUntil([] { return !kvtest::visibleAlertWindows().isEmpty(); })) return nullptr;
  QWidget* question = kvtest::visibleAlertWindows().constLast();
  kvtest::waitUntil([&] {
    QWidget* focus = QApplication::focusWidget();
    return focus && question->isAncestorOf(focus);
  });
  return question;
}

// Answers the question on screen with `key` where the keyboard is, as the user does; true once
// it has gone.
bool answerQuestion(Qt::Key key) {
  QWidget* question = questionWithTheKeys();
  if (!question) return false;
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus && question->isAncestorOf(focus) ? focus : question, key);
  return kvtest::waitUntil([] { return kvtest::visibleAlertWindows().isEmpty(); });
}

// Clicks the question's button titled `title`; true once the question has gone.
bool chooseInQuestion(const QString& title) {
  QWidget* question = questionWithTheKeys();
  if (!question) return false;
  for (KvButton* button : question->findChildren<KvButton*>()) {
    if (button->text() != title || !button->isVisible()) continue;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return kvtest::waitUntil([] { return kvtest::visibleAlertWindows().isEmpty(); });
  }
  ADD_FAILURE() << "the question offers no " << title.toStdString();
  return false;
}

class AppAttachmentsUndoTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(files.isValid());
    kvtest::forgetEarlierRuns();
    kvtest::useTestScreenFrames();
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(
        true, QStringLiteral("isTransactionMultiColumnMode"));
    delegate = kvtest::launchApplication();
    databases = delegate->mainAppManager()->theDatabaseManager();
    db = kvtest::openNewProtectedDatabase(databases, QStringLiteral("Attachments"), kPassword, url);
    ASSERT_TRUE(db);
    prepareWindow();
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    giro = accounts->addNewAccountToAccountList(nullptr);
    accounts->changeTitleForAccount(QStringLiteral("Giro"), giro);
    giro->setCurrency(QStringLiteral("EUR"));
    const auto add = [&](int dayOfMonth, const char* amount, const char* title) {
      KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
          day(3, dayOfMonth), kvp::Decimal::fromString(QString::fromLatin1(amount)), giro);
      entry->setTitle(QString::fromLatin1(title));
      return entry;
    };
    rent = add(1, "-700", "Rent");
    tank = add(2, "-60", "Tank");
    shop = add(3, "-30", "Shop");
    showList(rent);
    // What the set-up changed is saved and is no step of the user's.
    ASSERT_TRUE(db->saveChanges(nullptr));
    db->waitForCryptAndSyncThread();
    undo()->removeAllActions();
  }
  void TearDown() override {
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("isTransactionMultiColumnMode"));
  }

  void prepareWindow() {
    gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    ASSERT_TRUE(gui);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_TRUE(tm);
    gui->openAccountGui(nullptr);
    window = gui->mainWindow();
    ASSERT_TRUE(window);
    window->show();
    activate(window);
    ASSERT_TRUE(kvtest::waitUntil([&] { return window->isActiveWindow(); }));
  }
  void showList(KvCDEntry* entry) {
    gui->showEntryInTransactionGui(entry);
    QCoreApplication::processEvents();
    auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
    ASSERT_TRUE(section);
    auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(section->currentContentCtrl());
    ASSERT_TRUE(pane && pane->transactionListGuiCtrl());
    list = pane->transactionListGuiCtrl();
  }
  kvp::UndoManager* undo() const { return db->managedObjectContext()->undoManager(); }
  KvAccountsSectionGuiCtrl* section() const {
    return dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
  }
  KvOrganizerGuiCtrl* sidebar() const {
    auto* organizer = section() ? dynamic_cast<KvAppOrganizer*>(section()->organizer()) : nullptr;
    return organizer ? organizer->organizerCtrl() : nullptr;
  }
  // The sidebar's "−".
  KvButton* sidebarRemoveButton() const {
    auto* editBar =
        section() ? dynamic_cast<KvAppOrganizerEditBar*>(section()->editBar()) : nullptr;
    return editBar && editBar->bar() ? editBar->bar()->removeButton() : nullptr;
  }
  // A click on the sidebar's row (with Ctrl: added to the selection), brought into sight first.
  void clickSidebarRow(kvp::ManagedObject* element, Qt::KeyboardModifiers modifiers = {}) {
    KvOrganizerGuiCtrl* ctrl = sidebar();
    ASSERT_TRUE(ctrl && ctrl->organizerView());
    KvOrganizerMacView* rows = ctrl->organizerView();
    ctrl->scrollElementVisible(element);
    QPoint at;
    ASSERT_TRUE(kvtest::waitUntil([&] {
      const QRectF frame = ctrl->frameOfElement(element);
      at = frame.center().toPoint();
      return frame.height() > 0 && rows->visibleRegion().contains(at) &&
             ctrl->elementAtPoint(at) == element;
    }));
    QTest::mouseClick(rows, Qt::LeftButton, modifiers, at);
    QCoreApplication::processEvents();
  }
  KvMediaObjectsGuiCtrl& media() const { return *list->inspector()->mediaGuiCtrl(); }

  // A key with Ctrl (and Shift) as the user presses it in the window.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    ASSERT_TRUE(kvtest::activateAndWait(window));
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(keys, key, modifiers);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // A click on the entry's row (its date cell), as the user selects it.
  void clickRow(KvCDBasisEntry* entry) {
    KvOsxTableView& inner = *list->tableView()->osxTableView();
    const int row = list->indexOfObject(entry);
    ASSERT_GE(row, 0);
    inner.scrollRowToVisible(row);
    QWidget* cell = inner.viewAtColumnRow(inner.columnWithIdentifier(QStringLiteral("date")), row);
    ASSERT_TRUE(cell);
    activate(cell);
    clickOn(cell);
    QCoreApplication::processEvents();
  }
  // Opens the attachments popover of the inspected entry and its "+", and answers the file
  // dialog with `path` and Return.
  void attachThroughTheDialog(KvCDEntry* entry, const QString& path) {
    const qsizetype before = entry->media_objects().size();
    media().setCameraCheck([] { return false; });
    if (!list->inspector()->mediaPopover()) clickOn(list->inspector()->showMediaButton());
    ASSERT_TRUE(kvtest::waitUntil([&] { return list->inspector()->mediaPopover() != nullptr; }));
    KvButton* plus = media().contentView()->addMediaButton();
    ASSERT_TRUE(plus && QTest::qWaitForWindowExposed(plus->window()));
    QWindow* popup = plus->window()->windowHandle();
    const QPoint at = plus->mapTo(plus->window(), plus->rect().center());
    QTest::mousePress(popup, Qt::LeftButton, {}, at);
    QTest::mouseRelease(popup, Qt::LeftButton, {}, at, 1);
    answerFileDialog(path);
    ASSERT_TRUE(kvtest::waitUntil([&] { return entry->media_objects().size() == before + 1; }));
  }
  void answerFileDialog(const QString& path) {
    ASSERT_TRUE(kvtest::waitUntil(
        [&] { return media().currentPanel() && media().currentPanel()->isVisible(); }));
    QPointer<QFileDialog> dialog = media().currentPanel();
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setFocus();
    name->clear();
    QTest::keyClicks(name, path);
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(kvtest::waitUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
  }
  QString source(const QString& name, int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // Text of any letters: what the file holds does not matter, only that it comes back.
    for (char& byte : bytes) byte = char(QRandomGenerator::global()->bounded(32, 127));
    const QString path = QDir(files.path()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size) ADD_FAILURE() << "source";
    return path;
  }
  QString stored(const KvCDMediaObject* object) const {
    return QDir(db->databaseMediaObjectFilesURL().toLocalFile()).filePath(object->file_name());
  }
  // The hashes of the entry's stored files, by title.
  QMap<QString, QString> storedHashes(KvCDEntry* entry) const {
    QMap<QString, QString> hashes;
    for (KvCDMediaObject* object : entry->media_objects())
      hashes.insert(object->title(), sha256(stored(object)));
    return hashes;
  }
  void deleteThroughTheList(KvCDEntry* entry) {
    clickRow(entry);
    ASSERT_EQ(list->selectedEntries(), QList<KvCDBasisEntry*>{entry});
    QTest::keyClick(list->tableView()->osxTableView(), Qt::Key_Delete);
    ASSERT_TRUE(chooseInQuestion(kvp::tr("_DELETE")));
    ASSERT_TRUE(kvtest::waitUntil([&] { return entry->isDeleted(); }));
  }
  void runCleanUp() {
    db->resetGarbageCollectorCaches();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCOpenDatabaseManager::kResourceGarbageCollectorDateKey);
    for (int slice = 0; slice < 50; ++slice) {
      db->runResourceFilesGarbageCollector();
      if (!db->isResourceGarbageCollectorScheduled()) break;
    }
  }

  QTemporaryDir files;
  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCDatabaseManager* databases = nullptr;
  QUrl url;
  KvCOpenDatabaseManager* db = nullptr;
  KvOpenDatabaseGuiCtrl* gui = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCDAccount* giro = nullptr;
  KvCDEntry* rent = nullptr;
  KvCDEntry* tank = nullptr;
  KvCDEntry* shop = nullptr;
  QWidget* window = nullptr;
  KvTransactionListGuiCtrl* list = nullptr;
};

}  // namespace

// Attach, delete, save (by Ctrl+S, then on its own), let the clean-up run, undo: the attachments
// are back with the bytes that were attached. Deleted again and the database closed, nothing of
// them is left, and every stored file has its record and every record its file.
TEST_F(AppAttachmentsUndoTest, AnUndoneDeletionBringsTheAttachmentsBackWithTheirBytes) {
  const QString pdf = source(QStringLiteral("statement.csv"), 300000);
  const QString png = source(QStringLiteral("photo.txt"), 40000);
  const QMap<QString, QString> originals = {{QStringLiteral("statement"), sha256(pdf)},
                                            {QStringLiteral("photo"), sha256(png)}};
  clickRow(rent);
  attachThroughTheDialog(rent, pdf);
  attachThroughTheDialog(rent, png);
  ASSERT_EQ(storedHashes(rent), originals);
  if (list->inspector()->mediaPopover()) list->inspector()->mediaPopover()->close();
  press(Qt::Key_S);
  ASSERT_FALSE(db->hasChangesToSave()) << kvtest::focusName();
  db->waitForCryptAndSyncThread();

  struct Save {
    const char* how;
    std::function<void()> run;
  };
  const Save saves[] = {
      {"Ctrl+S",
       [&] {
         press(Qt::Key_S);
         EXPECT_FALSE(db->hasChangesToSave());
       }},
      {"on its own",
       [&] {
         ASSERT_TRUE(db->isAutosaveScheduled());
         db->runScheduledAutosaveAtItsLatestTimeForTesting();
         EXPECT_TRUE(kvtest::waitUntil([&] { return !db->hasChangesToSave(); }));
       }},
  };
  // The save on its own runs when the case runs it, never earlier by itself.
  db->setAutosaveDelaysForTesting(600000, 600000);
  for (const Save& save : saves) {
    SCOPED_TRACE(save.how);
    deleteThroughTheList(rent);
    save.run();
    db->waitForCryptAndSyncThread();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    runCleanUp();
    press(Qt::Key_Z);
    ASSERT_FALSE(rent->isDeleted());
    EXPECT_EQ(storedHashes(rent), originals);
  }

  // Deleted for good: the close takes the files with it.
  QStringList gone;
  for (KvCDMediaObject* object : rent->media_objects()) {
    gone << stored(object) << db->encryptedFilePathFor(stored(object));
  }
  deleteThroughTheList(rent);
  press(Qt::Key_S);
  db->waitForCryptAndSyncThread();
  for (const QString& path : gone) EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
  databases->closeDatabaseAtURL(url);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));
  for (const QString& path : gone) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
  ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(url, kPassword));
  db = databases->openDatabaseManagerForURL(url);
  ASSERT_TRUE(db);
  prepareWindow();
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("MediaObject"));
  const auto records = db->managedObjectContext()->executeFetchRequest(request);
  ASSERT_TRUE(records);
  QStringList named;
  for (kvp::ManagedObject* record : *records)
    named << static_cast<KvCDMediaObject*>(record)->file_name();
  named.sort();
  const QStringList present =
      QDir(db->databaseMediaObjectFilesURL().toLocalFile()).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(present, named);
  for (const QString& path : gone) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
  db->waitForCryptAndSyncThread();
}

// A database that arrived with links at its files' places, opened with its password and looked
// at in the window: the entry's attachments in their popover (an attachment's file a relative
// link to a desktop entry in the autostart folder, dangling; a thumbnail a link to the user's
// notes) and the account's picture in the sidebar (a link to the user's CV). Nothing is read or
// written where they point, no desktop entry appears, and one alert over the window names each.
TEST_F(AppAttachmentsUndoTest, LinksAtAttachmentsThumbnailsAndPicturesAreNeverFollowed) {
  QImage picture(48, 32, QImage::Format_RGB32);
  picture.fill(qRgb(200, 40, 30));
  const QString scan = QDir(files.path()).filePath(QStringLiteral("scan.png"));
  ASSERT_TRUE(picture.save(scan, "PNG"));
  clickRow(rent);
  attachThroughTheDialog(rent, scan);
  attachThroughTheDialog(rent, source(QStringLiteral("notes.txt"), 2000));
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  ASSERT_TRUE(accounts && accounts->changeImageForAccount(picture, giro));
  auto* manager = dynamic_cast<KvCMediaObjectsManager*>(tm->mediaObjectsManager());
  ASSERT_TRUE(manager);
  QString textFile, thumbnail;
  for (KvCDMediaObject* object : rent->media_objects()) {
    if (object->title() == QStringLiteral("scan"))
      thumbnail = manager->urlForThumbnailOfMediaObject(object).toLocalFile();
    else
      textFile = stored(object);
  }
  ASSERT_FALSE(textFile.isEmpty() || thumbnail.isEmpty());
  ASSERT_TRUE(kvtest::waitUntil([&] { return QFileInfo(thumbnail).isFile(); }));
  if (list->inspector()->mediaPopover()) list->inspector()->mediaPopover()->close();
  press(Qt::Key_S);
  db->waitForCryptAndSyncThread();
  const QString accountPicture =
      QDir(db->databaseAccountImagesURL().toLocalFile()).filePath(giro->stringValue("image_name"));
  databases->closeDatabaseAtURL(url);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->isDatabaseOpenAtURL(url); }));

  QTemporaryDir outside;
  const QString documents = outside.filePath(QStringLiteral("Documents"));
  ASSERT_TRUE(QDir().mkpath(documents));
  for (const char* name : {"CV.odt", "notes.txt"}) {
    QFile file(QDir(documents).filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("document ") + name);
  }
  const QString autostart = QDir::home().filePath(QStringLiteral(".config/autostart"));
  ASSERT_TRUE(QDir().mkpath(autostart));
  const QString desktopEntry = QDir(autostart).filePath(QStringLiteral("kv-notes.desktop"));
  const QStringList before = listingOf(outside.path());
  const struct {
    QString place, target;
  } links[] = {
      {textFile, QDir(QFileInfo(textFile).path()).relativeFilePath(desktopEntry)},
      {thumbnail, QDir(documents).filePath(QStringLiteral("notes.txt"))},
      {accountPicture, QDir(documents).filePath(QStringLiteral("CV.odt"))},
  };
  for (const auto& link : links) {
    QFile::remove(link.place);
    ASSERT_TRUE(QFile::link(link.target, link.place)) << link.place.toStdString();
  }

  ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(url, kPassword));
  db = databases->openDatabaseManagerForURL(url);
  ASSERT_TRUE(db);
  prepareWindow();
  // The records of the database opened again.
  const auto fetched = [&](const char* entity, const char* title) -> kvp::ManagedObject* {
    kvp::FetchRequest request;
    request.setEntityName(QString::fromLatin1(entity));
    request.setPredicate(
        kvp::Predicate::format(QStringLiteral("title == %@"), QString::fromLatin1(title)));
    const auto found = db->managedObjectContext()->executeFetchRequest(request);
    return found && !found->isEmpty() ? found->first() : nullptr;
  };
  rent = dynamic_cast<KvCDEntry*>(fetched("Entry", "Rent"));
  giro = dynamic_cast<KvCDAccount*>(fetched("Account", "Giro"));
  ASSERT_TRUE(rent && giro);
  showList(rent);
  clickRow(rent);
  clickOn(list->inspector()->showMediaButton());
  ASSERT_TRUE(kvtest::waitUntil([&] { return list->inspector()->mediaPopover() != nullptr; }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(media().contentView()->window()));
  // The thumbnail is made anew in the link's place.
  EXPECT_TRUE(kvtest::waitUntil(
      [&] { return QFileInfo(thumbnail).isFile() && !QFileInfo(thumbnail).isSymLink(); }));
  list->inspector()->mediaPopover()->close();
  ASSERT_TRUE(kvtest::waitUntil([&] { return list->inspector()->mediaPopover() == nullptr; }));
  EXPECT_FALSE(giro->image().isNull());
  activate(window);
  const KvAppFolderLinkNotice* notice = delegate->folderLinkNotice();
  ASSERT_TRUE(kvtest::waitUntil([&] { return notice->shownAlert() != nullptr; }));
  QWidget* alert = notice->shownAlert()->window();
  QStringList said;
  for (QWidget* child : alert->findChildren<QWidget*>())
    if (auto* label = dynamic_cast<KvLabel*>(child)) said << label->text();
  const QString text = said.join(QLatin1Char('\n'));
  for (const auto& link : links)
    EXPECT_TRUE(text.contains(link.place)) << link.place.toStdString() << "\n"
                                           << text.toStdString();
  // Answered with Return, as the user does once it has the keys.
  EXPECT_TRUE(kvtest::activateAndWait(alert));
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus && focus->window() == alert ? focus : alert, Qt::Key_Return);
  EXPECT_TRUE(kvtest::waitUntil([&] { return notice->shownAlert() == nullptr; }));
  EXPECT_EQ(listingOf(outside.path()), before);
  EXPECT_FALSE(QFileInfo::exists(desktopEntry));
  EXPECT_TRUE(QDir(autostart).isEmpty());
  db->waitForCryptAndSyncThread();
}

// The popover's export: one attachment selected, the export icon, Save in the save dialog (the
// popover closing as the dialog comes up): the file written is the stored one byte for byte.
TEST_F(AppAttachmentsUndoTest, AnExportedAttachmentIsTheStoredFile) {
  const QString pdf = source(QStringLiteral("invoice.csv"), 120000);
  clickRow(rent);
  attachThroughTheDialog(rent, pdf);
  attachThroughTheDialog(rent, source(QStringLiteral("other.txt"), 1000));
  if (!list->inspector()->mediaPopover()) clickOn(list->inspector()->showMediaButton());
  ASSERT_TRUE(kvtest::waitUntil([&] { return list->inspector()->mediaPopover() != nullptr; }));
  KvMediaObjectsContentView* panel = media().contentView();
  ASSERT_TRUE(panel && QTest::qWaitForWindowExposed(panel->window()));
  ASSERT_TRUE(panel);
  int row = -1;
  for (int i = 0; i < int(media().items().size()); ++i)
    if (media().items().at(i)->title() == QStringLiteral("invoice")) row = i;
  ASSERT_GE(row, 0);
  panel->mediaObjectsTableView()->osxTableView()->selectRowIndexes({row}, false);
  media().tableViewSelectionDidChange();
  KvButton* exportButton = panel->exportButton();
  ASSERT_TRUE(exportButton && exportButton->isEnabled());
  QWindow* popup = exportButton->window()->windowHandle();
  const QPoint at = exportButton->mapTo(exportButton->window(), exportButton->rect().center());
  QTest::mousePress(popup, Qt::LeftButton, {}, at);
  QTest::mouseRelease(popup, Qt::LeftButton, {}, at, 1);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return media().currentPanel() && media().currentPanel()->isVisible(); }));
  // The popover goes as the dialog takes the focus.
  if (list->inspector()->mediaPopover()) list->inspector()->mediaPopover()->close();
  ASSERT_TRUE(kvtest::waitUntil([&] { return list->inspector()->mediaPopover() == nullptr; }));
  const QString target = QDir(files.path()).filePath(QStringLiteral("taken-out.csv"));
  answerFileDialog(target);
  ASSERT_TRUE(kvtest::waitUntil([&] { return QFile::exists(target); }))
      << "nothing written, alerts: " << kvtest::visibleAlertWindows().size();
  EXPECT_EQ(sha256(target), sha256(pdf));
  EXPECT_TRUE(kvtest::visibleAlertWindows().isEmpty());
}

// Merge Fuel into Food, then click an imported entry with its "new" dot: Ctrl+Z undoes the merge
// (not the look at the entry), Ctrl+Shift+Z redoes it, and further Ctrl+Z undo what the stack
// holds in order: the rename made before, nothing else.
TEST_F(AppAttachmentsUndoTest, LookingAtANewEntryLeavesUndoAndRedoToTheUsersChanges) {
  auto* categories = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
  ASSERT_TRUE(categories);
  KvCDCategory* food =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Food"), nullptr);
  KvCDCategory* fuel =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Fuel"), food);
  tm->changeCategoryToForTransaction(fuel, tank);
  tm->setFlagNewImportToForTransaction(true, shop);
  ASSERT_TRUE(db->saveChanges(nullptr));
  db->waitForCryptAndSyncThread();
  undo()->removeAllActions();

  // Two changes of the user's: a rename, then the merge.
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  accounts->changeTitleForAccount(QStringLiteral("Giro household"), giro);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(categories->mergeCategoryAndSubCategorysIntoSupercategory(fuel));
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(fuel->isDeleted());
  ASSERT_EQ(tank->category(), food);

  showList(tank);
  ASSERT_TRUE(shop->isNewImport());
  clickRow(shop);
  EXPECT_FALSE(shop->isNewImport()) << "looking at it clears the mark";

  press(Qt::Key_Z);
  EXPECT_FALSE(fuel->isDeleted()) << "Ctrl+Z undoes the merge";
  EXPECT_EQ(tank->category(), fuel);
  EXPECT_EQ(giro->title(), QStringLiteral("Giro household"));
  EXPECT_TRUE(undo()->canRedo());
  press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(fuel->isDeleted()) << "Ctrl+Shift+Z redoes it";
  EXPECT_EQ(tank->category(), food);
  press(Qt::Key_Z);
  press(Qt::Key_Z);
  EXPECT_FALSE(fuel->isDeleted());
  EXPECT_EQ(giro->title(), QStringLiteral("Giro"));
  EXPECT_FALSE(undo()->canUndo()) << "nothing more than the user's two changes";
}

namespace {

// What a user can see of an account and everything that hangs on it, one line each, to compare
// before the deletion and after its undo.
QStringList wholeAccount(KvCDAccount* account,
                         const std::function<QString(KvCDMediaObject*)>& hash) {
  QStringList lines;
  if (!account || account->isDeleted() || !account->managedObjectContext()) return {"gone"};
  const auto name = [](KvCDCategory* category) {
    return category && !category->isDeleted() ? category->name() : QStringLiteral("-");
  };
  lines << QStringLiteral("account %1 %2 balance %3")
               .arg(account->title(), account->currency(), account->balance().toString());
  if (KvCDOnlineProviderRelation* relation = account->online_relation()) {
    auto* provider = dynamic_cast<KvCDHBCIProvider*>(relation->online_provider());
    lines << QStringLiteral("bank access %1 %2")
                 .arg(
                     provider && !provider->isDeleted() ? provider->bank_id() : QStringLiteral("-"),
                     relation->isDeleted() ? QStringLiteral("deleted") : QStringLiteral("live"));
  } else {
    lines << QStringLiteral("no bank access");
  }
  for (KvCDDayBalance* day : account->day_balances())
    for (KvCDEntry* entry : day->entries()) {
      QString line = QStringLiteral("entry %1 %2 %3 %4")
                         .arg(day->date().toString(Qt::ISODate), entry->title(),
                              entry->amount().toString(), name(entry->category()));
      for (KvCDSplitEntry* split : entry->splits())
        line += QStringLiteral(" | split %1 %2")
                    .arg(split->amount().toString(), name(split->category()));
      for (KvCDMediaObject* object : entry->media_objects())
        line += QStringLiteral(" | file %1 %2").arg(object->title(), hash(object));
      lines << line;
    }
  lines.sort();
  return lines;
}

}  // namespace

// Deleted from the sidebar through its "−" and the question, the account comes back whole on
// Ctrl+Z, as the question promises: entries, splits, categories, attachments, balance and bank
// connection; deleted together with another account (the sidebar chooses only accounts
// together), both come back on one Ctrl+Z.
TEST_F(AppAttachmentsUndoTest, AnAccountDeletedFromTheSidebarComesBackWholeOnUndo) {
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  auto* categories = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
  auto* online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
  ASSERT_TRUE(accounts && categories && online);
  KvCDCategory* car =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Car"), nullptr);
  KvCDCategory* food =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Food"), nullptr);
  tm->changeCategoryToForTransaction(car, tank);
  KvCDSplitEntry* bread = tm->addNewSplitToTransaction(shop);
  ASSERT_TRUE(bread);
  tm->changeAmountToForSplit(kvp::Decimal::fromString(u"12"), bread);
  tm->changeCategoryToForSplit(food, bread);
  KvCDHBCIProvider* provider = online->addNewHBCIProvider();
  online->changeBankIdFor(QStringLiteral("12030000"), provider);
  online->changeUserIdFor(QStringLiteral("user1"), provider);
  giro->setBank_id(QStringLiteral("12030000"));
  giro->setAccount_id(QStringLiteral("1234567"));
  auto* relation = KvCDOnlineProviderRelation::insertNewObjectInContext(db->managedObjectContext());
  relation->setAccount(giro);
  relation->setOnline_provider(provider);
  KvCDAccount* savings = accounts->addNewAccountToAccountList(nullptr);
  accounts->changeTitleForAccount(QStringLiteral("Savings"), savings);
  savings->setCurrency(QStringLiteral("EUR"));
  tm->addNewTransactionWithDateAmountToAccount(day(3, 4), kvp::Decimal::fromString(u"500"), savings)
      ->setTitle(QStringLiteral("Bonus"));
  clickRow(rent);
  attachThroughTheDialog(rent, source(QStringLiteral("receipt.txt"), 5000));
  if (list->inspector()->mediaPopover()) list->inspector()->mediaPopover()->close();
  press(Qt::Key_S);
  db->waitForCryptAndSyncThread();
  undo()->removeAllActions();

  const auto hash = [&](KvCDMediaObject* object) { return sha256(stored(object)); };
  const QStringList before = wholeAccount(giro, hash);
  const QStringList savingsBefore = wholeAccount(savings, hash);
  ASSERT_TRUE(before.join(u'\n').contains(QStringLiteral("split 12 Food")))
      << before.join(u'\n').toStdString();
  ASSERT_TRUE(before.join(u'\n').contains(QStringLiteral("bank access 12030000 live")));

  ASSERT_TRUE(sidebar() && sidebarRemoveButton());

  struct Case {
    const char* what;
    QList<kvp::ManagedObject*> selected;
  };
  const Case cases[] = {{"the account alone", {giro}}, {"two accounts", {giro, savings}}};
  for (const Case& run : cases) {
    SCOPED_TRACE(run.what);
    for (qsizetype i = 0; i < run.selected.size(); ++i)
      clickSidebarRow(run.selected[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    ASSERT_EQ(section()->selectedElements().size(), run.selected.size());
    QTest::mouseClick(sidebarRemoveButton(), Qt::LeftButton);
    ASSERT_TRUE(chooseInQuestion(kvp::tr("_DELETE")));
    for (kvp::ManagedObject* element : run.selected)
      ASSERT_TRUE(kvtest::waitUntil(
          [&] { return element->isDeleted() || !element->managedObjectContext(); }));
    ASSERT_TRUE(relation->isDeleted() || !relation->managedObjectContext());

    press(Qt::Key_Z);
    EXPECT_EQ(wholeAccount(giro, hash).join(u'\n').toStdString(), before.join(u'\n').toStdString());
    EXPECT_EQ(wholeAccount(savings, hash).join(u'\n').toStdString(),
              savingsBefore.join(u'\n').toStdString());
    EXPECT_TRUE(sidebar()->allRepresenetedElements().contains(giro));
    EXPECT_EQ(provider->account_relations(), QList<KvCDOnlineProviderRelation*>{relation});
  }
  // What the undo brought back saves like anything the user made.
  press(Qt::Key_S);
  EXPECT_FALSE(db->hasChangesToSave());
}

// The list's "−" and the sidebar's "−" ask before they delete, with the focus ring on Cancel:
// Return, Space and Escape all keep the entry and the account, and the questions say what undo
// brings back. Only a click on Delete deletes.
TEST_F(AppAttachmentsUndoTest, ReturnSpaceAndEscapeOnTheDeletionQuestionsKeepWhatWouldGo) {
  ASSERT_TRUE(sidebar() && sidebarRemoveButton());
  KvFunctionBarButton* listRemove = list->transactionListCtrl()->deleteTransactionButton();
  ASSERT_TRUE(listRemove);
  const auto asks = [&](const std::function<void()>& open, const QString& undoText) {
    open();
    QWidget* question = questionWithTheKeys();
    ASSERT_TRUE(question);
    auto* ring = dynamic_cast<KvButton*>(QApplication::focusWidget());
    ASSERT_TRUE(ring) << kvtest::focusName();
    EXPECT_EQ(ring->text(), kvp::tr("_CANCEL"));
    bool told = false;
    for (const QWidget* child : question->findChildren<QWidget*>())
      if (const auto* label = dynamic_cast<const KvLabel*>(child))
        told = told || label->text().contains(undoText);
    EXPECT_TRUE(told) << "the question says nothing of undo";
  };
  const auto fromTheList = [&] {
    clickRow(tank);
    ASSERT_EQ(list->selectedEntries(), QList<KvCDBasisEntry*>{tank});
    QTest::mouseClick(listRemove, Qt::LeftButton);
  };
  const auto fromTheSidebar = [&] {
    clickSidebarRow(giro);
    ASSERT_EQ(section()->selectedElements(), QList<kvp::ManagedObject*>{giro});
    QTest::mouseClick(sidebarRemoveButton(), Qt::LeftButton);
  };
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "return" : key == Qt::Key_Space ? "space" : "escape");
    asks(fromTheList, kvp::tr("_ENTRY_DELETE_QUESTION_DESC"));
    ASSERT_TRUE(answerQuestion(key));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_FALSE(tank->isDeleted());
    EXPECT_GE(list->indexOfObject(tank), 0);

    asks(fromTheSidebar, QStringLiteral("Ctrl+Z"));
    ASSERT_TRUE(answerQuestion(key));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_FALSE(giro->isDeleted());
    EXPECT_TRUE(sidebar()->allRepresenetedElements().contains(giro));
    ASSERT_NO_FATAL_FAILURE(showList(rent));
  }
  EXPECT_FALSE(undo()->canUndo()) << "a kept question left a step to undo";
}
