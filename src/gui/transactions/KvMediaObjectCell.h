#pragma once

#include <QtCore/QPointer>

#include <memory>

#include "KvButton.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvPopoverDelegate.h"
#include "KvTextField.h"
#include "KvView.h"

class KvMediaObjectsGuiCtrl;
class KvPopover;
class SVGData;

// One attachment row: the thumbnail, the editable title, the line of file attributes and, while
// the stored file is missing, a warning button that explains it in a popover. Reused by the
// table under "MediaObjectCell"; the delegate is not owned.
class KvMediaObjectCell : public KvView, public KvPopoverDelegate {
 public:
  explicit KvMediaObjectCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvMediaObjectCell() override;

  bool exists() const { return exists_; }
  void setExists(bool exists);
  QImage image() const;
  void setImage(const QImage& image);
  void setSvgData(std::shared_ptr<SVGData> svg);
  QString title() const;
  void setTitle(const QString& title);
  QString fileAttributes() const;
  void setFileAttributes(const QString& text);
  KvMediaObjectsGuiCtrl* delegate() const { return delegate_; }
  void setDelegate(KvMediaObjectsGuiCtrl* delegate) { delegate_ = delegate; }
  // 1: the dark background of a selected row.
  void setBackgroundStyle(int style);

  KvImageView* imageView() const { return imageView_; }
  KvTextField* titleLabel() const { return titleField_; }
  KvLabel* fileAttributesLabel() const { return attributesLabel_; }
  KvButton* availableFileWarningButton() const { return warningButton_; }
  KvPopover* fileWarningPopover() const { return warningPopover_.get(); }

  void showFileWarningView();
  KvView* warningViewForPopover() const;
  void popoverDidClose(KvPopover& popover) override;
  QRectF quickLookStartFrame() const;
  void setFirstResponderToTextField();
  void textDidChange();
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;

 private:
  QPointer<KvImageView> imageView_;
  QPointer<KvTextField> titleField_;
  QPointer<KvLabel> attributesLabel_;
  QPointer<KvButton> warningButton_;
  std::unique_ptr<KvPopover> warningPopover_;
  KvMediaObjectsGuiCtrl* delegate_ = nullptr;
  bool exists_ = true;
  int backgroundStyle_ = 0;
};
