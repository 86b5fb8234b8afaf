#pragma once

#include "KvView.h"

#include <memory>

class KvCDateFormatter;
class KvLabel;

// The band above the organizer with today's date (long style, no time) as the user's local
// day, refreshed on "KvDayDidChangeNotification". Main thread only.
class KvOrganizerDateView : public KvView {
 public:
  explicit KvOrganizerDateView(const QRectF& frame, QWidget* parent = nullptr);
  ~KvOrganizerDateView() override;

  bool isFlipped() const override { return true; }
  void updateDate();
  KvLabel* dateLabel() const { return dateLabel_; }
  KvView* borderLine() const { return borderLine1_; }

 private:
  std::unique_ptr<KvCDateFormatter> dateFormatter_;
  KvLabel* dateLabel_;   // child widget
  KvView* borderLine1_;  // child widget
  std::unique_ptr<QObject> context_;
};
