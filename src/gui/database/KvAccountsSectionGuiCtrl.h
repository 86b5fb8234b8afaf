#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QImage>

#include <cstdint>
#include <memory>

#include "KvAccountsSectionGuiCtrlInterface.h"
#include "KvFinancesContentCtrl.h"
#include "KvOrganizerElement.h"

class KvError;
class KvFinancesPaneServices;
class KvOpenDatabaseGuiCtrl;
class KvOrganizerEditBarInterface;
class KvOrganizerGuiCtrlInterface;
class KvScrollView;
class KvView;
class KvVisualEffectView;

// The finances section of the open-database window: the sidebar (date strip, organizer, edit
// bar) and the content pane, which shows exactly one controller chosen from the organizer's
// selection (transaction list, orders on hand, depot, budget, account or folder settings,
// chip-card details, or a placeholder). It owns every view and controller it makes; the
// organizer, the edit bar, the date strip and the content controllers come from the installed
// KvFinancesPaneServices. Also the section's commands: a new account, deleting organizer
// elements and the window's search, print, duplicate and CSV export. Delayed calls use the
// section as their context, so a released section receives none. Main thread only.
class KvAccountsSectionGuiCtrl : public QObject, public KvAccountsSectionGuiCtrlInterface {
 public:
  // The user default that shows the organizer's date strip (missing: shown).
  static QString organizerShowsDateKey();  // "OrganizerShowsDateKey"

  using Kind = KvFinancesContentCtrl::Kind;

  explicit KvAccountsSectionGuiCtrl(KvOpenDatabaseGuiCtrl* openDBGuiCtrl);
  ~KvAccountsSectionGuiCtrl() override;

  // ---- Section contract.
  KvCOpenDatabaseManager* openDatabaseManager() const { return manager_; }
  // The window showing the section (its content bar follows the content pane's header bar).
  KvOpenDatabaseGuiCtrl* openDatabaseGuiCtrl() const { return openDBGuiCtrl_; }
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override;
  void loadOrganizerGuiElements() override;
  void unloadOrganizerGuiElements() override;
  QWidget* currentOrganizerView() override;
  QWidget* currentOrganizerBar() override { return nullptr; }
  void organizerViewIsVisibleNow() override {}
  std::optional<KvColor> sectionBorderColor() override;
  bool hasContentViews() override { return true; }
  void loadContentGuiElements() override;
  void unloadContentGuiElements() override;
  void fireFirstResponderActionsBeforeUnload() override;
  QWidget* currentContentView() override;
  QWidget* currentContentBarView() override;

  // ---- Parts (for the window, the panes and tests; not owned by the caller).
  KvOrganizerGuiCtrlInterface* organizer() const { return organizer_.get(); }
  KvOrganizerEditBarInterface* editBar() const { return editBar_.get(); }
  KvVisualEffectView* organizerContainerView() const;
  KvView* colorBackgroundView() const;
  KvScrollView* organizerScrollView() const;
  KvView* dateView() const;
  KvFinancesContentCtrl* currentContentCtrl() const { return contentCtrl_.get(); }
  KvFinancesContentCtrl* noSelectionCtrl() const { return noSelectionCtrl_.get(); }
  bool isAccountOrderStockMode() const { return orderStockMode_; }
  bool elementSettingsShown() const { return settingsVisible_; }

  // ---- Navigation.
  QList<kvp::ManagedObject*> selectedElements() const override;
  // The organizer's whole selection, readers included; empty without an organizer.
  QList<KvOrganizerElement> selectedOrganizerElements() const;
  void selectElement(const KvOrganizerElement& element);
  void selectOrganizerElements(const QList<KvOrganizerElement>& elements);
  void selectElements(const QList<kvp::ManagedObject*>& elements) override;
  void restoreOrganizerSelection() override;
  void showAccountListAndSelect(kvp::ManagedObject* folder, bool select) override;
  void showBudgetAndSelect(kvp::ManagedObject* budget, bool select) override;
  void showBudgetListAndSelect(kvp::ManagedObject* folder, bool select) override;
  void showStockAndSelect(kvp::ManagedObject* stock, bool select) override;
  void showStockListAndSelect(kvp::ManagedObject* folder, bool select) override;
  void openParentFoldersForElements(const QList<kvp::ManagedObject*>& elements);
  void selectEntriesFromArray(const QList<kvp::ManagedObject*>& entries) override;
  void showAccountOrdersStock(QObject* sender);
  void showAccountTransactions(QObject* sender);
  void openCloseAccSettings(QObject* sender);
  // Schedules updateOnlineSyncButton 0.1 s later (an online import started or finished).
  void shouldUpdateOnlineSyncButton();
  void updateOnlineSyncButton();
  bool isOnlineSyncButtonUpdateScheduled() const;

  // ---- The content pane's choice and the sidebar's layout.
  void updateGUIForCurrentSelectedElements();
  void updateGUIForCurrentSelectedElementsWithFirstResponderResign();
  void updateOrganizerViewLayout();
  void showOrganizerDateView(bool show);
  void prefsChange(const QVariantMap& userInfo);

  // ---- Commands.
  void addOrganizerObject(QObject* sender);
  // Shows the settings of the element just made and selected, the focus in its name field: what
  // the user types next names it.
  void focusNameOfNewElement();
  // The same for `element` only while it is the one selected.
  void focusNameOfNewElement(kvp::ManagedObject* element);
  void deleteSelectedOrganizerObjects(QObject* sender);
  // The deletion question for the elements (made, not shown); null for none.
  std::shared_ptr<KvError> deletionQuestionForElements(const QList<KvOrganizerElement>& elements);
  void askToDeleteElements(const QList<KvOrganizerElement>& elements);
  void deleteSelectedElements(const QList<KvOrganizerElement>& elements);
  bool isSearchAvailable() override;
  void searchAction(QObject* sender) override;
  bool isPrintAvailable() override;
  void printAction(QObject* sender) override;
  bool isDuplicateAvailable() override;
  void kavaroDuplicate(QObject* sender) override;
  bool isCSVExportAvailable() override;
  void exportCSVFile(QObject* sender) override;

  // The account folder question's informative text (the folder's accounts listed).
  static QString accountFolderDeleteDescription(kvp::ManagedObject* folder);
  // The application's icon at 64 × 64, for questions without a picture of their own.
  static QImage applicationIconImage();

 private:
  KvFinancesContentCtrl* ensureContentCtrl(Kind kind);
  void replaceContentCtrl(std::unique_ptr<KvFinancesContentCtrl> controller);
  void removeCurrentContentCtrl();
  void clearContentContainerView();
  void switchContentViewToCurrentContentController();
  void fitContentViewsToContainer();
  void showNoSelectionCtrl();
  void hideNoSelectionCtrl();
  void showSmartCardInfoCtrl(KvSmartCardReader* reader);
  void showElementSettings(const KvOrganizerElement& element);
  QImage questionImageForElement(kvp::ManagedObject* element) const;
  QImage renderedSymbol(const QString& svgName, bool bordered) const;
  QWidget* sidebarWindow() const;

  KvOpenDatabaseGuiCtrl* openDBGuiCtrl_;       // not owned
  KvCOpenDatabaseManager* manager_ = nullptr;  // not owned
  bool organizerGuiIsLoaded_ = false;
  bool contentGuiIsLoaded_ = false;
  QPointer<KvVisualEffectView> organizerContainer_;
  QPointer<KvView> colorBackground_;
  QPointer<KvScrollView> scrollView_;
  std::unique_ptr<KvOrganizerGuiCtrlInterface> organizer_;
  std::unique_ptr<KvOrganizerEditBarInterface> editBar_;
  QPointer<KvView> dateView_;
  QPointer<KvView> contentContainer_;
  std::unique_ptr<KvFinancesContentCtrl> contentCtrl_;
  std::unique_ptr<KvFinancesContentCtrl> noSelectionCtrl_;
  bool orderStockMode_ = false;
  bool settingsVisible_ = false;
  std::uint64_t importObservers_[2] = {0, 0};
  std::uint64_t selectionObserver_ = 0;
  std::uint64_t prefsObserver_ = 0;
  QPointer<QObject> syncUpdate_;  // the pending delayed spinner update
};
