#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>

#include <cstdint>
#include <memory>

#include "KvCAccountsGuiProtocol.h"
#include "KvContentControllerProtocol.h"
#include "KvFinancesContentCtrl.h"
#include "KvPrintMargins.h"

class KvAccountPaneBase;
class KvAccountSettingsMainView;
class KvAccountsSectionGuiCtrl;
class KvCAccountsManager;
class KvCDAccount;
class KvCOnlineManager;
class KvCOpenDatabaseManager;
class KvPrintController;
class KvPrintControllerProtocol;
class KvSettingsContentHeaderBarView;
class QPainter;

// The settings of one account of an open database, shown by the finances section in place of the
// transaction list: the account's title, three segments (general, data, online) with one pane
// controller for the segment shown, and the header bar whose button closes the settings. Another
// account handed in while shown reuses the view. It also prints the account's data sheet while
// the data segment is shown. Managers, section and account are not owned; the view, the pane and
// the header bar are. Main thread only.
class KvAccountSettings : public QObject,
                          public KvFinancesContentCtrl,
                          public KvContentControllerProtocol,
                          public KvCAccountsGuiProtocol {
 public:
  enum class Segment { General = 0, Data = 1, Online = 2 };

  KvAccountSettings(KvCOpenDatabaseManager* manager, KvCDAccount* account,
                    KvAccountsSectionGuiCtrl* section = nullptr);
  ~KvAccountSettings() override;
  KvAccountSettings(const KvAccountSettings&) = delete;
  KvAccountSettings& operator=(const KvAccountSettings&) = delete;

  KvCDAccount* currentAccount() const { return currentAcc_; }
  void updateGui();
  void loadGeneralSettings();
  void loadAccountSettings();
  void loadHBCISettings();
  // The segment shown and its pane (null before the first one).
  Segment currentSegment() const { return segment_; }
  KvAccountPaneBase* currentPane() const { return currentPane_.get(); }
  KvAccountSettingsMainView* mainView() const;
  KvCOnlineManager* onlineManager() const { return onlineManager_; }

  // ---- KvFinancesContentCtrl.
  Kind kind() const override { return Kind::AccountSettings; }
  KvContentControllerProtocol* contentController() override { return this; }
  QWidget* contentView() override;
  void setCurrentAccount(kvp::ManagedObject* account) override;
  bool isPrintAvailable() const override;
  void printAction(QObject* sender) override;
  // Shows the general segment first.
  void focusNameField() override;

  // ---- KvContentControllerProtocol.
  void addAsSubViewToContainerView(QWidget* container) override;
  void addAsSubViewToScrollView(KvScrollView* scrollView) override;
  void removeFromSuperView() override;
  void loadGuiElements() override;
  void unloadGuiElements() override;
  QWidget* contentHeaderBarView() override;

  // ---- KvCAccountsGuiProtocol.
  void accountsListUpdated() override {}
  void updateAccountKeyPath(KvCDAccount* account, const QString& keyPath) override;
  void updateAccountListKeyPath(KvCDAccountList* /*list*/, const QString& /*keyPath*/) override {}
  void updateAccountListsKeyPath(const QSet<KvCDAccountList*>& /*lists*/,
                                 const QString& /*keyPath*/) override {}
  void accountsManagerWillDeallocate(KvCAccountsManager* manager) override;

  // ---- The data sheet.
  // Starts the print job (nothing while one runs).
  void kavaroPrint(QObject* sender);
  // The printing object handed to the print controller; it answers nothing once this view is
  // gone.
  std::shared_ptr<KvPrintControllerProtocol> printingObject();
  static KvPrintMargins getMarginsForBorder() { return {20, 20, 20, 20}; }
  void printCtrlInitializeLayoutWithSize(const QSizeF& size);
  qint64 numberOfPages() const { return maxPageNumber_; }
  void drawSheet(QPainter* context, const QRectF& pageRect, const KvPrintMargins& margins);
  // The sheet's rows as label and value, in print order (for the drawing and its tests).
  QList<std::pair<QString, QString>> dataSheetRows() const;
  // Bank and branch codes of a French bank id, as the sheet shows them.
  static std::pair<QString, QString> frenchCodesForBankID(const QString& bankID);

 private:
  void buildView();
  void loadPane(Segment segment);

  KvCOpenDatabaseManager* openDBManager_ = nullptr;  // not owned
  KvCOnlineManager* onlineManager_ = nullptr;        // not owned
  KvCAccountsManager* accountsManager_ = nullptr;    // not owned; cleared when it goes
  KvCDAccount* currentAcc_ = nullptr;                // not owned
  QPointer<KvAccountsSectionGuiCtrl> section_;
  QPointer<KvAccountSettingsMainView> accountSettingsView_;
  QPointer<KvSettingsContentHeaderBarView> headerView_;
  std::unique_ptr<KvAccountPaneBase> currentPane_;
  Segment segment_ = Segment::General;
  qint64 maxPageNumber_ = 0;
  bool registered_ = false;
  std::uint64_t undoToken_ = 0;
  std::shared_ptr<KvPrintControllerProtocol> printingObject_;
};
