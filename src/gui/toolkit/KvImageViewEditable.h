#pragma once

#include <QtCore/QPointer>

#include <memory>
#include <variant>

#include "KvColor.h"
#include "KvImagePickerProtocol.h"
#include "KvImageView.h"
#include "KvPopoverDelegate.h"

class KvAlert;
class KvButton;
class KvImagePicker;
class KvImageViewEditableDelegateProtocol;
class KvSymbolSelectorPopOver;

// The image view the user can change: add and delete buttons under the mouse while editable,
// dropped and pasted images, the symbol selector or the file dialog, a question before deleting,
// and a standard object (an SVG resource name or an image) shown whenever no own image is set.
// Every change is told to the delegate (not owned). Main thread only.
class KvImageViewEditable : public KvImageView,
                            private KvImagePickerProtocol,
                            private KvPopoverDelegate {
 public:
  using StandardObject = std::variant<std::monostate, QString, QImage>;

  explicit KvImageViewEditable(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvImageViewEditable() override;

  KvImageViewEditableDelegateProtocol* imageChangingDelegate() const { return delegate_; }
  void setImageChangingDelegate(KvImageViewEditableDelegateProtocol* d) { delegate_ = d; }
  bool isEditable() const { return editable_; }
  void setIsEditable(bool editable);
  bool activateSymbolSelector() const { return activateSymbolSelector_; }
  void setActivateSymbolSelector(bool on) { activateSymbolSelector_ = on; }
  unsigned sectionForSymbolSelector() const { return section_; }
  void setSectionForSymbolSelector(unsigned section) { section_ = section; }
  const StandardObject& standardImageObject() const { return standard_; }
  void setStandardImageObject(const StandardObject& object);
  bool standardImageObjectShown() const { return standardShown_; }
  const KvColor& color() const { return color_; }
  void setColor(const KvColor& color) { color_ = color; }
  KvButton* editButton() const;
  KvButton* deleteButton() const;
  bool acceptsFirstMouse() const override { return true; }

  void setImage(const QImage& image) override;
  void setSvgData(std::shared_ptr<SVGData> svgData) override;
  void useStandardImageObject();
  void updateImageWithImage(const QImage& image);
  void deleteCurrentImageObject();
  // Asks before deleting (the alert's confirming button deletes).
  void deleteImage();
  KvAlert* deleteAlert() const { return alert_.get(); }
  void symbolSelectedWithName(const QString& name);
  void chooseImageForImageView();
  void showImagePicker();
  KvImagePicker* imagePicker() const { return picker_.get(); }
  KvSymbolSelectorPopOver* symbolSelector() const { return selector_.get(); }
  void updateVisibilityOfButtons();
  // Pastes one image file (or image data) from the clipboard.
  void paste();
  void layoutSubviews() override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // A click on an editable picture chooses another one, as its add button does.
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  void imagePickerDidEndPickingWithMedia(KvImagePicker& picker, const QImage& image) override;
  void imagePickerDidCancelPicking(KvImagePicker& picker) override;
  void tellStandardOrImage();
  // Releases the symbol selector when it is this view's own.
  void popoverDidClose(KvPopover& popover) override;

  KvImageViewEditableDelegateProtocol* delegate_ = nullptr;
  StandardObject standard_;
  KvColor color_;
  QPointer<QWidget> buttonsView_;
  QPointer<KvButton> editButton_;
  QPointer<KvButton> deleteButton_;
  std::unique_ptr<KvImagePicker> picker_;
  std::shared_ptr<KvSymbolSelectorPopOver>
      selector_;  // while open; it keeps itself alive while shown
  std::unique_ptr<KvAlert> alert_;
  unsigned section_ = 1;
  bool editable_ = false;
  bool mouseIn_ = false;
  bool highlightDraggingZone_ = false;
  bool activateSymbolSelector_ = false;
  bool standardShown_ = false;
  bool settingStandard_ = false;
};
