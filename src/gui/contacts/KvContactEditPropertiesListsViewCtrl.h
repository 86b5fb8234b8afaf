#pragma once

#include <QtCore/QPointer>

#include <cmath>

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
  // The least height at `width` that shows every list whole, each at least as high as the three
  // lists of the bottom row (140 points), besides the separators: the pane scrolls as a whole
  // instead of a list scrolling inside it or being squeezed until its lines are cut.
  double neededHeightForViewWidth(double width) const;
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
  // The least height of a list's holder: the bottom row's, and half of it for each of the bank
  // accounts and the addresses where they stand one above the other.
  static constexpr double kLeastListHeight = 140;
  // Whether the bank accounts stand beside the addresses at `width`.
  static bool sideBySide(double width) {
    return std::ceil((width - 1) / 2) >= kLeastSideBySideWidth;
  }
  // The height a list's holder needs to show the list whole (the list inset by 4 on each side).
  static double holderHeightFor(const KvOsxParameterList* list);
  double bottomRowHeight() const;

  QPointer<KvView> bankRelationsHolderView_, adressesHolderView_, otherNamesHolderView_,
      emailsHolderView_, phonesHolderView_;
  QPointer<KvView> seperatorViewYTop_, seperatorViewYBottom_, seperatorViewYMiddle_,
      seperatorViewXMiddle_, seperatorViewX_1_3_, seperatorViewX_2_3_;
  QPointer<KvOsxParameterList> accountRelationshipsList_, addressList_, otherNamesList_, emailList_,
      phoneList_;
};
