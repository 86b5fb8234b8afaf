#pragma once

#include "KvOFXDialogDelegate.h"
#include "KvOFXDialogNetworkBase.h"
#include "KvOFXUserSettings.h"

#include <QtCore/QStringList>

#include <memory>
#include <optional>

class KvOFXCacheController;
class KvOFXJob;
class KvOFXMessage;

// Runs one OFX job for the job queue: one request message for the job, or for each of its
// sub-jobs in order, posted over HTTPS; each answer is parsed and interpreted, error statuses
// become errors, a received FI profile and account list go to the cache, and progress, success
// or failure reach the delegate with a communication log in which user ID and password are
// always masked. A dialog serves one job and cannot be restarted.
//
// Main thread; always held by a std::shared_ptr (it keeps itself alive across its callbacks,
// so a delegate may drop it inside one). The delegate is not owned.
class KvOFXDialog : public KvOFXDialogNetworkBase,
                    public std::enable_shared_from_this<KvOFXDialog> {
 public:
  KvOFXDialog(std::shared_ptr<KvOFXCacheController> cache, KvCTransportSettings transport,
              int transferTimeoutMs);
  ~KvOFXDialog() override;

  // NO, doing nothing, for a null job, delegate or settings, settings without server URL, or a
  // dialog that has finished or already runs a job.
  bool startDialogForJobUserSettingsDelegate(const std::shared_ptr<KvOFXJob>& job,
                                             const KvOFXUserSettings* settings,
                                             KvOFXDialogDelegate* delegate);
  // "Communication Log:" and one line per entry.
  QString communicationLog() const;
  KvOFXDialogDelegate* dialogDelegate() const { return dialogDelegate_; }
  // Ends the dialog without any further callback.
  void cancel() override;

  // The message-set number of a request identifier (0 for unknown identifiers).
  static qint32 messageSetForRequestIdentifier(const QString& identifier);
  // `text` with every raw and escaped occurrence of the non-empty `secrets` replaced by "*****".
  static QString maskedText(QString text, const QStringList& secrets);
  // The answer as text for the log: by the character set it names, Latin-1 otherwise.
  static QString logTextForAnswer(const QByteArray& answer);

 protected:
  void analyzeAnswerFromServer(const QByteArray& answer, const QString& url) override;
  void handleNetworkError(const KvOFXErrorPtr& error) override;

 private:
  void processJobQueue();
  void sendMessage(const std::shared_ptr<KvOFXMessage>& message);
  void sendDelegateProgressUpdate();
  void sendDelegateDialogError(const KvOFXErrorPtr& error);
  void sendDelegateSucessfullFinishedJobWithResults(const KvOFXDialogDelegate::Responses& results);
  QString urlForMessage(const KvOFXMessage& message) const;
  QString masked(const QString& text) const;
  static QString createLogStringFromResponseObjectsArray(
      const KvOFXDialogDelegate::Responses& responses);

  std::shared_ptr<KvOFXCacheController> cache_;
  quint64 messageCount_ = 0;
  quint64 totalMessagesToSendAndReceive_ = 0;
  std::shared_ptr<KvOFXJob> runningJob_;
  std::optional<KvOFXUserSettings> userSettings_;
  KvOFXDialogDelegate* dialogDelegate_ = nullptr;
  std::optional<QStringList> communicationMessagesArray_;
  QList<std::shared_ptr<KvOFXJob>> jobQueue_;
  KvOFXDialogDelegate::Responses dialogResults_;
};
