#pragma once

#include "KvView.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

class KvImportOFXGuiCtrl;
class KvLabel;
class KvMenu;
class KvPopUpButton;

// The number-format row of the OFX import sheet: how the file writes its amounts. A choice goes
// to the importer as {"NumberFormat": tag}; the pop-up always shows the importer's current tag.
// Main thread only; the controller is not owned.
class KvImportOFXNumberFormatView : public KvView {
 public:
  explicit KvImportOFXNumberFormatView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvImportOFXNumberFormatView() override;

  KvImportOFXGuiCtrl* guiCtrl() const { return guiCtrl_; }
  void setGuiCtrl(KvImportOFXGuiCtrl* ctrl) { guiCtrl_ = ctrl; }

  // Selects the item of "NumberFormat" when present.
  void updateGuiWithInformation(const QVariantMap& information);
  void numberFormatChanged(qint64 tag);
  // A new menu of the four formats, tags 0, 1, 3 and 4 (there is no 2); owned by the caller.
  KvMenu* menuForNumberFormat();

  KvLabel* numberFormatLabel() const;
  KvPopUpButton* numberFormatPopUpButton() const;

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override { return 50; }
  std::optional<double> neededHeightForWidth(double) const override { return 50; }

 private:
  KvImportOFXGuiCtrl* guiCtrl_ = nullptr;
  QPointer<KvLabel> numberFormatLabel_;
  QPointer<KvPopUpButton> numberFormatPopUpButton_;
};
