#pragma once

#include "KvCAccountsGuiProtocol.h"
#include "KvCBudgetsGuiProtocol.h"
#include "KvCStockGuiProtocol.h"
#include "KvOrganizerElement.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KvAccountSectionCtrl;
class KvCAccountsManager;
class KvCBudgetManager;
class KvCDAccount;
class KvCOpenDatabaseManager;
class KvCStockManager;
class KvOrganizerBeginHintView;
class KvOrganizerDraggingLayer;
class KvOrganizerDropHighlightLayer;
class KvOrganizerMacView;
class KvOrganizerMainLayer;
class KvOrganizerSectionCtrl;
class KvStockSectionCtrl;
class KvBudgetSectionCtrl;
class KvCardSectionCtrl;
class KvSmartCardReader;
class KvOrganizerSelectionLayer;
class KvOrganizerSettingsHostProtocol;
class KvOrganizerStdElementLayer;
class KvPopover;
class KvScrollView;

namespace kvp {
class ManagedObject;
}

// The controller of the organizer sidebar: owns the organizer view and its main layer, stacks
// the sections (accounts now), registers with the accounts, stock and budget managers of the
// attached database and rebuilds on their list changes, holds the selection with its highlight
// layers, posts "selectedElementsChanged" (sender: this controller) and keeps each database's
// selection in the user defaults under "selectedElements - <database ID>" as object-ID URIs.
//
// Elements are objects of the database's graph, valid while its context lives; a selected
// element that was deleted is never read beyond its deleted flag and is dropped before every
// rebuild. The finances section detaches the database (setOpenDatabaseManager(nullptr)) before
// it closes; destroying the controller detaches too and cancels pending delayed calls.
// Main thread only.
class KvOrganizerGuiCtrl : public KvCAccountsGuiProtocol,
                           public KvCStockGuiProtocol,
                           public KvCBudgetsGuiProtocol {
 public:
  static const QString kSelectedElementsChangedNotification;  // "selectedElementsChanged"
  static const QString kShowsStocksKey;                       // "OrganizerShowsStocksKey"
  static const QString kShowsBudgetsKey;                      // "OrganizerShowsBudgetsKey"
  // Posted by the preferences when the organizer's row height changed.
  static const QString kRowHeightChangedNotification;  // "OrganizerRowHeightChanged"

  // `scrollView` (not owned, may be null): the organizer view becomes its scrollable content;
  // without one the view stands alone and its own size is the visible area.
  explicit KvOrganizerGuiCtrl(KvScrollView* scrollView = nullptr);
  ~KvOrganizerGuiCtrl() override;
  KvOrganizerGuiCtrl(const KvOrganizerGuiCtrl&) = delete;
  KvOrganizerGuiCtrl& operator=(const KvOrganizerGuiCtrl&) = delete;

  KvOrganizerMacView* organizerView() const;
  KvOrganizerMainLayer* mainLayer() const { return mainLayer_.get(); }
  KvAccountSectionCtrl* accountSectionCtrl() const { return accountSectionCtrl_.get(); }
  // Present while the stocks are shown.
  KvStockSectionCtrl* stockSectionCtrl() const { return stockSectionCtrl_.get(); }
  // Present while the budgets are shown.
  KvBudgetSectionCtrl* budgetSectionCtrl() const { return budgetSectionCtrl_.get(); }
  // Present while at least one card reader exists.
  KvCardSectionCtrl* cardSectionCtrl() const { return cardSectionCtrl_.get(); }
  // Where the card readers come from; none (the default): the shared chip-card controller's,
  // while it exists. Takes effect with the next `updateCardReaderSection`.
  void setCardReaderSource(std::function<QList<std::shared_ptr<KvSmartCardReader>>()> source);
  KvOrganizerBeginHintView* hintView() const;
  void setSettingsHost(KvOrganizerSettingsHostProtocol* host) { settingsHost_ = host; }
  KvOrganizerSettingsHostProtocol* settingsHost() const { return settingsHost_; }
  KvCAccountsManager* accountsManager() const { return accountsManager_; }

  // ---- Database and structure.
  KvCOpenDatabaseManager* openDatabaseManager() const { return openDatabaseManager_; }
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager);
  void updateStructure();
  bool showStocks() const { return showStocks_; }
  bool showBudgets() const { return showBudgets_; }
  void setShowStocksSection(bool show);
  void setShowBudgetsSection(bool show);
  void shownSectionsChanged();
  void updateCardReaderSection();
  void chipcardChange() { updateCardReaderSection(); }

  // ---- Layout and appearance.
  void updateLayout() { updateLayoutAnimated(false); }
  void updateLayoutAnimated(bool animated);
  void updateDocumentViewHeight();
  double calcNeededViewHeight() const;
  void setScaleFactor(double scale);
  void updateCellSizes();
  void reloadTheme();
  void showHintView();
  void hideHintView();
  // Runs the rebuild completions due at the view's clock time.
  void advanceToTime(double time);
  bool hasPendingCompletions() const;

  // ---- Geometry (main-layer coordinates, y down).
  QRectF frameOfElement(kvp::ManagedObject* element) const {
    return frameOfElementIgnoreSpaces(element, false);
  }
  QRectF frameOfElementIgnoreSpaces(kvp::ManagedObject* element, bool ignoreSpaces) const;
  double insetValueForElement(kvp::ManagedObject* element) const;
  kvp::ManagedObject* elementAtPoint(const QPointF& point) const {
    return elementAtPointIgnoreSpaces(point, false);
  }
  kvp::ManagedObject* elementAtPointIgnoreSpaces(const QPointF& point, bool ignoreSpaces) const;
  // The element of any family under the point: the account, stock and budget rows first, then
  // the card readers (a point on a reader's card row hits the reader).
  KvOrganizerElement organizerElementAtPoint(const QPointF& point) const;
  KvOrganizerStdElementLayer* layerForObject(kvp::ManagedObject* element) const;

  // ---- Element commands.
  bool settingsOpenForElement(kvp::ManagedObject* element) const;
  void openCloseAccountSettingsFor(kvp::ManagedObject* element);
  void openAccountSettingsFor(kvp::ManagedObject* element);
  void closeAccountSettingsFor(kvp::ManagedObject* element);
  void objectDidDoubleClicked(kvp::ManagedObject* element) { openCloseAccountSettingsFor(element); }
  void repairAccount(KvCDAccount* account);
  // A click at a main-layer point: opens or closes the balance-difference popover when it hit
  // an account row's warning sign; YES when it opened one.
  bool handleClickTouchActionAtPoint(const QPointF& point);
  // A click on the sign of a total that lacks an exchange rate asks the user for that rate.
  bool askForMissingExchangeRateAtPoint(const QPointF& point);
  KvPopover* amountWarningSignPopover() const { return amountWarningSignPopover_.get(); }

  // ---- Drag and drop (main-layer coordinates). The indicator layers are made on first use and
  // then only moved, shown and hidden; null hides.
  // Where a drop puts the moved element: the index in the target list. Absent when the move is
  // not possible (other tree, no parent list).
  struct MoveTarget {
    qsizetype index = 0;
    kvp::ManagedObject* list = nullptr;
  };
  static std::optional<MoveTarget> moveTargetForObject(kvp::ManagedObject* moved,
                                                       kvp::ManagedObject* destination, bool above,
                                                       bool isLastElement);
  bool moveObjectToDestinationObject(kvp::ManagedObject* moved, kvp::ManagedObject* destination,
                                     bool above, bool isLastElement);
  // Whether both elements belong to one tree (accounts, stocks or budgets).
  static bool isSameTree(const kvp::ManagedObject* a, const kvp::ManagedObject* b);
  // The last row of the section of `familyOf` when the point lies in the band below that row.
  kvp::ManagedObject* getLastElementIfLastRegionForPointForClass(
      const QPointF& point, const kvp::ManagedObject* familyOf) const;
  void showDragAndDropLineForObject(kvp::ManagedObject* element, bool isUpperRegion,
                                    bool isLastElement);
  void showDragAndDropFolderIndicatorForObject(kvp::ManagedObject* element);
  void showDragAndDropFileIndicatorForObject(kvp::ManagedObject* element);
  void showDragAndDropFileIndicatorForOFXObject(kvp::ManagedObject* element);
  void showDragAndDropTransactionIndicatorForObjectWithAcceptingDrop(kvp::ManagedObject* element,
                                                                     bool accepting);
  KvOrganizerDraggingLayer* dragLineLayer() const { return dragLineLayer_.get(); }
  KvOrganizerDraggingLayer* dragFolderLayer() const { return dragFolderLayer_.get(); }
  KvOrganizerDropHighlightLayer* dropHighlightLayer() const { return dropHighlightLayer_.get(); }

  // ---- Selection. A card reader is always selected alone; `selectedElements` holds the
  // database's objects only, `selectedOrganizerElements` every selected element.
  const QList<kvp::ManagedObject*>& selectedElements() const { return selectedElements_; }
  // The selected card reader; null when none is.
  KvSmartCardReader* selectedCardReader() const;
  QList<KvOrganizerElement> selectedOrganizerElements() const;
  qsizetype countOfSelectedElements() const;
  const std::vector<std::shared_ptr<KvOrganizerSelectionLayer>>& selectionLayers() const {
    return selectionLayers_;
  }
  bool shouldPostNotifications() const { return shouldPostNotifications_; }
  void setShouldPostNotifications(bool post) { shouldPostNotifications_ = post; }
  bool selectElement(kvp::ManagedObject* element) {
    return selectElement(KvOrganizerElement(element));
  }
  bool selectElement(const KvOrganizerElement& element);
  bool addSelectionForElement(kvp::ManagedObject* element);
  bool addSelectionForElement(const KvOrganizerElement& element);
  bool selectElementAtPoint(const QPointF& point);
  bool addSelectionForElementAtPoint(const QPointF& point);
  bool folderOpenCloseActionAtPoint(const QPointF& point);
  void updateSelection();
  void validateSelection();
  void updateSelectionLayers();
  std::shared_ptr<KvOrganizerSelectionLayer> createStandardSelectionLayer();
  void scrollElementVisible(kvp::ManagedObject* element);
  QString selectedElementsPrefKey();
  void saveSelectionToUserDefaults();
  QList<kvp::ManagedObject*> allRepresenetedElements() const;
  int restoreSelection();

  // ---- Manager callbacks.
  void accountsListUpdated() override;
  void updateAccountKeyPath(KvCDAccount*, const QString&) override {}
  void updateAccountListKeyPath(KvCDAccountList*, const QString&) override {}
  void updateAccountListsKeyPath(const QSet<KvCDAccountList*>&, const QString&) override {}
  void accountsManagerWillDeallocate(KvCAccountsManager* manager) override;
  void stockListsUpdated() override;
  void updateStockKeyPath(KvCDStock*, const QString&) override {}
  void updateStockListKeyPath(KvCDStockList*, const QString&) override {}
  void stockManagerWillDeallocate(KvCStockManager* manager) override;
  void budgetListsUpdated() override;
  void updateBudgetKeyPath(KvCDBudget*, const QString&) override {}
  void updateBudgetListKeyPath(KvCDBudgetList*, const QString&) override {}
  void budgetManagerWillDeallocate(KvCBudgetManager* manager) override;

 private:
  // The present sections in stacking order.
  std::vector<KvOrganizerSectionCtrl*> sections() const;
  KvOrganizerSectionCtrl* sectionForElement(kvp::ManagedObject* element) const;
  void postSelectionChanged();
  void delayedScrollElementToVisible(kvp::ManagedObject* element);
  void detachManagers();
  void createStockSection();
  void destroyStockSection();
  void createBudgetSection();
  void destroyBudgetSection();
  void sectionRebuilt();
  // After the card section was rebuilt, made or removed: the selected reader's row is marked
  // again, and a reader that has no row left leaves the selection. Answers whether it left.
  bool cardReadersRebuilt();
  QRectF frameOfSelectedElement(const KvOrganizerElement& element) const;

  KvScrollView* scrollView_;  // not owned
  QPointer<KvOrganizerMacView> organizerView_;
  std::shared_ptr<KvOrganizerMainLayer> mainLayer_;
  KvCOpenDatabaseManager* openDatabaseManager_ = nullptr;    // not owned
  KvCAccountsManager* accountsManager_ = nullptr;            // not owned
  KvCStockManager* stockManager_ = nullptr;                  // not owned
  KvCBudgetManager* budgetManager_ = nullptr;                // not owned
  KvOrganizerSettingsHostProtocol* settingsHost_ = nullptr;  // not owned
  std::unique_ptr<KvAccountSectionCtrl> accountSectionCtrl_;
  std::unique_ptr<KvStockSectionCtrl> stockSectionCtrl_;
  std::unique_ptr<KvBudgetSectionCtrl> budgetSectionCtrl_;
  std::unique_ptr<KvCardSectionCtrl> cardSectionCtrl_;
  std::function<QList<std::shared_ptr<KvSmartCardReader>>()> cardReaderSource_;
  bool showStocks_ = true;
  bool showBudgets_ = true;
  QPointer<KvOrganizerBeginHintView> hintView_;
  QList<kvp::ManagedObject*> selectedElements_;  // owned by the database's context
  // The selected reader, alone (selectedElements_ is then empty). Held weakly: the chip-card
  // controller and the reader rows keep it.
  std::weak_ptr<KvSmartCardReader> selectedCardReader_;
  bool cardReaderSelected_ = false;
  std::vector<std::shared_ptr<KvOrganizerSelectionLayer>> selectionLayers_;
  bool shouldPostNotifications_ = true;
  bool updatingStructure_ = false;
  QString cachedPrefKeyForSelectedElements_;
  std::shared_ptr<KvPopover> amountWarningSignPopover_;
  std::shared_ptr<KvOrganizerDraggingLayer> dragLineLayer_;
  std::shared_ptr<KvOrganizerDraggingLayer> dragFolderLayer_;
  std::shared_ptr<KvOrganizerDropHighlightLayer> dropHighlightLayer_;
  void placeDropHighlight(const QRectF& frame, bool accepting);
  // Context of observers and delayed calls: destroyed first, so none reaches a dead controller.
  std::unique_ptr<QObject> context_;
};
