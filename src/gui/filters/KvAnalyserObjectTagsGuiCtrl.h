#pragma once

#include "KvAnalyserSettingsPopoverCtrl.h"

class KvCheckbox;
class KvLabel;
class KvScrollView;
class KvTextView;

// The tags filter of a budget, chart or report: the use checkbox, the AND checkbox and the
// texts of the wanted and unwanted tags, stored exactly as typed. A text is stored when its
// editing ends with a changed text; clicking a checkbox ends that editing first, so typed tags
// are stored before the flag. Main thread only.
class KvAnalyserObjectTagsGuiCtrl : public KvAnalyserSettingsPopoverCtrl {
 public:
  KvAnalyserObjectTagsGuiCtrl();
  ~KvAnalyserObjectTagsGuiCtrl() override;

  KvScrollView* scrollView() const { return scrollView_; }
  KvCheckbox* useTagsCheckbox() const { return useTagsCheckbox_; }
  KvCheckbox* useANDTagsCheckbox() const { return useANDTagsCheckbox_; }
  KvLabel* positiveTagsLabel() const { return positiveTagsLabel_; }
  KvTextView* tagsTextView() const { return tagsTextView_; }
  KvLabel* negativeTagsLabel() const { return negativeTagsLabel_; }
  KvTextView* negativeTextView() const { return negativeTextView_; }

  // Handlers; each acts only for its own control as sender.
  void changeUseTags(QObject* sender);
  void changeANDUseTags(QObject* sender);
  void tagsDidChange(QObject* sender);
  void tagsNegativeDidChange(QObject* sender);
  // Ends the editing of a tag text, which stores a changed text.
  void resignAllFirstRespondersFromTextFields();

 protected:
  std::unique_ptr<KvView> loadGui() override;
  void unloadGui() override;
  void updateFromCurrentAnalyserObject() override;
  void layoutContent(const QRectF& bounds) override;

 private:
  double checkboxHeight() const;
  double collapsedHeight() const;

  KvScrollView* scrollView_ = nullptr;
  KvCheckbox* useTagsCheckbox_ = nullptr;
  KvCheckbox* useANDTagsCheckbox_ = nullptr;
  KvLabel* positiveTagsLabel_ = nullptr;
  KvTextView* tagsTextView_ = nullptr;
  KvLabel* negativeTagsLabel_ = nullptr;
  KvTextView* negativeTextView_ = nullptr;
};
