#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRectF>

#include <memory>

#include "KvContactContentViewCtrlProtocol.h"
#include "KvButton.h"
#include "KvContactPaneView.h"
#include "KvImageView.h"
#include "KvLabel.h"

class KvCAddressBookPerson;

// The contacts section's pane for one address-book person found by a search: its picture, its
// name in two lines and a button that imports it as a contact of the database. Builds its
// controls when the section shows it and drops them when removed. Main thread only.
class KvContactABImportViewCtrl : public KvContactContentViewCtrlProtocol {
 public:
  explicit KvContactABImportViewCtrl(const QRectF& frame = QRectF(0, 0, 300, 300));
  ~KvContactABImportViewCtrl() override;

  void setABContactWithContactsSectionGuiCtrl(std::shared_ptr<const KvCAddressBookPerson> person,
                                              KvContactsSectionGuiCtrl* section);
  const KvCAddressBookPerson* adressbookPerson() const { return person_.get(); }

  QWidget* contentView() override;
  void contentViewWillMoveToContactsSectionGuiCtrl(KvContactsSectionGuiCtrl* section) override;
  void contentViewDidRemoveFromContactsSectionGuiCtrl(KvContactsSectionGuiCtrl* section) override;
  void updateFromABContact();
  void importContact();
  void layoutSubviews();

  KvImageView* imageView() const { return imageView_; }
  KvLabel* firstNameField() const { return firstNameField_; }
  KvLabel* lastNameField() const { return lastNameField_; }
  KvButton* importButton() const { return importButton_; }

 private:
  void unloadGui();

  QPointer<KvContactPaneView> view_;
  std::shared_ptr<const KvCAddressBookPerson> person_;
  KvContactsSectionGuiCtrl* section_ = nullptr;  // not owned
  bool guiIsLoaded_ = false;
  QPointer<KvImageView> imageView_;
  QPointer<KvLabel> firstNameField_, lastNameField_;
  QPointer<KvButton> importButton_;
};
