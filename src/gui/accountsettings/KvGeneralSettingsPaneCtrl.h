#pragma once

#include <QtCore/QPointer>

#include <cstdint>
#include <memory>

#include "KvAccountPaneBase.h"
#include "KvImageViewEditableDelegateProtocol.h"

class KvButton;
class KvCAccountsManager;
class KvCDAccount;
class KvCheckbox;
class KvColorChooserButton;
class KvImageViewEditable;
class KvLabel;
class KvPopUpButton;
class KvTextField;
class QFileSystemWatcher;

// The general segment of an account's settings: title, colour and mark, picture or symbol, start
// balance and currency, the widget switches, funds and old-account boxes, comment and the reset
// of the account's warnings. Every edit is stored at once through the accounts manager; a value
// the manager refuses (or a start balance that cannot be read) shows the stored value again.
// The widget folder is watched while the views exist, so the widget switch follows files that
// another program adds or removes. Managers and account are not owned. Main thread only.
class KvGeneralSettingsPaneCtrl : public KvAccountPaneBase,
                                  public KvImageViewEditableDelegateProtocol {
 public:
  KvGeneralSettingsPaneCtrl();
  ~KvGeneralSettingsPaneCtrl() override;

  KvCAccountsManager* accountsManager() const { return accountsManager_; }
  void setAccountsManager(KvCAccountsManager* manager) { accountsManager_ = manager; }
  KvCDAccount* currentAcc() const { return currentAcc_; }
  void setCurrentAcc(KvCDAccount* account);

  void loadGuiElements() override;
  void unloadGuiElements() override;
  void updateGui() override;
  void layout() override;

  // The widget folder, created when missing; empty when it cannot be made.
  static QString groupContainerURL();
  void updateNotificationCenterWidgetCheckbox();

  // Actions (also what the tests drive).
  void changeTitle();
  void changeComment();
  void changeStartBalance();
  void changeCurrency();
  void changeColor(QObject* sender);
  void changeColorMarked();
  void changeIncludedInFunds();
  void changeOldAccount();
  void resetAllWarnings();
  void showInNotificationCenterChanged();
  void showAccountBalanceInNCChanged();
  void imageViewDidChangeImage(KvImageViewEditable& view, const QImage& image) override;
  void imageViewDidChangeImageToSVGNamed(KvImageViewEditable& view, const QString& name) override;
  void colorThemeDidChange();

  // The controls, for the settings view's tests and the gallery; null while unloaded.
  KvTextField* accountNameField() const;
  KvTextField* startBalanceField() const;
  KvTextField* commentField() const;
  KvPopUpButton* currencyPopUp() const;
  KvColorChooserButton* colorChooser() const;
  KvCheckbox* colorMarkedCheckbox() const;
  KvCheckbox* showInNotificationCenterCheckbox() const;
  KvCheckbox* showAccountBalanceCheckbox() const;
  KvCheckbox* includeInFundsCheckbox() const;
  KvCheckbox* oldAccountCheckbox() const;
  KvImageViewEditable* imageView() const;
  KvLabel* widgetNoticeLabel() const;
  KvButton* resetAllWarningsButton() const;
  QFileSystemWatcher* widgetFolderWatcher() const { return watcher_.get(); }

 private:
  void restartWatcher();
  void showWidgetNotice(const QString& text);

  KvCAccountsManager* accountsManager_ = nullptr;  // not owned
  KvCDAccount* currentAcc_ = nullptr;              // not owned
  std::unique_ptr<QFileSystemWatcher> watcher_;
  std::uint64_t themeToken_ = 0;

  QPointer<KvImageViewEditable> imageView_;
  QPointer<KvLabel> accountNameLabel_, colorLabel_, startBalanceLabel_, currencyLabel_;
  QPointer<KvLabel> includeInFundsInfoLabel_, deactivatedAccountInfoLabel_, commentLabel_;
  QPointer<KvLabel> widgetNoticeLabel_;
  QPointer<KvTextField> accountNameField_, startBalanceField_, commentField_;
  QPointer<KvColorChooserButton> colorChooser_;
  QPointer<KvCheckbox> colorMarkedCheckbox_, widgetCheckbox_, balanceCheckbox_;
  QPointer<KvCheckbox> includeInFundsCheckbox_, oldAccountCheckbox_;
  QPointer<KvView> separatorLineView_;
  QPointer<KvPopUpButton> currencyPopUp_;
  QPointer<KvButton> resetAllWarningsButton_;
};
