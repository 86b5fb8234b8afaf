#pragma once

#include "KvView.h"

class KvButton;
class KvCOpenDatabaseManager;
class KvCheckbox;
class KvLabel;
class KvTableView;
class KvViewBorderedContainerView;

// The view of the saved-passwords pane: above, the open database's password (add or change,
// remove, remember in the keychain); below, the bordered list of saved PINs, passwords and
// allowed devices with its delete button, or a description while the list is empty. It shows
// only names, never a secret. The open-database manager is not owned. Main thread only.
class KvKeyChainPrefPanView : public KvView {
 public:
  explicit KvKeyChainPrefPanView(const QRectF& frame);
  ~KvKeyChainPrefPanView() override;

  // Shows the password state of `manager`'s database (none: every password control hidden).
  void updateDatabasePasswordGUIWith(KvCOpenDatabaseManager* manager);
  KvCOpenDatabaseManager* openDatabaseManager() const { return openDatabaseManager_; }
  // The bordered list is hidden while the table has no rows.
  void updateVisibilityOfBorderView();

  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;

  KvTableView* tableView() const { return tableView_; }
  KvButton* deleteButton() const { return deleteButton_; }
  KvLabel* infoLabel() const { return infoLabel_; }
  KvCheckbox* saveToKeychainCheckbox() const { return saveToKeychainCheckbox_; }
  KvButton* addOrChangeDatabasePasswordButton() const { return addOrChangeButton_; }
  KvButton* deleteDatabasePasswordButton() const { return deletePasswordButton_; }
  KvLabel* databasePasswordLabel() const { return databasePasswordLabel_; }
  KvLabel* savedPINsLabel() const { return savedPINsLabel_; }
  KvViewBorderedContainerView* borderView() const { return borderView_; }

 private:
  KvCOpenDatabaseManager* openDatabaseManager_ = nullptr;  // not owned
  // The controls are children of this view and live as long as it.
  KvLabel* databasePasswordLabel_ = nullptr;
  KvButton* addOrChangeButton_ = nullptr;
  KvButton* deletePasswordButton_ = nullptr;
  KvCheckbox* saveToKeychainCheckbox_ = nullptr;
  KvLabel* savedPINsLabel_ = nullptr;
  KvViewBorderedContainerView* borderView_ = nullptr;
  KvTableView* tableView_ = nullptr;
  KvLabel* infoLabel_ = nullptr;
  KvButton* deleteButton_ = nullptr;
};
