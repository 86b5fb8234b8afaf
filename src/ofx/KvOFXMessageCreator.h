#pragma once

#include "KvOFXError.h"
#include "KvOFXUserSettings.h"

#include <QtCore/QDateTime>

#include <functional>
#include <memory>

class KvOFXJob;
class KvOFXMessage;
class KvOFXRequest;

// Builds the request message of one job for the settings it was made with. The clock (the
// sign-on's DTCLIENT) and the source of transaction IDs can be replaced, so that whole texts
// can be compared.
class KvOFXMessageCreator {
 public:
  using Clock = std::function<QDateTime()>;
  using UUIDSource = std::function<QString()>;

  // `initWithUserSettings:`: the current UTC time and random UUIDs.
  explicit KvOFXMessageCreator(const KvOFXUserSettings& settings);
  ~KvOFXMessageCreator();

  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setUUIDSource(UUIDSource source) { uuidSource_ = std::move(source); }
  const KvOFXUserSettings& userSettings() const { return settings_; }

  // The profile, account-list or statement request of the job's class (or a subclass); none for
  // any other job.
  std::shared_ptr<KvOFXRequest> requestForJob(const KvOFXJob& job) const;
  // A request message with the sign-on and the job's request. None, with the error "Error
  // creating message" / "The request contains characters that cannot be sent.", when the text
  // cannot be encoded for sending (an empty body is never posted).
  std::shared_ptr<KvOFXMessage> messageForJob(const KvOFXJob& job, KvOFXErrorPtr* error) const;

 private:
  KvOFXUserSettings settings_;
  Clock clock_;
  UUIDSource uuidSource_;
};
