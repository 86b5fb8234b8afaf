#pragma once

#include "KvColor.h"
#include "KvView.h"

class KvLabel;

// One calendar row of the reminder sheet: a round colour swatch and the calendar's name, in the
// selected-row colour of the tables on a selected row, else in the theme's text colour (black in
// the light theme; a dark theme would hide black names). Main thread only.
class KvCalendarReminderCellView : public KvView {
 public:
  explicit KvCalendarReminderCellView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvCalendarReminderCellView() override;

  void setCalendarName(const QString& name);
  void setCalendarColor(const KvColor& color);
  const KvColor& calendarColor() const { return color_; }
  // 1: the dark background of a selected row.
  void setBackgroundStyle(int style);
  int backgroundStyle() const { return backgroundStyle_; }
  KvLabel* calendarNameLabel() const { return nameLabel_; }
  // Where the swatch is drawn (flipped bounds).
  QRectF colorRect() const;
  void layoutSubviews() override;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  KvLabel* nameLabel_ = nullptr;  // child
  KvColor color_;
  int backgroundStyle_ = 0;
};
