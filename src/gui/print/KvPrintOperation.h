#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

class KvPrintPanel;
class QPrinter;

// One run of the print system for a renderer: its print information (a QPrinter with paper,
// orientation, margins and destination), the print panel that shows it, the job title, the page
// being printed and whether the job was cancelled. At most one operation is the current one.
// Main thread only.
class KvPrintOperation {
 public:
  KvPrintOperation(std::unique_ptr<QPrinter> printInfo, const QString& jobTitle);
  ~KvPrintOperation();
  KvPrintOperation(const KvPrintOperation&) = delete;
  KvPrintOperation& operator=(const KvPrintOperation&) = delete;

  static KvPrintOperation* currentOperation();
  static void setCurrentOperation(KvPrintOperation* operation);

  QPrinter* printInfo() const { return printInfo_.get(); }
  void setPrintInfo(std::unique_ptr<QPrinter> printInfo);
  KvPrintPanel* printPanel() const;
  // The panel is deleted on the next turn when it is replaced.
  void setPrintPanel(KvPrintPanel* panel);
  const QString& jobTitle() const { return jobTitle_; }
  qint64 currentPage() const { return currentPage_; }
  void setCurrentPage(qint64 page) { currentPage_ = page; }
  // The cancel disposition of the print information.
  bool isCancelled() const { return cancelled_; }
  void setCancelled(bool cancelled) { cancelled_ = cancelled; }
  double scalingFactor() const { return scalingFactor_; }
  void setScalingFactor(double factor) { scalingFactor_ = factor; }

 private:
  std::unique_ptr<QPrinter> printInfo_;
  QPointer<KvPrintPanel> panel_;
  QString jobTitle_;
  qint64 currentPage_ = 0;
  bool cancelled_ = false;
  double scalingFactor_ = 1.0;
};
