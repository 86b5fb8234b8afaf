#include "KvContactEditPaneCtrl.h"

#include <QtCore/QScopedValueRollback>

#include <algorithm>

#include "KvKeyViewChain.h"
#include "KvCContactManager.h"
#include "KvCDContact.h"
#include "KvCMocUndoManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvContactEditCommentsAndTagsViewCtrl.h"
#include "KvContactEditNamesAndImageViewCtrl.h"
#include "KvContactEditPropertiesListsViewCtrl.h"
#include "KvContactPaneView.h"
#include "KvContactsSectionGuiCtrl.h"
#include "KvContactFieldEditability.h"
#include "KvError.h"
#include "KvOsxParameterList.h"
#include "KvScrollView.h"
#include "Localization.h"
#include "NotificationCenter.h"

KvContactEditPaneCtrl::KvContactEditPaneCtrl(const QRectF& frame) {
  view_ = new KvContactPaneView(frame);
  view_->setBackgroundColor(KvColor::kavaroContactContentBackgroundColor1());
  view_->setLayoutFunction([this] { layoutSubviews(); });
  // The parts stand in a scrolled document: in a pane lower than they need (a window shrunk to
  // a small screen or at ratio 2) each keeps its height and the pane scrolls, instead of the
  // lists between them being squeezed until their controls are out of reach.
  auto* scroll = new KvScrollView(view_->bounds());
  view_->addSubview(scroll);
  scrollView_ = scroll;
  for (const QString& name :
       {KvCMocUndoManager::WillUndoNotification, KvCMocUndoManager::WillRedoNotification})
    kvp::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [this](const kvp::Notification&) { resignActualFirstResponder(); }, this);
}

KvContactEditPaneCtrl::~KvContactEditPaneCtrl() {
  setContactManager(nullptr);
  unloadGui();
  if (scrollView_ && scrollView_->documentView())
    scrollView_->documentView()->setViewDelegate(nullptr);
  delete view_.data();
}

QWidget* KvContactEditPaneCtrl::contentView() { return view_; }

void KvContactEditPaneCtrl::setContactManager(KvCContactManager* manager) {
  if (manager == manager_) return;
  if (manager_) manager_->removeContactListGuiController(this);
  manager_ = manager;
  if (manager_) manager_->addContactListGuiController(this);
  if (propertyListsView_) propertyListsView_->setContactManager(manager_);
}

void KvContactEditPaneCtrl::setContact(KvCDContact* contact) {
  if (contact == contact_) return;
  contact_ = contact;
  if (propertyListsView_) propertyListsView_->setContact(contact_);
  if (namesAndImagesView_) namesAndImagesView_->contactChanged();
  updateFromContact();
  if (namesAndImagesView_) namesAndImagesView_->layoutSubviews();
  layoutSubviews();
}

void KvContactEditPaneCtrl::contentViewWillMoveToContactsSectionGuiCtrl(
    KvContactsSectionGuiCtrl* section) {
  section_ = section;
  loadGui();
}

void KvContactEditPaneCtrl::contentViewDidRemoveFromContactsSectionGuiCtrl(
    KvContactsSectionGuiCtrl* /*section*/) {
  setContactManager(nullptr);
  unloadGui();
}

void KvContactEditPaneCtrl::loadGui() {
  if (guiIsLoaded_ || !view_) return;
  const QRectF b = view_->bounds();
  auto* names = new KvContactEditNamesAndImageViewCtrl(b);
  names->setContactEditPaneCtrl(this);
  names->setBackgroundColor(KvColor::kavaroContactContentBackgroundColor1());
  names->setIsEditMode(isEditMode_);
  auto* lists = new KvContactEditPropertiesListsViewCtrl(b);
  lists->setContactManager(manager_);
  lists->setContact(contact_);
  lists->setIsEditMode(isEditMode_);
  auto* comments = new KvContactEditCommentsAndTagsViewCtrl(b);
  comments->setContactEditPaneCtrl(this);
  comments->setBackgroundColor(KvColor::kavaroContactContentBackgroundColor1());
  scrollView_->addSubviewScrollable(names);
  scrollView_->addSubviewScrollable(lists);
  scrollView_->addSubviewScrollable(comments);
  scrollView_->documentView()->setViewDelegate(this);
  namesAndImagesView_ = names;
  propertyListsView_ = lists;
  commentsAndTagsView_ = comments;
  guiIsLoaded_ = true;
  // The lists make their rows (and in edit mode their new-entry rows) after the other parts'
  // controls: left in the order of their making, Tab would jump from the names to the comments
  // and only then visit the lists.
  // Each list is as high as its lines (a bank account's IBAN and bank name are not cut by a
  // scroller of its own inside the scrolling pane): a rebuild that changes that lays out again.
  for (KvOsxParameterList* list : lists->lists()) {
    list->setKeyViewsChangedHandler([this] { chainKeyViews(); });
    list->setNeededHeightChangedHandler([this] { layoutSubviews(); });
  }
  updateEditButtonTitle();
  updateFromContact();
  layoutSubviews();
  chainKeyViews();
}

void KvContactEditPaneCtrl::chainKeyViews() {
  if (!guiIsLoaded_ || !namesAndImagesView_ || !propertyListsView_ || !commentsAndTagsView_) return;
  QList<QWidget*> order = namesAndImagesView_->keyViews();
  for (const KvOsxParameterList* list : propertyListsView_->lists()) order << list->keyViews();
  order << commentsAndTagsView_->keyViews();
  KvKeyViewChain::chain(order);
}

void KvContactEditPaneCtrl::unloadGui() {
  if (!guiIsLoaded_) return;
  if (propertyListsView_)
    for (KvOsxParameterList* list : propertyListsView_->lists()) {
      list->setKeyViewsChangedHandler(nullptr);
      list->setNeededHeightChangedHandler(nullptr);
    }
  delete namesAndImagesView_.data();
  delete propertyListsView_.data();
  delete commentsAndTagsView_.data();
  guiIsLoaded_ = false;
}

void KvContactEditPaneCtrl::layoutSubviewsAnimated(bool animated) {
  if (!guiIsLoaded_ || !view_ || !scrollView_ || layingOut_) return;
  const QScopedValueRollback<bool> laying(layingOut_, true);
  const QRectF b = view_->bounds();
  scrollView_->setFrame(b);
  // As high as the pane, or as the parts need where that is higher. The width may lose a
  // scroller once the height is set: measured again at the width the document keeps.
  double W = b.width(), H = b.height(), n = 0, c = 0;
  for (int pass = 0; pass < 2; ++pass) {
    n = namesAndImagesView_->neededHeightForViewWidth(W);
    c = commentsAndTagsView_->neededHeightForViewWidth(W);
    const double needed = n + propertyListsView_->neededHeightForViewWidth(W) + c;
    scrollView_->setScrollableContentSize(QSizeF(b.width(), std::max(b.height(), needed)));
    W = scrollView_->contentSizeOfScrollableContent().width();
    H = scrollView_->contentSizeOfScrollableContent().height();
  }
  const double x = 0, y = 0;
  namesAndImagesView_->setFrameAnimated(QRectF(x, y, W, n), animated);
  commentsAndTagsView_->setFrame(QRectF(x, y + H - c, W, c));
  propertyListsView_->setFrame(QRectF(x, y + n, W, H - n - c));
}

void KvContactEditPaneCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& frame) {
  if (!scrollView_ || &view != scrollView_->documentView() || !propertyListsView_) return;
  if (frame.width() != propertyListsView_->frame().width()) layoutSubviews();
}

void KvContactEditPaneCtrl::resignActualFirstResponder() { kvEndEditingInWindow(view_); }

void KvContactEditPaneCtrl::setIsEditMode(bool on) {
  if (on == isEditMode_) return;
  resignActualFirstResponder();
  isEditMode_ = on;
  if (namesAndImagesView_) namesAndImagesView_->setIsEditMode(on);
  if (propertyListsView_) propertyListsView_->setIsEditMode(on);
  layoutSubviewsAnimated(true);
  updateEditButtonTitle();
  if (!on) saveIfNeeded();
}

void KvContactEditPaneCtrl::saveIfNeeded() {
  KvCOpenDatabaseManager* database = manager_ ? manager_->openDatabaseManager() : nullptr;
  if (!database || !database->hasChangesToSave()) return;
  KvErrorPtr error;
  if (database->saveChanges(&error)) return;
  // A failure without a reason (the metadata file) is still a failure the user must hear of.
  if (!error) error = KvError::errorWithTitleDescription(QString(), kvp::tr("_UNKNOWN_ERROR"));
  database->presentError(error);
}

void KvContactEditPaneCtrl::setToEditableModeAndSelectFirstTextField() {
  if (!isEditMode_) setIsEditMode(true);
  if (namesAndImagesView_) namesAndImagesView_->initialFirstResponderToFirstNameTextField();
}

void KvContactEditPaneCtrl::updateEditButtonTitle() {
  if (section_)
    section_->setEditContactButtonTitle(isEditMode_ ? kvp::tr("_DONE") : kvp::tr("_EDIT"));
}

void KvContactEditPaneCtrl::updateFromContact() {
  if (contact_ && (contact_->isDeleted() || !contact_->managedObjectContext())) {
    setContact(nullptr);
    return;
  }
  if (namesAndImagesView_) namesAndImagesView_->updateFromContact();
  if (commentsAndTagsView_) commentsAndTagsView_->updateFromContact();
}

void KvContactEditPaneCtrl::contactWillBeDeleted(KvCDContact* contact) {
  if (contact && contact == contact_) setContact(nullptr);
}

void KvContactEditPaneCtrl::updateContactKeyPath(KvCDContact* contact, const QString&) {
  if (contact && contact == contact_) updateFromContact();
}

void KvContactEditPaneCtrl::contactsManagerWillDeallocate(KvCContactManager* manager) {
  if (manager == manager_) manager_ = nullptr;
}
