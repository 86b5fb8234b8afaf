#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

class KvOFXResponse;

// A message of the institution in an answer: when it was taken (local wall-clock time, see
// KvOFXHelper::KvDate) and "[<severity>] <message>" of the response's status.
class KvOFXFIMessage {
 public:
  // `initWithOFXResponse:`.
  explicit KvOFXFIMessage(const KvOFXResponse& response);

  const QDateTime& date() const { return date_; }
  const QString& message() const { return message_; }

 private:
  QDateTime date_;
  QString message_;
};
