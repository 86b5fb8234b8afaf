#include "KvEntryInspectorGuiCtrl.h"

#include "KvCDBasisEntry.h"
#include "KvLabel.h"

KvEntryInspectorGuiCtrl::KvEntryInspectorGuiCtrl(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
  label_ = new KvLabel(QRectF(), this);
  label_->setAlignment(Qt::AlignCenter);
  label_->setTextColor(KvColor::kavaroEntryInspectorLabelColor());
  label_->show();
  layoutSubviews();
}

void KvEntryInspectorGuiCtrl::setTransactions(const QList<KvCDBasisEntry*>& objects) {
  transactions_ = objects;
  updateGui();
}

void KvEntryInspectorGuiCtrl::updateGui() {
  if (transactions_.size() == 1)
    label_->setText(transactions_.first()->title());
  else
    label_->setText(transactions_.isEmpty() ? QString() : QString::number(transactions_.size()));
}

void KvEntryInspectorGuiCtrl::layoutSubviews() {
  if (label_) label_->setFrame(bounds().adjusted(20, 20, -20, -20));
}
