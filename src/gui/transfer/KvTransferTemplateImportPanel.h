#pragma once

#include <QtCore/QStringList>

#include <memory>

class QFileDialog;
class QWidget;

// The open panel of the import of the previous version's templates. A template package is a
// folder, so the panel (Qt's own dialog, the same on every desktop) shows folders only and lets
// several be picked at once; only those whose names end in ".kvotmpl" are answered. It starts in
// the previous version's template folder when that exists, else in the home folder. Main thread
// only.
class KvTransferTemplateImportPanel {
 public:
  KvTransferTemplateImportPanel() = delete;

  // A new, configured dialog (not shown); the caller owns it.
  static std::unique_ptr<QFileDialog> makeDialog(QWidget* parent);
  // The picked paths that name template packages, in the order given.
  static QStringList packagePaths(const QStringList& picked);
  // Runs the panel modally; the picked packages, or none when cancelled.
  static QStringList choosePackages(QWidget* parent);
};
