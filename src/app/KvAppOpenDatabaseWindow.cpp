/*
 * Shows one database's name and password state and carries its questions, errors and messages to
 * the user. The database is set by showOpenDatabaseMainGUI() and cleared by
 * openDatabaseManagerWillDeallocate(), so code that needs it tests for null first. Closing has two
 * ways in: the user's close asks the database in closeEvent(), while a close started by the
 * database sets a flag that skips the question. File imports end in a message and a delayed
 * cancel.
 */
#include "KvAppOpenDatabaseWindow.h"

#include "KvAppAlert.h"
#include "KvAppPasswordDialog.h"
#include "KvCOpenDatabaseManager.h"
#include "KvOsxAppDelegate.h"

#include "Localization.h"
#include "NotificationCenter.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QVBoxLayout>

KvAppOpenDatabaseWindow::KvAppOpenDatabaseWindow(KvOsxAppDelegate* delegate)
    : m_delegate(delegate) {
  setObjectName(QStringLiteral("KvAppOpenDatabaseWindow"));
  // The main window takes ownership of the menu bar it is given, so every window needs one of its
  // own.
  setMenuBar(delegate->mainMenu(this));
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  m_title = new QLabel(central);
  QFont font = m_title->font();
  font.setPointSizeF(font.pointSizeF() * 1.6);
  font.setBold(true);
  m_title->setFont(font);
  m_state = new QLabel(central);
  m_state->setObjectName(QStringLiteral("state"));
  layout->addWidget(m_title);
  layout->addWidget(m_state);
  layout->addStretch();
  setCentralWidget(central);
  resize(640, 420);
}

KvAppOpenDatabaseWindow::~KvAppOpenDatabaseWindow() = default;

void KvAppOpenDatabaseWindow::refresh() {
  if (!m_database) return;
  setWindowTitle(m_database->databasePresentationName());
  m_title->setText(m_database->databasePresentationName());
  m_state->setText(m_database->isPasswordProtected() ? tr("Protected by a password.")
                                                     : tr("Not protected by a password."));
}

void KvAppOpenDatabaseWindow::showOpenDatabaseMainGUI(KvCOpenDatabaseManager* manager) {
  // Must run before m_database is set: the null test keeps a second call for the same database
  // from adding another observer and refreshing twice per change.
  if (!m_database)
    kvp::NotificationCenter::defaultCenter().addObserver(
        KvCOpenDatabaseManager::kDatabasePasswordChangedNotification, nullptr,
        [this](const kvp::Notification&) { refresh(); }, this);
  m_database = manager;
  refresh();
  show();
  raise();
  activateWindow();
}

void KvAppOpenDatabaseWindow::closeOpenDatabaseMainGUI() {
  // close() delivers closeEvent() before it returns, so the flag is still set there. Without it
  // the event would call closeDatabase() on a database that is already closing.
  m_closingFromDatabase = true;
  close();
  m_closingFromDatabase = false;
}

void KvAppOpenDatabaseWindow::openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager* manager) {
  // The comparison keeps a notice about another manager from clearing this window's database.
  if (m_database == manager) m_database = nullptr;
}

void KvAppOpenDatabaseWindow::presentErrorInDatabaseGUI(const KvErrorPtr& error) {
  m_delegate->presentError(error);
}

bool KvAppOpenDatabaseWindow::askGUIForDatabasePasswordWithAuthentication(
    const QString& question, KvErrorPtr* error, const TextResult& result, const Cancel& cancel,
    const QVariant& userInfo) {
  // No other form of authentication is offered here; the user gets the ordinary password question.
  return askGUIForDatabasePassword(question, error, result, cancel, userInfo);
}

bool KvAppOpenDatabaseWindow::askGUIForDatabasePassword(const QString& question, KvErrorPtr*,
                                                        const TextResult& result,
                                                        const Cancel& cancel,
                                                        const QVariant& userInfo) {
  // The window is the parent only while visible, because a question can come before it is shown
  // and a dialog should not hang on a hidden window.
  return KvAppPasswordDialog::startPasswordDialog(kvp::tr("_DB_PASSWORD"), question, QString(),
                                                  QString(), result, cancel, userInfo,
                                                  isVisible() ? this : nullptr);
}

bool KvAppOpenDatabaseWindow::askGUIForHBCIPIN(kvp::ManagedObject*, KvErrorPtr*, const TextResult&,
                                               const Cancel& cancel, const QVariant& userInfo) {
  // Online banking comes later: the question is answered as cancelled.
  if (cancel) cancel(userInfo);
  return false;
}

bool KvAppOpenDatabaseWindow::askGUIForOFXPIN(kvp::ManagedObject*, KvErrorPtr*, const TextResult&,
                                              const Cancel& cancel, const QVariant& userInfo) {
  // As for the HBCI PIN, the cancel callback has already run when false is returned, so callers
  // must be ready for it during the call.
  if (cancel) cancel(userInfo);
  return false;
}

void KvAppOpenDatabaseWindow::displayLowImportantMessageForUser(const QString& message) {
  statusBar()->showMessage(message, 5000);
}

void KvAppOpenDatabaseWindow::showAccountSelectionForFile(const QUrl& file) {
  endImportNotAvailable(KvCImportQueue::CSV, file);
}

void KvAppOpenDatabaseWindow::showAccountSelectionForMT940File(const QUrl& file) {
  endImportNotAvailable(KvCImportQueue::MT940, file);
}

void KvAppOpenDatabaseWindow::endImportNotAvailable(int kind, const QUrl& file) {
  m_delegate->presentError(KvError::informationWithTitleDescription(
      tr("“%1” is not imported").arg(QFileInfo(file.toLocalFile()).fileName()),
      tr("This version of %1 cannot import files of this kind yet.")
          .arg(QApplication::applicationName())));
  // Ended on the next turn: the import queue is still starting this entry.
  QPointer<KvAppOpenDatabaseWindow> self(this);
  QTimer::singleShot(0, this, [self, kind] {
    // By the next turn the window or its database may be gone, so both are tested before the
    // import is cancelled.
    if (self && self->m_database) self->m_database->importCanceled(KvCImportQueue::Kind(kind));
  });
}

void KvAppOpenDatabaseWindow::saveDocument() {
  if (!m_database) return;
  KvErrorPtr error;
  if (!m_database->saveChanges(&error) && error)
    m_delegate->presentError(error);
  else
    statusBar()->showMessage(tr("Saved."), 3000);
}

// Goes through closeEvent(), so the database can refuse the menu's Close as well.
void KvAppOpenDatabaseWindow::performClose() { close(); }

void KvAppOpenDatabaseWindow::closeEvent(QCloseEvent* event) {
  if (m_closingFromDatabase || !m_database) {
    event->accept();
    return;
  }
  // The database decides: a refusal keeps the window.
  KvCOpenDatabaseManager* database = m_database;
  // Closing can clear m_database or call back into this window, so the call uses a local copy and
  // afterwards only the event is touched.
  if (database->closeDatabase())
    event->accept();
  else
    event->ignore();
}
