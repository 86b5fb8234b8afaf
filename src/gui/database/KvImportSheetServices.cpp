#include "KvImportSheetServices.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>

#include "KvCOpenDatabaseManager.h"
#include "KvError.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "Localization.h"

namespace {

std::shared_ptr<KvImportSheetServices>& installedImportSheetServices() {
  static std::shared_ptr<KvImportSheetServices> installed;
  return installed;
}

}  // namespace

KvImportSheetServices::~KvImportSheetServices() = default;

std::shared_ptr<KvImportSheetServices> KvImportSheetServices::installed() {
  static const auto least = std::make_shared<KvImportSheetServices>();
  const auto& installed = installedImportSheetServices();
  return installed ? installed : least;
}

void KvImportSheetServices::install(std::shared_ptr<KvImportSheetServices> services) {
  installedImportSheetServices() = std::move(services);
}

void KvImportSheetServices::tellNotImported(KvOpenDatabaseGuiCtrl& window, const QUrl& file) {
  KvCOpenDatabaseManager* manager = window.openDatabaseManager();
  if (!manager) return;
  const QString name = QFileInfo(file.toLocalFile()).fileName();
  manager->presentError(KvError::informationWithTitleDescription(
      name.isEmpty() ? kvp::tr("_IMPORT_FILE_NOT_IMPORTED_TITLE")
                     : kvp::tr("_IMPORT_NAMED_FILE_NOT_IMPORTED_TITLE").arg(name),
      kvp::tr("_IMPORT_FILE_KIND_NOT_SUPPORTED_DESC").arg(QApplication::applicationName())));
}

QObject* KvImportSheetServices::newImportSheetCtrl(KvOpenDatabaseGuiCtrl& window,
                                                   KvCImportQueue::Kind kind, QObject*) {
  // Without a sheet the importer ends by itself; only the kinds that reach here with their
  // target already chosen need a word to the user.
  if (kind != KvCImportQueue::CSV) tellNotImported(window, QUrl());
  return nullptr;
}

void KvImportSheetServices::showAccountSelectionForFile(KvOpenDatabaseGuiCtrl& window,
                                                        const QUrl& file,
                                                        KvCImportQueue::Kind kind) {
  tellNotImported(window, file);
  // Ended on the next turn: the import queue is still starting this entry.
  QPointer<KvOpenDatabaseGuiCtrl> alive(&window);
  QTimer::singleShot(0, &window, [alive, kind] {
    if (alive && alive->openDatabaseManager()) alive->openDatabaseManager()->importCanceled(kind);
  });
}

void KvImportSheetServices::showCSVFileSelection(KvOpenDatabaseGuiCtrl& window) {
  // The CSV import command offers the same choice through the file panel.
  window.importCSVFile(nullptr);
}
