#pragma once

#include <memory>

#include "KvView.h"

class KvImageView;
class KvLabel;
class SVGData;

// One database taking part in a merge: its icon above its name (plain text, truncated in the
// middle). Main thread only.
class KvDatabaseMergeInfoDatabaseView : public KvView {
 public:
  explicit KvDatabaseMergeInfoDatabaseView(const QRectF& frame = QRectF(),
                                           QWidget* parent = nullptr);

  void setDatabaseName(const QString& name);
  QString databaseName() const;
  // Recolours a copy of the picture (black, light grey border) and shows it; null is ignored.
  void setDatabaseSVG(const std::shared_ptr<SVGData>& svg);
  KvImageView* databaseImageView() const { return imageView_; }
  KvLabel* databaseNameLabel() const { return nameLabel_; }

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;

 private:
  KvImageView* imageView_ = nullptr;
  KvLabel* nameLabel_ = nullptr;
};
