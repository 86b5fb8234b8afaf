/*
 * Drives one OFX job from start to its final callback. Starting fills a queue with the job or its
 * sub-jobs; each is turned into a message and posted, and its answer, once parsed, checked and
 * cached, starts the next. The finished flag and the delegate pointer are the shared state that
 * stops this chain: every delegate callback may cancel the dialog, so both are looked at again
 * after a progress report. Texts pass through masking before they enter the log.
 */
#include "KvOFXDialog.h"

#include "Localization.h"

#include "KvOFXCacheController.h"
#include "KvOFXFIProfile.h"
#include "KvOFXFIProfileResponse.h"
#include "KvOFXHelper.h"
#include "KvOFXInterpreter.h"
#include "KvOFXJob.h"
#include "KvOFXMessage.h"
#include "KvOFXMessageCreator.h"
#include "KvOFXMessageSetCore.h"
#include "KvOFXMessageSetProfile.h"
#include "KvOFXParser.h"
#include "KvOFXRequest.h"
#include "KvOFXResponse.h"
#include "KvOFXSignOnResponse.h"
#include "KvOFXStatementResponseBase.h"
#include "KvOFXStatus.h"
#include "KvOFXTextDecoder.h"
#include "KvOFXAccount.h"
#include "KvOFXUserAccountInfo.h"
#include "KvOFXAccountInfoResponse.h"

#include "SecureBuffer.h"

#include <QtCore/QRegularExpression>

#include <utility>

KvOFXDialog::KvOFXDialog(std::shared_ptr<KvOFXCacheController> cache,
                         KvCTransportSettings transport, int transferTimeoutMs)
    : KvOFXDialogNetworkBase(std::move(transport), transferTimeoutMs), cache_(std::move(cache)) {}

KvOFXDialog::~KvOFXDialog() = default;

// The number is the key under which urlForMessage looks up a message set in the bank's profile.
qint32 KvOFXDialog::messageSetForRequestIdentifier(const QString& identifier) {
  if (identifier == u"PROFRQ") return 11;
  if (identifier == u"ACCTINFORQ") return 2;
  if (identifier == u"STMTRQ") return 3;
  return 0;
}

QString KvOFXDialog::maskedText(QString text, const QStringList& secrets) {
  const QString mask = QStringLiteral("*****");
  for (const QString& secret : secrets) {
    // Replacing an empty string would insert the mask between all characters of the text.
    if (secret.isEmpty()) continue;
    text.replace(secret, mask);
    // Messages can carry a secret in escaped form, which the raw replacement above would miss.
    const QString escaped = KvOFXHelper::escapeOFXText(secret);
    if (escaped != secret) text.replace(escaped, mask);
  }
  return text;
}

QString KvOFXDialog::logTextForAnswer(const QByteArray& answer) {
  using Charset = KvOFXTextDecoder::Charset;
  // The header names the character set within its first lines.
  const QByteArray head = answer.left(512).toUpper();
  std::optional<QString> text;
  static const QRegularExpression charsetPattern(QStringLiteral("CHARSET:\\s*(\\d+)"));
  const auto match = charsetPattern.match(QString::fromLatin1(head));
  if (match.hasMatch()) {
    // The addition below needs the Charset values to run consecutively from Windows1250: a header
    // with CHARSET:1252 gives Windows1250 + 2. Other numbers leave the text unset for the attempts
    // that follow.
    const int number = match.captured(1).toInt();
    if (number >= 1250 && number <= 1254)
      text = KvOFXTextDecoder::decode(answer, Charset(int(Charset::Windows1250) + number - 1250));
  }
  if (!text &&
      (head.contains("UTF-8") || head.contains("CHARSET:UTF") || head.contains("ENCODING:UTF")))
    text = KvOFXTextDecoder::decode(answer, Charset::Utf8);
  if (!text) text = KvOFXTextDecoder::decode(answer, Charset::Utf8);
  // Latin-1 has a character for every byte, so from here on the text is set and can be
  // dereferenced.
  if (!text) text = QString::fromLatin1(answer);
  return *text;
}

QString KvOFXDialog::masked(const QString& text) const {
  // Before a start there are no settings, hence no secrets to look for.
  if (!userSettings_) return text;
  QString password = userSettings_->userPassword().toString();
  kvp::WipeOnExit wipePassword(password);
  return maskedText(text, {userSettings_->userID(), password});
}

bool KvOFXDialog::startDialogForJobUserSettingsDelegate(const std::shared_ptr<KvOFXJob>& job,
                                                        const KvOFXUserSettings* settings,
                                                        KvOFXDialogDelegate* delegate) {
  // The settings are never cleared after a start, so their presence alone refuses a second one.
  if (!job || communicationFinished() || !delegate || !settings ||
      settings->serverURL().isEmpty() || runningJob_ || !jobQueue_.isEmpty() || userSettings_)
    return false;
  // The delegate may drop its last reference during a callback; this one keeps the object alive
  // until the method returns.
  const auto keep = shared_from_this();
  dialogDelegate_ = delegate;
  userSettings_ = *settings;
  if (job->subJobs() && !job->subJobs()->isEmpty())
    jobQueue_ = *job->subJobs();
  else
    jobQueue_ = {job};
  // Each queued job counts one message sent and one received: with two sub-jobs the total is 4,
  // and the progress runs 0, 0.25, 0.5, 0.75, 1.
  totalMessagesToSendAndReceive_ = 2 * quint64(jobQueue_.size());
  sendDelegateProgressUpdate();
  // The first progress report may already have cancelled the dialog. The result is true even then,
  // and also when the first message fails at once and the error has been delivered.
  if (!communicationFinished()) processJobQueue();
  return true;
}

// Takes one job off the queue and sends its message. The next call comes from
// analyzeAnswerFromServer, so a request goes out only after the previous answer has been accepted.
void KvOFXDialog::processJobQueue() {
  if (communicationFinished() || jobQueue_.isEmpty()) return;
  runningJob_ = jobQueue_.takeFirst();
  const KvOFXMessageCreator creator(*userSettings_);
  KvOFXErrorPtr error;
  const auto message = creator.messageForJob(*runningJob_, &error);
  if (error) {
    sendDelegateDialogError(error);
    return;
  }
  sendMessage(message);
}

// Prefers the address that the cached bank profile names for the message set. The first request
// other than the sign-on whose set has an address decides for the whole message; without one the
// server address of the settings is used.
QString KvOFXDialog::urlForMessage(const KvOFXMessage& message) const {
  const auto profile =
      cache_ ? cache_->fiProfileForFIDOrgContextKey(userSettings_->financialInstituteID(),
                                                    userSettings_->financialInstituteOrganization(),
                                                    userSettings_->contextKey())
             : nullptr;
  if (profile) {
    for (const auto& request : message.allRequests()) {
      // The sign-on accompanies the actual request and says nothing about where that belongs.
      if (!request || request->requestIdentifier() == u"SONRQ") continue;
      const auto set = profile->profileForMessageSet(
          messageSetForRequestIdentifier(request->requestIdentifier()));
      if (set && set->messageSetCore() && !set->messageSetCore()->url().isEmpty())
        return set->messageSetCore()->url();
    }
  }
  return userSettings_->serverURL();
}

void KvOFXDialog::sendMessage(const std::shared_ptr<KvOFXMessage>& message) {
  if (communicationFinished() || !message) return;
  const auto keep = shared_from_this();
  const QString url = urlForMessage(*message);
  // Settings and cached profiles alike: the password never goes out unencrypted.
  if (!isHTTPSAddress(url)) {
    sendDelegateDialogError(notHTTPSError(url));
    return;
  }
  if (!communicationMessagesArray_) communicationMessagesArray_.emplace();
  // Both values go into a single arg call: chained calls would take a "%2" inside the address for
  // a placeholder.
  communicationMessagesArray_->append(
      QStringLiteral("-> Message SENT to %1\n==================\n%2")
          .arg(url, masked(message->description())));
  sendDataHTTPToHost(message->data(), url, message->onlyAsks());
  // Posting can fail at once and end the dialog through handleNetworkError; such a message is not
  // counted as sent.
  if (communicationFinished()) return;
  ++messageCount_;
  sendDelegateProgressUpdate();
}

void KvOFXDialog::sendDelegateProgressUpdate() {
  if (!dialogDelegate_) return;
  // A finished dialog reports 1 whatever was counted, as does an empty total, which also avoids
  // dividing by zero.
  const float progress =
      communicationFinished() || totalMessagesToSendAndReceive_ == 0
          ? 1.0f
          : float(double(messageCount_) / double(totalMessagesToSendAndReceive_));
  dialogDelegate_->dialogProgressUpdateCommunicationLog(progress, communicationLog());
}

// Takes one answer through parsing, the completeness check, interpretation and the status checks.
// Each failing step ends the dialog and returns, so the cache is written and the next job started
// only after all of them have passed.
void KvOFXDialog::analyzeAnswerFromServer(const QByteArray& answer, const QString& url) {
  if (communicationFinished()) return;
  const auto keep = shared_from_this();
  ++messageCount_;
  // Logged before parsing, so the log also shows an answer that cannot be read.
  const QString maskedAnswer = masked(logTextForAnswer(answer));
  if (!communicationMessagesArray_) communicationMessagesArray_.emplace();
  communicationMessagesArray_->append(
      QStringLiteral("<- Message RECEIVED from: %1\n====================\n%2")
          .arg(url, maskedAnswer));

  KvOFXErrorPtr parseError;
  const auto dict = KvOFXParser(answer).parseWithError(&parseError);
  if (parseError || !dict) {
    sendDelegateDialogError(parseError);
    return;
  }
  // A document cut short may lack the statement's later transactions: taking the rest would
  // move the account past entries never fetched.
  if (!KvOFXParser::isDocumentComplete(*dict)) {
    sendDelegateDialogError(KvOFXError::errorWithTitleDescription(
        kvp::Localization::localizedString(QStringLiteral("_OFX_ANSWER_CUT_SHORT_TITLE"),
                                           QStringLiteral("KvHBCI")),
        kvp::Localization::localizedString(QStringLiteral("_OFX_ANSWER_CUT_SHORT"),
                                           QStringLiteral("KvHBCI"))));
    return;
  }
  KvOFXInterpreter interpreter(*dict);
  if (!interpreter.interpret()) {
    sendDelegateDialogError(KvOFXError::errorWithTitleDescription(
        QStringLiteral("Could not interpret message from bank."),
        QStringLiteral("Message was: \n\n%1").arg(maskedAnswer)));
    return;
  }
  // Added before the statuses are checked, so when a status ends the dialog the delegate receives
  // these responses along with the error.
  dialogResults_.append(interpreter.allResponses());

  KvOFXErrorPtr mainError;
  // The first error becomes the main one and later ones its sub-errors. The sign-on is checked
  // first, so a refused login leads.
  const auto addError = [&mainError](const KvOFXErrorPtr& error) {
    if (!mainError)
      mainError = error;
    else
      mainError->addSubError(error);
  };
  const auto& signOn = interpreter.signOnResponse();
  if (signOn && signOn->status() && signOn->status()->severity() == u"ERROR") {
    auto error =
        KvOFXError::errorWithTitleDescription(masked(signOn->status()->description()), QString());
    // The domain is what sets a failed sign-on apart from other status errors.
    error->setDomain(QStringLiteral("AuthenticationError"));
    addError(error);
  }
  for (const auto& status : interpreter.allStatusObjects()) {
    if (!status || status->severity() != u"ERROR") continue;
    // Compared by pointer: the sign-on's own status was reported above and must not appear twice.
    if (signOn && status == signOn->status()) continue;
    addError(KvOFXError::errorWithTitleDescription(masked(status->description()), QString()));
  }
  if (mainError) {
    sendDelegateDialogError(mainError);
    return;
  }
  // As a document cut short: a statement whose transactions do not all stand in its one list may
  // lack some of them, so nothing of the answer is taken.
  for (const auto& response : interpreter.allResponses()) {
    const auto statement = std::dynamic_pointer_cast<KvOFXStatementResponseBase>(response);
    if (!statement || statement->misplacedTransactionCount() == 0) continue;
    sendDelegateDialogError(KvOFXError::errorWithTitleDescription(
        kvp::Localization::localizedString(QStringLiteral("_OFX_STATEMENT_NOT_WHOLE_TITLE"),
                                           QStringLiteral("KvHBCI")),
        kvp::Localization::localizedString(QStringLiteral("_OFX_STATEMENT_NOT_WHOLE"),
                                           QStringLiteral("KvHBCI"))
            .arg(statement->allTransactionCount())
            .arg(statement->misplacedTransactionCount())));
    return;
  }

  const QString& fid = userSettings_->financialInstituteID();
  const QString& org = userSettings_->financialInstituteOrganization();
  const QString& contextKey = userSettings_->contextKey();
  if (cache_ && interpreter.fiProfileResponse())
    cache_->setFIProfileForFIDOrgContextKey(
        std::make_shared<KvOFXFIProfile>(interpreter.fiProfileResponse()), fid, org, contextKey);
  // Only the first account response of the answer is used.
  if (const auto lists = interpreter.responsesForKey(QStringLiteral("ACCTINFORS"));
      cache_ && lists && !lists->isEmpty()) {
    if (const auto response = std::dynamic_pointer_cast<KvOFXAccountInfoResponse>(lists->first())) {
      auto infos = std::make_shared<KvOFXUserAccountInfo>(response);
      // Looked up after the profile store above, so a profile that came in this same answer can
      // supply the country. It is set on the accounts before they go into the cache.
      if (const auto profile = cache_->fiProfileForFIDOrgContextKey(fid, org, contextKey);
          profile && profile->fiProfileResponse())
        for (const auto& account : infos->allAccounts())
          account->setCountry(profile->fiProfileResponse()->country());
      cache_->setAccountInfosForUserSettings(infos, *userSettings_);
    }
  }

  sendDelegateProgressUpdate();
  // The progress report may have cancelled the dialog, in which case neither the next job nor the
  // result may follow.
  if (communicationFinished()) return;
  if (!jobQueue_.isEmpty())
    processJobQueue();
  else
    sendDelegateSucessfullFinishedJobWithResults(dialogResults_);
}

void KvOFXDialog::handleNetworkError(const KvOFXErrorPtr& error) {
  if (communicationFinished()) return;
  sendDelegateDialogError(error);
}

void KvOFXDialog::sendDelegateDialogError(const KvOFXErrorPtr& givenError) {
  const auto keep = shared_from_this();
  // Set before any callback, so that the log reports full progress and a delegate calling back in
  // cannot start or send anything.
  setCommunicationFinished(true);
  // The parser may yield no document and no error either; the delegate still gets an error object.
  const KvOFXErrorPtr error =
      givenError ? givenError
                 : KvOFXError::errorWithTitleDescription(QStringLiteral("OFXDialogError"),
                                                         QStringLiteral("unknown error"));
  KvOFXDialogDelegate* delegate = dialogDelegate_;
  if (!delegate) return;
  delegate->dialogProgressUpdateCommunicationLog(1.0f, communicationLog());
  // The progress report may have cancelled the dialog.
  if (dialogDelegate_ != delegate) return;
  // Cleared before the last call, so nothing the delegate does inside it can lead to a second
  // final report.
  dialogDelegate_ = nullptr;
  delegate->dialogEndedWithErrorResultsCommunicationLog(error, dialogResults_, communicationLog());
}

void KvOFXDialog::sendDelegateSucessfullFinishedJobWithResults(
    const KvOFXDialogDelegate::Responses& results) {
  const auto keep = shared_from_this();
  setCommunicationFinished(true);
  KvOFXDialogDelegate* delegate = dialogDelegate_;
  if (!delegate) return;
  // The response descriptions are raw and need masking here; the entries of the communication log
  // were masked when they were added.
  const QString log =
      QStringLiteral("%1\n\n%2")
          .arg(masked(createLogStringFromResponseObjectsArray(results)), communicationLog());
  delegate->dialogProgressUpdateCommunicationLog(1.0f, log);
  // A cancel during the progress report clears the pointer, and the result is then withheld.
  if (dialogDelegate_ != delegate) return;
  dialogDelegate_ = nullptr;
  delegate->dialogResultCommunicationLog(results, log);
}

QString KvOFXDialog::createLogStringFromResponseObjectsArray(
    const KvOFXDialogDelegate::Responses& responses) {
  QString out;
  for (const auto& response : responses) {
    if (!response) continue;
    out += QStringLiteral("%1 %2").arg(
        response->status() ? response->status()->description() : QString(),
        response->description());
  }
  return out;
}

QString KvOFXDialog::communicationLog() const {
  QString log = QStringLiteral("Communication Log:");
  if (communicationMessagesArray_)
    for (const QString& entry : *communicationMessagesArray_) log += QStringLiteral("\n") + entry;
  return log;
}

void KvOFXDialog::cancel() {
  // Cleared before the connection is dropped, so nothing that happens during the abort can reach
  // the delegate.
  dialogDelegate_ = nullptr;
  KvOFXDialogNetworkBase::cancel();
}
