#pragma once

#include <QtCore/QList>

#include "KvSectionGuiControllerProtocol.h"

class QObject;

namespace kvp {
class ManagedObject;
}

// What the open-database window asks of its finances section beyond the section contract:
// the organizer selection, the section's menu commands and the navigation requests it passes
// on. The finances section implements it; the defaults are those of a section that shows
// nothing (no selection, every command unavailable). Main thread only.
class KvAccountsSectionGuiCtrlInterface : public KvSectionGuiControllerProtocol {
 public:
  // The organizer elements selected now, in selection order (not owned).
  virtual QList<kvp::ManagedObject*> selectedElements() const { return {}; }
  virtual void selectElements(const QList<kvp::ManagedObject*>& /*elements*/) {}
  virtual void restoreOrganizerSelection() {}
  virtual void selectEntriesFromArray(const QList<kvp::ManagedObject*>& /*entries*/) {}
  virtual void showAccountListAndSelect(kvp::ManagedObject* /*folder*/, bool /*select*/) {}
  virtual void showBudgetAndSelect(kvp::ManagedObject* /*budget*/, bool /*select*/) {}
  virtual void showBudgetListAndSelect(kvp::ManagedObject* /*folder*/, bool /*select*/) {}
  virtual void showStockAndSelect(kvp::ManagedObject* /*stock*/, bool /*select*/) {}
  virtual void showStockListAndSelect(kvp::ManagedObject* /*folder*/, bool /*select*/) {}

  virtual bool isSearchAvailable() { return false; }
  virtual void searchAction(QObject* /*sender*/) {}
  virtual bool isPrintAvailable() { return false; }
  virtual void printAction(QObject* /*sender*/) {}
  virtual bool isDuplicateAvailable() { return false; }
  virtual void kavaroDuplicate(QObject* /*sender*/) {}
  virtual bool isCSVExportAvailable() { return false; }
  virtual void exportCSVFile(QObject* /*sender*/) {}
};
