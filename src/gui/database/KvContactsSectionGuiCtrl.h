#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

#include "KvCContactMergeGuiProtocol.h"
#include "KvContactContentViewCtrlProtocol.h"
#include "KvContactElement.h"
#include "KvContactMergeSheetTargetProtocol.h"
#include "KvContactsSectionGuiCtrlInterface.h"
#include "KvViewDelegateProtocol.h"

class KvButton;
class KvCContactMergeManager;
class KvContactDatasourceCtrlInterface;
class KvError;
class KvFunctionBar;
class KvFunctionBarButton;
class KvOpenDatabaseGuiCtrl;
class KvSearchField;
class KvTableView;
class KvView;
class KvVisualEffectView;

// The contacts section of the open-database window: on the left a search bar, the list of
// contacts and a bar with add and delete buttons; on the right the pane of the selected contact
// under a content bar with an edit button. The list and the panes come from the installed
// KvContactsPaneServices; the section runs the contact commands (add, delete, merge, address-book
// import) and its side of a merge. Main thread only.
class KvContactsSectionGuiCtrl : public QObject,
                                 public KvContactsSectionGuiCtrlInterface,
                                 public KvCContactMergeGuiProtocol,
                                 public KvContactMergeSheetTargetProtocol,
                                 public KvViewDelegateProtocol {
 public:
  explicit KvContactsSectionGuiCtrl(KvOpenDatabaseGuiCtrl* openDBGuiCtrl);
  ~KvContactsSectionGuiCtrl() override;

  // ---- Section contract.
  KvCOpenDatabaseManager* openDatabaseManager() const { return manager_; }
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override;
  void loadOrganizerGuiElements() override;
  void unloadOrganizerGuiElements() override;
  QWidget* currentOrganizerView() override;
  QWidget* currentOrganizerBar() override { return nullptr; }
  void organizerViewIsVisibleNow() override {}
  std::optional<KvColor> sectionBorderColor() override;
  bool hasContentViews() override { return true; }
  void loadContentGuiElements() override;
  void unloadContentGuiElements() override;
  void fireFirstResponderActionsBeforeUnload() override;
  QWidget* currentContentView() override;
  QWidget* currentContentBarView() override;

  // ---- For the data source, the panes and the window.
  KvContactDatasourceCtrlInterface* contactDatasourceCtrl() const { return datasource_.get(); }
  KvContactContentViewCtrlProtocol* contactContentViewCtrl() const { return pane_.get(); }
  // Replaces the pane (null: the placeholder pane).
  void setContactContentViewCtrl(std::unique_ptr<KvContactContentViewCtrlProtocol> pane);
  QList<KvContactElement> currentSelectedContacts() const;
  void selectContact(kvp::ManagedObject* contact) override;
  void contactSelectionDidChange() { updateFunctionBar(); }
  void updateFunctionBar();
  void setEditContactButtonTitle(const QString& title);
  void layoutEditButton();
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

  // ---- Search.
  void searchFieldDidBeginEditing();
  void searchFieldTextDidChange();
  void searchFieldDidEndEditing();
  void cancelSearching();
  void searchBarCancelButtonVisible(bool visible);

  // ---- Commands.
  void addContact();
  void deleteSelectedContacts();
  // The question for one contact (made, not shown); null for none.
  std::shared_ptr<KvError> deleteQuestionForContact(KvCDContact* contact) const;
  void askToDeleteContact(KvCDContact* contact);
  void deleteContactWithoutQuestion(KvCDContact* contact);
  void deleteContactsWithoutQuestion(const QList<KvCDContact*>& contacts);
  void editButtonAction();
  void convertABContactToNormalContact(const KvCAddressBookPerson* person);
  void mergeSelectedContacts(bool ask);
  void mergeContacts(const QList<KvContactElement>& contacts);
  KvCContactMergeManager* runningMergeManager() const { return merge_.get(); }

  // ---- Merge (KvCContactMergeGuiProtocol, KvContactMergeSheetTargetProtocol).
  void solveConflictTypeAndValuesForMergeManager(int type, const QVariantList& values,
                                                 KvCContactMergeManager* merge) override;
  void mergeFinished(KvCContactMergeManager* merge) override;
  void solveConflictWithTypeWithIndex(qint32 type, quint64 index) override;
  void cancelMergeFromMergeSheet() override;

  // ---- Parts (not owned by the caller).
  KvSearchField* contactSearchField() const;
  KvButton* cancelSearchButton() const;
  KvTableView* contactsTableView() const;
  KvFunctionBar* contactListFunctionBar() const;
  KvFunctionBarButton* addButton() const;
  KvFunctionBarButton* removeButton() const;
  KvButton* editContactButton() const;
  KvView* contentBarView() const;

 private:
  void putPaneIntoContainer();
  void present(const std::shared_ptr<KvError>& error) const;

  KvOpenDatabaseGuiCtrl* openDBGuiCtrl_;       // not owned
  KvCOpenDatabaseManager* manager_ = nullptr;  // not owned
  bool organizerGuiIsLoaded_ = false, contentGuiIsLoaded_ = false;
  std::unique_ptr<KvContactDatasourceCtrlInterface> datasource_;
  std::unique_ptr<KvCContactMergeManager> merge_;
  std::unique_ptr<KvContactContentViewCtrlProtocol> pane_;
  QPointer<KvVisualEffectView> organizerContainer_;
  QPointer<KvView> contentContainer_, contentBar_, searchBar_;
  QPointer<KvSearchField> searchField_;
  QPointer<KvButton> cancelButton_, editButton_;
  QPointer<KvTableView> table_;
  QPointer<KvFunctionBar> bar_;
  QPointer<KvFunctionBarButton> addButton_, removeButton_;
};
