#pragma once

#include <QtCore/QPointer>

#include "KvOsxBackgroundView.h"
#include "KvOsxParameterList.h"

// A background that holds the five property lists of a contact (set by whoever builds it) in
// two bands: bank accounts and addresses above, other names, e-mail addresses and phone numbers
// below. Unflipped (the lower band at the bottom); main thread only.
class KvContactParameterListsContainerView : public KvOsxBackgroundView {
 public:
  using KvOsxBackgroundView::KvOsxBackgroundView;

  void setLists(KvOsxParameterList* accountRelationships, KvOsxParameterList* addresses,
                KvOsxParameterList* otherNames, KvOsxParameterList* emails,
                KvOsxParameterList* phones);
  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;

  // The frames the layout gives, in unflipped coordinates (y from the bottom): bank accounts,
  // addresses, other names, e-mails, phones.
  QList<QRectF> listFrames() const;

 private:
  QPointer<KvOsxParameterList> accountRelationshipsList_, addressList_, otherNamesList_, emailList_,
      phoneList_;
};
