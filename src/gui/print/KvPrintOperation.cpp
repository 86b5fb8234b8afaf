/*
 * Holds a print job's printer settings, title and panel, and keeps one current operation for the
 * program through a pointer that does not own it.
 */
#include "KvPrintOperation.h"

#include <QtPrintSupport/QPrinter>

#include "KvPrintPanel.h"

namespace {
KvPrintOperation* g_currentOperation = nullptr;  // the print system's current operation
}

KvPrintOperation::KvPrintOperation(std::unique_ptr<QPrinter> printInfo, const QString& jobTitle)
    : printInfo_(std::move(printInfo)), jobTitle_(jobTitle) {}

KvPrintOperation::~KvPrintOperation() {
  // Clears the pointer only if it still refers to this object, so a newer current operation is
  // kept.
  if (g_currentOperation == this) g_currentOperation = nullptr;
  setPrintPanel(nullptr);
}

KvPrintOperation* KvPrintOperation::currentOperation() { return g_currentOperation; }

void KvPrintOperation::setCurrentOperation(KvPrintOperation* operation) {
  g_currentOperation = operation;
}

void KvPrintOperation::setPrintInfo(std::unique_ptr<QPrinter> printInfo) {
  printInfo_ = std::move(printInfo);
}

KvPrintPanel* KvPrintOperation::printPanel() const { return panel_; }

void KvPrintOperation::setPrintPanel(KvPrintPanel* panel) {
  // Without this, setting the same panel again would schedule the deletion of the one kept.
  if (panel_ == panel) return;
  // The panel may still be finishing the click that ended the job.
  if (panel_) {
    panel_->releaseAccessory();
    panel_->deleteLater();
  }
  panel_ = panel;
}
