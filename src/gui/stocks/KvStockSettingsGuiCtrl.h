#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <memory>

#include "KvCStockGuiProtocol.h"
#include "KvPopoverDelegate.h"
#include "KvView.h"  // QPointer needs the complete view
#include "KvViewDelegateProtocol.h"

class KvButton;
class KvCheckbox;
class KvColorChooserButton;
class KvLabel;
class KvMenu;
class KvPopUpButton;
class KvPopover;
class KvScrollView;
class KvTextField;

// The settings popover of one stock or one stock folder: name, colour and its marking, whether
// it counts in the funds, and for a stock its quote source with either its currency (prices kept
// by hand) or its quote symbol and a symbol look-up (the quote service). Every edit goes to the
// stock manager at once; the manager's reports refill the controls, also after a refused change.
// Closing in any way ends the editing first, so a typed name or symbol is stored once. The
// look-up page opens only from an https address in the user default
// "KvQuoteServiceLookupURLKey". The popover is at most 600 high and scrolls beyond. Main thread
// only; the manager and the edited object are not owned.
class KvStockSettingsGuiCtrl : public QObject,
                               public KvCStockGuiProtocol,
                               public KvPopoverDelegate,
                               public KvViewDelegateProtocol {
 public:
  static const QString kLookupURLKey;  // "KvQuoteServiceLookupURLKey"
  static constexpr double kMaximumHeight = 600;
  static constexpr double kWidth = 300;

  KvStockSettingsGuiCtrl();
  ~KvStockSettingsGuiCtrl() override;
  KvStockSettingsGuiCtrl(const KvStockSettingsGuiCtrl&) = delete;
  KvStockSettingsGuiCtrl& operator=(const KvStockSettingsGuiCtrl&) = delete;

  // Nothing without an anchor, a live object or a manager; otherwise closes what shows and
  // opens the popover for the object below the anchor.
  void showSettingsForViewForStockWithStockManager(QWidget* anchor, KvCDStock* stock,
                                                   KvCStockManager* manager);
  void showSettingsForViewForStockFolderWithStockManager(QWidget* anchor, KvCDStockList* folder,
                                                         KvCStockManager* manager);
  void closeSettings();
  bool isShowing() const { return isShowing_; }

  // The look-up page for a search text: the https address of the user default with s = the
  // text (UTF-8, percent-encoded) and t = S; invalid without an https address or a text.
  static QUrl symbolLookupURLForText(const QString& text);

  KvCDStock* currentStock() const { return currentStock_; }
  KvCDStockList* currentStockFolder() const { return currentStockFolder_; }
  KvCStockManager* stockManager() const { return stockMgr_; }
  KvView* contentView() const { return contentView_.data(); }
  KvPopover* popover() const { return popover_.get(); }
  KvScrollView* scrollView() const { return scrollView_; }
  KvLabel* nameLabel() const { return nameLabel_; }
  KvTextField* nameTextField() const { return nameTextField_; }
  KvColorChooserButton* colorChooser() const { return colorChooser_; }
  KvCheckbox* markColoredCheckbox() const { return markColoredCheckbox_; }
  KvCheckbox* includeInFundsCheckbox() const { return includeInFundsCheckbox_; }
  KvPopUpButton* dataSourcePopUp() const { return dataSourcePopUp_; }
  KvLabel* currencyLabel() const { return currencyLabel_; }
  KvPopUpButton* currencyPopUpButton() const { return currencyPopUpButton_; }
  KvLabel* stockSymbolLabel() const { return stockSymbolLabel_; }
  KvTextField* stockSymbolTextField() const { return stockSymbolTextField_; }
  KvTextField* symbolSearchTextField() const { return symbolSearchTextField_; }
  KvButton* symbolSearchButton() const { return symbolSearchButton_; }
  double neededHeight() const;

  // ---- Actions
  void changeStockName();
  void changeStockColor(QObject* sender);
  void changeColorMarked();
  void changeIncludeInFunds();
  void changeCurrency(qint64 tag);
  void changeStockDataSource(qint64 tag);
  void changeStockSymbol();
  void startStockSymbolSearch();

  // ---- KvCStockGuiProtocol
  void stockListsUpdated() override;
  void updateStockKeyPath(KvCDStock* stock, const QString& keyPath) override;
  void updateStockListKeyPath(KvCDStockList* list, const QString& keyPath) override;
  void stockManagerWillDeallocate(KvCStockManager* manager) override;
  // ---- KvPopoverDelegate
  void popoverDidClose(KvPopover& popover) override;
  // ---- KvViewDelegateProtocol
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

 private:
  void show(QWidget* anchor, KvCStockManager* manager);
  void loadGui();
  void unloadGui();
  void changeDataSourceGUIElements();
  void updateFromStock();
  void updateFromStockList();
  void refill();
  void layoutGUI();
  void updatePopoverSizeFromContentViewSize();
  void finishFirstResponder();
  bool dropGoneObjects();
  bool searchControlsUsable() const;
  KvMenu* buildDataSourcePopUpMenu();

  KvCStockManager* stockMgr_ = nullptr;  // not owned
  KvCDStock* currentStock_ = nullptr;    // not owned
  KvCDStockList* currentStockFolder_ = nullptr;
  std::shared_ptr<KvPopover> popover_;
  std::unique_ptr<KvView> pendingContent_;
  QPointer<KvView> contentView_;
  KvScrollView* scrollView_ = nullptr;
  KvLabel* nameLabel_ = nullptr;
  KvTextField* nameTextField_ = nullptr;
  KvLabel* colorLabel_ = nullptr;
  KvColorChooserButton* colorChooser_ = nullptr;
  KvCheckbox* markColoredCheckbox_ = nullptr;
  KvCheckbox* includeInFundsCheckbox_ = nullptr;
  KvLabel* dataSourceLabel_ = nullptr;
  KvPopUpButton* dataSourcePopUp_ = nullptr;
  KvLabel* currencyLabel_ = nullptr;
  KvPopUpButton* currencyPopUpButton_ = nullptr;
  KvLabel* stockSymbolLabel_ = nullptr;
  KvTextField* stockSymbolTextField_ = nullptr;
  KvLabel* stockSymbolDescription_ = nullptr;
  KvTextField* symbolSearchTextField_ = nullptr;
  KvButton* symbolSearchButton_ = nullptr;
  KvLabel* symbolSearchDescription_ = nullptr;
  bool isShowing_ = false;
  bool closing_ = false;
};
