#pragma once

// What the settings panes' tests share: a user's database (password-protected, with the shipped
// online manager) whose Database section is hosted in a window, the pane list it makes, and
// helpers that add providers and pick panes.

#include "OnlineTestDatabase.h"

#include "KvAppDBSettingsPaneServices.h"
#include "KvAppWizardServices.h"
#include "KvWizardServices.h"

#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCOnlineManager.h"
#include "KvDBSettingsSectionGuiCtrl.h"
#include "KvDeferredRelease.h"
#include "KvHBCIProviderPrefPane.h"
#include "KvOFXProviderPrefPane.h"
#include "KvOnlineProviderPrefPane.h"
#include "KvSettingsOrganizerDataSource.h"
#include "KvTableView.h"
#include "KvView.h"
#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace settingstest {

// Lets the freed-after-this-turn objects go.
inline void nextTurn() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

class SettingsFixture : public onlinetest::OnlineTestDatabase {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OnlineTestDatabase::SetUp());
    window.resize(1000, 700);
    KvDBSettingsPaneServices::install(std::make_shared<KvAppDBSettingsPaneServices>());
    KvWizardServices::install(std::make_shared<KvAppWizardServices>());
    section = std::make_unique<KvDBSettingsSectionGuiCtrl>(nullptr);
    section->setOpenDatabaseManager(db.get());
    section->loadOrganizerGuiElements();
    section->loadContentGuiElements();
    QWidget* organizer = section->currentOrganizerView();
    QWidget* content = section->currentContentView();
    organizer->setParent(&window);
    content->setParent(&window);
    if (auto* view = dynamic_cast<kvp::ViewInterface*>(organizer))
      view->setFrame(QRectF(0, 0, 250, 700));
    if (auto* view = dynamic_cast<kvp::ViewInterface*>(content))
      view->setFrame(QRectF(250, 0, 750, 700));
    organizer->show();
    content->show();
    window.show();
  }
  void TearDown() override {
    section.reset();
    nextTurn();
    if (online) online->databaseWillBeClosed();
    OnlineTestDatabase::TearDown();
    nextTurn();
    KvDBSettingsPaneServices::install(nullptr);
    KvWizardServices::install(nullptr);
  }

  KvSettingsOrganizerDataSource* list() const {
    return dynamic_cast<KvSettingsOrganizerDataSource*>(section->datasource());
  }
  KvCDHBCIProvider* addHBCI(const QString& bank, const QString& user, qint64 index = -1) {
    KvCDHBCIProvider* provider = online->addNewHBCIProvider();
    if (!provider) return nullptr;
    online->changeBankIdFor(bank, provider);
    online->changeUserIdFor(user, provider);
    provider->setCountry_id(280);
    if (index >= 0) provider->setIndex(index);
    return provider;
  }
  KvCDOFXProvider* addOFX(const QString& fid, const QString& org, const QString& user,
                          qint64 index = -1) {
    KvCDOFXProvider* provider = online->addNewOFXProvider();
    if (!provider) return nullptr;
    online->changeFIDForOFXProvider(fid, provider);
    online->changeOrgForOFXProvider(org, provider);
    online->changeUserIdForOFXProvider(user, provider);
    provider->setCountry_id(840);
    if (index >= 0) provider->setIndex(index);
    return provider;
  }
  int rowOfProvider(kvp::ManagedObject* provider) const {
    for (int row = 0; row < list()->rowCount(); ++row)
      if (KvPreferencePane* pane = list()->paneAtRow(row); pane && pane->provider() == provider)
        return row;
    return -1;
  }
  // Selects the pane of the provider and records its errors.
  KvHBCIProviderPrefPane* showHBCI(KvCDHBCIProvider* provider) {
    const int row = rowOfProvider(provider);
    if (row < 0) return nullptr;
    list()->selectRow(row);
    auto* pane = dynamic_cast<KvHBCIProviderPrefPane*>(list()->currentPane());
    if (pane) pane->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
    return pane;
  }
  KvOFXProviderPrefPane* showOFX(KvCDOFXProvider* provider) {
    const int row = rowOfProvider(provider);
    if (row < 0) return nullptr;
    list()->selectRow(row);
    auto* pane = dynamic_cast<KvOFXProviderPrefPane*>(list()->currentPane());
    if (pane) pane->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
    return pane;
  }

  QWidget window;
  std::unique_ptr<KvDBSettingsSectionGuiCtrl> section;
  QList<KvErrorPtr> errors;
};

}  // namespace settingstest
