#pragma once

#include "KvView.h"

#include <QtCore/QPointer>

class KvButton;

// The bottom bar of the OFX import sheet: Cancel (Escape) and OK (Return), both always
// enabled; the sheet controller gives them their actions. Main thread only.
class KvImportOFXCancelAcceptView : public KvView {
 public:
  explicit KvImportOFXCancelAcceptView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvImportOFXCancelAcceptView() override;

  KvButton* cancelButton() const;
  KvButton* acceptButton() const;

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override { return 50; }
  std::optional<double> neededHeightForWidth(double) const override { return 50; }

 private:
  QPointer<KvButton> cancelButton_;
  QPointer<KvButton> acceptButton_;
};
