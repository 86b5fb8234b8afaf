/*
 * Hosts the database setup controller as a section of the window, lending its pane as the
 * organizer view and its skip button to a small bar. loadOrganizerGuiElements() has to run first,
 * since the view and the bar are null without the setup controller. The manager may be set before
 * or after loading and reaches the setup controller either way.
 */
#include "KvInitialSetupSectionGuiCtrl.h"

#include <cmath>

#include "KvButton.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDBSetupCtrl.h"
#include "KvView.h"
#include "Localization.h"

// This section needs nothing of its window's controller.
KvInitialSetupSectionGuiCtrl::KvInitialSetupSectionGuiCtrl(
    KvOpenDatabaseGuiCtrl* /*openDBGuiCtrl*/) {}

KvInitialSetupSectionGuiCtrl::~KvInitialSetupSectionGuiCtrl() {
  unloadContentGuiElements();
  unloadOrganizerGuiElements();
}

std::unique_ptr<KvDBSetupCtrl> KvInitialSetupSectionGuiCtrl::newDBSetupCtrl() {
  return std::make_unique<KvDBSetupCtrl>();
}

void KvInitialSetupSectionGuiCtrl::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  manager_ = manager;
  if (setupCtrl_) setupCtrl_->setOpenDatabaseManager(manager);
}

// A second call keeps the existing controller and with it the state of a setup in progress.
void KvInitialSetupSectionGuiCtrl::loadOrganizerGuiElements() {
  if (setupCtrl_) return;
  setupCtrl_ = newDBSetupCtrl();
  if (manager_) setupCtrl_->setOpenDatabaseManager(manager_);
}

// The pane is detached from the window's view first, then the bar holding the controller's skip
// button is deleted, and the controller goes last because both steps concern views it supplied.
void KvInitialSetupSectionGuiCtrl::unloadOrganizerGuiElements() {
  if (!setupCtrl_) return;
  if (KvView* pane = setupCtrl_->paneContainerView()) pane->setParent(nullptr);
  delete bar_.data();
  setupCtrl_.reset();
}

QWidget* KvInitialSetupSectionGuiCtrl::currentOrganizerView() {
  return setupCtrl_ ? setupCtrl_->paneContainerView() : nullptr;
}

// Builds the bar on the first call and returns the same one afterwards, as the skip button can sit
// in only one bar.
QWidget* KvInitialSetupSectionGuiCtrl::currentOrganizerBar() {
  if (bar_) return bar_;
  KvButton* skip = setupCtrl_ ? setupCtrl_->skipButton() : nullptr;
  if (!skip) return nullptr;
  auto* bar = new KvView(QRectF(0, 0, 300, 22));
  // Rounded up so the title is not cut. A needed width of 71.3 becomes 72, which puts the button
  // at x 228 in the bar of 300; its y and height stay as the setup controller set them.
  const double width = std::ceil(skip->neededSize().width());
  const QRectF frame = skip->frame();
  bar->addSubview(skip);
  skip->setFocusPolicy(Qt::NoFocus);
  skip->setFrame(QRectF(300 - width, frame.y(), width, frame.height()));
  // Follows the bar's right edge and stretches with its height.
  skip->setAutoresizingMask(kvp::ViewMinXMargin | kvp::ViewHeightSizable);
  bar_ = bar;
  return bar;
}

QString KvInitialSetupSectionGuiCtrl::welcomeMessage() {
  return kvp::tr("_WELCOME_TO", "KvDBSetupLocalizable")
      .arg(KvCMainAppManager::applicationNameString(),
           KvCMainAppManager::applicationVersionString());
}

void KvInitialSetupSectionGuiCtrl::organizerViewIsVisibleNow() {
  if (manager_) manager_->presentLowImportantMessageToUser(welcomeMessage());
}

std::optional<KvColor> KvInitialSetupSectionGuiCtrl::sectionBorderColor() {
  return KvColor::kavaroOrganizerBorderColor();
}

// Ends editing in the setup pane while its views still exist, so this has to run before
// unloadOrganizerGuiElements().
void KvInitialSetupSectionGuiCtrl::fireFirstResponderActionsBeforeUnload() {
  if (setupCtrl_ && setupCtrl_->paneContainerView())
    KvView::finishFirstResponderOfView(setupCtrl_->paneContainerView());
}
