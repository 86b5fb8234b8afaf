#pragma once

#include "KvView.h"

#include <QtCore/QPointer>

class KvLabel;

// The help popover's content of the custom date pattern: the pattern letters and an example.
class KvImportDateFormattingHelpView : public KvView {
 public:
  explicit KvImportDateFormattingHelpView(const QRectF& frame = QRectF(),
                                          QWidget* parent = nullptr);
  ~KvImportDateFormattingHelpView() override;

  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;
  std::optional<double> neededHeightForWidth(double width) const override;

 private:
  QPointer<KvLabel> titleLabel_;
  QPointer<KvLabel> symbolSpecifierLabel_;
  QPointer<KvLabel> exampleLabel_;
  QPointer<KvLabel> exampleDateformatLabel_;
};
