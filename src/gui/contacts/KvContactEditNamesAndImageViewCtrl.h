#pragma once

#include <QtCore/QPointer>
#include <QtCore/QAbstractAnimation>

#include "KvImageViewEditableDelegateProtocol.h"
#include "KvView.h"
#include "KvCheckbox.h"
#include "KvImageViewEditable.h"
#include "KvTextField.h"

class KvContactEditPaneCtrl;

// The top of the contact edit pane: the picture and the names. Showing, the name stands in one
// or two lines beside a large picture; editing, six name fields in two columns, a smaller
// picture that can be replaced or removed and the company checkbox. Every edit goes to the
// contact manager at once, and only in edit mode. Flipped; main thread only.
class KvContactEditNamesAndImageViewCtrl : public KvView,
                                           public KvImageViewEditableDelegateProtocol {
 public:
  explicit KvContactEditNamesAndImageViewCtrl(const QRectF& frame = QRectF(),
                                              QWidget* parent = nullptr);

  KvContactEditPaneCtrl* contactEditPaneCtrl() const { return pane_; }
  void setContactEditPaneCtrl(KvContactEditPaneCtrl* pane) { pane_ = pane; }
  bool isEditMode() const { return isEditMode_; }
  void setIsEditMode(bool on);
  bool isCompany() const { return isCompany_; }

  void updateFromContact();
  void contactChanged();
  void initialFirstResponderToFirstNameTextField();
  double neededHeightForViewWidth(double /*width*/) const { return 98; }
  void layoutSubviews() override { layoutSubviewsAnimated(false); }
  void layoutSubviewsAnimated(bool animated);
  void setFrameAnimated(const QRectF& frame, bool animated);
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override {
    setFrame(QRectF(this->frame().topLeft(), size));
  }

  // Edit handlers (from the controls; public for the keyboard and tests).
  void prefixFieldDidChanged();
  void suffixFieldDidChanged();
  void firstNameDidChanged();
  void lastNameDidChanged();
  void companyNameDidChanged();
  void nickNameDidChanged();
  void isCompanyDidChanged();
  void imageViewDidChangeImage(KvImageViewEditable& view, const QImage& image) override;

  // The controls in keyboard order.
  QList<QWidget*> keyViews() const;
  KvTextField* prefixField() const { return prefixField_; }
  KvTextField* suffixField() const { return suffixField_; }
  KvTextField* nameField() const { return nameField_; }
  KvTextField* lastnameField() const { return lastnameField_; }
  KvTextField* companyNameField() const { return companyNameField_; }
  KvTextField* nicknameField() const { return nicknameField_; }
  KvImageViewEditable* imageView() const { return imageView_; }
  KvCheckbox* companyCheckBox() const { return companyCheckBox_; }

 private:
  void initializeGuiElements();
  // The pane's manager and contact when an edit may go through (edit mode, both present).
  bool editTarget(class KvCContactManager*& manager, class KvCDContact*& contact) const;

  KvContactEditPaneCtrl* pane_ = nullptr;  // not owned
  QPointer<KvTextField> prefixField_, suffixField_, nameField_, lastnameField_, companyNameField_,
      nicknameField_;
  QPointer<KvImageViewEditable> imageView_;
  QPointer<KvCheckbox> companyCheckBox_;
  bool isCompany_ = false, isEditMode_ = false, deactivateAutoLayoutOnFrameChange_ = false;
  // The animation running towards the last animated layout; a later layout stops it, so its end
  // does not put back frames made for an older size.
  QPointer<QAbstractAnimation> animation_;
};
