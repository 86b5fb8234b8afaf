#pragma once

#include "KvView.h"

class KvImageView;
class KvLabel;

// The first-use hint laid over the empty organizer: a text directly above an arrow image at the
// lower left corner. Both show only while the text is not empty. Main thread only.
class KvOrganizerBeginHintView : public KvView {
 public:
  explicit KvOrganizerBeginHintView(const QRectF& frame, QWidget* parent = nullptr);
  ~KvOrganizerBeginHintView() override;

  bool isFlipped() const override { return true; }
  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;
  // Null when there is no label.
  QString text() const;
  void setText(const QString& text);

  KvImageView* imageView() const { return imageView_; }
  KvLabel* textLabel() const { return textLabel_; }

 private:
  KvImageView* imageView_;  // child widget
  KvLabel* textLabel_;      // child widget
};
