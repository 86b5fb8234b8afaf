/*
 * Arranges five parameter lists, each inside its own holder view, with one-pixel separators
 * between them: bank accounts and addresses above, other names, e-mails and phones in a row below.
 * Contact, manager and mode are passed straight on to the lists, which do the actual showing and
 * editing. Heights flow the other way: the lists report what they need, neededHeightForViewWidth
 * adds it up for the pane, and layoutSubviews divides the frame the pane then gives. Both use the
 * same helpers and must count the same separators and insets, or lists get cut.
 */
#include "KvContactEditPropertiesListsViewCtrl.h"

#include <algorithm>
#include <cmath>

#include "KvOsxParameterList.h"
#include "Localization.h"

KvContactEditPropertiesListsViewCtrl::KvContactEditPropertiesListsViewCtrl(const QRectF& frame,
                                                                           QWidget* parent)
    : KvView(frame, parent) {
  setBackgroundColor(KvColor::kavaroContactContentBackgroundColor2());
  auto holder = [this] {
    auto* made = new KvView(QRectF(0, 0, 100, 100));
    addSubview(made);
    return made;
  };
  bankRelationsHolderView_ = holder();
  adressesHolderView_ = holder();
  otherNamesHolderView_ = holder();
  emailsHolderView_ = holder();
  phonesHolderView_ = holder();
  auto separator = [this] {
    auto* made = new KvView(QRectF(0, 0, 1, 1));
    made->setBackgroundColor(KvColor::kavaroContactBorderColor());
    addSubview(made);
    return made;
  };
  seperatorViewYTop_ = separator();
  seperatorViewYBottom_ = separator();
  seperatorViewYMiddle_ = separator();
  seperatorViewXMiddle_ = separator();
  seperatorViewX_1_3_ = separator();
  seperatorViewX_2_3_ = separator();
  auto list = [](KvView* holderView, int mode, const char* title) {
    // The inset of 4 on each side is the 8 that holderHeightFor adds, and layoutSubviews applies
    // it again; the three must change together.
    auto* made = new KvOsxParameterList(holderView->bounds().adjusted(4, 4, -4, -4));
    made->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    made->setMode(mode);
    made->setTitle(kvp::tr(title));
    holderView->addSubview(made);
    return made;
  };
  accountRelationshipsList_ = list(bankRelationsHolderView_, 3, "_CONTACT_ACCOUNT_RELATIONSHIPS");
  addressList_ = list(adressesHolderView_, 2, "_CONTACT_ADDRESSES");
  otherNamesList_ = list(otherNamesHolderView_, 4, "_CONTACT_OTHER_NAMES");
  emailList_ = list(emailsHolderView_, 0, "_CONTACT_EMAILS");
  phoneList_ = list(phonesHolderView_, 1, "_CONTACT_PHONE_NUMBERS");
  layoutSubviews();
}

// The lists are child widgets and outlive this destructor body, so they are detached from the
// manager here while still intact.
KvContactEditPropertiesListsViewCtrl::~KvContactEditPropertiesListsViewCtrl() {
  for (KvOsxParameterList* list : lists()) list->setContactManager(nullptr);
}

// The order is also the Tab order, as the pane chains the lists' key views by walking this result.
// Lists already destroyed are left out.
QList<KvOsxParameterList*> KvContactEditPropertiesListsViewCtrl::lists() const {
  QList<KvOsxParameterList*> all;
  for (KvOsxParameterList* list : {accountRelationshipsList_.data(), addressList_.data(),
                                   otherNamesList_.data(), emailList_.data(), phoneList_.data()})
    if (list) all << list;
  return all;
}

void KvContactEditPropertiesListsViewCtrl::setContactManager(KvCContactManager* manager) {
  for (KvOsxParameterList* list : lists()) list->setContactManager(manager);
}

// The first list can answer for all, since the setter gives every list the same manager.
KvCContactManager* KvContactEditPropertiesListsViewCtrl::contactManager() const {
  return accountRelationshipsList_ ? accountRelationshipsList_->contactManager() : nullptr;
}

void KvContactEditPropertiesListsViewCtrl::setContact(KvCDContact* contact) {
  for (KvOsxParameterList* list : lists()) list->setContact(contact);
}

KvCDContact* KvContactEditPropertiesListsViewCtrl::contact() const {
  return accountRelationshipsList_ ? accountRelationshipsList_->contact() : nullptr;
}

void KvContactEditPropertiesListsViewCtrl::setIsEditMode(bool on) {
  for (KvOsxParameterList* list : lists()) list->setIsEditMode(on);
}

// Searches from the parent, so an edit in a sibling view can be ended too; without a parent the
// result is false.
bool KvContactEditPropertiesListsViewCtrl::finishFirstResponder() {
  return parentWidget() && KvView::finishFirstResponderOfView(parentWidget());
}

void KvContactEditPropertiesListsViewCtrl::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

// Rounds up so that a fraction does not cut the last line: 41.3 becomes 42, plus 8 makes 50. A
// list without a measured height counts as 0 and yields 8.
double KvContactEditPropertiesListsViewCtrl::holderHeightFor(const KvOsxParameterList* list) {
  return list ? std::ceil(list->neededHeight().value_or(0)) + 8 : 0;
}

double KvContactEditPropertiesListsViewCtrl::bottomRowHeight() const {
  return std::max({kLeastListHeight, holderHeightFor(otherNamesList_), holderHeightFor(emailList_),
                   holderHeightFor(phoneList_)});
}

// With bank 200, addresses 150 and a bottom row of 180, all above the least heights, side by side
// needs 200 + 180 + 3 = 383. Stacked needs 200 + 1 + 150 + 180 + 3 = 534. The 3 stands for the
// top, middle and bottom separators, the 1 for the line between the stacked lists.
double KvContactEditPropertiesListsViewCtrl::neededHeightForViewWidth(double width) const {
  const double bank = holderHeightFor(accountRelationshipsList_),
               addresses = holderHeightFor(addressList_);
  const double upper = sideBySide(width) ? std::max({kLeastListHeight, bank, addresses})
                                         : std::max(kLeastListHeight / 2, bank) + 1 +
                                               std::max(kLeastListHeight / 2, addresses);
  return upper + bottomRowHeight() + 3;
}

void KvContactEditPropertiesListsViewCtrl::layoutSubviews() {
  if (!phonesHolderView_) return;
  const QRectF b = bounds();
  const double x = b.x(), y = b.y(), W = b.width(), H = b.height();
  const double B = bottomRowHeight();
  // The last column of a row takes the rounding remainder, so no gap is left. A width of 300 gives
  // 150 + 1 + 149 above and 99 + 1 + 99 + 1 + 100 below. R is what remains for the upper part
  // after the bottom row and three separators.
  const double Hw = std::ceil((W - 1) / 2), Tw = std::floor((W - 2) / 3), R = H - B - 3;
  seperatorViewYTop_->setFrame(QRectF(x, y, W, 1));
  if (sideBySide(W)) {
    bankRelationsHolderView_->setFrame(QRectF(x, y + 1, Hw, R));
    seperatorViewXMiddle_->setFrame(QRectF(x + Hw, y + 1, 1, R));
    adressesHolderView_->setFrame(QRectF(x + Hw + 1, y + 1, W - Hw - 1, R));
  } else {
    // Too narrow for the bank accounts beside the addresses (a small screen, a large scale):
    // one above the other, each as wide as the pane, so their lines are not cut; each as high as
    // its lines need, the bank accounts taking half of what is left over.
    const double addresses = std::max(kLeastListHeight / 2, holderHeightFor(addressList_));
    // The bank accounts get half the height unless the addresses need more, but not less than
    // their own need. With R = 401, bank 100 and addresses 150, both above the least, each gets
    // 200; if the addresses need 300, the split is 100 and 300. If R is too small for both, the
    // addresses come out short.
    const double Rh =
        std::max(std::max(kLeastListHeight / 2, holderHeightFor(accountRelationshipsList_)),
                 std::min(std::floor((R - 1) / 2), R - 1 - addresses));
    bankRelationsHolderView_->setFrame(QRectF(x, y + 1, W, Rh));
    // The same separator that stands upright between the columns lies flat here.
    seperatorViewXMiddle_->setFrame(QRectF(x, y + 1 + Rh, W, 1));
    adressesHolderView_->setFrame(QRectF(x, y + 2 + Rh, W, R - Rh - 1));
  }
  // Counted from the bottom edge: separator, row of height B, separator. The upper part ends
  // exactly at this line, because R left out B + 3.
  seperatorViewYMiddle_->setFrame(QRectF(x, y + H - B - 2, W, 1));
  const double bottom = y + H - B - 1;
  otherNamesHolderView_->setFrame(QRectF(x, bottom, Tw, B));
  seperatorViewX_1_3_->setFrame(QRectF(x + Tw, bottom, 1, B));
  emailsHolderView_->setFrame(QRectF(x + Tw + 1, bottom, Tw, B));
  seperatorViewX_2_3_->setFrame(QRectF(x + 2 * Tw + 1, bottom, 1, B));
  phonesHolderView_->setFrame(QRectF(x + 2 * Tw + 2, bottom, W - 2 * Tw - 2, B));
  seperatorViewYBottom_->setFrame(QRectF(x, y + H - 1, W, 1));
  // The list frames are set outright, so the inset stays exact whatever autoresizing made of the
  // first 100 by 100 holders.
  for (KvView* holderView :
       {bankRelationsHolderView_.data(), adressesHolderView_.data(), otherNamesHolderView_.data(),
        emailsHolderView_.data(), phonesHolderView_.data()})
    for (QObject* child : holderView->children())
      if (auto* list = dynamic_cast<KvOsxParameterList*>(child))
        list->setFrame(holderView->bounds().adjusted(4, 4, -4, -4));
}
