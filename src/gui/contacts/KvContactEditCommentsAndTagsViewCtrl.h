#pragma once

#include <QtCore/QPointer>

#include "KvView.h"
#include "KvColorChooserButton.h"
#include "KvLabel.h"
#include "KvTextView.h"

class KvContactEditPaneCtrl;

// The bottom of the contact edit pane: the contact's colour, note and keywords, in one row when
// wide and in one column when narrow. They can be changed while the pane is showing too; each
// goes to the contact manager when its editing ends. In simple mode only the note. Flipped;
// main thread only.
class KvContactEditCommentsAndTagsViewCtrl : public KvView {
 public:
  explicit KvContactEditCommentsAndTagsViewCtrl(const QRectF& frame = QRectF(),
                                                QWidget* parent = nullptr);
  ~KvContactEditCommentsAndTagsViewCtrl() override;

  KvContactEditPaneCtrl* contactEditPaneCtrl() const { return pane_; }
  // A pane builds the controls (once).
  void setContactEditPaneCtrl(KvContactEditPaneCtrl* pane);
  void updateFromContact();
  // 96 when wider than 500 or in simple mode, else 240.
  double neededHeightForViewWidth(double width) const;
  void unloadGui();
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override { setFrame(QRectF(frame().topLeft(), size)); }

  void colorDidChange();
  void commetsDidChange();
  void tagsDidChange();

  // The controls in keyboard order: colour, note, keywords (those built).
  QList<QWidget*> keyViews() const { return {colorButton_, commentsTextView_, tagsTextView_}; }
  KvLabel* colorLabel() const { return colorLabel_; }
  KvColorChooserButton* colorButton() const { return colorButton_; }
  KvLabel* commentsLabel() const { return commentsLabel_; }
  KvTextView* commentsTextView() const { return commentsTextView_; }
  KvLabel* tagsLabel() const { return tagsLabel_; }
  KvTextView* tagsTextView() const { return tagsTextView_; }

 private:
  void loadGui();
  bool simpleMode() const;

  KvContactEditPaneCtrl* pane_ = nullptr;  // not owned
  QPointer<KvLabel> colorLabel_, commentsLabel_, tagsLabel_;
  QPointer<KvColorChooserButton> colorButton_;
  QPointer<KvTextView> commentsTextView_, tagsTextView_;
};
