#include "KvAppDatabaseWindow.h"

#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvOsxAppDelegate.h"

#include "UserDefaults.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLineEdit>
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
  const auto button = [&](const QString& title, const char* name, void (KvAppDatabaseWindow::*slot)()) {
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
  m_openLast->setChecked(kvp::UserDefaults::standardUserDefaults().boolForKey(KvCDatabaseManager::kOpenLastDatabaseKey));
  connect(m_openLast, &QCheckBox::toggled, this, [](bool on) {
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(on, KvCDatabaseManager::kOpenLastDatabaseKey);
  });
  layout->addWidget(m_openLast);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { openSelectedDatabase(); });
  setCentralWidget(central);
  resize(520, 380);
}

KvAppDatabaseWindow::~KvAppDatabaseWindow() = default;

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

void KvAppDatabaseWindow::databaseManagerWillDeallocate(KvCDatabaseManager* manager) {
  if (m_manager == manager) {
    m_manager = nullptr;
    m_list->clear();
  }
}

void KvAppDatabaseWindow::availableDatabasesDidChange() {
  const QUrl selected = selectedURL();
  m_list->clear();
  if (!m_manager) return;
  for (const QUrl& url : m_manager->availableDatabases()) {
    const QString base = QFileInfo(url.toLocalFile()).completeBaseName();
    QString name = m_manager->presentationNameFromDatabaseFileName(base);
    if (name.isEmpty()) name = base;
    if (m_manager->isDatabaseOpenAtURL(url)) name += tr("  (open)");
    auto* item = new QListWidgetItem(name, m_list);
    item->setData(Qt::UserRole, url);
    if (url == selected) m_list->setCurrentItem(item);
  }
  if (!m_list->currentItem() && m_list->count() > 0) m_list->setCurrentRow(0);
}

QUrl KvAppDatabaseWindow::selectedURL() const {
  const QListWidgetItem* item = m_list ? m_list->currentItem() : nullptr;
  return item ? item->data(Qt::UserRole).toUrl() : QUrl();
}

QUrl KvAppDatabaseWindow::createDatabase(const QString& name, const QString& password) {
  if (!m_manager) return QUrl();
  const QUrl url = m_manager->createNewDatabaseWithName(name);
  if (url.isEmpty()) return QUrl();
  if (!m_manager->openDatabaseAtURLWithPassword(url, QString())) return url;
  if (!password.isEmpty()) {
    KvCOpenDatabaseManager* database = m_manager->openDatabaseManagerForURL(url);
    KvErrorPtr error;
    if (database && !database->setNewPasswordWithOldPasswordError(password, QString(), &error))
      m_delegate->presentError(error);
  }
  return url;
}

void KvAppDatabaseWindow::newDatabase() {
  QDialog dialog(this);
  dialog.setWindowTitle(tr("New database"));
  auto* form = new QFormLayout(&dialog);
  auto* name = new QLineEdit(&dialog);
  auto* password = new QLineEdit(&dialog);
  password->setEchoMode(QLineEdit::Password);
  auto* repeat = new QLineEdit(&dialog);
  repeat->setEchoMode(QLineEdit::Password);
  form->addRow(tr("Name"), name);
  form->addRow(tr("Password"), password);
  form->addRow(tr("Repeat password"), repeat);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    if (name->text().trimmed().isEmpty() || password->text() != repeat->text()) return;
    dialog.accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return;
  createDatabase(name->text().trimmed(), password->text());
}

void KvAppDatabaseWindow::openSelectedDatabase() {
  const QUrl url = selectedURL();
  if (m_manager && !url.isEmpty()) m_manager->openDatabaseAtURL(url);
}

void KvAppDatabaseWindow::renameSelectedDatabase() {
  const QUrl url = selectedURL();
  if (!m_manager || url.isEmpty()) return;
  const QString current =
      m_manager->presentationNameFromDatabaseFileName(QFileInfo(url.toLocalFile()).completeBaseName());
  bool ok = false;
  const QString name = QInputDialog::getText(this, tr("Rename database"), tr("Name"), QLineEdit::Normal, current, &ok);
  if (!ok || name.trimmed().isEmpty()) return;
  KvErrorPtr error;
  if (!m_manager->renameDatabaseAtURLNewNameError(url, name.trimmed(), &error) && error) m_delegate->presentError(error);
}

void KvAppDatabaseWindow::deleteSelectedDatabase() {
  const QUrl url = selectedURL();
  if (!m_manager || url.isEmpty()) return;
  const QString name = m_list->currentItem()->text();
  if (QMessageBox::question(this, tr("Delete database"),
                            tr("Delete the database “%1” and everything in it for good?").arg(name)) !=
      QMessageBox::Yes)
    return;
  m_manager->deleteDatabaseAtURL(url);
}

void KvAppDatabaseWindow::showDatabaseSelectionGuiForFile(const QUrl& file) {
  if (!m_manager) return;
  QStringList names;
  const QList<QUrl> urls = m_manager->availableDatabases();
  for (const QUrl& url : urls)
    names << m_manager->presentationNameFromDatabaseFileName(QFileInfo(url.toLocalFile()).completeBaseName());
  if (urls.isEmpty()) return;
  bool ok = false;
  const QString chosen = QInputDialog::getItem(this, tr("Import"),
                                               tr("Into which database shall “%1” be imported?")
                                                   .arg(QFileInfo(file.toLocalFile()).fileName()),
                                               names, 0, false, &ok);
  if (!ok) return;
  const QUrl database = urls.value(names.indexOf(chosen));
  if (database.isEmpty()) return;
  m_manager->addTemporaryFilesForImport(QVariantMap{{"DatabaseURL", database}, {"FileURL", file}});
  if (!m_manager->isDatabaseOpenAtURL(database)) {
    m_manager->openDatabaseAtURL(database);
    return;
  }
  KvCOpenDatabaseManager* handle = m_manager->openDatabaseManagerForURL(database);
  for (const QUrl& waiting : m_manager->temporaryFilesForImportToDatabaseAtURL(database))
    for (const KvCImportQueue::Kind kind : {KvCImportQueue::CSV, KvCImportQueue::OFX, KvCImportQueue::QIF,
                                            KvCImportQueue::CategoryFile, KvCImportQueue::MT940})
      if (KvCImportQueue::isFileOfKind(waiting, kind)) {
        handle->addImportFileToQueue(kind, QVariant(waiting));
        handle->processImportQueue(kind);
        break;
      }
}
