#pragma once

#include <memory>

#include "KvView.h"

class KvCMergeConflictQuest;
class KvDatabaseMergeGuiCtrl;
class KvDatabaseMergeInfoView;
class KvDatabaseMergeQuestionProgressView;
class KvVisualEffectView;
class SVGData;

// The content of the merge window: the info strip (200 points) above the question and progress
// view, on a background that moves the window when dragged. It only builds, lays out and
// forwards. Main thread only; the controller is not owned.
class KvDatabaseMergeMainView : public KvView {
 public:
  explicit KvDatabaseMergeMainView(const QRectF& frame = QRectF(), bool initialSync = false,
                                   QWidget* parent = nullptr);

  KvDatabaseMergeGuiCtrl* guiCtrl() const { return guiCtrl_; }
  void setGuiCtrl(KvDatabaseMergeGuiCtrl* ctrl);
  bool showsProgress() const { return showsProgress_; }
  bool showInitialSync() const { return showInitialSync_; }

  void updateProgressText(const QString& text);
  void updateProgressValue(double value);
  void showQuestion(const std::shared_ptr<const KvCMergeConflictQuest>& question);
  void hideQuestion();
  void updateDatabaseInformationWithNameForInitialSync(const QString& name,
                                                       const std::shared_ptr<SVGData>& svg);
  void updateServerDatabaseInformationWithName(const QString& name,
                                               const std::shared_ptr<SVGData>& svg);
  void updateClientDatabaseInformationWithName(const QString& name,
                                               const std::shared_ptr<SVGData>& svg);

  KvDatabaseMergeInfoView* mergeInfoView() const { return infoView_; }
  KvDatabaseMergeQuestionProgressView* mergeQuestionProgressView() const { return questionView_; }

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  KvDatabaseMergeGuiCtrl* guiCtrl_ = nullptr;
  KvVisualEffectView* effectView_ = nullptr;
  KvDatabaseMergeInfoView* infoView_ = nullptr;
  KvDatabaseMergeQuestionProgressView* questionView_ = nullptr;
  bool showsProgress_ = true;
  bool showInitialSync_ = false;
};
