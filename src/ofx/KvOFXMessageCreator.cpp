/*
 * Turns a job into a request message that is known to be encodable. messageForJob stamps the
 * sign-on with the clock, adds what requestForJob makes of the job, and encodes the result once as
 * a trial before handing the message out. The clock and the ID source are asked anew for each
 * message.
 */
#include "KvOFXMessageCreator.h"

#include "SecureBuffer.h"

#include "KvOFXAccountInfoRequest.h"
#include "KvOFXFIProfileRequest.h"
#include "KvOFXJobGetAccounts.h"
#include "KvOFXJobGetBalanceAndTransactions.h"
#include "KvOFXJobGetFIProfile.h"
#include "KvOFXMessage.h"
#include "KvOFXStatementRequest.h"

KvOFXMessageCreator::KvOFXMessageCreator(const KvOFXUserSettings& settings)
    : settings_(settings),
      clock_([] { return QDateTime::currentDateTimeUtc(); }),
      uuidSource_([] { return KvOFXRequest::generateUUID(); }) {}

KvOFXMessageCreator::~KvOFXMessageCreator() = default;

// The first matching class wins, and the ID source is called only for a job that matches.
std::shared_ptr<KvOFXRequest> KvOFXMessageCreator::requestForJob(const KvOFXJob& job) const {
  if (dynamic_cast<const KvOFXJobGetFIProfile*>(&job))
    return std::make_shared<KvOFXFIProfileRequest>(std::nullopt, uuidSource_());
  if (dynamic_cast<const KvOFXJobGetAccounts*>(&job))
    return std::make_shared<KvOFXAccountInfoRequest>(std::nullopt, uuidSource_());
  if (const auto* statementJob = dynamic_cast<const KvOFXJobGetBalanceAndTransactions*>(&job))
    return std::make_shared<KvOFXStatementRequest>(*statementJob, uuidSource_());
  return nullptr;
}

std::shared_ptr<KvOFXMessage> KvOFXMessageCreator::messageForJob(const KvOFXJob& job,
                                                                 KvOFXErrorPtr* error) const {
  auto message = std::make_shared<KvOFXMessage>(settings_, clock_());
  // The request must be in place before the trial, or its characters would go unchecked. For an
  // unknown job requestForJob gives null, which addRequest ignores, leaving a message with the
  // sign-on alone.
  message->addRequest(requestForJob(job));
  // A character the body's character set lacks would go out as nothing at all. The trial body
  // carries the password: wiped at once.
  std::optional<QByteArray> trial = message->data();
  const bool sendable = trial.has_value();
  if (trial) kvp::SecureBuffer::wipe(*trial);
  if (!sendable) {
    KvOFXError::report(error,
                       KvOFXError::errorWithTitleDescription(
                           QStringLiteral("Error creating message"),
                           QStringLiteral("The request contains characters that cannot be sent.")));
    return nullptr;
  }
  return message;
}
