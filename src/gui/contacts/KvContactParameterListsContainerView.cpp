/*
 * Spreads five parameter lists over two bands of a background view. setLists stores the lists and
 * adopts those that are not yet children, and both it and a frame change end in layoutSubviews,
 * which gives list i the frame i of listFrames. The order accounts, addresses, other names,
 * e-mails, phones therefore has to be the same in both functions.
 */
#include "KvContactParameterListsContainerView.h"

#include <cmath>

void KvContactParameterListsContainerView::setLists(KvOsxParameterList* accountRelationships,
                                                    KvOsxParameterList* addresses,
                                                    KvOsxParameterList* otherNames,
                                                    KvOsxParameterList* emails,
                                                    KvOsxParameterList* phones) {
  accountRelationshipsList_ = accountRelationships;
  addressList_ = addresses;
  otherNamesList_ = otherNames;
  emailList_ = emails;
  phoneList_ = phones;
  for (KvOsxParameterList* list : {accountRelationships, addresses, otherNames, emails, phones})
    if (list && list->parentWidget() != this) addSubview(list);
  layoutSubviews();
}

void KvContactParameterListsContainerView::setFrame(const QRectF& frame) {
  KvOsxBackgroundView::setFrame(frame);
  layoutSubviews();
}

QList<QRectF> KvContactParameterListsContainerView::listFrames() const {
  const QRectF r = bounds().adjusted(20, 8, -20, -8);
  // With bounds of 600 by 400 the inner area is 560 by 384: half is 276, third 182, upper 251 and
  // lower 125. The upper band then starts at 141 and ends at 392.
  const double half = std::ceil((r.width() - 8) / 2), third = std::ceil((r.width() - 16) / 3);
  const double upper = std::ceil((r.height() - 8) / 3 * 2);
  const double lower = std::ceil(r.height() - upper - 8);
  const double y = r.y() + lower + 8;
  return {QRectF(r.x(), y, half, upper), QRectF(r.x() + half + 8, y, half, upper),
          QRectF(r.x(), r.y(), third, lower), QRectF(r.x() + third + 8, r.y(), third, lower),
          QRectF(r.x() + 2 * (third + 8), r.y(), third, lower)};
}

void KvContactParameterListsContainerView::layoutSubviews() {
  const QList<QRectF> frames = listFrames();
  const KvOsxParameterList* lists[] = {accountRelationshipsList_, addressList_, otherNamesList_,
                                       emailList_, phoneList_};
  for (int i = 0; i < 5; ++i)
    if (auto* list = const_cast<KvOsxParameterList*>(lists[i])) list->setFrame(frames[i]);
}
