#pragma once

#include "KvHbciFlickerStepper.h"
#include "KvView.h"

#include <QtCore/QMetaObject>

#include <functional>
#include <memory>

class KvHBCI_HHD_UC_Challenge;
class QTimer;

// The optical TAN flicker code for a TAN generator: five bars on a black rounded field, one
// half-byte of the challenge's flicker code per two timer steps, in plain black and white
// whatever the theme. The timer is a Qt timer, so it keeps firing while a menu or a modal
// dialog runs its own event loop. No step is shorter than two refreshes of the display the view
// is on (checked when it is shown and when its window changes screen). Main thread only.
class KvHbciOpticalTANChallengeView : public KvView {
 public:
  explicit KvHbciOpticalTANChallengeView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvHbciOpticalTANChallengeView() override;

  // A challenge restarts the sequence (a running timer keeps its interval); null stops the timer.
  void setHHD_UC_Challenge(std::shared_ptr<const KvHBCI_HHD_UC_Challenge> challenge);
  const std::shared_ptr<const KvHBCI_HHD_UC_Challenge>& HHD_UC_Challenge() const {
    return challenge_;
  }

  // Seconds per step; 0 without a timer. Setting restarts the timer (clamped to 0.025 … 0.25).
  double timerIntervall() const { return stepper_.interval().value_or(0); }
  void setTimerIntervall(double seconds) { restartTimerWithInterval(seconds); }
  void restartTimerWithInterval(double seconds);
  void increaseBlinkingSpeed();
  void decreaseBlinkingSpeed();

  // The display's refresh rate in Hz (0 or below: indefinite). By default the window's screen;
  // a source set here answers instead (tests, and a screen without a known rate).
  double refreshRateForCurrentDisplay() const;
  void setRefreshRateSource(std::function<double()> source) { refreshSource_ = std::move(source); }
  void checkRefreshRateAndUpdateTimerIfNeeded();

  // One step of the sequence, and a repaint of it.
  void timerFired();
  const KvHbciFlickerStepper& stepper() const { return stepper_; }
  bool timerIsActive() const;

  void drawRect(QPainter& painter, const QRectF& dirty) override;
  // Draws the current step into `painter` over `bounds` (also for benchmarks and the gallery).
  void drawFlickerInRect(QPainter& painter, const QRectF& bounds) const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void syncTimer();
  void watchScreenOfWindow();

  std::shared_ptr<const KvHBCI_HHD_UC_Challenge> challenge_;
  KvHbciFlickerStepper stepper_;
  std::unique_ptr<QTimer> timer_;
  std::function<double()> refreshSource_;
  QMetaObject::Connection screenConnection_;
};
