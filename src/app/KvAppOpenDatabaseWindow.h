#pragma once

#include "KvCOpenDatabaseGuiCtrlProtocol.h"

#include <QtWidgets/QMainWindow>

class KvOsxAppDelegate;
class QLabel;

// The least window of one open database: its name, its state and the Save and Close commands.
// Closing the window asks the database to close; a refusal keeps it open. The open database
// owns it (through its controller pointer). Main thread only.
class KvAppOpenDatabaseWindow : public QMainWindow, public KvCOpenDatabaseGuiCtrlProtocol {
  Q_OBJECT

 public:
  explicit KvAppOpenDatabaseWindow(KvOsxAppDelegate* delegate);
  ~KvAppOpenDatabaseWindow() override;

  KvCOpenDatabaseManager* database() const { return m_database; }

  void showOpenDatabaseMainGUI(KvCOpenDatabaseManager* manager) override;
  void closeOpenDatabaseMainGUI() override;
  void openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager* manager) override;
  void presentErrorInDatabaseGUI(const KvErrorPtr& error) override;
  bool askGUIForDatabasePasswordWithAuthentication(const QString& question, KvErrorPtr* error,
                                                   const TextResult& result, const Cancel& cancel,
                                                   const QVariant& userInfo) override;
  bool askGUIForDatabasePassword(const QString& question, KvErrorPtr* error,
                                 const TextResult& result, const Cancel& cancel,
                                 const QVariant& userInfo) override;
  bool askGUIForHBCIPIN(kvp::ManagedObject* provider, KvErrorPtr* error, const TextResult& result,
                        const Cancel& cancel, const QVariant& userInfo) override;
  bool askGUIForOFXPIN(kvp::ManagedObject* provider, KvErrorPtr* error, const TextResult& result,
                       const Cancel& cancel, const QVariant& userInfo) override;
  void displayLowImportantMessageForUser(const QString& message) override;
  bool isCloudUpdateAllowedFromGUI() override { return true; }
  void showDatabaseMigrationGUI() override {}
  void closeDatabaseMigrationGui() override {}
  QObject* importCSVGuiCtrlForCSVManager(QObject*) override { return nullptr; }
  QObject* importOFXGuiCtrlForOFXManager(QObject*) override { return nullptr; }
  QObject* importQIFGuiCtrlForQIFManager(QObject*) override { return nullptr; }
  QObject* importMT940GuiCtrlForMT940Manager(QObject*) override { return nullptr; }
  void showCSVFileSelection() override {}
  void showCSVFileFromUserDefaults() override {}
  // The import windows come later: the user is told, and the import ends (its copy goes).
  void showAccountSelectionForFile(const QUrl& file) override;
  void showAccountSelectionForMT940File(const QUrl& file) override;

 public slots:
  // Menu commands that reach the window in front.
  void saveDocument();
  void performClose();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void refresh();
  void endImportNotAvailable(int kind, const QUrl& file);

  KvOsxAppDelegate* m_delegate;                  // not owned
  KvCOpenDatabaseManager* m_database = nullptr;  // not owned; cleared when it goes
  QLabel* m_title = nullptr;                     // child
  QLabel* m_state = nullptr;                     // child
  bool m_closingFromDatabase = false;
};
