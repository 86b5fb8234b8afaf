/*
 * Builds the content of the merge window as a small tree: an effect view that fills it, carrying
 * the info strip and the question and progress view. Texts, values, questions and database
 * pictures given to this class go straight on to one of those two children; its own state is
 * little more than a flag for whether progress or a question is showing. A new size can come
 * through setFrame, setFrameSize or a Qt resize event, and all three lead to layoutSubviews.
 */
#include "KvDatabaseMergeMainView.h"

#include <QtGui/QResizeEvent>

#include "KvDatabaseMergeInfoView.h"
#include "KvDatabaseMergeQuestionProgressView.h"
#include "KvVisualEffectView.h"

// The effect view has to be created first because it is the parent of the other two. The 10 by 10
// frames are placeholders that layoutSubviews replaces at once.
KvDatabaseMergeMainView::KvDatabaseMergeMainView(const QRectF& frame, bool initialSync,
                                                 QWidget* parent)
    : KvView(frame, parent), showInitialSync_(initialSync) {
  setCanMoveWindow(true);
  setBackgroundColor(KvColor::kavaroBackgroundColor());
  effectView_ = new KvVisualEffectView(QRectF(0, 0, 10, 10), this);  // owned by the view
  infoView_ = new KvDatabaseMergeInfoView(QRectF(0, 0, 10, 10), initialSync, effectView_);
  questionView_ = new KvDatabaseMergeQuestionProgressView(QRectF(0, 0, 10, 10), effectView_);
  layoutSubviews();
}

void KvDatabaseMergeMainView::setGuiCtrl(KvDatabaseMergeGuiCtrl* ctrl) {
  guiCtrl_ = ctrl;
  questionView_->setGuiCtrl(ctrl);
  infoView_->setGuiCtrl(ctrl);
}

void KvDatabaseMergeMainView::updateProgressText(const QString& text) {
  questionView_->updateProgressText(text);
}

void KvDatabaseMergeMainView::updateProgressValue(double value) {
  questionView_->updateProgressBarWithValue(value);
}

void KvDatabaseMergeMainView::showQuestion(
    const std::shared_ptr<const KvCMergeConflictQuest>& question) {
  showsProgress_ = false;
  questionView_->updateGuiWithQuestion(question);
  layoutSubviews();
}

void KvDatabaseMergeMainView::hideQuestion() {
  questionView_->hideQuestionAnimated(false);
  showsProgress_ = true;
}

void KvDatabaseMergeMainView::updateDatabaseInformationWithNameForInitialSync(
    const QString& name, const std::shared_ptr<SVGData>& svg) {
  infoView_->setDatabaseInformationWithNameForInitialSync(name, svg);
}

void KvDatabaseMergeMainView::updateServerDatabaseInformationWithName(
    const QString& name, const std::shared_ptr<SVGData>& svg) {
  infoView_->setServerDatabaseNameAndDatabaseSVG(name, svg);
}

void KvDatabaseMergeMainView::updateClientDatabaseInformationWithName(
    const QString& name, const std::shared_ptr<SVGData>& svg) {
  infoView_->setClientDatabaseNameAndDatabaseSVG(name, svg);
}

void KvDatabaseMergeMainView::setFrame(const QRectF& frame) {
  // Compared before the base call, while frame() still gives the old size. A mere move skips the
  // layout, since the children's frames depend on the bounds alone.
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvDatabaseMergeMainView::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

void KvDatabaseMergeMainView::resizeEvent(QResizeEvent* event) {
  // If the frame already has its new size when the event arrives, comparing old and new finds
  // nothing; the effect view's size then shows that the children still have the previous layout.
  const QSizeF old = frame().size();
  KvView::resizeEvent(event);
  // A window resizes its content from outside; the children follow.
  if (frame().size() != old || effectView_->frame().size() != frame().size()) layoutSubviews();
}

// At 800 by 600 the strip takes y 0 to 200 and the question view the 400 points below it.
void KvDatabaseMergeMainView::layoutSubviews() {
  const double W = bounds().width(), H = bounds().height();
  effectView_->setFrame(bounds());
  infoView_->setFrame(QRectF(0, 0, W, 200));
  questionView_->setFrame(QRectF(0, 200, W, H - 200));
}
