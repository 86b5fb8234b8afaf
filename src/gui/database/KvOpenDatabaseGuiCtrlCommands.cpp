// The menu commands of the open-database window.
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>

#include "FileDialogStartFolder.h"
#include "KvAccountsSectionGuiCtrlInterface.h"
#include "KvAnalysesSectionGuiCtrlProtocol.h"
#include "KvCOpenDatabaseManager.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxDBWindow.h"
#include "KvRefusedInputHold.h"
#include "UserDefaults.h"

// Carries out the window's menu commands by passing them on to the database manager, to the
// current section, or to the import steps at the end. Search and CSV export reach the finances
// section alone; print and duplicate also reach the analyses section. Commands that switch section
// first ask holdsUserBeforeLeaving and do nothing when it returns true. An import runs from
// startImportCommand, which marks it as started in the manager and opens a file panel, to
// importPanelDidEnd, which either ends it or hands the chosen file on.
bool KvOpenDatabaseGuiCtrl::isSearchAvailable() {
  KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl();
  return finances && finances->isSearchAvailable();
}

// Looks the section up again instead of relying on an earlier isSearchAvailable, so outside the
// finances section the call does nothing.
void KvOpenDatabaseGuiCtrl::search(QObject* sender) {
  if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl())
    finances->searchAction(sender);
}

bool KvOpenDatabaseGuiCtrl::isSaveAvailable() { return manager_ && manager_->hasChangesToSave(); }

// A save that fails without filling in an error shows nothing to the user.
void KvOpenDatabaseGuiCtrl::save(QObject*) {
  if (!manager_) return;
  KvErrorPtr error;
  // A failed save keeps the database open with its changes; the error shows as a sheet.
  if (!manager_->saveChanges(&error) && error) manager_->presentError(error);
}

// The finances section's answer is final: when it says no, the analyses section is not asked. With
// neither of the two current, printing is unavailable.
bool KvOpenDatabaseGuiCtrl::isPrintAvailable() {
  if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl())
    return finances->isPrintAvailable();
  if (KvAnalysesSectionGuiCtrlProtocol* analyses = analysesSection())
    return analyses->isPrintAvailable();
  return false;
}

void KvOpenDatabaseGuiCtrl::kavaroPrint(QObject* sender) {
  if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl())
    finances->printAction(sender);
  else if (KvAnalysesSectionGuiCtrlProtocol* analyses = analysesSection())
    analyses->print(sender);
}

void KvOpenDatabaseGuiCtrl::openOverviewGui(QObject*) {
  if (holdsUserBeforeLeaving(Section::Overview)) return;
  loadOverviewGui();
}

void KvOpenDatabaseGuiCtrl::openAccountGui(QObject*) {
  if (holdsUserBeforeLeaving(Section::Finances)) return;
  loadAccountsGuiAndShowAccounts({});
  // Looked up after the load, because loading can replace the current section and a pointer taken
  // before it could dangle.
  if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl())
    finances->restoreOrganizerSelection();
}

void KvOpenDatabaseGuiCtrl::openContactsGui(QObject*) {
  if (holdsUserBeforeLeaving(Section::Contacts)) return;
  loadContactsGuiAndShowContact(nullptr);
}

void KvOpenDatabaseGuiCtrl::openDatabaseSettingsGui(QObject*) {
  if (holdsUserBeforeLeaving(Section::DBSettings)) return;
  loadDatabaseSettingsGui();
}

// The order of the two tests matters: holdsUserIn can hold the user in the field, so it must not
// run when the section stays the same. With the contacts open, openContactsGui gets false here
// without that call and loads the contacts again.
bool KvOpenDatabaseGuiCtrl::holdsUserBeforeLeaving(Section next) const {
  // Another section would take away a field whose text was refused, unread.
  return currentSection() != next && KvRefusedInputHold::holdsUserIn(mainWindow_);
}

bool KvOpenDatabaseGuiCtrl::isDuplicateAvailable() {
  if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl())
    return finances->isDuplicateAvailable();
  if (KvAnalysesSectionGuiCtrlProtocol* analyses = analysesSection())
    return analyses->isDuplicateAvailable();
  return false;
}

void KvOpenDatabaseGuiCtrl::kavaroDuplicate(QObject* sender) {
  if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl())
    finances->kavaroDuplicate(sender);
  else if (KvAnalysesSectionGuiCtrlProtocol* analyses = analysesSection())
    analyses->kavaroDuplicate(sender);
}

void KvOpenDatabaseGuiCtrl::openCategoriesGui(QObject*) {
  if (holdsUserBeforeLeaving(Section::Categories)) return;
  loadCategoriesGuiAndShowCategory(nullptr);
}

void KvOpenDatabaseGuiCtrl::openAnalysesGui(QObject*) {
  if (holdsUserBeforeLeaving(Section::Analyses)) return;
  loadAnalysesGuiAndShowAnalysesObject(nullptr);
}

bool KvOpenDatabaseGuiCtrl::isInDBSetupMode() { return currentSection() == Section::Setup; }

bool KvOpenDatabaseGuiCtrl::isCSVExportAvailable() {
  KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl();
  return finances && finances->isCSVExportAvailable();
}

void KvOpenDatabaseGuiCtrl::exportCSVFile(QObject* sender) {
  if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl())
    finances->exportCSVFile(sender);
}

// ---- Imports.

bool KvOpenDatabaseGuiCtrl::isImportAvailable() {
  // One import of any format at a time per database: each running one disables all five.
  return manager_ && !manager_->isAnyImportRunning();
}

const KvOpenDatabaseGuiCtrl::ImportCommand& KvOpenDatabaseGuiCtrl::importCommandForKind(int kind) {
  // Built once, on the first call, and kept until the program ends, so callers may hold the
  // returned reference. The category row has an empty folder key, which keeps importPanelDidEnd
  // from storing a folder for it.
  static const ImportCommand commands[] = {
      {KvCImportQueue::CSV,
       {QStringLiteral("csv"), QStringLiteral("tab"), QStringLiteral("txt")},
       QStringLiteral("lastCSVImportFolderPath")},
      {KvCImportQueue::OFX,
       {QStringLiteral("sgml"), QStringLiteral("xml"), QStringLiteral("ofx"), QStringLiteral("qfx"),
        QStringLiteral("qbo"), QStringLiteral("txt")},
       QStringLiteral("lastOFXImportFolderPath")},
      {KvCImportQueue::QIF,
       {QStringLiteral("qif"), QStringLiteral("txt")},
       QStringLiteral("lastQIFImportFolderPath")},
      {KvCImportQueue::MT940,
       {QStringLiteral("mt940"), QStringLiteral("sta"), QStringLiteral("txt"),
        QStringLiteral("940")},
       QStringLiteral("lastMT940ImportFolderPath")},
      {KvCImportQueue::CategoryFile, {QStringLiteral("kvo3cat")}, QString()},
  };
  for (const ImportCommand& command : commands)
    if (command.kind == kind) return command;
  // A kind without a row gets the CSV row, so the returned reference is valid for every input.
  return commands[0];
}

void KvOpenDatabaseGuiCtrl::importCSVFile(QObject*) { startImportCommand(KvCImportQueue::CSV); }
void KvOpenDatabaseGuiCtrl::importOFXFile(QObject*) { startImportCommand(KvCImportQueue::OFX); }
void KvOpenDatabaseGuiCtrl::importQIFFile(QObject*) { startImportCommand(KvCImportQueue::QIF); }
void KvOpenDatabaseGuiCtrl::importMT940File(QObject*) { startImportCommand(KvCImportQueue::MT940); }
void KvOpenDatabaseGuiCtrl::importCategoryFile(QObject*) {
  startImportCommand(KvCImportQueue::CategoryFile);
}

// Does nothing without a manager or while another import runs, even if the caller did not check
// availability first.
void KvOpenDatabaseGuiCtrl::startImportCommand(int kind) {
  if (!manager_ || !isImportAvailable()) return;
  const ImportCommand& command = importCommandForKind(kind);
  // Marked before the panel opens, so the import counts as running while the user is still
  // choosing. Every way out from here has to lead to endedImport at some point, or the import
  // commands stay disabled.
  manager_->startedImport(KvCImportQueue::Kind(kind));
  auto* panel = new QFileDialog(mainWindow_);
  panel->setOption(QFileDialog::DontUseNativeDialog, true);
  panel->setOption(QFileDialog::ReadOnly, true);  // no new folders
  panel->setFileMode(QFileDialog::ExistingFile);
  panel->setAcceptMode(QFileDialog::AcceptOpen);
  QStringList patterns;
  // Builds one filter from all extensions; for QIF it reads "*.qif *.txt".
  for (const QString& extension : command.extensions) patterns << QStringLiteral("*.") + extension;
  panel->setNameFilter(patterns.join(QLatin1Char(' ')));
  // The remembered folder of the format, else the panel's default, not the folder another
  // format's panel visited last.
  panel->setDirectory(kvp::fileDialogStartFolder(command.folderDefaultKey));
  panel->setWindowModality(mainWindow_ ? Qt::WindowModal : Qt::ApplicationModal);
  // The panel deletes itself after closing, and importPanel_, a QPointer, then becomes null on its
  // own.
  panel->setAttribute(Qt::WA_DeleteOnClose, true);
  importPanel_ = panel;
  // The finished signal comes for both accepting and cancelling, so either way reaches
  // importPanelDidEnd. With this controller as the context, the connection goes away with it and
  // the captured pointer is not used afterwards.
  connect(panel, &QFileDialog::finished, this, [this, panel, kind](int result) {
    importPanelDidEnd(kind, result == QDialog::Accepted, panel->selectedUrls());
  });
  // Returns at once; the result arrives later through the connection above, which therefore has to
  // be made first.
  panel->open();
}

void KvOpenDatabaseGuiCtrl::importPanelDidEnd(int kind, bool ok, const QList<QUrl>& files) {
  // Checked again because the panel ends long after startImportCommand returned, and the manager
  // may have been cleared in between.
  if (!manager_) return;
  const auto importKind = KvCImportQueue::Kind(kind);
  // OK without a file ends the import as well: else the five commands stayed disabled.
  if (!ok || files.isEmpty() || files.first().isEmpty()) {
    manager_->endedImport(importKind);
    return;
  }
  const QUrl url = files.first();
  const ImportCommand& command = importCommandForKind(kind);
  // Stored before the import starts, so the folder is remembered even if the import then fails.
  // Choosing /home/bank/may.csv stores /home/bank under the CSV key.
  if (!command.folderDefaultKey.isEmpty())
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        QFileInfo(url.toLocalFile()).absolutePath(), command.folderDefaultKey);
  // CSV asks for the account first instead of starting from the file directly. This path returns
  // without calling endedImport, so the import still counts as started when the account selection
  // is requested.
  if (importKind == KvCImportQueue::CSV) {
    showAccountSelectionForFile(url);
    return;
  }
  // An importer that does not start leaves nothing running.
  if (!manager_->startImportFromURL(importKind, url)) manager_->endedImport(importKind);
}
