#pragma once

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVariant>

#include <deque>
#include <optional>

class KvInfoView;
class QWidget;

// The information ticker of the database window: a permanent text or picture, and passing
// messages queued and shown one after another, each for its time (still or scrolling). The view
// goes into the given superview and is destroyed with the controller. Main thread only.
class KvInfoViewCtrl {
 public:
  // A queued message: the text, whether it scrolls, and its seconds on display or whether the
  // display computes them from the text.
  struct MessageRecord {
    QString message;
    bool ticker = false;
    std::optional<float> duration;
    std::optional<bool> calculatesDuration;
  };

  explicit KvInfoViewCtrl(QWidget* superview);
  ~KvInfoViewCtrl();
  KvInfoViewCtrl(const KvInfoViewCtrl&) = delete;
  KvInfoViewCtrl& operator=(const KvInfoViewCtrl&) = delete;

  // What shows while no message is queued: a QString or a QImage. Shown at once when idle.
  void setStandardObjectToShow(const QVariant& object);
  void showMessage(const QVariant& object) { setStandardObjectToShow(object); }
  // Queues a message for 5 seconds; an empty text is ignored.
  void showMessageAsTicker(const QString& message, bool ticker);
  void showMessageAsTickerWithDuration(const QString& message, bool ticker, double seconds);
  void showMessageAsTickerCalculatesDuration(const QString& message, bool ticker, bool calculates);
  // The timer's action: shows the oldest queued message, or the permanent object when none is.
  void presentNextMessageInInfoView();

  KvInfoView* guiView() const;
  // Pending messages, the newest first.
  const std::deque<MessageRecord>& messagesQueue() const { return queue_; }
  bool isShowingMessage() const { return isShowingMessage_; }
  bool isTimerPending() const { return messagesTimer_.isActive(); }
  int timerInterval() const { return messagesTimer_.interval(); }
  const QVariant& permanentObjectToShow() const { return permanentObject_; }

 private:
  void enqueue(MessageRecord record);

  QPointer<KvInfoView> infoView_;
  std::deque<MessageRecord> queue_;
  QTimer messagesTimer_;
  bool isShowingMessage_ = false;
  QVariant permanentObject_;
};
