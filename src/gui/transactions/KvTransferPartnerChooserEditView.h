#pragma once

#include <QtCore/QPointer>
#include <QtCore/QVariant>

#include "KvView.h"

class KvButton;
class KvCDAccount;
namespace kvp {
class ManagedObject;
}
class KvCDBasisEntry;
class KvCOpenDatabaseManager;
class KvLabel;
class KvMenu;
class KvPopUpButton;
class KvSearchField;
class KvSegmentedControl;
class KvTextField;
class KvTransferPartnerChooserEditViewDelegate;
class KvViewBorderedContainerView;
class QListWidget;
class QTimer;

// The content of the transfer-partner chooser's popover: a three-segment control chooses free
// text, a contact (searched among the database's contacts, each followed by its bank accounts) or
// a transfer to another account (from the account tree without the edited entries' accounts,
// retired accounts and folders left empty). The choice goes to the delegate; the view itself
// changes nothing. The contact search runs 0.25 s after the last keystroke, on a timer owned by
// the view. Main thread only; entries, database and delegate are not owned.
class KvTransferPartnerChooserEditView : public KvView {
 public:
  enum Type : qint64 { Text = 0, Contact = 1, Transfer = 2, Multiple = 999 };
  static constexpr int kSearchDelayMs = 250;

  KvTransferPartnerChooserEditView(const QRectF& frame, const QList<KvCDBasisEntry*>& entries,
                                   KvCOpenDatabaseManager* database, QWidget* parent = nullptr);
  ~KvTransferPartnerChooserEditView() override;

  double neededWidth() const;
  double neededHeightValue() const;
  std::optional<double> neededHeight() const override { return neededHeightValue(); }
  std::optional<double> neededHeightForWidth(double) const override { return neededHeightValue(); }
  bool willClose() const { return willClose_; }
  void setWillClose(bool on) { willClose_ = on; }
  KvTransferPartnerChooserEditViewDelegate* delegate() const { return delegate_; }
  void setDelegate(KvTransferPartnerChooserEditViewDelegate* delegate) { delegate_ = delegate; }
  qint64 currentSelectedType() const { return currentSelectedType_; }

  // The object the view opens with: a text, a contact or bank account, an account, or an empty
  // list for multiple values; invalid without entries.
  QVariant transferObjectForSelectedEntries() const;
  void changeTransferObjectToObject(const QVariant& object);
  void changeTransferPartnerType(qint64 type);
  void updateGui();
  void finishAndUseTextValue();
  void freetextDidFinish();
  void fetchContactsAndUpdateGui();
  void selectContact();
  void transferAccountChanged(const QVariant& object);
  // The accounts pop-up's menu: "_NO_TRANSFER", then the account tree.
  KvMenu* menuForAvailableAccounts();
  // Moves the contact selection by one row (−1 up, +1 down), never past the ends.
  void moveContactSelection(int step);
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;

  KvSegmentedControl* typeControl() const { return segmented_; }
  KvTextField* freetextTextfield() const { return freetext_; }
  KvButton* doneButton() const { return doneButton_; }
  KvSearchField* contactsSearchField() const { return searchField_; }
  QListWidget* contactsTableView() const { return table_; }
  KvLabel* contactsDescriptionLabel() const { return descriptionLabel_; }
  KvPopUpButton* accountsPopUpButton() const { return accountsPopUp_; }
  KvLabel* multipleValuesLabel() const { return multipleLabel_; }
  QTimer* contactsSearchTimer() const { return searchTimer_; }
  const QVariantList& foundContacts() const { return foundContacts_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void loadGuiElements();
  void restartSearchTimer();
  void makeTextFieldForCurrentTypeFirstResponder();
  QString searchTextForContact() const;
  void reloadTable();

  QList<KvCDBasisEntry*> entries_;
  KvCOpenDatabaseManager* database_ = nullptr;  // not owned
  KvTransferPartnerChooserEditViewDelegate* delegate_ = nullptr;
  QString transferText_;
  bool hasTransferText_ = false;
  kvp::ManagedObject* transferContact_ = nullptr;  // contact or bank account; not owned
  KvCDAccount* transferAccount_ = nullptr;         // not owned
  qint64 currentSelectedType_ = Text;
  bool needsLayout_ = false;
  bool changingType_ = false;
  bool willClose_ = false;
  bool syncingSegment_ = false;  // the segmented control is being set to the type
  QVariantList foundContacts_;
  KvSegmentedControl* segmented_ = nullptr;
  KvTextField* freetext_ = nullptr;
  KvButton* doneButton_ = nullptr;
  KvSearchField* searchField_ = nullptr;
  KvViewBorderedContainerView* border_ = nullptr;
  QListWidget* table_ = nullptr;
  KvLabel* descriptionLabel_ = nullptr;
  KvPopUpButton* accountsPopUp_ = nullptr;
  KvLabel* multipleLabel_ = nullptr;
  QTimer* searchTimer_ = nullptr;  // child of the view
};
