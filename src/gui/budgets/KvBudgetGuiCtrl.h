#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>
#include <optional>
#include <vector>

#include "KvAnalyserFilterPopovers.h"
#include "KvAnalyserObjectGuiDelegateProtocol.h"
#include "KvAnalyserObjectPeriodDelegate.h"
#include "KvCAnalyserEntryWrapper.h"
#include "KvCBudgetsGuiProtocol.h"
#include "KvContentControllerProtocol.h"
#include "KvFinancesContentCtrl.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvView.h"
#include "KvViewDelegateProtocol.h"

class BRChartDataSource;
class KvAnalyserObjectAccountsGuiCtrl;
class KvAnalyserObjectCategoriesGuiCtrl;
class KvAnalyserObjectContactsGuiCtrl;
class KvAnalyserObjectTagsGuiCtrl;
class KvBudgetFolderSettingsGuiCtrl;
class KvBudgetSettingsGuiCtrl;
class KvCBudgetManager;
class KvCDBudget;
class KvCDBudgetList;
class KvCOpenDatabaseManager;
class KvChartView;
class KvFunctionBar;
class KvFunctionBarButton;
class KvImageView;
class KvLabel;
class KvTableView;
class KvTimeGuiCtrl;
class KvTitleLabel;
class KvViewBorderedContainerView;

// The finances section's pane of budgets. For one budget: its name, period, status and status
// sentence over up to two charts (the used amount, or the sums per category and per contact)
// and the entries that count for it, newest first. For a folder: one chart row per budget of
// the folder and its sub-folders, depth first. For several budgets without a folder: the charts
// table stays empty and the header is cleared. A bar at the bottom opens the period control, the
// settings of the budget or folder and the four filter popovers. The pane computes nothing: it
// asks the budget manager once per feeding to compute a budget never computed in this run and
// redraws from the manager's notices; a budget or folder deleted meanwhile is dropped at the
// next notice, closing its popovers. Main thread only; the open database is not owned.
class KvBudgetGuiCtrl : public QObject,
                        public KvFinancesContentCtrl,
                        public KvContentControllerProtocol,
                        public KvViewDelegateProtocol,
                        public KvAnalyserObjectPeriodDelegate,
                        public KvCBudgetsGuiProtocol,
                        public KvAnalyserObjectGuiDelegateProtocol,
                        public KvTableViewDataSource {
 public:
  static constexpr double kEntryRowHeight = 44;
  static constexpr double kChartRowHeight = 120;
  static constexpr double kFunctionBarHeight = 44;
  // The height of one budget's entry list while its parts scroll on a low pane.
  static constexpr double kScrolledEntryListHeight = 150;

  explicit KvBudgetGuiCtrl(KvCOpenDatabaseManager* openDatabaseManager);
  ~KvBudgetGuiCtrl() override;

  KvCOpenDatabaseManager* openDatabaseManager() const { return openDatabaseManager_; }
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager);
  KvCBudgetManager* budgetManager() const { return budgetManager_; }

  // ---- KvFinancesContentCtrl
  Kind kind() const override { return Kind::Budget; }
  KvContentControllerProtocol* contentController() override { return this; }
  QWidget* contentView() override { return contentView_.data(); }
  void setBudgetsAndBurrentBudgetList(const QList<kvp::ManagedObject*>& elements,
                                      kvp::ManagedObject* budgetList) override;
  // The settings popover at the pane's own settings button.
  void showBudgetSettings() override;
  // The name field of the budget settings while they show.
  void focusNameField() override;
  bool elementSettingsPopoverShown() const override;

  // ---- KvContentControllerProtocol
  void addAsSubViewToContainerView(QWidget* container) override;
  void addAsSubViewToScrollView(KvScrollView* scrollView) override;
  void removeFromSuperView() override;
  void loadGuiElements() override;
  void unloadGuiElements() override;
  QWidget* contentHeaderBarView() override { return nullptr; }
  // A folder's name (or "folder without title"), "budget" for one budget, none otherwise.
  std::optional<QString> contentHeaderBarTitle() const;

  KvCDBudgetList* currentBudgetList() const { return currentBudgetList_; }
  void setCurrentBudgetList(KvCDBudgetList* list);
  const QList<KvCDBudget*>& currentBudgets() const { return currentBudgets_; }
  const std::vector<KvCAnalyserEntryWrapper>& relevantTransactions() const {
    return relevantTransactions_;
  }
  const std::vector<std::shared_ptr<BRChartDataSource>>& chartDataSources() const {
    return chartDataSources_;
  }
  const std::vector<KvChartView*>& chartViews() const { return chartViews_; }

  // ---- Views (null while unloaded)
  KvView* contentViewOfPane() const { return contentView_.data(); }
  KvFunctionBar* functionBar() const { return functionBar_; }
  KvFunctionBarButton* timeSettingsBtn() const { return timeSettingsBtn_; }
  KvFunctionBarButton* budgetSettingsBtn() const { return budgetSettingsBtn_; }
  KvFunctionBarButton* accountSettingsBtn() const { return accountSettingsBtn_; }
  KvFunctionBarButton* contactSettingsBtn() const { return contactSettingsBtn_; }
  KvFunctionBarButton* categoriesSettingsBtn() const { return categoriesSettingsBtn_; }
  KvFunctionBarButton* tagsSettingsBtn() const { return tagsSettingsBtn_; }
  KvLabel* titleLabel() const { return titleLabel_; }
  KvLabel* periodLabel() const { return periodLabel_; }
  KvLabel* budgetDescriptionLabel() const { return budgetDescriptionLabel_; }
  KvImageView* statusView() const { return statusView_; }
  KvTableView* chartsTableView() const;
  KvTableView* relevantTransactionsTableView() const { return relevantTransactionsTableView_; }
  KvViewBorderedContainerView* borderView() const { return borderView_; }
  KvTitleLabel* noTransactionsFoundLabel() const;
  KvTimeGuiCtrl* timeGuiCtrl() const;
  KvBudgetSettingsGuiCtrl* budgetSettingsCtrl() const { return budgetSettingsCtrl_.get(); }
  KvBudgetFolderSettingsGuiCtrl* budgetFolderSettingsCtrl() const {
    return budgetFolderSettingsCtrl_.get();
  }
  KvAnalyserObjectAccountsGuiCtrl* accountSettingsCtrl() const {
    return filterPopovers_.accounts();
  }
  KvAnalyserObjectContactsGuiCtrl* contactSettingsCtrl() const {
    return filterPopovers_.contacts();
  }
  KvAnalyserObjectCategoriesGuiCtrl* categoriesSettingsCtrl() const {
    return filterPopovers_.categories();
  }
  KvAnalyserObjectTagsGuiCtrl* tagsSettingsCtrl() const { return filterPopovers_.tags(); }

  // ---- Function-bar actions (the sender is the view a popover points at)
  void showTimeSettings(QObject* sender);
  void showBudgetSettings(QObject* sender);
  void showBudgetAccountSettings(QObject* sender);
  void showBudgetContactSettings(QObject* sender);
  void showBudgetCategoriesSettings(QObject* sender);
  void showBudgetTagsSettings(QObject* sender);

  // ---- Rebuilding
  void updateRelevantTransactionsFromBudget();
  void updateDatasourcesFromBudget();
  void updateFromBudgetProperties();
  void layoutContentView();

  // ---- KvTimeGuiCtrlDelegateProtocol (the period itself is the first budget's)
  void neededSizeForTimeControlChanged(KvTimeGuiCtrl& control) override;
  void closeGuiCtrl() override;
  QWidget* viewToIgnoreTouch() const override;

  // ---- KvAnalyserObjectGuiDelegateProtocol
  void analyserObjectGuiDidClose(QObject& controller) override;
  // ---- KvViewDelegateProtocol
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;
  // ---- KvCBudgetsGuiProtocol
  void budgetListsUpdated() override;
  void updateBudgetKeyPath(KvCDBudget* budget, const QString& keyPath) override;
  void updateBudgetListKeyPath(KvCDBudgetList* list, const QString& keyPath) override;
  void budgetManagerWillDeallocate(KvCBudgetManager* manager) override;

  // ---- KvTableViewDataSource (both tables)
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;

 protected:
  // ---- KvAnalyserObjectPeriodDelegate
  KvCDAnalyserObject* periodObject() const override;
  KvCAnalyserObjectManagerProtocol* periodManager() const override;
  // Rows of both tables are never selected.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void privateAddBudgetsFromArray(const QList<kvp::ManagedObject*>& elements, int depth);
  void privateSetCurrentBudgetList(KvCDBudgetList* list);
  void showNoDataLabelWithMessage(const QString& message);
  void hideNoDataLabel();
  bool isEntriesTable(const KvTableView& table) const;
  bool isChartsTable(const KvTableView& table) const;
  // Drops budgets and a folder deleted (or undone) since they were fed; true when one went.
  bool dropGoneObjects();
  bool anyPopoverShowing() const;
  void closeAllPopovers();
  void setFilterButtonsHidden(bool hidden);
  void appColorsChanged();
  void colorThemeDidChange();
  KvChartView* newChartView();
  void toggleFilterPopover(KvAnalyserFilterPopovers::Filter filter, QObject* sender);

  KvCOpenDatabaseManager* openDatabaseManager_ = nullptr;  // not owned
  KvCBudgetManager* budgetManager_ = nullptr;              // not owned
  QList<KvCDBudget*> currentBudgets_;
  KvCDBudgetList* currentBudgetList_ = nullptr;
  std::vector<KvCAnalyserEntryWrapper> relevantTransactions_;
  // How far one budget's parts are scrolled up, and how far they can be, on a low pane.
  double partsScroll_ = 0;
  double partsScrollRange_ = 0;
  std::vector<std::shared_ptr<BRChartDataSource>> chartDataSources_;

  QPointer<KvView> contentView_;  // owned while loaded (no parent until placed)
  KvFunctionBar* functionBar_ = nullptr;
  KvFunctionBarButton* timeSettingsBtn_ = nullptr;
  KvFunctionBarButton* budgetSettingsBtn_ = nullptr;
  KvFunctionBarButton* accountSettingsBtn_ = nullptr;
  KvFunctionBarButton* contactSettingsBtn_ = nullptr;
  KvFunctionBarButton* categoriesSettingsBtn_ = nullptr;
  KvFunctionBarButton* tagsSettingsBtn_ = nullptr;
  KvLabel* titleLabel_ = nullptr;
  KvLabel* periodLabel_ = nullptr;
  KvLabel* budgetDescriptionLabel_ = nullptr;
  KvImageView* statusView_ = nullptr;
  std::vector<KvChartView*> chartViews_;
  QPointer<KvTableView> chartsTableView_;
  KvViewBorderedContainerView* borderView_ = nullptr;
  KvTableView* relevantTransactionsTableView_ = nullptr;
  QPointer<KvTitleLabel> noTransactionsFoundLabel_;
  QPointer<KvTimeGuiCtrl> timeGuiCtrl_;

  std::unique_ptr<KvBudgetSettingsGuiCtrl> budgetSettingsCtrl_;
  std::unique_ptr<KvBudgetFolderSettingsGuiCtrl> budgetFolderSettingsCtrl_;
  KvAnalyserFilterPopovers filterPopovers_{this};
  std::unique_ptr<QObject> observerContext_;
};
