/*
 * Pairs a message and its ticker settings with the text layer that carries them out. Settings go
 * down to the text layer through the setters, and the start of a scroll comes back through
 * setIsAnimating.
 */
#pragma once

#include <memory>

#include "KvInfoContextLayer.h"

class KvInfoContextTextLayer;

// A message the ticker presents: its text layer, still and centred or scrolling. Main thread
// only.
class KvInfoContextMessageLayer : public KvInfoContextLayer {
 public:
  explicit KvInfoContextMessageLayer(const QString& string = QString());
  ~KvInfoContextMessageLayer() override;
  static std::shared_ptr<KvInfoContextMessageLayer> layerWithString(const QString& string);

  const QString& message() const { return message_; }
  void setMessage(const QString& message);
  bool showAsTicker() const { return showAsTicker_; }
  void setShowAsTicker(bool on);
  double displayDuration() const { return displayDuration_; }
  void setDisplayDuration(double seconds);
  bool shouldCalculateDuration() const { return shouldCalculateDuration_; }
  void setShouldCalculateDuration(bool on);
  void setContentsScale(double scale) override;
  QSizeF neededSizeForStringWithFontSize(double size);
  QSizeF neededSize();
  // Replaces the picture's 0 by the time one pass of the message takes, even when a fixed display
  // duration is set.
  double neededDuration() const override;
  KvInfoContextTextLayer* textLayer() const { return textLayer_.get(); }

  bool isAnimating() const { return isAnimating_; }
  // Set by the text layer when it records a new pass; while true, each layout restarts the scroll.
  void setIsAnimating(bool on) { isAnimating_ = on; }

  void layoutSublayers() override;

 private:
  QString message_;
  // Created in the constructor and never replaced, so the setters use it unchecked.
  std::shared_ptr<KvInfoContextTextLayer> textLayer_;
  bool showAsTicker_ = false;
  double displayDuration_ = 0;
  bool shouldCalculateDuration_ = false;
  bool isAnimating_ = false;
};
