#pragma once

#include "KvView.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include <array>
#include <optional>

class KvButton;
class KvImportQIFGuiCtrl;
class KvLabel;
class KvPopUpButton;

// Where the QIF fields payee, memo, address and number go (transfer partner, title, comment or
// check number), one row each with a button back to its default. Every change sends the whole
// array of four to the importer. The pop-ups always show the array last received or changed.
// Main thread only; the controller is not owned.
class KvImportQIFAdvancedAssignmentsView : public KvView {
 public:
  explicit KvImportQIFAdvancedAssignmentsView(const QRectF& frame = QRectF(),
                                              QWidget* parent = nullptr);
  ~KvImportQIFAdvancedAssignmentsView() override;

  KvImportQIFGuiCtrl* guiCtrl() const { return guiCtrl_; }
  void setGuiCtrl(KvImportQIFGuiCtrl* ctrl) { guiCtrl_ = ctrl; }

  void updateGuiWithSettings(const QVariantMap& settings);
  void updatePopUpButtonAssignments();
  // Field 0 payee, 1 memo, 2 address, 3 number; a field outside the array changes nothing.
  void updateAssignmentArrayForFieldAtIndex(qsizetype field, qint64 assignment);
  void standardButtonAction(int field);
  QVariantMap importSettings() const;

  KvPopUpButton* popUpButton(int field) const { return popUps_.at(size_t(field)); }
  KvButton* standardButton(int field) const { return defaults_.at(size_t(field)); }
  KvLabel* fieldLabel(int field) const { return labels_.at(size_t(field)); }
  const std::optional<QList<qint64>>& assignmentsArray() const { return assignmentsArray_; }

  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;

 private:
  KvImportQIFGuiCtrl* guiCtrl_ = nullptr;
  KvLabel* advancedAssignmentSettingsLabel_ = nullptr;
  std::array<KvLabel*, 4> labels_{};
  std::array<KvPopUpButton*, 4> popUps_{};
  std::array<KvButton*, 4> defaults_{};
  std::optional<QList<qint64>> assignmentsArray_;
};
