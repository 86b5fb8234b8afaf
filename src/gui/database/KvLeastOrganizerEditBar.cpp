/*
 * Builds a bar with three buttons whose clicks look up the installed action at that moment, so
 * actions can be set or replaced at any time after construction. Showing or hiding a button goes
 * through layoutButtons, which closes the gap it leaves. The controller deletes the bar, and the
 * buttons go with it as its subviews.
 */
#include "KvLeastOrganizerEditBar.h"

#include "KvButton.h"
#include "KvView.h"

namespace {

KvButton* newLeastEditBarButton(const QString& svg) {
  auto* button = new KvButton(QRectF(0, 0, 36, 36));
  button->setButtonStyle(1);
  button->setDrawsBackground(false);
  button->setSvgNamed(QStringLiteral("svg/") + svg);
  button->setSvgMaxSize(QSizeF(18, 18));
  return button;
}

}  // namespace

KvLeastOrganizerEditBar::KvLeastOrganizerEditBar() {
  auto* bar = new KvView(QRectF(0, 0, 300, 36));
  bar->setBackgroundColor(KvColor::kavaroOrganizerBackgroundColor());
  bar_ = bar;
  // Row i here, in names and in actions describes the same button, so the three arrays must keep
  // one order. Each row pairs the pointer that will hold the button with the member holding its
  // action.
  const std::pair<QPointer<KvButton>*, Action KvLeastOrganizerEditBar::*> buttons[] = {
      {&addButton_, &KvLeastOrganizerEditBar::add_},
      {&removeButton_, &KvLeastOrganizerEditBar::remove_},
      {&infoButton_, &KvLeastOrganizerEditBar::info_}};
  const char* names[] = {"add.svg", "delete.svg", "info.svg"};
  const char* actions[] = {kAddObjectCommand, kDeleteSelectedCommand, kOpenCloseSettingsCommand};
  for (int i = 0; i < 3; ++i) {
    KvButton* button = newLeastEditBarButton(QString::fromLatin1(names[i]));
    const auto member = buttons[i].second;
    // The action installed at the time of the click runs, so a later install takes effect.
    button->setActionForTarget(QString::fromLatin1(actions[i]), bar,
                               [this, member](const QVariant&) {
                                 // A click before any action is installed finds an empty one and
                                 // does nothing.
                                 if (const Action& action = this->*member) action();
                               });
    bar->addSubview(button);
    *buttons[i].first = button;
  }
  layoutButtons();
}

KvLeastOrganizerEditBar::~KvLeastOrganizerEditBar() { delete bar_.data(); }

KvButton* KvLeastOrganizerEditBar::addButton() const { return addButton_; }
KvButton* KvLeastOrganizerEditBar::removeButton() const { return removeButton_; }
KvButton* KvLeastOrganizerEditBar::infoButton() const { return infoButton_; }

QWidget* KvLeastOrganizerEditBar::view() { return bar_; }

void KvLeastOrganizerEditBar::setShowRemoveButton(bool show) {
  if (removeButton_) removeButton_->setHidden(!show);
  layoutButtons();
}

void KvLeastOrganizerEditBar::setShowInfoButton(bool show) {
  if (infoButton_) infoButton_->setHidden(!show);
  layoutButtons();
}

bool KvLeastOrganizerEditBar::showsRemoveButton() const {
  // isHidden asks for the button's own state, so the answer does not turn false just because the
  // window around the bar is not on screen.
  return removeButton_ && !removeButton_->isHidden();
}

bool KvLeastOrganizerEditBar::showsInfoButton() const {
  return infoButton_ && !infoButton_->isHidden();
}

void KvLeastOrganizerEditBar::layoutButtons() {
  // With all three shown the buttons start at x = 4, 40 and 76. With the remove button hidden the
  // info button moves up to 40.
  double x = 4;
  for (KvButton* button : {addButton_.data(), removeButton_.data(), infoButton_.data()}) {
    if (!button || button->isHidden()) continue;
    button->setFrame(QRectF(x, 0, 36, 36));
    x += 36;
  }
}
