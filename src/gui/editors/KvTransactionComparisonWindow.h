#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>
#include <memory>

#include "KvSheetQueueCtrlProtocol.h"

class KvButton;
class KvHtmlTextView;
class KvLabel;
class KvView;
class QEventLoop;
class QWidget;

// Asks whether an imported transaction and an existing entry are the same: both side by side
// as HTML (nothing is fetched, no script runs) and three answers: 0 do not merge, 1 merge,
// 3 merge automatically. A window-modal sheet of the active window; showComparisonWindow blocks
// until the user answers. A window-manager close answers 0. Main thread only.
class KvTransactionComparisonWindow
    : public QObject,
      public KvSheetQueueCtrlProtocol,
      public std::enable_shared_from_this<KvTransactionComparisonWindow> {
 public:
  KvTransactionComparisonWindow();
  ~KvTransactionComparisonWindow() override;

  uint64_t resultValue() const { return resultValue_; }
  void setHTMLDescriptionA(const QString& html);
  void setHTMLDescriptionB(const QString& html);
  static QString stylizedHtmlStringForString(const QString& html);

  // Shows the sheet on the active window, blocks until answered, closes it; the answer.
  uint64_t showComparisonWindow();
  void show();
  void showInWindow(QWidget* window) { showInWindowWithInformation(window, {}); }
  void showInWindowWithInformation(QWidget* window, const QVariantMap& information) override;
  void close();
  void endModal();
  void layoutSubviews();

  QWidget* sheetWindow() const;
  KvView* mainView() const { return mainView_; }
  KvHtmlTextView* webViewA() const { return webViewA_; }
  KvHtmlTextView* webViewB() const { return webViewB_; }
  KvButton* buttonForNotMerge() const { return notMerge_; }
  KvButton* buttonForMerge() const { return merge_; }
  KvButton* buttonForAutoMerge() const { return autoMerge_; }
  KvLabel* descriptionLabel() const { return description_; }
  KvLabel* descriptionLabelForAutoMerge() const { return autoDescription_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void answer(uint64_t value);

  uint64_t resultValue_ = 0;
  std::unique_ptr<QWidget> window_;
  QPointer<QWidget> windowGuard_;
  KvView* mainView_ = nullptr;  // child of the window
  KvButton* notMerge_ = nullptr;
  KvButton* merge_ = nullptr;
  KvButton* autoMerge_ = nullptr;
  KvLabel* description_ = nullptr;
  KvLabel* autoDescription_ = nullptr;
  KvHtmlTextView* webViewA_ = nullptr;
  KvHtmlTextView* webViewB_ = nullptr;
  QEventLoop* loop_ = nullptr;  // the running modal loop, on the stack of its run
  std::shared_ptr<KvTransactionComparisonWindow> self_;
};
