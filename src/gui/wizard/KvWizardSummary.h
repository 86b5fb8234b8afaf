#pragma once

#include "KvButton.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include <QtWidgets/QProgressBar>
#include <QtCore/QTimer>

#include "KvWizardContextView.h"

#include <QtCore/QStringList>

// The summary step: the access data gathered so far and the connection test, which starts by
// itself 0.3 s after the step shows and again on its button. Next passes only after a successful
// test; a failed test shows its reason. Main thread only.
class KvWizardSummary : public KvWizardContextView {
 public:
  using KvWizardContextView::KvWizardContextView;
  ~KvWizardSummary() override;
  void initContextView() override;
  QWidget* firstKeyView() const override;
  void layoutGUIElements() override;
  double contextContentHeightForWidth(double width) const override;
  bool canCloseForNextView() override;

  void setProgress(double progress);
  double progress() const;
  // The test's end; a failure shows `error`'s description beneath the result when there is one.
  void testFinishedSuccessfully(bool success, const KvErrorPtr& error);
  void beginConnectionTest();
  void cancelConnectionTest();
  bool testWasSuccess() const { return testWasSuccess_; }
  bool isTesting() const { return testing_; }
  // Label, value, label, value, …
  const QStringList& dataArray() const { return dataArray_; }
  QStringList createHBCIDataArray() const;
  QStringList createOFXDataArray() const;
  KvButton* accessTestButton() const { return accessTestButton_; }
  KvLabel* testSuccessLabel() const { return testSuccessLabel_; }
  QProgressBar* progressBar() const { return progressBar_; }
  // The 0.3 s start; tests may fire it at once.
  QTimer* startTimer() const { return startTimer_; }

 private:
  void addAccessInformationViews();
  void hideProgressBar();
  void setButtonToTest(bool test);

  bool testWasSuccess_ = false;
  bool testing_ = false;
  QStringList dataArray_;
  QList<QPointer<QWidget>> dataRepresentationViewsArray_;
  QPointer<KvButton> accessTestButton_;
  QPointer<KvLabel> testSuccessLabel_;
  QPointer<KvImageView> testSuccessImageView_;
  QPointer<QProgressBar> progressBar_;
  QPointer<QTimer> startTimer_;
};
