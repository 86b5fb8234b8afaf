/*
 * Makes the controllers for the import sheets and links the steps before an import. Choosing a CSV
 * file leads back to the window, which goes on to the account selection; the chosen account then
 * starts the import through the open database's manager. The importer sheets are only prepared
 * here, while the two selection sheets are also shown. Callbacks hold the window weakly, because
 * they may run after it has gone.
 */
#include "KvAppImportSheetServices.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include "KvAccountsSectionGuiCtrlInterface.h"
#include "KvCDAccount.h"
#include "KvCImportCSVManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvImportAccountSelectionGuiCtrl.h"
#include "KvImportCSVGuiCtrl.h"
#include "KvCImportMT940Manager.h"
#include "KvCImportOFXManager.h"
#include "KvCImportQIFManager.h"
#include "KvImportFileSelectionGuiCtrl.h"
#include "KvImportMT940GuiCtrl.h"
#include "KvImportOFXGuiCtrl.h"
#include "KvImportQIFGuiCtrl.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxDBWindow.h"

QObject* KvAppImportSheetServices::newImportSheetCtrl(KvOpenDatabaseGuiCtrl& window,
                                                      KvCImportQueue::Kind kind,
                                                      QObject* importer) {
  if (kind == KvCImportQueue::QIF) {
    // The importer arrives as a plain QObject, so the cast checks that it fits the kind; a null or
    // mismatched importer gives null and no controller is made.
    auto* manager = dynamic_cast<KvCImportQIFManager*>(importer);
    if (!manager) return nullptr;
    auto* ctrl = new KvImportQIFGuiCtrl(manager, &window);
    ctrl->setWindowToShowIn(window.mainWindow());
    return ctrl;
  }
  if (kind == KvCImportQueue::MT940) {
    auto* manager = dynamic_cast<KvCImportMT940Manager*>(importer);
    if (!manager) return nullptr;
    auto* ctrl = new KvImportMT940GuiCtrl(manager, &window);
    ctrl->setParentWindow(window.mainWindow());
    return ctrl;
  }
  if (kind == KvCImportQueue::OFX) {
    auto* manager = dynamic_cast<KvCImportOFXManager*>(importer);
    if (!manager) return nullptr;
    auto* ctrl = new KvImportOFXGuiCtrl(manager, &window);
    ctrl->setWindowToShowIn(window.mainWindow());
    return ctrl;
  }
  if (kind != KvCImportQueue::CSV)
    return KvImportSheetServices::newImportSheetCtrl(window, kind, importer);
  auto* manager = dynamic_cast<KvCImportCSVManager*>(importer);
  if (!manager) return nullptr;
  auto* ctrl = new KvImportCSVGuiCtrl(manager, &window);
  ctrl->setWindowToShowIn(window.mainWindow());
  return ctrl;
}

void KvAppImportSheetServices::showAccountSelectionForFile(KvOpenDatabaseGuiCtrl& window,
                                                           const QUrl& file,
                                                           KvCImportQueue::Kind kind) {
  KvCOpenDatabaseManager* manager = window.openDatabaseManager();
  // Only CSV and MT940 get the account sheet made here; other kinds, or a window without an open
  // database, are left to the base class.
  if (!manager || (kind != KvCImportQueue::CSV && kind != KvCImportQueue::MT940)) {
    KvImportSheetServices::showAccountSelectionForFile(window, file, kind);
    return;
  }
  QPointer<KvOpenDatabaseGuiCtrl> alive(&window);
  // The callback takes the file from the sheet's context value instead of capturing it, so it
  // holds only the kind and the weak window pointer.
  auto* ctrl = new KvImportAccountSelectionGuiCtrl(
      manager, kind, &window,
      [alive, kind](KvCDAccount* account, const QVariant& contextInfo) {
        // The manager is asked for again when the user answers, not captured, because the database
        // may have been closed while the sheet was open; then there is neither an import to start
        // nor a queue to release.
        KvCOpenDatabaseManager* open = alive ? alive->openDatabaseManager() : nullptr;
        if (!open) return;
        // An import that cannot start must not keep the queues waiting.
        if (!open->startImportFromURLForAccount(kind, contextInfo.toUrl(), account))
          open->importCanceled(kind);
      },
      QVariant(file), &window);
  KvCDAccount* preselected = nullptr;
  if (KvAccountsSectionGuiCtrlInterface* accounts = window.accountsSectionGuiCtrl()) {
    const QList<kvp::ManagedObject*> selected = accounts->selectedElements();
    // Only the first selected element counts: with a folder first and an account second, the cast
    // gives null and nothing is preselected.
    if (!selected.isEmpty()) preselected = dynamic_cast<KvCDAccount*>(selected.first());
  }
  if (preselected) ctrl->setPreselectedAccount(preselected);
  ctrl->setWindowToShowIn(window.mainWindow());
  ctrl->show();
}

void KvAppImportSheetServices::showCSVFileSelection(KvOpenDatabaseGuiCtrl& window) {
  KvCOpenDatabaseManager* manager = window.openDatabaseManager();
  if (!manager) return;
  QPointer<KvOpenDatabaseGuiCtrl> alive(&window);
  auto* ctrl = new KvImportFileSelectionGuiCtrl(
      manager, 0, &window,
      [alive](const QUrl& file, const QVariant&) {
        // The sheet only delivers the file; the window takes over from there, and a choice made
        // after the window has gone is dropped.
        if (alive) alive->showAccountSelectionForFile(file);
      },
      QVariant(), &window);
  ctrl->setWindowToShowIn(window.mainWindow());
  ctrl->show();
}
