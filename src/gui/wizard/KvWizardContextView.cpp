/*
 * Lays out one wizard step as a title, a controls area and a description, and gives the derived
 * steps helpers for filling the middle part. Layout and height computation share one content
 * width, the frame's width less borderMargin on both sides. A step runs the base layoutGUIElements
 * first, because the helpers that place controls start from the title's bottom edge. A change of
 * size runs the virtual layout again, so the derived step's controls follow.
 */
#include "KvWizardContextView.h"

#include "FontTable.h"
#include "KvAlert.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvColor.h"
#include "KvHelperGui.h"
#include "KvLabel.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvWizardCtrl.h"
#include "KvWizardInformations.h"
#include "Localization.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace {

// The frame is only a placeholder; layoutGUIElements sets the real one once the text and the width
// are known.
KvLabel* newHeadingLabel(double size) {
  auto* label = new KvLabel(QRectF(10, 50, 100, 5));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setLineBreakMode(0);
  label->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Light"), size));
  return label;
}

}  // namespace

// A step's own controls are not built here, since a virtual call from this constructor would not
// reach the derived class. `create` runs initContextView after construction instead.
KvWizardContextView::KvWizardContextView(KvWizardCtrl* controller,
                                         std::shared_ptr<KvWizardInformations> infos)
    : KvView(QRectF(0, 0, 200, 60)),
      wizardCtrl_(controller),
      onlineManager_(controller ? controller->onlineManager() : nullptr),
      wizardInfoDict_(std::move(infos)) {
  titleLabel_ = newHeadingLabel(20);
  descriptionLabel_ = newHeadingLabel(14);
  addSubview(titleLabel_);
  addSubview(descriptionLabel_);
  // The theme's background over the wizard's dark ground: the texts take the theme's colours, so
  // a fixed white veil left the dark theme's light texts on a light grey.
  setBackgroundColor(KvColor::kavaroBackgroundColor().colorWithNewAlpha(0.4));
  viewDistance_ = KvHelperGui::kvViewMargin();
}

KvWizardContextView::~KvWizardContextView() = default;

KvWizardCtrl* KvWizardContextView::wizardCtrl() const { return wizardCtrl_; }

void KvWizardContextView::setWizardCtrl(KvWizardCtrl* controller) { wizardCtrl_ = controller; }

KvLabel* KvWizardContextView::titleLabel() const { return titleLabel_; }

KvLabel* KvWizardContextView::descriptionLabel() const { return descriptionLabel_; }

void KvWizardContextView::setNextKeyView(QWidget* view) {
  // The base takes the first key view as the last one too, which fits a step with a single
  // control. A step with several has to override this.
  if (QWidget* first = firstKeyView()) QWidget::setTabOrder(first, view);
}

void KvWizardContextView::setTitleKey(const char* key) { titleLabel_->setText(kvp::tr(key)); }

void KvWizardContextView::setDescriptionKey(const char* key) {
  descriptionLabel_->setText(kvp::tr(key));
}

double KvWizardContextView::titleBottom() const {
  return titleLabel_ ? titleLabel_->frame().bottom() : borderMargin;
}

// The strip gets its position and full width later, from placeField.
KvView* KvWizardContextView::newFieldBackground() {
  auto* strip = new KvView(QRectF(0, 0, 10, textFieldBackgroundHeight));
  strip->setBackgroundColor(KvColor::kavaroBackgroundColor().colorWithNewAlpha(0.4));
  addSubview(strip);
  return strip;
}

double KvWizardContextView::placeField(KvView* background, QWidget* field, double y) const {
  const double w = this->frame().width();
  if (background) background->setFrame(QRectF(0, y, w, textFieldBackgroundHeight));
  // Centres the field on its strip: (29 - 22) / 2 is 3.5, rounded to 4, so the field starts 4
  // below `y` and leaves 3 under it. A field without ViewInterface stays where it is, yet the
  // strip's bottom is still returned.
  if (auto* view = dynamic_cast<kvp::ViewInterface*>(field))
    view->setFrame(QRectF(borderMargin,
                          y + std::round((textFieldBackgroundHeight - textFieldHeight) / 2),
                          w - 2 * borderMargin, textFieldHeight));
  return y + textFieldBackgroundHeight;
}

void KvWizardContextView::layoutGUIElements() {
  const double cw = frame().width() - 2 * borderMargin;
  const double titleHeight = std::ceil(titleLabel_->currentNeededSizeForWidth(cw).height());
  titleLabel_->setFrame(QRectF(borderMargin, borderMargin, cw, titleHeight));
  const double content = contextContentHeightForWidth(cw);
  const double descHeight = std::ceil(descriptionLabel_->currentNeededSizeForWidth(cw).height());
  descriptionLabel_->setFrame(
      QRectF(borderMargin, titleLabel_->frame().bottom() + content, cw, descHeight));
}

double KvWizardContextView::neededContextHeightForWidth(double width) const {
  const double cw = width - 2 * borderMargin;
  // The second borderMargin ends up below the description, as the layout adds no such gap itself.
  // With a title of 24, content of 42 and a description of 36 this gives 122, while the
  // description ends at 112.
  return borderMargin + std::ceil(titleLabel_->currentNeededSizeForWidth(cw).height()) +
         borderMargin + contextContentHeightForWidth(cw) +
         std::ceil(descriptionLabel_->currentNeededSizeForWidth(cw).height());
}

std::optional<double> KvWizardContextView::neededHeight() const {
  return neededContextHeightForWidth(frame().width());
}

void KvWizardContextView::setFrame(const QRectF& frame) {
  // Compared before the base call replaces the old frame; a mere move needs no new layout.
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvWizardContextView::presentKvError(const KvErrorPtr& error) const {
  if (!error) return;
  if (wizardCtrl_) {
    wizardCtrl_->showError(error);
    return;
  }
  if (KvCOpenDatabaseManager* manager =
          onlineManager_ ? onlineManager_->openDatabaseManager() : nullptr) {
    manager->presentError(error);
    return;
  }
  KvAlert::showWithError(error);
}

KvPopUpButton* KvWizardContextView::newPopUp(const QList<std::pair<QString, qint64>>& entries,
                                             std::function<void(qint64 tag)> chosen) {
  auto* popUp = new KvPopUpButton(QRectF(10, 50, 100, 20));
  for (const auto& [title, tag] : entries) {
    // Each item keeps its own copy of `chosen`, because the parameter is gone when the user
    // chooses.
    auto* item = new KvMenuItem(title, QImage(), QStringLiteral("choose:"), this,
                                [chosen](KvMenuItem& chosenItem) {
                                  if (chosen) chosen(chosenItem.tag());
                                });
    item->setTag(tag);
    popUp->addItem(item);
  }
  popUp->setEnabled(true);
  addSubview(popUp);
  return popUp;
}

void KvWizardContextView::placeTopControl(QWidget* control) const {
  // Needs the title's final frame, so call it after the base layoutGUIElements.
  if (auto* view = dynamic_cast<kvp::ViewInterface*>(control))
    view->setFrame(QRectF(borderMargin, titleBottom() + viewDistance(),
                          frame().width() - 2 * borderMargin, buttonHeight));
}
