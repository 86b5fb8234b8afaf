#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QVariant>

#include <memory>
#include <optional>

#include "KvAmountTextFieldDelegateProtocol.h"
#include "KvCCategoryGuiProtocol.h"
#include "KvCTransactionsGuiProtocol.h"
#include "Decimal.h"
#include "KvDateTextViewProtocol.h"
#include "KvDetailPaneContainerView.h"
#include "KvPopoverDelegate.h"
#include "KvScrollView.h"
#include "KvTextViewHeightDelegateProtocol.h"
#include "ObjectID.h"

class KvAmountEditorView;
class KvButton;
class KvCCategoryManager;
class KvCDBasisEntry;
class KvCDCategory;
class KvCDEntry;
class KvCDSplitEntry;
class KvCOpenDatabaseManager;
class KvCTransactionsManager;
class KvCategorySymbolView;
class KvCheckbox;
class KvDateTextView;
class KvInspectorHeaderView;
class KvInspectorSplitInfoViewController;
class KvLabel;
class KvLocalRecurringTransactionGuiCtrl;
class KvMediaObjectsGuiCtrl;
class KvMenu;
class KvMenuItem;
class KvPopUpButton;
class KvPopover;
class KvSplitAmountDescriptionView;
class KvTextView;
class KvTransferPartnerChooser;
class QMenu;
class QTimer;

// The right-hand pane of the transaction list: shows and edits one entry, one split, several
// entries, several splits or a mix at once, field by field. Every field shows the common value of
// the inspected items or a multiple-values state; every edit goes to the transactions manager,
// which calls back through KvCTransactionsGuiProtocol, and the inspector then refreshes.
//
// The inspected objects are not owned. They stay valid as long as the database's context, which
// outlives the transactions manager; the inspector drops them when the manager goes or changes,
// and drops objects that were deleted (by the list, an undo or a sync) at the next callback, so no
// field keeps pointing at a gone object and an open popover on it closes. Registered with the
// transactions and category managers while it has a manager; it unregisters before it goes.
// Main thread only.
class KvEntryInspectorGuiCtrl : public KvInspectorContainerView,
                                public KvCTransactionsGuiProtocol,
                                public KvTextViewHeightDelegateProtocol,
                                public KvAmountTextFieldDelegateProtocol,
                                public KvPopoverDelegate,
                                public KvDateTextViewProtocol,
                                public KvCCategoryGuiProtocol {
 public:
  // The metrics of one control size (points).
  struct Metrics {
    double margin;       // M
    double labelHeight;  // LH
    double labelFontSize;
    double labelGap;       // G2
    double controlHeight;  // CH
    double controlGap;     // G1
    double textInset;
  };
  static Metrics metricsForControlSize(qint64 size);
  static const QString& controlSizeKey();          // "KvAppSettingsInspectorControlSizeKey"
  static const QString& controlSizeChangedName();  // "InspectorControlSizeChanged"
  static const QString& entryIsNewKey();           // "EntryIsNew"
  static const QString& lastSelectedKey();         // "lastSelectedTransactions"

  explicit KvEntryInspectorGuiCtrl(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvEntryInspectorGuiCtrl() override;

  KvCTransactionsManager* transactionsManager() const { return manager_; }
  void setTransactionsManager(KvCTransactionsManager* manager);
  // Entries, then splits (a new list).
  QList<KvCDBasisEntry*> transactions() const;
  const QList<KvCDEntry*>& inspectedEntries() const { return entries_; }
  const QList<KvCDSplitEntry*>& inspectedSplits() const { return splits_; }
  void setTransactions(const QList<KvCDBasisEntry*>& objects);

  void updateGui();
  void loadGuiElements();
  void unloadGuiElements();
  void layoutSubviews() override;
  void updateNextKeyViews();
  // Tab and Shift+Tab inside the inspector walk its fields in the key order and round.
  bool focusNextPrevChild(bool next) override;
  qint64 guiSize() const { return guiSize_; }
  bool guiLoaded() const { return guiLoaded_; }
  void makeAmountFieldFirstResponderIfNewEntry();
  // The user discarded refused input to quit: the entry "+" made and shown here goes when it
  // holds nothing (its amount was all the user had typed); one with any content stays.
  void dropNewEntryLeftEmpty();
  void finishFirstResponderAction();

  // ---- Edit actions (targets of the controls).
  void changeTitle();
  void changeComment();
  void changeTags();
  void changeCheckNumber();
  void flagButtonAction();
  void changeColorFlag(qint64 tag);
  void changeAmountTo(const std::optional<kvp::Decimal>& amount);
  void changeActiveState();
  void reconcileStateChanged(KvMenuItem* item);
  void changeCategoryFromMenu(KvMenuItem* item);
  void removeCategory();
  void changeToNewCategory();
  void autoCategoryAction();
  void openCategoryPaneForSelectedTransaction();
  void showMedia();
  void showLocalRecTransactionSettings();

  // ---- Menus.
  static std::unique_ptr<KvMenu> createReconcileMenuWithDifferentValuesTargetAction(
      bool differs, const QObject* target, std::function<void(KvMenuItem&)> action);
  std::unique_ptr<KvMenu> createReconcileMenuWithDifferentValues(bool differs);
  // Null without a transactions manager or category manager.
  std::unique_ptr<KvMenu> createCategoryMenu(bool differs, std::function<void(KvMenuItem&)> choose,
                                             std::function<void(KvMenuItem&)> remove,
                                             std::function<void(KvMenuItem&)> create,
                                             bool showDiffValue, bool showCategoryCreation,
                                             const QObject* target);
  std::unique_ptr<KvMenu> createCategoryMenuWithDifferntValueEntry(bool differs);
  std::unique_ptr<KvMenu> categoryMenuForEntries(const QList<KvCDBasisEntry*>& objects,
                                                 std::function<void(KvMenuItem&)> choose,
                                                 std::function<void(KvMenuItem&)> remove,
                                                 std::function<void(KvMenuItem&)> create,
                                                 bool showDiffValue, bool showCategoryCreation,
                                                 const QObject* target);
  KvMenu* createSubCatsMenuForCategory(const QList<KvCDCategory*>& categories,
                                       std::function<void(KvMenuItem&)> choose,
                                       const QObject* target);
  void loadCategoryImages();
  void restartCategoryImageLoadingTimer();
  void loadCategoryImage();
  void assignLoadedImagesToMenuItems();
  void updateCategoryPopUpButton();
  qint64 minCountToAssignImages() const { return minCountToAssignImages_; }
  int pendingCategoryImages() const { return int(categoryImagesToLoad_.size()); }
  QTimer* categoryImageLoadingTimer() const { return categoryImageLoadingTimer_; }
  // How many icons each assignment put on menu items, oldest first (diagnostics).
  const QList<int>& categoryImageBatches() const { return categoryImageBatches_; }

  // ---- Controls, for the list and for tests.
  KvInspectorHeaderView* headerView() const { return inspectorHeaderView_; }
  KvView* headerColoredBounceView() const { return headerColoredBounceView_; }
  KvDateTextView* dateField() const { return dateField_; }
  KvLabel* dateLabel() const { return dateLabel_; }
  KvButton* flagButton() const { return flagButton_; }
  KvAmountEditorView* amountField() const { return amountField_; }
  KvLabel* amountLabel() const { return amountLabel_; }
  KvCheckbox* activeCheckbox() const { return activeCheckbox_; }
  KvTextView* titleField() const { return titleField_; }
  KvTextView* commentTextView() const { return commentTextView_; }
  KvTextView* tagsTextView() const { return tagsTextView_; }
  KvTextView* checkNumberTextView() const { return checkNumberTextView_; }
  KvTransferPartnerChooser* transferPartnerChooser() const { return transferPartnerChooser_; }
  KvPopUpButton* categoryPopUp() const { return categoryPopUp_; }
  KvPopUpButton* reconcilePopUp() const { return reconcilePopUp_; }
  KvLabel* reconcileLabel() const { return reconcileLabel_; }
  KvLabel* categoryLabel() const { return categoryLabel_; }
  KvLabel* titleLabel() const { return titleLabel_; }
  KvLabel* transferLabel() const { return transferLabel_; }
  KvLabel* commentLabel() const { return commentLabel_; }
  KvLabel* tagsLabel() const { return tagsLabel_; }
  KvLabel* checkNumberLabel() const { return checkNumberLabel_; }
  KvCategorySymbolView* categoryLinkSymbolView() const { return categoryLinkSymbolView_; }
  KvButton* categoryLinkButton() const { return categoryLinkButton_; }
  KvButton* autoCatButton() const { return autoCatButton_; }
  KvLabel* mediaLabel() const { return mediaLabel_; }
  KvButton* showMediaButton() const { return showMediaButton_; }
  KvLabel* localRecurringTransactionsLabel() const { return localRecurringTransactionsLabel_; }
  KvButton* showLocallRecurringTransactionSettingsButton() const { return recurringButton_; }
  KvInspectorSplitInfoViewController* splitInfoView() const { return splitInfoView_; }
  KvSplitAmountDescriptionView* splitAmountInfoView() const { return splitAmountInfoView_; }
  KvLocalRecurringTransactionGuiCtrl* recurringGuiCtrl() const { return recTransGuiCtrl_.get(); }
  const std::shared_ptr<KvPopover>& recurringPopover() const { return recEntriesPopOver_; }
  KvMediaObjectsGuiCtrl* mediaGuiCtrl() const { return mediaGuiCtrl_.get(); }
  const std::shared_ptr<KvPopover>& mediaPopover() const { return mediaObjectsPopOver_; }
  // The flag icon's name, its tint and the button's accessibility title as last shown.
  const QString& flagIconName() const { return flagIconName_; }
  const QString& flagAccessibilityTitle() const { return flagAccessibilityTitle_; }

  // ---- KvCTransactionsGuiProtocol.
  void entryAdded(KvCDEntry*) override {}
  void entriesAdded(const QList<KvCDEntry*>&) override {}
  void entriesDeleted(const QList<KvCDAccount*>& accounts) override;
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  void updateTransactionList() override;
  void updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void updateSortOfEntriesForDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void transactionsManagerWillDeallocate(KvCTransactionsManager* manager) override;
  void splitsDeletedFromEntries(const QList<KvCDEntry*>& entries) override;
  // ---- KvTextViewHeightDelegateProtocol.
  void neededHeightChangesFor(KvTextView& view) override;
  // ---- KvAmountTextFieldDelegateProtocol.
  void amountChangedAction(KvAmountEditorView& editor) override;
  // Whether a change of what is shown asks which entries of a recurring rule it concerns.
  bool changeAsksAboutARule() const;
  void amountSignChangeAction(KvAmountEditorView& editor) override;
  // ---- KvDateTextViewProtocol.
  void dateViewDidChangeDateWithStringValue(KvDateTextView& view, const QDateTime& date,
                                            const QString& text) override;
  // ---- KvPopoverDelegate.
  void popoverDidClose(KvPopover& popover) override;
  // ---- KvCCategoryGuiProtocol.
  void categoryListUpdated() override { updateCategoryPopUpButton(); }
  // A renamed category is shown by its new name at once (the menu's titles are its names).
  void updateCategoryKeyPath(KvCDCategory*, const QString& keyPath) override {
    if (keyPath.isEmpty() || keyPath == QLatin1String("name")) updateCategoryPopUpButton();
  }
  void categoryWillBeDeleted(KvCDCategory*) override { updateCategoryPopUpButton(); }
  void categoryManagerWillDeallocate(KvCCategoryManager* manager) override;

 private:
  struct Differs {
    bool flag = false, active = false, date = false, currency = false, amount = false,
         title = false, comment = false, tags = false, checkNumber = false, category = false,
         reconcile = false;
  };
  KvCOpenDatabaseManager* openDatabaseManager() const;
  KvCCategoryManager* databaseCategoryManager() const;
  KvCDBasisEntry* firstItem() const;
  Differs findDifferingValues() const;
  // Drops inspected objects that were deleted or left their context; true when any went.
  bool dropGoneObjects();
  void closePopovers();
  void inspectorControlSizeChanged();
  void readControlSize();
  KvLabel* makeCaption(const char* key);
  KvTextView* makeTextView(void (KvEntryInspectorGuiCtrl::*action)());
  void updateFlagButton(const Differs& differs);
  void updateCategoryControls(const Differs& differs);
  void updateReconcileControls(const Differs& differs);
  void updateMediaRow();
  // The attachments controller follows the transactions manager's attachments manager.
  void attachMediaObjectsManager();
  void detachMediaGuiCtrl();
  void closeMediaPopover();
  // True when the popover was the attachments popover.
  bool mediaPopoverDidClose(KvPopover& popover);
  void updateRecurringRow();
  void storeLastSelection(const QList<KvCDBasisEntry*>& objects);
  // The URL of a lasting identifier, as "lastSelectedTransactions" stores it (kept, see .cpp).
  QVariant selectionURI(const kvp::ObjectID& id);
  void setCategoryPopUpMenu(bool differs);

  KvCTransactionsManager* manager_ = nullptr;      // not owned
  KvCCategoryManager* categoryManager_ = nullptr;  // not owned; registered with
  QList<KvCDEntry*> entries_;
  QList<KvCDSplitEntry*> splits_;
  // The entry "+" made, while it is the one shown (not owned).
  KvCDEntry* newEntry_ = nullptr;
  bool newEntryAwaited_ = false;  // told of a new entry while showing none: the next shown is it
  qint64 guiSize_ = 0;
  bool guiLoaded_ = false;
  std::shared_ptr<KvPopover> recEntriesPopOver_;
  std::unique_ptr<KvLocalRecurringTransactionGuiCtrl> recTransGuiCtrl_;
  std::unique_ptr<KvMediaObjectsGuiCtrl> mediaGuiCtrl_;  // of the single inspected item
  std::shared_ptr<KvPopover> mediaObjectsPopOver_;
  QList<QPointer<KvMenuItem>> categoryImagesToLoad_;
  QList<QPair<QPointer<KvMenuItem>, QImage>> categoryImagesLoaded_;
  QTimer* categoryImageLoadingTimer_ = nullptr;  // child of this view
  QList<QPointer<QMenu>> openCategoryMenus_;     // category menus between show and hide
  qint64 minCountToAssignImages_ = 10;
  QList<int> categoryImageBatches_;
  QList<QPointer<QWidget>> keyLoop_;  // the key order of the selection, the active box left out
  QHash<kvp::ObjectID, QVariant> selectionURIs_;
  quint64 selectionGeneration_ = 0;  // counts stored selections, so a late store can tell
  QString flagIconName_;
  QString flagAccessibilityTitle_;
  QString shownFlagIconName_;  // the icon and tint the flag button holds
  KvColor shownFlagTint_;
  bool refreshing_ = false;  // inside updateGui
  quint64 sizeObserver_ = 0;
  quint64 reconcileObserver_ = 0;
  quint64 splitInfoObserver_ = 0;
  quint64 popUpObserver_ = 0;
  quint64 quitDiscardObserver_ = 0;

  KvView* headerColoredBounceView_ = nullptr;
  KvInspectorHeaderView* inspectorHeaderView_ = nullptr;
  KvLabel *dateLabel_ = nullptr, *amountLabel_ = nullptr, *titleLabel_ = nullptr,
          *transferLabel_ = nullptr, *categoryLabel_ = nullptr, *reconcileLabel_ = nullptr,
          *commentLabel_ = nullptr, *tagsLabel_ = nullptr, *checkNumberLabel_ = nullptr,
          *mediaLabel_ = nullptr, *localRecurringTransactionsLabel_ = nullptr;
  KvDateTextView* dateField_ = nullptr;
  KvButton* flagButton_ = nullptr;
  KvAmountEditorView* amountField_ = nullptr;
  KvCheckbox* activeCheckbox_ = nullptr;
  KvTextView *titleField_ = nullptr, *commentTextView_ = nullptr, *tagsTextView_ = nullptr,
             *checkNumberTextView_ = nullptr;
  KvTransferPartnerChooser* transferPartnerChooser_ = nullptr;
  KvCategorySymbolView* categoryLinkSymbolView_ = nullptr;
  KvButton *categoryLinkButton_ = nullptr, *autoCatButton_ = nullptr, *showMediaButton_ = nullptr,
           *recurringButton_ = nullptr;
  KvPopUpButton *categoryPopUp_ = nullptr, *reconcilePopUp_ = nullptr;
  KvInspectorSplitInfoViewController* splitInfoView_ = nullptr;
  KvSplitAmountDescriptionView* splitAmountInfoView_ = nullptr;
};
