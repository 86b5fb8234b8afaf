#pragma once

#include <QtCore/QString>

class QObject;

// What the template controls and the print-panel accessory tell the transfer-printing window.
class KvTransferPrintingTemplateProtocol {
 public:
  virtual ~KvTransferPrintingTemplateProtocol() = default;
  // Load and show the template package at the path.
  virtual void transferTemplateDidChangeToTemplateAtPath(const QString& path) = 0;
  // Start printing (the print panel opens).
  virtual void transferTemplateShouldShowInPrintDialogueWithSender(QObject* sender) = 0;
  // The paper's position in the printer: −1 left, 0 centre, 1 right.
  virtual void transferTemplatePaperAlignment(int alignment) = 0;
};
