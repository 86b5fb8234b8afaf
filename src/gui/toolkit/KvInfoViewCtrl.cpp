/*
 * Feeds the view from a queue with one single-shot timer. A new message starts the timer at 0 if
 * it is idle; each timeout presents the oldest message and starts the timer again for that
 * message's time. The timeout that finds the queue empty brings back the permanent object and
 * leaves the timer stopped.
 */
#include "KvInfoViewCtrl.h"

#include <QtWidgets/QWidget>

#include <cmath>

#include "KvInfoView.h"

KvInfoViewCtrl::KvInfoViewCtrl(QWidget* superview) {
  const QRectF bounds = superview ? QRectF(QPointF(0, 0), QSizeF(superview->size())) : QRectF();
  infoView_ = new KvInfoView(bounds, superview);
  infoView_->show();
  messagesTimer_.setSingleShot(true);
  QObject::connect(&messagesTimer_, &QTimer::timeout, &messagesTimer_,
                   [this] { presentNextMessageInInfoView(); });
}

KvInfoViewCtrl::~KvInfoViewCtrl() {
  messagesTimer_.stop();
  // The superview may have destroyed the view already; the QPointer is then null and the delete
  // does nothing.
  delete infoView_.data();
}

KvInfoView* KvInfoViewCtrl::guiView() const { return infoView_; }

// While a message shows, the object is only stored; it appears when the queue has run out.
void KvInfoViewCtrl::setStandardObjectToShow(const QVariant& object) {
  permanentObject_ = object;
  if (!isShowingMessage_ && infoView_) infoView_->presentStandardObject(object);
}

void KvInfoViewCtrl::showMessageAsTicker(const QString& message, bool ticker) {
  showMessageAsTickerWithDuration(message, ticker, 5.0);
}

void KvInfoViewCtrl::showMessageAsTickerWithDuration(const QString& message, bool ticker,
                                                     double seconds) {
  if (message.isEmpty()) return;
  enqueue({message, ticker, float(seconds), std::nullopt});
}

void KvInfoViewCtrl::showMessageAsTickerCalculatesDuration(const QString& message, bool ticker,
                                                           bool calculates) {
  if (message.isEmpty()) return;
  enqueue({message, ticker, std::nullopt, calculates});
}

void KvInfoViewCtrl::enqueue(MessageRecord record) {
  queue_.push_front(std::move(record));  // the oldest stays last
  // An active timer is still counting the shown message's time, so it is left alone and the new
  // message waits its turn.
  if (!messagesTimer_.isActive()) messagesTimer_.start(0);
}

void KvInfoViewCtrl::presentNextMessageInInfoView() {
  // Needed for a direct call, which may come before the shown message's time is over.
  messagesTimer_.stop();
  if (queue_.empty()) {
    isShowingMessage_ = false;
    if (!infoView_) return;
    if (permanentObject_.isValid()) {
      infoView_->presentStandardObject(permanentObject_);
    } else {
      infoView_->removePresentingLayer();
    }
    return;
  }
  isShowingMessage_ = true;
  const MessageRecord record = queue_.back();
  double seconds = 5;
  if (record.calculatesDuration && *record.calculatesDuration) {
    if (infoView_) {
      infoView_->presentMessageAsTickerCalculateDuration(record.message, record.ticker, true);
      // The needed time belongs to the layer just presented, so it can be asked for only after
      // presenting. Without a view the 5 seconds stand.
      seconds = infoView_->neededDurationFromCurrentLayer();
    }
  } else if (record.calculatesDuration) {
    if (infoView_) infoView_->presentMessageAsTickerDuration(record.message, record.ticker, 5);
  } else {
    seconds = record.duration ? double(*record.duration) : 5.0;
    if (infoView_)
      infoView_->presentMessageAsTickerDuration(record.message, record.ticker, seconds);
  }
  queue_.pop_back();
  // Seconds become whole milliseconds, 2.5 giving 2500; a negative time counts as 0.
  messagesTimer_.start(int(std::lround(std::max(0.0, seconds) * 1000)));
}
