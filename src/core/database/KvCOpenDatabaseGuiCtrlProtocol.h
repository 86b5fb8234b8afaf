#pragma once

#include "KvError.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

#include <functional>

class KvCOpenDatabaseManager;
class QObject;

namespace kvp {
class ManagedObject;
}

// What the core needs from the window of one open database: show and close it, ask for a
// password or a PIN, show errors and short status messages, reveal objects and provide the
// importers' sheets. The window controller implements it; the open database holds it.
// Required operations are pure; the optional ones do nothing by default and say whether the
// window implements them through `respondsTo…` answers of false.
//
// Callbacks replace the target/action pairs: the window calls `result` with the answer (a
// password or PIN) or `cancel` when the user gives up, each with the caller's user info.
// Main thread only.
class KvCOpenDatabaseGuiCtrlProtocol {
 public:
  using TextResult = std::function<void(const QString& text, const QVariant& userInfo)>;
  using Cancel = std::function<void(const QVariant& userInfo)>;

  virtual ~KvCOpenDatabaseGuiCtrlProtocol() = default;

  // Required.
  virtual void showOpenDatabaseMainGUI(KvCOpenDatabaseManager* manager) = 0;
  virtual void closeOpenDatabaseMainGUI() = 0;
  virtual void openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager* manager) = 0;
  virtual void presentErrorInDatabaseGUI(const KvErrorPtr& error) = 0;
  virtual bool askGUIForDatabasePasswordWithAuthentication(const QString& question,
                                                           KvErrorPtr* error,
                                                           const TextResult& result,
                                                           const Cancel& cancel,
                                                           const QVariant& userInfo) = 0;
  virtual bool askGUIForDatabasePassword(const QString& question, KvErrorPtr* error,
                                         const TextResult& result, const Cancel& cancel,
                                         const QVariant& userInfo) = 0;
  virtual bool askGUIForHBCIPIN(kvp::ManagedObject* provider, KvErrorPtr* error,
                                const TextResult& result, const Cancel& cancel,
                                const QVariant& userInfo) = 0;
  virtual bool askGUIForOFXPIN(kvp::ManagedObject* provider, KvErrorPtr* error,
                               const TextResult& result, const Cancel& cancel,
                               const QVariant& userInfo) = 0;
  virtual void displayLowImportantMessageForUser(const QString& message) = 0;
  virtual bool isCloudUpdateAllowedFromGUI() = 0;
  virtual void showDatabaseMigrationGUI() = 0;
  virtual void closeDatabaseMigrationGui() = 0;
  // The importers and their sheets belong to later subsystems: both are plain objects here.
  virtual QObject* importCSVGuiCtrlForCSVManager(QObject* importer) = 0;
  virtual QObject* importOFXGuiCtrlForOFXManager(QObject* importer) = 0;
  virtual QObject* importQIFGuiCtrlForQIFManager(QObject* importer) = 0;
  virtual QObject* importMT940GuiCtrlForMT940Manager(QObject* importer) = 0;
  virtual void showCSVFileSelection() = 0;
  virtual void showCSVFileFromUserDefaults() = 0;
  virtual void showAccountSelectionForFile(const QUrl& file) = 0;
  virtual void showAccountSelectionForMT940File(const QUrl& file) = 0;

  // Optional: each `respondsTo…` says whether the window implements the request.
  virtual bool respondsToShowAccountsInGui() const { return false; }
  virtual void showAccountsInGui(const QList<kvp::ManagedObject*>& /*accounts*/) {}
  virtual bool respondsToShowContactInContactGui() const { return false; }
  virtual void showContactInContactGui(kvp::ManagedObject* /*contact*/) {}
  virtual bool respondsToShowAccountListAndSelect() const { return false; }
  virtual void showAccountListAndSelect(kvp::ManagedObject* /*folder*/, bool /*select*/) {}
  virtual bool respondsToShowAccounts() const { return false; }
  virtual void showAccounts() {}
  virtual bool respondsToShowEntryInTransactionGui() const { return false; }
  virtual void showEntryInTransactionGui(kvp::ManagedObject* /*entry*/) {}
  virtual bool respondsToShowEntriesInTransactionGui() const { return false; }
  virtual void showEntriesInTransactionGui(const QList<kvp::ManagedObject*>& /*entries*/) {}
  virtual bool respondsToShowCategoryInCategoryGui() const { return false; }
  virtual void showCategoryInCategoryGui(kvp::ManagedObject* /*category*/) {}
  virtual bool respondsToShowOnlineProviderInSettingsGui() const { return false; }
  virtual void showOnlineProviderInSettingsGui(kvp::ManagedObject* /*provider*/) {}
  virtual bool respondsToShowWizardInSettingsGui() const { return false; }
  virtual void showWizardInSettingsGui() {}
  virtual bool respondsToShowBudgetAndSelect() const { return false; }
  virtual void showBudgetAndSelect(kvp::ManagedObject* /*budget*/, bool /*select*/) {}
  virtual bool respondsToShowBudgetListAndSelect() const { return false; }
  virtual void showBudgetListAndSelect(kvp::ManagedObject* /*folder*/, bool /*select*/) {}
  virtual bool respondsToShowStockAndSelect() const { return false; }
  virtual void showStockAndSelect(kvp::ManagedObject* /*stock*/, bool /*select*/) {}
  virtual bool respondsToShowStockListAndSelect() const { return false; }
  virtual void showStockListAndSelect(kvp::ManagedObject* /*folder*/, bool /*select*/) {}
  // Whether the user is typing into a field: text typed since its edit began that is not in the
  // context yet (a save on its own waits for the end, up to its latest time).
  virtual bool isUserEditingInDatabaseGUI() const { return false; }
  // Takes that text into the context as leaving the field would, without ending the edit: the
  // focus, the caret, the selection and the field's undo stay; text the field cannot read yet (a
  // refused amount) is left out. True when there was such text.
  virtual bool commitPendingEditInDatabaseGUI() { return false; }
  virtual bool respondsToStatusBar() const { return false; }
  virtual void showViewForStatusBarAnimatedWithDuration(QObject* /*view*/, double /*seconds*/) {}
  virtual void hideViewFromStatusBarAnimatedWithDuration(QObject* /*view*/, double /*seconds*/) {}
  virtual QRectF statusBarFrame() const { return QRectF(); }
};
