#pragma once

#include "KvCUpdateAndReplaceGuiCtrlProtocol.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

class KvButton;
class KvImageView;
class KvLabel;
class KvView;
class QProgressBar;
class QWidget;

// The small window of one update or replace run from the cloud folder: the cloud picture, a
// progress bar while progress is shown, a cancel button while one is offered and the status
// text. Nothing is built before showGui; operations before it or after closeGui change nothing.
// Layout in the content (x, y, w, h): picture (x+8, y+8, w−16, 134); bar (x+8, y+158, w−16, 20);
// status (x+8, y+208, w−16, h−216), or with a cancel button the button (x+8, y+208, w−16, 22)
// and the status (x+8, y+238, w−16, h−238). Main thread only.
class KvUpdateAndReplaceGuiCtrl : public QObject, public KvCUpdateAndReplaceGuiCtrlProtocol {
 public:
  KvUpdateAndReplaceGuiCtrl();
  ~KvUpdateAndReplaceGuiCtrl() override;

  void showGui() override;
  void closeGui() override;
  void showProgress(double fraction) override;
  void showIndeterminateProgress() override;
  void hideProgress() override;
  void showStatusString(const QString& status) override;
  void showCancelButtonWithAction(std::function<void()> action) override;
  void hideCancelButton() override;

  // The window and its parts (tests, gallery); null while not built.
  QWidget* window() const { return window_.get(); }
  KvView* mainView() const;
  KvImageView* cloudImageView() const;
  KvLabel* statusLabel() const;
  QProgressBar* progressIndicator() const;
  KvButton* cancelButton() const;

 private:
  void loadGui();
  void unloadGui();
  void layoutSubviews();
  void createProgressIndicator();

  std::unique_ptr<QWidget> window_;
  QPointer<KvView> mainView_;
  QPointer<KvImageView> cloudImageView_;
  QPointer<KvLabel> statusLabel_;
  QPointer<QProgressBar> progressIndicator_;
  QPointer<KvButton> cancelButton_;
  std::function<void()> cancelAction_;
};
