#pragma once

#include <QtCore/QString>
#include <QtGui/QFont>

#include <functional>
#include <optional>

#include "KvColor.h"
#include "Layer.h"

class KvInfoContextMessageLayer;

// The text of a ticker message. Outside ticker mode the text is wrapped and centred in the
// bounds; in ticker mode it is one line scrolling from the right edge of the superlayer to
// beyond its left edge in endless passes. The font shrinks one point at a time (down to 6) until
// the text fits the height. The text is drawn once into the layer's contents cache and only
// moved while it scrolls. Positions count from the left edge (anchor point (0, 0.5)). Main thread
// only.
class KvInfoContextTextLayer : public kvp::Layer {
 public:
  // The time in seconds the scroll runs on (the hosting view's clock).
  using Clock = std::function<double()>;

  explicit KvInfoContextTextLayer(const QString& string = QString());

  const QString& string() const { return string_; }
  void setString(const QString& string);
  // In ticker mode every line break becomes one blank.
  void editTickerString();
  QFont font() const;
  double fontSize() const { return fontSize_; }
  // Null stands for Helvetica at 13 points.
  void setFont(const std::optional<QFont>& font);
  const KvColor& foregroundColor() const { return foregroundColor_; }
  // Null stands for the theme colour "kavaroInfoViewFontColor".
  void setForegroundColor(const std::optional<KvColor>& color);
  bool isTicker() const { return isTicker_; }
  void setIsTicker(bool on);
  double displayDuration() const { return displayDuration_; }
  // 0 is kept as 5; switches the calculation off.
  void setDisplayDuration(double seconds);
  bool shouldCalculateDuration() const { return shouldCalculateDuration_; }
  // Off also sets the display duration to 5.
  void setShouldCalculateDuration(bool on);
  KvInfoContextMessageLayer* messageDelegate() const { return messageDelegate_; }
  void setMessageDelegate(KvInfoContextMessageLayer* delegate) { messageDelegate_ = delegate; }
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // The size the string needs at `size` points, fitting the font on the way (see the class).
  QSizeF neededSizeForStringWithFontSize(const QString& string, double size);
  QSizeF neededSizeForStringWithFontSize(double size) {
    return neededSizeForStringWithFontSize(string_, size);
  }
  QSizeF neededSize() { return neededSizeForStringWithFontSize(string_, 13); }
  // The rectangle the text is drawn into, counted from the top of the bounds.
  QRectF centeredRectWithSizeInWidthInHeight(const QSizeF& size, bool inWidth, bool inHeight) const;
  // Seconds for one pass: one second per 100 points of the wider of text and superlayer; 5 for
  // an empty text.
  double durationForMessage(const QString& string);

  QPointF startPointFromPoint(const QPointF& point) const;
  QPointF endPointFromPoint(const QPointF& point);
  void startTickerAnimation();
  void stopTickerAnimation();
  // After a resize mid-pass: from the place shown now to the end, in what is left of the pass.
  void restartAnimationFromCurrentPosition();
  // Moves the passes on to `time`: a finished pass is followed by the next one.
  void advanceToTime(double time);
  // The start of the running pass on the clock, 0 when none runs; its full length in seconds.
  double startingTime() const { return startingTime_; }
  double passDuration() const { return passDuration_; }
  // How often the text was drawn (into the contents cache).
  int drawCount() const { return drawCount_; }

  void drawInContext(QPainter& painter) override;

 private:
  double now() const;
  QSizeF measure(const QString& string, const QFont& font) const;
  void addPass(double fromX, double toX, double duration, double begin);
  double superlayerWidth() const;

  QString string_;
  QString fontName_;
  double fontSize_ = 13;
  KvColor foregroundColor_;
  bool isTicker_ = false;
  double displayDuration_ = 5;
  bool shouldCalculateDuration_ = false;
  KvInfoContextMessageLayer* messageDelegate_ = nullptr;
  bool fontSizeDecreased_ = false;
  bool fontSizeIncreased_ = false;
  double startingTime_ = 0;
  double passDuration_ = 0;
  int drawCount_ = 0;
  Clock clock_;
};
