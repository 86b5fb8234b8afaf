#pragma once

#include "KvView.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

class KvImageView;
class KvLabel;

// The line under the CSV preview that says why the column definitions cannot be imported yet
// (a type given twice or clashing, or no date or amount). It grows to fit a long line and never
// shrinks again, so the sheet does not jump while the user assigns columns.
class KvImportCSVWarningInfoView : public KvView {
 public:
  explicit KvImportCSVWarningInfoView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvImportCSVWarningInfoView() override;

  void updateGUIElementsWithSettings(const QVariantMap& info);
  bool isWarningShown() const;
  QString warningText() const;

  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;

 private:
  QPointer<KvImageView> warningSignImageView_;
  QPointer<KvLabel> warningInfoLabel_;
};
