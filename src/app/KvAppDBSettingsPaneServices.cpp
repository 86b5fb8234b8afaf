/*
 * Builds the concrete data source and placeholder view for the database-settings section; every
 * call makes a new object that the caller owns.
 */
#include "KvAppDBSettingsPaneServices.h"

#include <QtCore/QRectF>

#include "KvAppDBSettingsNoSelectionView.h"
#include "KvSettingsOrganizerDataSource.h"

std::unique_ptr<KvSettingsOrganizerDataSourceInterface> KvAppDBSettingsPaneServices::newDataSource(
    KvDBSettingsSectionGuiCtrl* section) {
  return std::make_unique<KvSettingsOrganizerDataSource>(section);
}

std::unique_ptr<KvView> KvAppDBSettingsPaneServices::newNoSelectionView() {
  return std::make_unique<KvAppDBSettingsNoSelectionView>(QRectF(0, 0, 400, 428));
}
