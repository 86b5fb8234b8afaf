#pragma once

#include <QtCore/QPointer>

#include "KvView.h"
#include "KvOsxParameterList.h"

class KvCContactManager;
class KvCDContact;

// The middle of the contact edit pane: the five property lists of a contact, bank accounts and
// addresses side by side above other names, e-mail addresses and phone numbers, between thin
// separators. Flipped; main thread only.
class KvContactEditPropertiesListsViewCtrl : public KvView {
 public:
  explicit KvContactEditPropertiesListsViewCtrl(const QRectF& frame = QRectF(),
                                                QWidget* parent = nullptr);
  ~KvContactEditPropertiesListsViewCtrl() override;

  void setContactManager(KvCContactManager* manager);
  KvCContactManager* contactManager() const;
  void setContact(KvCDContact* contact);
  KvCDContact* contact() const;
  void setIsEditMode(bool on);
  // Ends an edit inside the pane, so its text is stored.
  bool finishFirstResponder() override;
  void layoutSubviews() override;
  // The least height that keeps the bank-account and address lists as high as the three lists
  // below them (140 points) besides the bottom row and the separators: a pane lower than its
  // parts need scrolls instead of squeezing their new-entry rows out of sight.
  static double neededHeightForViewWidth(double /*width*/) { return 143 + 140; }
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override { setFrame(QRectF(frame().topLeft(), size)); }

  KvOsxParameterList* accountRelationshipsList() const { return accountRelationshipsList_; }
  KvOsxParameterList* addressList() const { return addressList_; }
  KvOsxParameterList* otherNamesList() const { return otherNamesList_; }
  KvOsxParameterList* emailList() const { return emailList_; }
  KvOsxParameterList* phoneList() const { return phoneList_; }
  QList<KvOsxParameterList*> lists() const;
  KvView* bankRelationsHolderView() const { return bankRelationsHolderView_; }
  KvView* adressesHolderView() const { return adressesHolderView_; }
  KvView* otherNamesHolderView() const { return otherNamesHolderView_; }
  KvView* emailsHolderView() const { return emailsHolderView_; }
  KvView* phonesHolderView() const { return phonesHolderView_; }
  KvView* seperatorViewXMiddle() const { return seperatorViewXMiddle_; }

 private:
  // The least width of the bank accounts' half beside the addresses: the captions and an IBAN in
  // a face not much smaller than the other values' beside the lines' labels.
  static constexpr double kLeastSideBySideWidth = 300;

  QPointer<KvView> bankRelationsHolderView_, adressesHolderView_, otherNamesHolderView_,
      emailsHolderView_, phonesHolderView_;
  QPointer<KvView> seperatorViewYTop_, seperatorViewYBottom_, seperatorViewYMiddle_,
      seperatorViewXMiddle_, seperatorViewX_1_3_, seperatorViewX_2_3_;
  QPointer<KvOsxParameterList> accountRelationshipsList_, addressList_, otherNamesList_, emailList_,
      phoneList_;
};
