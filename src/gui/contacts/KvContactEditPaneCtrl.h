#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>

#include "KvCContactListGuiProtocol.h"
#include "KvContactContentViewCtrlProtocol.h"
#include "KvContactEditCommentsAndTagsViewCtrl.h"
#include "KvContactEditNamesAndImageViewCtrl.h"
#include "KvContactEditPropertiesListsViewCtrl.h"
#include "KvContactPaneView.h"
#include "KvViewDelegateProtocol.h"

class KvCContactManager;
class KvScrollView;

// The pane of one database contact: names and picture on top, the five property lists in the
// middle, colour, note and keywords at the bottom. The section's edit button switches between
// showing and editing; leaving edit mode ends the running edit first and saves the database when
// it has changes (a failed save is presented and the pane stays showing). Every change goes to
// the contact manager at once; the pane refreshes from the manager's callbacks and empties when
// its contact is deleted. Registered with the manager while it has one. Main thread only.
class KvContactEditPaneCtrl : public QObject,
                              public KvContactContentViewCtrlProtocol,
                              public KvCContactListGuiProtocol,
                              public KvViewDelegateProtocol {
 public:
  explicit KvContactEditPaneCtrl(const QRectF& frame = QRectF(0, 0, 300, 300));
  ~KvContactEditPaneCtrl() override;

  bool loadGuiForSimpleModus() const { return loadGuiForSimpleModus_; }
  void setLoadGuiForSimpleModus(bool on) { loadGuiForSimpleModus_ = on; }
  KvCContactManager* contactManager() const { return manager_; }
  void setContactManager(KvCContactManager* manager);
  KvCDContact* contact() const { return contact_; }
  void setContact(KvCDContact* contact);
  KvContactsSectionGuiCtrl* contactSectionGuiCtrl() const { return section_; }

  // ---- KvContactContentViewCtrlProtocol.
  QWidget* contentView() override;
  void contentViewWillMoveToContactsSectionGuiCtrl(KvContactsSectionGuiCtrl* section) override;
  void contentViewDidRemoveFromContactsSectionGuiCtrl(KvContactsSectionGuiCtrl* section) override;
  bool isEditPane() const override { return true; }
  bool isEditMode() const override { return isEditMode_; }
  void setIsEditMode(bool on) override;
  void setToEditableModeAndSelectFirstTextField() override;

  void updateEditButtonTitle();
  void updateFromContact();
  void loadGui();
  void unloadGui();
  bool guiIsLoaded() const { return guiIsLoaded_; }
  void layoutSubviews() { layoutSubviewsAnimated(false); }
  void layoutSubviewsAnimated(bool animated);
  // Ends any edit in the window, so a field stores its text before an undo, a redo or a mode
  // change.
  void resignActualFirstResponder();
  // Tab follows the layout: the names, the property lists (bank accounts, addresses, other
  // names, e-mails, phones), then colour, note and keywords; again after each list's rebuild.
  void chainKeyViews();

  KvContactEditNamesAndImageViewCtrl* namesAndImagesView() const { return namesAndImagesView_; }
  KvContactEditPropertiesListsViewCtrl* propertyListsView() const { return propertyListsView_; }
  KvContactEditCommentsAndTagsViewCtrl* commentsAndTagsView() const { return commentsAndTagsView_; }
  // The scroll view filling the pane that holds the three parts.
  KvScrollView* scrollView() const { return scrollView_; }

  // The scrolled document narrowed or widened by a scroller coming or going: the parts follow.
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

  // ---- KvCContactListGuiProtocol.
  void personListUpdated() override { updateFromContact(); }
  void companiesListUpdated() override { updateFromContact(); }
  void bothListsUpdated() override { updateFromContact(); }
  void contactWillBeDeleted(KvCDContact* contact) override;
  void updateContactKeyPath(KvCDContact* contact, const QString& keyPath) override;
  void contactsManagerWillDeallocate(KvCContactManager* manager) override;

 private:
  void saveIfNeeded();

  QPointer<KvContactPaneView> view_;
  QPointer<KvScrollView> scrollView_;
  KvCDContact* contact_ = nullptr;               // dropped when deleted
  KvCContactManager* manager_ = nullptr;         // not owned
  KvContactsSectionGuiCtrl* section_ = nullptr;  // not owned
  bool isEditMode_ = false, guiIsLoaded_ = false, loadGuiForSimpleModus_ = true;
  bool layingOut_ = false;
  QPointer<KvContactEditNamesAndImageViewCtrl> namesAndImagesView_;
  QPointer<KvContactEditCommentsAndTagsViewCtrl> commentsAndTagsView_;
  QPointer<KvContactEditPropertiesListsViewCtrl> propertyListsView_;
};
