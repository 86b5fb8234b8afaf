#pragma once

#include <QtWidgets/QWidget>

class QTimer;

// A spinning progress indicator: twelve spokes whose brightness runs round on a main-loop timer,
// so it turns while the main event loop runs.
class KvProgressSpinner : public QWidget {
 public:
  explicit KvProgressSpinner(QWidget* parent = nullptr);
  ~KvProgressSpinner() override;

  void startAnimation();
  void stopAnimation();
  bool isAnimating() const;
  int step() const { return step_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* timer_ = nullptr;  // child
  int step_ = 0;
};
