/*
 * Lists the databases of the active manager and lets the user create, open, rename, delete and
 * import into them. The manager does the work on the packages; the window finds the chosen one by
 * the URL stored in its list item, not by its title. The manager is not owned and may go at any
 * time, so the pointer is cleared when it announces its end, and answers of dialogs check it
 * again. Imports are registered with the manager first and then moved into the queues of the open
 * database.
 */
#include "KvAppDatabaseWindow.h"

#include "KvAppNameDialog.h"

#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvOsxAppDelegate.h"

#include "UserDefaults.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

KvAppDatabaseWindow::KvAppDatabaseWindow(KvOsxAppDelegate* delegate) : m_delegate(delegate) {
  setObjectName(QStringLiteral("KvAppDatabaseWindow"));
  setWindowTitle(tr("Databases — %1").arg(KvCMainAppManager::applicationNameString()));
  setMenuBar(delegate->mainMenu(this));
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  m_list = new QListWidget(central);
  m_list->setObjectName(QStringLiteral("databaseList"));
  layout->addWidget(m_list);
  auto* buttons = new QHBoxLayout;
  // Makes one button of the row. The slots take no argument, so the checked flag of clicked is
  // dropped.
  const auto button = [&](const QString& title, const char* name,
                          void (KvAppDatabaseWindow::*slot)()) {
    auto* b = new QPushButton(title, central);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, slot);
    buttons->addWidget(b);
  };
  button(tr("New…"), "newButton", &KvAppDatabaseWindow::newDatabase);
  button(tr("Open"), "openButton", &KvAppDatabaseWindow::openSelectedDatabase);
  button(tr("Rename…"), "renameButton", &KvAppDatabaseWindow::renameSelectedDatabase);
  button(tr("Delete"), "deleteButton", &KvAppDatabaseWindow::deleteSelectedDatabase);
  layout->addLayout(buttons);
  m_openLast = new QCheckBox(tr("Open the last database at launch"), central);
  // Set before toggled is connected, so showing the stored setting does not write it back.
  m_openLast->setChecked(kvp::UserDefaults::standardUserDefaults().boolForKey(
      KvCDatabaseManager::kOpenLastDatabaseKey));
  connect(m_openLast, &QCheckBox::toggled, this, [](bool on) {
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(
        on, KvCDatabaseManager::kOpenLastDatabaseKey);
  });
  layout->addWidget(m_openLast);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { openSelectedDatabase(); });
  setCentralWidget(central);
  resize(520, 380);
}

KvAppDatabaseWindow::~KvAppDatabaseWindow() = default;

// Null is allowed: the refresh then just empties the list.
void KvAppDatabaseWindow::setActiveDatabaseManager(KvCDatabaseManager* manager) {
  m_manager = manager;
  availableDatabasesDidChange();
}

void KvAppDatabaseWindow::showDatabaseManagerGui(KvCDatabaseManager* manager) {
  setActiveDatabaseManager(manager);
  show();
  raise();
  activateWindow();
}

void KvAppDatabaseWindow::closeDatabaseManagerGui() { hide(); }

// Another manager may have become active in the meantime; the end of the old one then leaves the
// list alone.
void KvAppDatabaseWindow::databaseManagerWillDeallocate(KvCDatabaseManager* manager) {
  if (m_manager == manager) {
    m_manager = nullptr;
    m_list->clear();
  }
}

// Gives one title per URL in the same order, so callers can use one index for both; without a
// manager the result is empty. Titles are made in two passes, because a name can be known as a
// duplicate only when all names are there.
QStringList KvAppDatabaseWindow::titlesForDatabases(const QList<QUrl>& urls) const {
  QStringList names;
  if (!m_manager) return names;
  for (const QUrl& url : urls) {
    const QString base = QFileInfo(url.toLocalFile()).completeBaseName();
    // A file name that yields no presentation name is shown by its base name instead of as an
    // empty row.
    const QString name = m_manager->presentationNameFromDatabaseFileName(base);
    names << (name.isEmpty() ? base : name);
  }
  QStringList titles;
  for (qsizetype i = 0; i < urls.size(); ++i) {
    QString title = names[i];
    // Every bearer of a shared name gets the suffix, not just the second: with Home, Home and
    // Work, both Home rows show their date and the first eight characters of their ID, and Work
    // stays plain.
    if (names.count(names[i]) > 1) {
      const QString base = QFileInfo(urls[i].toLocalFile()).completeBaseName();
      const QString id = m_manager->databaseIDFromDatabaseFileName(base).left(8);
      const auto changed = m_manager->lastModificationSystemDateForDatabaseAtURL(urls[i]);
      const QString when = changed
                               ? QLocale().toString(changed->toLocalTime(), QLocale::ShortFormat)
                               : tr("never saved");
      title += tr("  (changed %1, ID %2…)").arg(when, id);
    }
    titles << title;
  }
  return titles;
}

void KvAppDatabaseWindow::availableDatabasesDidChange() {
  // Read before clear(), which deletes the items that hold the URLs. The selection is found again
  // by URL, so it survives a changed title or order.
  const QUrl selected = selectedURL();
  m_list->clear();
  if (!m_manager) return;
  const QList<QUrl> urls = m_manager->availableDatabases();
  const QStringList titles = titlesForDatabases(urls);
  for (qsizetype i = 0; i < urls.size(); ++i) {
    QString title = titles[i];
    if (m_manager->isDatabaseOpenAtURL(urls[i])) title += tr("  (open)");
    // Constructing the item with the list as parent appends it and gives the list its ownership.
    auto* item = new QListWidgetItem(title, m_list);
    item->setData(Qt::UserRole, urls[i]);
    item->setToolTip(urls[i].toLocalFile());
    if (urls[i] == selected) m_list->setCurrentItem(item);
  }
  // The former choice is gone or there was none: the first row is taken, so the buttons have
  // something to act on.
  if (!m_list->currentItem() && m_list->count() > 0) m_list->setCurrentRow(0);
}

QUrl KvAppDatabaseWindow::selectedURL() const {
  const QListWidgetItem* item = m_list ? m_list->currentItem() : nullptr;
  return item ? item->data(Qt::UserRole).toUrl() : QUrl();
}

// Returns the URL as soon as the package is created, even if opening it or setting the password
// does not succeed afterwards. An empty URL means there was no manager or the creation gave none;
// `error` is passed only to the creation, while a password error goes to the delegate.
QUrl KvAppDatabaseWindow::createDatabase(const QString& name, const QString& password,
                                         KvErrorPtr* error) {
  if (!m_manager) return QUrl();
  const QUrl url = m_manager->createNewDatabaseWithName(name, error);
  if (url.isEmpty()) return QUrl();
  // The new database is opened with an empty password, which is why the chosen one is set below as
  // a change from an empty old password.
  if (!m_manager->openDatabaseAtURLWithPassword(url, QString())) return url;
  if (!password.isEmpty()) {
    KvCOpenDatabaseManager* database = m_manager->openDatabaseManagerForURL(url);
    KvErrorPtr passwordError;
    if (database &&
        !database->setNewPasswordWithOldPasswordError(password, QString(), &passwordError))
      m_delegate->presentError(passwordError);
  }
  return url;
}

namespace {

// The text a name dialog shows for an error of the database manager.
QString reasonOfError(const KvErrorPtr& error) {
  // Covers a failure that brought no error object, so that the dialog still has a text.
  if (!error) return QObject::tr("The database could not be made.");
  // With only one of the two texts present, that one stands alone, without a stray colon.
  if (error->title().isEmpty() || error->error_description().isEmpty())
    return error->title().isEmpty() ? error->error_description() : error->title();
  return error->title() + QStringLiteral(": ") + error->error_description();
}

}  // namespace

void KvAppDatabaseWindow::newDatabase() {
  // The callback answers with an empty string for success and otherwise with the reason to show.
  // The manager is checked inside it, since it may have gone while the dialog was open.
  auto* dialog = new KvAppNameDialog(
      tr("New database"), QString(), true,
      [this](const QString& name, const QString& password) {
        KvErrorPtr error;
        if (!m_manager) return tr("The databases are not available.");
        if (createDatabase(name, password, &error).isEmpty()) return reasonOfError(error);
        return QString();
      },
      this);
  dialog->open();
}

void KvAppDatabaseWindow::openSelectedDatabase() {
  const QUrl url = selectedURL();
  if (m_manager && !url.isEmpty()) m_manager->openDatabaseAtURL(url);
}

void KvAppDatabaseWindow::renameSelectedDatabase() {
  const QUrl url = selectedURL();
  if (!m_manager || url.isEmpty()) return;
  const QString current = m_manager->presentationNameFromDatabaseFileName(
      QFileInfo(url.toLocalFile()).completeBaseName());
  // The URL is captured by value: the list may be rebuilt or another row chosen while the dialog
  // is open, and the rename still goes to the database it was opened for.
  auto* dialog = new KvAppNameDialog(
      tr("Rename database"), current, false,
      [this, url](const QString& name, const QString&) {
        KvErrorPtr error;
        if (!m_manager) return tr("The databases are not available.");
        if (!m_manager->renameDatabaseAtURLNewNameError(url, name, &error))
          return reasonOfError(error);
        return QString();
      },
      this);
  dialog->open();
}

void KvAppDatabaseWindow::deleteSelectedDatabase() {
  const QUrl url = selectedURL();
  if (!m_manager || url.isEmpty()) return;
  // The row's text is used as shown, so the question carries the date and ID that tell two
  // databases of one name apart.
  const QString name = m_list->currentItem()->text();
  if (QMessageBox::question(
          this, tr("Delete database"),
          tr("Delete the database “%1” and everything in it for good?").arg(name)) !=
      QMessageBox::Yes)
    return;
  m_manager->deleteDatabaseAtURL(url);
}

// Asks for the target database and imports after Ok. With no database at all there is nothing to
// choose, so an error is presented instead.
void KvAppDatabaseWindow::showDatabaseSelectionGuiForFile(const QUrl& file) {
  if (!m_manager) return;
  const QList<QUrl> urls = m_manager->availableDatabases();
  if (urls.isEmpty()) {
    // Only a temporary copy made for the import is removed; the user's own file stays where it is.
    if (m_manager->isTemporaryFileForImport(file)) QFile::remove(file.toLocalFile());
    m_delegate->presentError(KvError::errorWithTitleDescription(
        tr("The file “%1” cannot be imported").arg(QFileInfo(file.toLocalFile()).fileName()),
        tr("There is no database to import it into. Please make one with New… first.")));
    return;
  }
  // The chooser carries each database's package: two databases of one name stay two choices.
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("importChooser"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(tr("Import"));
  dialog->setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(dialog);
  auto* question = new QLabel(tr("Into which database shall “%1” be imported?")
                                  .arg(QFileInfo(file.toLocalFile()).fileName()),
                              dialog);
  question->setWordWrap(true);
  layout->addWidget(question);
  auto* choices = new QListWidget(dialog);
  choices->setObjectName(QStringLiteral("databases"));
  const QStringList titles = titlesForDatabases(urls);
  for (qsizetype i = 0; i < urls.size(); ++i) {
    auto* item = new QListWidgetItem(titles[i], choices);
    item->setData(Qt::UserRole, urls[i]);
    item->setToolTip(urls[i].toLocalFile());
  }
  // One row is chosen from the start, so Ok works without a click; the list cannot be empty here.
  choices->setCurrentRow(0);
  layout->addWidget(choices);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  connect(choices, &QListWidget::itemDoubleClicked, dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog->resize(460, 300);
  QPointer<KvAppDatabaseWindow> self(this);
  // Reached by Ok, a double click, Cancel or closing the dialog. The list can still be read here,
  // because the deletion on close is deferred until control is back in the event loop.
  connect(dialog, &QDialog::finished, this, [self, dialog, choices, file](int code) {
    if (!self) return;
    const QListWidgetItem* item = choices->currentItem();
    const QUrl database = item ? item->data(Qt::UserRole).toUrl() : QUrl();
    if (code != QDialog::Accepted || database.isEmpty()) {
      // Not imported: the copy made for the import goes.
      if (self->m_manager && self->m_manager->isTemporaryFileForImport(file))
        QFile::remove(file.toLocalFile());
      return;
    }
    self->importIntoDatabase(database, file);
  });
  dialog->open();
}

void KvAppDatabaseWindow::importIntoDatabase(const QUrl& database, const QUrl& file) {
  if (!m_manager) return;
  // Registered before the database is looked at: if it must be opened first, the manager already
  // knows the file by then.
  m_manager->addTemporaryFilesForImport(QVariantMap{{"DatabaseURL", database}, {"FileURL", file}});
  if (!m_manager->isDatabaseOpenAtURL(database)) {
    // Nothing is queued for a closed database here; this call only asks for it to be opened.
    m_manager->openDatabaseAtURL(database);
    return;
  }
  KvCOpenDatabaseManager* handle = m_manager->openDatabaseManagerForURL(database);
  // Takes every file waiting for this database, not just the one passed in, so files registered
  // earlier go along.
  for (const QUrl& waiting : m_manager->temporaryFilesForImportToDatabaseAtURL(database))
    for (const KvCImportQueue::Kind kind :
         {KvCImportQueue::CSV, KvCImportQueue::OFX, KvCImportQueue::QIF,
          KvCImportQueue::CategoryFile, KvCImportQueue::MT940})
      if (KvCImportQueue::isFileOfKind(waiting, kind)) {
        // Copies and the user's own files enter the queue by different calls, so the queue can
        // tell which of them were made for the import.
        if (m_manager->isTemporaryFileForImport(waiting))
          handle->addImportCopyToQueue(kind, waiting);
        else
          handle->addImportFileToQueue(kind, QVariant(waiting));
        handle->processImportQueue(kind);
        // The first matching kind wins, in the order listed, so a file is queued only once; a file
        // that matches no kind is passed over.
        break;
      }
}
