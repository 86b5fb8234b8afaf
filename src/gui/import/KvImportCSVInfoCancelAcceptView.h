#pragma once

#include "KvView.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <array>

class KvButton;
class KvImageView;
class KvLabel;

// The bottom bar of the CSV import sheet: the legend of the preview's colours (rows already
// imported, rows that cannot be read, a value date that cannot be read) and Cancel and Accept.
// Accept is enabled only when the importer reports complete column definitions.
class KvImportCSVInfoCancelAcceptView : public KvView {
 public:
  explicit KvImportCSVInfoCancelAcceptView(const QRectF& frame = QRectF(),
                                           QWidget* parent = nullptr);
  ~KvImportCSVInfoCancelAcceptView() override;

  // "Warnings", "Errors", "ValuteDateNotCorrect" show or hide their legend row when present;
  // "ActivateImportButton" YES enables Accept, its absence disables it, NO leaves it.
  void updateGUIElementsWithSettings(const QVariantMap& info);
  KvButton* acceptButton() const;
  KvButton* cancelButton() const;
  bool isLegendRowShown(int row) const;

  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override { return 84; }
  std::optional<double> neededHeightForWidth(double) const override { return 84; }

 private:
  std::array<QPointer<KvImageView>, 3> images_;
  std::array<QPointer<KvLabel>, 3> labels_;
  QPointer<KvButton> acceptButton_;
  QPointer<KvButton> cancelButton_;
};
