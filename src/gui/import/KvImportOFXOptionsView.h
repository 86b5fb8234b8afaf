#pragma once

#include "KvView.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <array>

class KvCheckbox;
class KvImportOFXGuiCtrl;
class KvLabel;
class KvScrollView;

// The five options of an OFX import, the content of the sheet's Options popover; read only when
// the user accepts, and kept for the life of the sheet. Every import starts with the words as
// they are and the other four on. Main thread only; the controller is not owned (and not used).
class KvImportOFXOptionsView : public KvView {
 public:
  explicit KvImportOFXOptionsView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvImportOFXOptionsView() override;

  KvImportOFXGuiCtrl* guiCtrl() const { return guiCtrl_; }
  void setGuiCtrl(KvImportOFXGuiCtrl* ctrl) { guiCtrl_ = ctrl; }

  // "FormateWords", "AutoAssingCategory", "RemoveSpaces", "AutoContact", "CreateMissingContact".
  QVariantMap importOptions() const;
  // The check boxes keep the user's states: nothing to take.
  void updateGuiWithInformation(const QVariantMap&) {}
  // In the order of importOptions' keys above.
  KvCheckbox* checkbox(int index) const { return boxes_.at(size_t(index)); }

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override { return 182; }
  std::optional<double> neededHeightForWidth(double) const override { return 182; }

 private:
  KvImportOFXGuiCtrl* guiCtrl_ = nullptr;
  QPointer<KvLabel> importOptionsLabel_;
  QPointer<KvScrollView> scrollView_;
  std::array<KvCheckbox*, 5> boxes_{};
};
