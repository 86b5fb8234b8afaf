#pragma once

#include "KvView.h"

class KvImageView;
class KvTitleLabel;

// The finances content pane of a folder without accounts: one line of text across the middle,
// soft shadows along the top and bottom edges, on the transaction list's background. Flipped.
// Main thread only.
class KvOrganizerEmptyFolderContentView : public KvView {
 public:
  explicit KvOrganizerEmptyFolderContentView(const QRectF& frame, QWidget* parent = nullptr);
  ~KvOrganizerEmptyFolderContentView() override;

  KvTitleLabel* descLabel() const { return descLabel_; }
  void layoutSubviews() override;

 private:
  KvImageView* upperShadow_;
  KvImageView* lowerShadow_;
  KvTitleLabel* descLabel_;
};
