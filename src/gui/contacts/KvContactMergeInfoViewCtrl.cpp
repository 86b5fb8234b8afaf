/*
 * Shows a hint with a merge button below it and hands a click on to the contacts section. The pane
 * view lives as long as the controller, while label and button exist between the "will move" and
 * "did remove" calls, tracked by guiIsLoaded_. The pane's layout function leads back to
 * layoutSubviews(), which does nothing while the controls are absent.
 */
#include "KvContactMergeInfoViewCtrl.h"

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvContactPaneView.h"
#include "KvContactsSectionGuiCtrl.h"
#include "KvLabel.h"
#include "Localization.h"

KvContactMergeInfoViewCtrl::KvContactMergeInfoViewCtrl(const QRectF& frame) {
  view_ = new KvContactPaneView(frame);
  view_->setBackgroundColor(KvColor::kavaroContactContentBackgroundColor2());
  view_->setLayoutFunction([this] { layoutSubviews(); });
}

KvContactMergeInfoViewCtrl::~KvContactMergeInfoViewCtrl() {
  unloadGui();
  delete view_.data();
}

QWidget* KvContactMergeInfoViewCtrl::contentView() { return view_; }

void KvContactMergeInfoViewCtrl::contentViewWillMoveToContactsSectionGuiCtrl(
    KvContactsSectionGuiCtrl* /*section*/) {
  // A repeated call while the controls exist must not build a second set.
  if (guiIsLoaded_ || !view_) return;
  const QRectF b = view_->bounds();
  auto* button = new KvButton(QRectF(0, 0, b.width(), 22));
  button->setText(kvp::tr("_MERGE_GUI_BUTTONTITLE_MERGE"));
  button->setControlType(0);
  button->setActionForTarget(QStringLiteral("mergeContacts:"), view_,
                             [this](const QVariant&) { mergeContacts(); });
  view_->addSubview(button);
  mergeButton_ = button;
  auto* label = new KvLabel(b);
  label->setText(kvp::tr("_CONTACTS_MERGE_DESC"));
  label->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Medium"), 18));
  label->setTextColor(KvColor::kavaroContactLabelFontColor());
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setLineBreakMode(0);
  view_->addSubview(label);
  infoTextLabel_ = label;
  // Has to be set before the layout call, which returns at once while the flag is false.
  guiIsLoaded_ = true;
  layoutSubviews();
}

void KvContactMergeInfoViewCtrl::contentViewDidRemoveFromContactsSectionGuiCtrl(
    KvContactsSectionGuiCtrl* /*section*/) {
  unloadGui();
}

void KvContactMergeInfoViewCtrl::unloadGui() {
  if (!guiIsLoaded_) return;
  // Deleted at once, not later, so this must not run inside the button's own action;
  // mergeContacts() queues its work for that reason.
  delete mergeButton_.data();
  delete infoTextLabel_.data();
  guiIsLoaded_ = false;
}

void KvContactMergeInfoViewCtrl::mergeContacts() {
  if (!section_) return;
  // The merge may replace this pane: it starts once the button's click is over.
  QPointer<KvContactsSectionGuiCtrl> section(section_);
  QMetaObject::invokeMethod(
      section_,
      [section] {
        if (section) section->mergeSelectedContacts(false);
      },
      Qt::QueuedConnection);
}

// Centres label, a gap of 20 and the button as one block. In a 300 by 300 pane with a label 44
// high, B is 86 and Y is 107, so the label ends at 151 and the button starts at 171.
void KvContactMergeInfoViewCtrl::layoutSubviews() {
  if (!guiIsLoaded_ || !view_) return;
  const QRectF b = view_->bounds();
  const double Lw = b.width() - 40;
  const double Lh = std::ceil(infoTextLabel_->currentNeededSizeForWidth(Lw).height());
  const double B = Lh + 20 + 22;
  const double Y = std::round((b.height() - B) / 2 + b.y());
  infoTextLabel_->setFrame(QRectF(b.x() + 20, Y, Lw, Lh));
  const double Bw = std::min(Lw, std::ceil(mergeButton_->neededSize().width()) + 40);
  mergeButton_->setFrame(QRectF(std::round((Lw - Bw) / 2 + b.x() + 20), Y + B - 22, Bw, 22));
}
