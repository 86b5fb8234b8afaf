#pragma once

#include "KvCDatabaseGuiCtrlProtocol.h"
#include "KvError.h"

#include <QtWidgets/QMainWindow>

class KvOsxAppDelegate;
class QCheckBox;
class QListWidget;
class QPushButton;

// The least database-manager window: the list of databases with New, Open, Rename and Delete,
// and the preference to reopen the last database at launch. It works for the database manager
// it was last given. Main thread only; the application delegate owns it.
class KvAppDatabaseWindow : public QMainWindow, public KvCDatabaseGuiCtrlProtocol {
  Q_OBJECT

 public:
  explicit KvAppDatabaseWindow(KvOsxAppDelegate* delegate);
  ~KvAppDatabaseWindow() override;

  void setActiveDatabaseManager(KvCDatabaseManager* manager) override;
  KvCDatabaseManager* activeDatabaseManager() const override { return m_manager; }
  void showDatabaseManagerGui(KvCDatabaseManager* manager) override;
  void closeDatabaseManagerGui() override;
  void databaseManagerWillDeallocate(KvCDatabaseManager* manager) override;
  void showDatabaseSelectionGuiForFile(const QUrl& file) override;
  bool respondsToAvailableDatabasesDidChange() const override { return true; }
  void availableDatabasesDidChange() override;

  // The actions of the buttons (the tests call them).
  // Creates a database named `name`, protected by `password` when it is not empty, and opens it;
  // null with the reason in `error` when no database was made.
  QUrl createDatabase(const QString& name, const QString& password, KvErrorPtr* error = nullptr);
  // New and Rename open their name dialog and return; the dialog stays until it is done.
  void newDatabase();
  void openSelectedDatabase();
  void renameSelectedDatabase();
  void deleteSelectedDatabase();
  QListWidget* list() const { return m_list; }
  // The list's title of each database: its name, and where several have the same name, what
  // tells them apart (when each was last changed and the start of its identifier).
  QStringList titlesForDatabases(const QList<QUrl>& urls) const;

 private:
  QUrl selectedURL() const;
  void importIntoDatabase(const QUrl& database, const QUrl& file);

  KvOsxAppDelegate* m_delegate;             // not owned
  KvCDatabaseManager* m_manager = nullptr;  // not owned; cleared when it goes
  QListWidget* m_list = nullptr;            // child
  QCheckBox* m_openLast = nullptr;          // child
};
