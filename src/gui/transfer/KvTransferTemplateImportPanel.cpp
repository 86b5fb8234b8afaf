/*
 * Lets the user pick template packages to import and answers those whose names fit.
 * choosePackages() runs a folder dialog built by makeDialog() and hands its selection to
 * packagePaths(), which filters by name alone and does not look inside the folders.
 */
#include "KvTransferTemplateImportPanel.h"

#include "KvTransferTemplateKeys.h"
#include "KvTransferTemplateStore.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSortFilterProxyModel>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QFileDialog>
#include <QtGui/QFileSystemModel>

namespace K = KvTransferTemplateKeys;

namespace {

// Shows folders only: a template is a folder, and the files inside it are no choice.
class FoldersOnlyProxy : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  // Row and parent are those of the source model, which is what isDir() needs. Without a file
  // system model as source every row is accepted.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    const auto* model = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!model) return true;
    return model->isDir(model->index(row, 0, parent));
  }
};

}  // namespace

std::unique_ptr<QFileDialog> KvTransferTemplateImportPanel::makeDialog(QWidget* parent) {
  auto dialog = std::make_unique<QFileDialog>(parent, QString(),
                                              KvTransferTemplateStore::importPanelStartFolder());
  // The proxy and the views changed below belong to Qt's own widgets; a native dialog would use
  // neither.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setProxyModel(new FoldersOnlyProxy(dialog.get()));  // owned by the dialog
  // The folder mode picks one folder; the views let several packages be picked together.
  for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return dialog;
}

QStringList KvTransferTemplateImportPanel::packagePaths(const QStringList& picked) {
  QStringList packages;
  const QString suffix = QLatin1Char('.') + K::kPackageExtension;
  for (const QString& path : picked) {
    const QString name = QFileInfo(path).fileName();
    // A bare ".kvotmpl" is 8 characters, no longer than the suffix, and is refused; "Bank.kvotmpl"
    // has 12 and passes.
    if (name.endsWith(suffix) && name.size() > suffix.size()) packages << path;
  }
  return packages;
}

QStringList KvTransferTemplateImportPanel::choosePackages(QWidget* parent) {
  const std::unique_ptr<QFileDialog> dialog = makeDialog(parent);
  if (dialog->exec() != QDialog::Accepted) return {};
  return packagePaths(dialog->selectedFiles());
}
