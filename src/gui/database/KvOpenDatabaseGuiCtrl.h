#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>

#include <functional>
#include <memory>
#include <optional>

#include "CommandResponder.h"
#include "KvCOpenDatabaseGuiCtrlProtocol.h"
#include "KvOsxDatabaseWindowDelegateProtocol.h"

class KvAccountsSectionGuiCtrlInterface;
class KvAnalysesSectionGuiCtrlProtocol;
class KvDBSettingsSectionGuiCtrlInterface;
class KvInfoViewCtrl;
class KvOpenDatabaseMainView;
class KvOsxDBWindow;
class KvSectionGuiControllerProtocol;
class QMenuBar;
class QWidget;

namespace kvp {
class UndoManager;
}

// The window of one open database: the GUI side of its open-database manager, which owns this
// controller through its controller pointer. It owns the database window, its main view, the
// information ticker, exactly one section at a time and the migration window while a store
// migration runs. The core reaches it through KvCOpenDatabaseGuiCtrlProtocol, the window's menu
// commands through KvOsxDatabaseWindowDelegateProtocol; on the command walk it also answers
// closing, undo and redo of its window. Every delayed call runs with this controller as its
// timer context, so a closed window never receives one. Main thread only.
class KvOpenDatabaseGuiCtrl : public QObject,
                              public KvCOpenDatabaseGuiCtrlProtocol,
                              public KvOsxDatabaseWindowDelegateProtocol,
                              public kvp::CommandResponder {
 public:
  // The user default naming the section a window opens with (0 the overview).
  static QString startSectionKey();  // "StartSectionKey"

  // The main screen's visible (without panels) and full frames.
  struct ScreenFrames {
    QRectF visible;
    QRectF full;
  };
  enum class Section {
    None,
    Overview,
    Finances,
    Analyses,
    Contacts,
    Categories,
    DBSettings,
    Setup
  };

  KvOpenDatabaseGuiCtrl();
  ~KvOpenDatabaseGuiCtrl() override;

  // ---- Window (the size rule and the screen it reads).
  // The main screen's frames; none without a screen. Tests replace the screen with
  // setScreenFramesForTesting (none: the real screen again).
  static std::optional<ScreenFrames> mainScreenFrames();
  static void setScreenFramesForTesting(std::optional<std::optional<ScreenFrames>> frames);
  // The window's content size for the screen: 1280 × 900 on a 16:9 screen whose visible frame
  // is wider than 1280 and taller than 900, else 1024 × 768, and the visible frame when that is
  // narrower than the size chosen; zero without a screen.
  static QSizeF contentSizeForScreen(const std::optional<ScreenFrames>& screen);
  static QString frameAutosaveName() { return QStringLiteral("KavaroMainWindow"); }
  // The menu bar of the window, made by the application for the window (its owner).
  void setMenuBarFactory(std::function<QMenuBar*(QWidget*)> factory) {
    menuBarFactory_ = std::move(factory);
  }

  KvCOpenDatabaseManager* openDatabaseManager() const { return manager_; }
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager);
  KvOsxDBWindow* mainWindow() const;
  KvOpenDatabaseMainView* mainContentView() const;
  KvInfoViewCtrl* infoViewCtrl() const { return infoViewCtrl_.get(); }
  // How far the finances sidebar was scrolled when the user left the finances; it shows the same
  // rows when they come back. None before the first leaving.
  std::optional<double> organizerScrollOffset() const { return organizerScrollOffset_; }
  void setOrganizerScrollOffset(double offset) { organizerScrollOffset_ = offset; }
  KvSectionGuiControllerProtocol* currentSectionGuiController() const { return section_.get(); }
  Section currentSection() const;
  // The current section when it is the finances section, else null.
  KvAccountsSectionGuiCtrlInterface* accountsSectionGuiCtrl() const;
  QWidget* migrationWindow() const;

  void loadMainGuiWindow();
  void unloadMainGuiWindow();
  void showMainWindow();
  // Closes the window without running its close-button action.
  void closeMainWindow();
  void loadMainContentView();
  void unloadMainContentView();
  // Makes `section` (or nothing) the current section; the old one is unloaded first.
  void loadSectionGuiControllerAnimated(std::unique_ptr<KvSectionGuiControllerProtocol> section,
                                        bool animated = false);
  bool isSetupGuiRequired() const;
  void initalLoadSectionGuiController();
  void loadInitialSetupGui();
  void loadOverviewGui();
  void loadAccountsGuiAndShowAccounts(const QList<kvp::ManagedObject*>& accounts);
  void loadContactsGuiAndShowContact(kvp::ManagedObject* contact);
  void loadCategoriesGuiAndShowCategory(kvp::ManagedObject* category);
  void loadAnalysesGuiAndShowAnalysesObject(kvp::ManagedObject* object);
  KvDBSettingsSectionGuiCtrlInterface* loadDatabaseSettingsGui();
  void updateContentBar();
  void updateSelectionColorsInBottomBar();
  // The close button's action: asks the database to close (it may refuse).
  void closeOpenDatabase();
  // The undo manager of the database's context for this controller's window; else null.
  kvp::UndoManager* windowWillReturnUndoManager(const QWidget* window) const;
  // Where a window-modal sheet of `window` goes: for this window its top at the lower edge of
  // the section title bar (window coordinates, y down); other windows keep `rect`.
  QRectF windowWillPositionSheetUsingRect(const QWidget* window, const QRectF& rect) const;
  // Accepted from the sections; no effect in this window.
  void pushToUpdatedContentView() {}
  void popToUpdatedContentView() {}
  void animateToUpdatedContentViewWithPopAnimation(bool) {}
  void showCurrentOrganizerView() {}
  void backButtonAction() {}

  // ---- Core requests (KvCOpenDatabaseGuiCtrlProtocol).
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
  // The ticker's treatment of a message of `length` characters: whether it scrolls and its
  // seconds on display.
  static std::pair<bool, double> tickerModeForLength(qsizetype length);
  bool isCloudUpdateAllowedFromGUI() override { return true; }
  void showDatabaseMigrationGUI() override;
  void closeDatabaseMigrationGui() override;
  QObject* importCSVGuiCtrlForCSVManager(QObject* importer) override;
  QObject* importOFXGuiCtrlForOFXManager(QObject* importer) override;
  QObject* importQIFGuiCtrlForQIFManager(QObject* importer) override;
  QObject* importMT940GuiCtrlForMT940Manager(QObject* importer) override;
  void showCSVFileSelection() override;
  void showCSVFileFromUserDefaults() override;
  void showAccountSelectionForFile(const QUrl& file) override;
  void showAccountSelectionForMT940File(const QUrl& file) override;

  bool respondsToShowAccountsInGui() const override { return true; }
  void showAccountsInGui(const QList<kvp::ManagedObject*>& accounts) override;
  bool respondsToShowContactInContactGui() const override { return true; }
  void showContactInContactGui(kvp::ManagedObject* contact) override;
  bool respondsToShowAccountListAndSelect() const override { return true; }
  void showAccountListAndSelect(kvp::ManagedObject* folder, bool select) override;
  bool respondsToShowEntryInTransactionGui() const override { return true; }
  void showEntryInTransactionGui(kvp::ManagedObject* entry) override;
  bool respondsToShowEntriesInTransactionGui() const override { return true; }
  void showEntriesInTransactionGui(const QList<kvp::ManagedObject*>& entries) override;
  bool respondsToShowCategoryInCategoryGui() const override { return true; }
  void showCategoryInCategoryGui(kvp::ManagedObject* category) override;
  bool respondsToShowOnlineProviderInSettingsGui() const override { return true; }
  void showOnlineProviderInSettingsGui(kvp::ManagedObject* provider) override;
  bool respondsToShowWizardInSettingsGui() const override { return true; }
  void showWizardInSettingsGui() override;
  bool respondsToShowBudgetAndSelect() const override { return true; }
  void showBudgetAndSelect(kvp::ManagedObject* budget, bool select) override;
  bool respondsToShowBudgetListAndSelect() const override { return true; }
  void showBudgetListAndSelect(kvp::ManagedObject* folder, bool select) override;
  bool respondsToShowStockAndSelect() const override { return true; }
  void showStockAndSelect(kvp::ManagedObject* stock, bool select) override;
  bool respondsToShowStockListAndSelect() const override { return true; }
  void showStockListAndSelect(kvp::ManagedObject* folder, bool select) override;
  // The field, cell or text view with the focus in this database's windows (not in a dialog)
  // holds typed text that is not data yet (KvPendingEditProtocol).
  bool isUserEditingInDatabaseGUI() const override;
  // That text goes into the data as leaving the field would; the edit goes on.
  bool commitPendingEditInDatabaseGUI() override;
  bool respondsToStatusBar() const override { return true; }

  // ---- Window commands (KvOsxDatabaseWindowDelegateProtocol).
  bool isSearchAvailable() override;
  void search(QObject* sender) override;
  bool isSaveAvailable() override;
  void save(QObject* sender) override;
  bool isPrintAvailable() override;
  void kavaroPrint(QObject* sender) override;
  void openOverviewGui(QObject* sender) override;
  void openAccountGui(QObject* sender) override;
  void openContactsGui(QObject* sender) override;
  void openDatabaseSettingsGui(QObject* sender) override;
  bool isDuplicateAvailable() override;
  void kavaroDuplicate(QObject* sender) override;
  void openCategoriesGui(QObject* sender) override;
  void openAnalysesGui(QObject* sender) override;
  bool isInDBSetupMode() override;
  bool isCSVImportAvailable() override { return isImportAvailable(); }
  void importCSVFile(QObject* sender) override;
  bool isOFXImportAvailable() override { return isImportAvailable(); }
  void importOFXFile(QObject* sender) override;
  bool isQIFImportAvailable() override { return isImportAvailable(); }
  void importQIFFile(QObject* sender) override;
  bool isMT940ImportAvailable() override { return isImportAvailable(); }
  void importMT940File(QObject* sender) override;
  bool isCategoryFileImportAvailable() override { return isImportAvailable(); }
  void importCategoryFile(QObject* sender) override;
  bool isCSVExportAvailable() override;
  void exportCSVFile(QObject* sender) override;

  // One row of the import commands: the queue kind, the panel's name filters and the user
  // default of the last folder (empty: none is remembered).
  struct ImportCommand {
    int kind;
    QStringList extensions;
    QString folderDefaultKey;
  };
  static const ImportCommand& importCommandForKind(int kind);
  // The file panel of the last import command (while it is open); null otherwise.
  QWidget* importPanel() const;
  // The panel's end: OK with the chosen files, or not OK. Ends the import when nothing was chosen.
  void importPanelDidEnd(int kind, bool ok, const QList<QUrl>& files);

  // ---- Command walk of the window: closing, undo and redo.
  bool respondsToCommand(const QString& command) const override;
  bool validateCommand(const QString& command) const override;
  void performCommand(const QString& command, QObject* sender) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool isImportAvailable();
  void startImportCommand(int kind);
  // The focus widget when it lies in this database's windows outside a dialog; else null.
  QWidget* focusedFieldOfWindow() const;
  void saveWindowFrame() const;
  void restoreWindowFrame();
  void positionSheet(QWidget* sheet) const;
  void makeSectionCurrent(std::unique_ptr<KvSectionGuiControllerProtocol> section,
                          const char* statsKey);
  // True when a section command must not go to `next`: a field of the window holds refused text
  // and now holds the user (KvRefusedInputHold).
  bool holdsUserBeforeLeaving(Section next) const;
  void selectAccountForFile(const QUrl& file, bool mt940);
  KvAnalysesSectionGuiCtrlProtocol* analysesSection() const;

  KvCOpenDatabaseManager* manager_ = nullptr;  // not owned: the manager owns this controller
  QPointer<KvOsxDBWindow> mainWindow_;
  QPointer<KvOpenDatabaseMainView> mainView_;
  std::unique_ptr<KvInfoViewCtrl> infoViewCtrl_;
  std::optional<double> organizerScrollOffset_;
  std::unique_ptr<KvSectionGuiControllerProtocol> section_;
  QPointer<QWidget> migrationWindow_;
  QPointer<QWidget> importPanel_;
  std::function<QMenuBar*(QWidget*)> menuBarFactory_;
};
