#pragma once

#include "KvCHBCICommunicatorTargetProtocol.h"
#include "KvHbciTANChallengeView.h"
#include "KvHbciTanPromptResultProtocol.h"
#include "KvView.h"

#include <QtCore/QPointer>

class KvLabel;
class QProgressBar;

// A running job's status line and progress bar and, while the bank asks for a TAN, the TAN
// prompt below them. The prompt's answers go on to the parent target (the window or sheet that
// runs the job, which keeps the job's TAN action); the outcome of the job is the parent's too.
// Without a parent every TAN is accepted and answers are dropped. The TAN is not kept once
// handed on. Main thread only; the parent is not owned.
class KvHbciProgressView : public KvView,
                           public KvCHBCICommunicatorTargetProtocol,
                           public KvHbciTanPromptResultProtocol {
 public:
  explicit KvHbciProgressView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvHbciProgressView() override;

  // Lays out label, bar and prompt for the current width; the height needed (also kept).
  quint64 layoutComponents();
  void layoutSubviews() override { layoutComponents(); }
  std::optional<double> neededHeight() const override { return neededHeight_; }

  KvHbciTanPromptResultProtocol* parentTanPromptResultTarget() const { return parent_; }
  void setParentTanPromptResultTarget(KvHbciTanPromptResultProtocol* parent) { parent_ = parent; }
  quint64 padding() const { return padding_; }
  void setPadding(quint64 padding) { padding_ = padding; }
  quint64 preferredGuiElementHeight() const { return elementHeight_; }
  void setPreferredGuiElementHeight(quint64 height) { elementHeight_ = height; }
  bool waitingForTanInput() const { return waitingForTanInput_; }
  KvHbciTANChallengeView* tanChallengeView() const { return tanChallengeView_; }
  KvLabel* infoLabel() const { return infoLabel_; }
  QProgressBar* progressBar() const { return progressBar_; }

  // ---- KvCHBCICommunicatorTargetProtocol: progress and the prompt; outcomes are the parent's.
  void jobFinishedSuccessfullyWithResultJobID(const std::shared_ptr<KvHBCIResultObject>&,
                                              quint64) override {}
  void jobProgressUpdateJobID(float progress, quint64 jobID) override;
  void jobEndedWithErrorResultJobID(const KvErrorPtr&, const std::shared_ptr<KvHBCIResultObject>&,
                                    quint64) override {}
  void jobCanceledWithJobID(quint64) override {}
  // Shows a new prompt (replacing one still shown); the TAN action stays with the parent.
  bool presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
      const QString& challenge, const std::optional<QByteArray>& hhdUcChallengeData,
      std::function<void(const QString& tan)> action, std::function<void()> cancelAction,
      quint64 jobID) override;

  // ---- KvHbciTanPromptResultProtocol (from the prompt) ----
  bool acceptTan(const QString& tan) override;
  void tanEntered(const QString& tan) override;
  void cancelTanPrompt() override;
  std::optional<quint64> expectedMaxTanLength() override;

  // ---- Closing the database of the window that runs the job ----
  // Whether that database may close now: not while `view` (null: none shown) waits for a TAN,
  // nor while the job runs (also while its dialog is ended after a cancelled TAN): its outcome
  // would stay unknown. A refusal adds the reason to `error`. Every window that runs a bank job
  // answers its database with this.
  static bool allowsDatabaseClose(const KvHbciProgressView* view, bool jobRunning,
                                  KvErrorPtr* error);

 private:
  void removePrompt();

  KvHbciTanPromptResultProtocol* parent_ = nullptr;  // not owned
  KvLabel* infoLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QPointer<KvHbciTANChallengeView> tanChallengeView_;
  quint64 padding_ = 10;
  quint64 elementHeight_ = 22;
  double neededHeight_ = 100;
  bool waitingForTanInput_ = false;
};
