#pragma once

#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtWidgets/QWidget>
#include "KvButton.h"
#include "KvLabel.h"
#include "KvScrollView.h"
#include "KvView.h"

class KvContactMergeSheetTargetProtocol;

// The question of one merge conflict, as a window-modal sheet over the database window: the
// question, one button per candidate value (texts, person or company, colours, pictures) in a
// scrolling list, and a cancel button that Escape triggers. A chosen value's index reaches the
// target a moment after the sheet closed, only while the target's context object lives; a
// sheet closed in any other way (cancel, Escape, the window manager, the database window
// closing) cancels the merge once. The sheet owns itself and goes with deleteLater. Main thread
// only.
class KvContactMergeSheet : public QWidget {
 public:
  // Opens the sheet over `parentWindow` (none: a window of its own). The target is kept without
  // ownership; `targetContext` (the target's QObject, may be null) guards the delayed answer.
  static QPointer<KvContactMergeSheet> openSheet(qint32 type, const QVariantList& values,
                                                 QWidget* parentWindow,
                                                 KvContactMergeSheetTargetProtocol* target,
                                                 QObject* targetContext);
  // The sheet that is open now, or null.
  static KvContactMergeSheet* openSheetNow();

  qint32 conflictType() const { return conflictType_; }
  const QVariantList& conflictSolutions() const { return values_; }
  static QString questionKeyForType(qint32 type);

  void solutionAction(KvButton* button);
  void cancelAction();
  void layoutSubviews();

  KvLabel* conflictDescLabel() const { return conflictDescLabel_; }
  KvScrollView* scrollView() const { return scrollView_; }
  KvView* documentView() const;
  QList<KvButton*> solvingButtons() const;
  KvButton* cancelButton() const { return cancelButton_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  KvContactMergeSheet(qint32 type, const QVariantList& values, QWidget* parentWindow,
                      KvContactMergeSheetTargetProtocol* target, QObject* targetContext);
  void buildNeededElements();
  void finish();

  qint32 conflictType_;
  QVariantList values_;
  KvContactMergeSheetTargetProtocol* target_;  // not owned; guarded by targetContext_
  QPointer<QObject> targetContext_;
  bool hasContext_ = false;
  bool answered_ = false;
  QPointer<KvView> backgroundView_, upperBorderView_, lowerBorderView_;
  QPointer<KvLabel> conflictDescLabel_;
  QPointer<KvScrollView> scrollView_;
  QList<QPointer<KvButton>> solvingButtons_;
  QPointer<KvButton> cancelButton_;
};
