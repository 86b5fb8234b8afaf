#include "KvAppOrganizer.h"

#include <QtCore/QObject>

#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppTransactionListOnlineServices.h"
#include "KvCDAccount.h"
#include "KvCOnlineManager.h"
#include "KvScrollView.h"
#include "KvVisualEffectView.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerSettingsHostProtocol.h"
#include "NotificationCenter.h"

class KvAppOrganizer::SettingsHost : public KvOrganizerSettingsHostProtocol {
 public:
  KvAccountsSectionGuiCtrl* section = nullptr;  // not owned

  bool elementSettingsShown() const override { return section && section->elementSettingsShown(); }
  QList<kvp::ManagedObject*> selectedElements() const override {
    return section ? section->selectedElements() : QList<kvp::ManagedObject*>();
  }
  void openCloseAccSettings() override {
    if (section) section->openCloseAccSettings(nullptr);
  }
  void deleteSelectedOrganizerObjects() override {
    if (section) section->deleteSelectedOrganizerObjects(nullptr);
  }
  void showAccountOrdersStock() override {
    if (section) section->showAccountOrdersStock(nullptr);
  }
  bool stockOrdersJobsSupportedForAcount(KvCDAccount* account) override {
    KvCOnlineManager* online = KvAppTransactionListOnlineServices::onlineManagerFor(account);
    return online && online->stockOrdersJobsSupportedForAcount(account);
  }
};

KvAppOrganizer::KvAppOrganizer(KvScrollView* scrollView)
    : settingsHost_(std::make_unique<SettingsHost>()),
      ctrl_(std::make_unique<KvOrganizerGuiCtrl>(scrollView)),
      context_(std::make_unique<QObject>()) {
  ctrl_->setSettingsHost(settingsHost_.get());
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvOrganizerGuiCtrl::kSelectedElementsChangedNotification, ctrl_.get(),
      [this](const kvp::Notification&) { postSelectionChanged(); }, context_.get());
}

KvAppOrganizer::~KvAppOrganizer() {
  context_.reset();
  // The controller leaves its managers' observer lists before the database can go.
  ctrl_->setOpenDatabaseManager(nullptr);
  ctrl_->setSettingsHost(nullptr);
}

void KvAppOrganizer::setFinancesSection(KvAccountsSectionGuiCtrl* section) {
  settingsHost_->section = section;
}

void KvAppOrganizer::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  ctrl_->setOpenDatabaseManager(manager);
}

void KvAppOrganizer::updateStructure() {
  // The controller posts after its rebuild only while notifications are on; the section waits
  // for one after every rebuild.
  const bool posts = ctrl_->shouldPostNotifications();
  ctrl_->updateStructure();
  ctrl_->updateLayout();
  if (!posts) postSelectionChanged();
}

QList<KvOrganizerElement> KvAppOrganizer::selectedElements() const {
  // A selected card reader is an element of its own, not an object of the database.
  return ctrl_->selectedOrganizerElements();
}

void KvAppOrganizer::selectElement(const KvOrganizerElement& element) {
  ctrl_->selectElement(element);
}

void KvAppOrganizer::addSelectionForElement(const KvOrganizerElement& element) {
  if (element.object || element.reader) ctrl_->addSelectionForElement(element);
}

void KvAppOrganizer::scrollElementVisible(const KvOrganizerElement& element) {
  if (element.object) ctrl_->scrollElementVisible(element.object);
}

void KvAppOrganizer::restoreSelection() {
  // The controller posts only when it found something saved; the section needs a post always.
  if (ctrl_->restoreSelection() == 0) postSelectionChanged();
}

void KvAppOrganizer::postSelectionChanged() {
  kvp::NotificationCenter::defaultCenter().post(
      selectedElementsChangedNotification(), static_cast<const KvOrganizerGuiCtrlInterface*>(this));
}
