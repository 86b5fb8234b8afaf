#pragma once

#include "KvResponderLayer.h"

#include <QtCore/QString>

#include <memory>

class KvCalendarImageLayer;
class KvCalendarLayer;
class KvFlipAnimation;
class KvTextLayer;

// One switcher of the month calendar: a "previous" arrow, a "next" arrow and a centred text (the
// month name or the year). A new text swings down into place; a click on an arrow steps the
// calendar, a click on the text does nothing.
class KvSwitchLayer : public KvResponderLayer {
 public:
  KvSwitchLayer();
  ~KvSwitchLayer() override;

  // The owning calendar (not owned).
  KvCalendarLayer* calendarLayer() const { return calendarLayer_; }
  void setCalendarLayer(KvCalendarLayer* calendar) { calendarLayer_ = calendar; }
  const QString& text() const { return text_; }
  // A different text is stored and flipped in.
  void setText(const QString& text);

  const std::shared_ptr<KvCalendarImageLayer>& leftLayer() const { return leftLayer_; }
  const std::shared_ptr<KvCalendarImageLayer>& rightLayer() const { return rightLayer_; }
  const std::shared_ptr<KvTextLayer>& textLayer() const { return textLayer_; }

  void selectionUpAtPoint(const QPointF& point) override;
  void layoutSublayers() override;
  void flipLayer();
  // About the horizontal axis; a duration of 0 whole seconds means the default 0.25 s.
  static std::unique_ptr<KvFlipAnimation> flipAnimationWithDurationStartAngleStopAngle(
      int seconds, float startAngle, float stopAngle);

 private:
  KvCalendarLayer* calendarLayer_ = nullptr;
  std::shared_ptr<KvCalendarImageLayer> leftLayer_;
  std::shared_ptr<KvCalendarImageLayer> rightLayer_;
  std::shared_ptr<KvTextLayer> textLayer_;
  QString text_;
};
