/*
 * Moves the note, keywords and colour both ways between the controls and the pane's contact.
 * Setting a pane builds the controls, updateFromContact fills them, and the change handlers write
 * back through the pane's contact manager. The contact is asked from the pane at each use and not
 * kept here, so an edit goes to the one the pane holds at that moment. Controls can be unbuilt, so
 * filling, layout and handlers test their pointers.
 */
#include "KvContactEditCommentsAndTagsViewCtrl.h"

#include <cmath>

#include "FontTable.h"
#include "KvCContactManager.h"
#include "KvCDContact.h"
#include "KvColorChooserButton.h"
#include "KvContactEditPaneCtrl.h"
#include "KvLabel.h"
#include "KvOsxTextView.h"
#include "KvTextView.h"
#include "Localization.h"

KvContactEditCommentsAndTagsViewCtrl::KvContactEditCommentsAndTagsViewCtrl(const QRectF& frame,
                                                                           QWidget* parent)
    : KvView(frame, parent) {
  setBackgroundColor(KvColor::kavaroContactContentBackgroundColor1());
}

KvContactEditCommentsAndTagsViewCtrl::~KvContactEditCommentsAndTagsViewCtrl() { unloadGui(); }

// False without a pane, so the height is then reckoned for the full set of controls.
bool KvContactEditCommentsAndTagsViewCtrl::simpleMode() const {
  return pane_ && pane_->loadGuiForSimpleModus();
}

// Builds and places controls but fills in no values; that takes a call of updateFromContact. A
// null pane leaves existing controls standing, and their handlers then return early.
void KvContactEditCommentsAndTagsViewCtrl::setContactEditPaneCtrl(KvContactEditPaneCtrl* pane) {
  if (pane == pane_) return;
  pane_ = pane;
  if (pane_) loadGui();
}

// Creates only controls whose pointer is null, so a repeated call makes no duplicates.
void KvContactEditCommentsAndTagsViewCtrl::loadGui() {
  auto label = [this](const char* key) {
    auto* made = new KvLabel(QRectF(0, 0, 100, 16));
    made->setText(kvp::tr(key));
    made->setFont(kvp::FontTable::systemFont(11));
    made->setTextColor(KvColor::kavaroContactLabelFontColor());
    addSubview(made);
    return made;
  };
  auto text = [this](void (KvContactEditCommentsAndTagsViewCtrl::*handler)()) {
    auto* made = new KvTextView(QRectF(0, 0, 100, 46));
    made->setTargetAction(this, [this, handler](KvTextView&) { (this->*handler)(); });
    addSubview(made);
    return made;
  };
  if (!simpleMode()) {
    if (!colorLabel_) colorLabel_ = label("_ACC_SETTINGS_COLOR");
    if (!colorButton_) {
      auto* button = new KvColorChooserButton(QRectF(0, 0, 100, 46));
      // Reads the label's font, so the label has to be made before the button.
      button->setFontSize(colorLabel_->font().pointSizeF());
      button->setActionForTarget(QStringLiteral("colorDidChange:"), this,
                                 [this](const QVariant&) { colorDidChange(); });
      addSubview(button);
      colorButton_ = button;
    }
  }
  if (!commentsLabel_) commentsLabel_ = label("_CONTACT_NOTE");
  if (!commentsTextView_)
    commentsTextView_ = text(&KvContactEditCommentsAndTagsViewCtrl::commetsDidChange);
  if (!simpleMode()) {
    if (!tagsLabel_) tagsLabel_ = label("_CONTACT_KEY_WORDS");
    if (!tagsTextView_) {
      tagsTextView_ = text(&KvContactEditCommentsAndTagsViewCtrl::tagsDidChange);
      tagsTextView_->textView()->setHoldsWords(true);
    }
  }
  layoutSubviews();
}

void KvContactEditCommentsAndTagsViewCtrl::unloadGui() {
  // Deleting a control clears its QPointer, so loadGui can build it anew; deleting a null entry
  // does nothing.
  for (QWidget* control : std::initializer_list<QWidget*>{
           colorLabel_, colorButton_, commentsLabel_, commentsTextView_, tagsLabel_, tagsTextView_})
    delete control;
}

void KvContactEditCommentsAndTagsViewCtrl::updateFromContact() {
  KvCDContact* contact = pane_ ? pane_->contact() : nullptr;
  // Without a contact the controls keep what they show.
  if (!contact) return;
  if (commentsTextView_) commentsTextView_->setText(contact->comment());
  if (tagsTextView_) tagsTextView_->setText(contact->keywords());
  if (colorButton_) colorButton_->setColor(contact->colorObject().value_or(KvColor::clearColor()));
}

double KvContactEditCommentsAndTagsViewCtrl::neededHeightForViewWidth(double width) const {
  // Both heights are the end of the last control plus a margin of 16: 34 + 46 + 16 = 96 for one
  // row, 178 + 46 + 16 = 240 for three stacked pairs.
  return width > 500 || simpleMode() ? 96 : 240;
}

void KvContactEditCommentsAndTagsViewCtrl::setFrame(const QRectF& frame) {
  // Compared before the base call, which replaces the old frame. A mere move needs no new layout.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvContactEditCommentsAndTagsViewCtrl::layoutSubviews() {
  const QRectF b = bounds();
  const double x = b.x(), y = b.y(), W = b.width();
  if (W > 500) {
    const double w = W - 32;
    double c = x + 16, width = std::round((w - 8) / 2);
    if (colorLabel_ && colorButton_) {
      // The colour gets a quarter of a half column. For W = 600, K is 70, the note starts at x +
      // 94 and is 241 wide, and the keywords run from x + 343 to x + 584, leaving 16 at the right.
      const double K = std::round(std::round((w - 8) / 2) / 4);
      colorLabel_->setFrame(QRectF(x + 16, y + 16, K, 16));
      colorButton_->setFrame(QRectF(x + 16, y + 34, K, 46));
      c = x + 16 + K + 8;
      width = std::round((W - 48 - K) / 2);
    }
    if (commentsLabel_) commentsLabel_->setFrame(QRectF(c, y + 16, width, 16));
    if (tagsLabel_) tagsLabel_->setFrame(QRectF(c + width + 8, y + 16, width, 16));
    if (commentsTextView_) commentsTextView_->setFrame(QRectF(c, y + 34, width, 46));
    if (tagsTextView_) tagsTextView_->setFrame(QRectF(c + width + 8, y + 34, width, 46));
    return;
  }
  double top = y + 16;
  const double width = W - 32;
  // The top moves on only when there is a view, so an unbuilt control leaves no gap. A label
  // advances 18 (2 below it), a field 54 (8 below it).
  auto place = [&](QWidget* view, double height, double advance) {
    if (auto* v = kvp::ViewInterface::viewOf(view)) {
      v->setFrame(QRectF(x + 16, top, width, height));
      top += advance;
    }
  };
  place(colorLabel_, 16, 18);
  place(colorButton_, 46, 54);
  place(commentsLabel_, 16, 18);
  place(commentsTextView_, 46, 54);
  place(tagsLabel_, 16, 18);
  place(tagsTextView_, 46, 54);
}

void KvContactEditCommentsAndTagsViewCtrl::colorDidChange() {
  if (!pane_ || !pane_->contactManager() || !pane_->contact() || !colorButton_) return;
  pane_->contactManager()->setColorForContact(colorButton_->color(), pane_->contact());
}

void KvContactEditCommentsAndTagsViewCtrl::commetsDidChange() {
  if (!pane_ || !pane_->contactManager() || !pane_->contact() || !commentsTextView_) return;
  pane_->contactManager()->setCommentForContact(commentsTextView_->text(), pane_->contact());
}

void KvContactEditCommentsAndTagsViewCtrl::tagsDidChange() {
  if (!pane_ || !pane_->contactManager() || !pane_->contact() || !tagsTextView_) return;
  pane_->contactManager()->setKeywordsForContact(tagsTextView_->text(), pane_->contact());
}
