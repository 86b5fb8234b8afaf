/*
 * Holds one process-wide slot for the settings pane services and supplies the fallback used while
 * that slot is empty.
 */
#include "KvDBSettingsPaneServices.h"

#include "KvLeastSettingsDataSource.h"
#include "KvStandInSectionView.h"
#include "Localization.h"

namespace {

// A function-local static is built on first use, so install() works even when called during
// another file's static initialisation.
std::shared_ptr<KvDBSettingsPaneServices>& installedSettingsPaneServices() {
  static std::shared_ptr<KvDBSettingsPaneServices> installed;
  return installed;
}

}  // namespace

KvDBSettingsPaneServices::~KvDBSettingsPaneServices() = default;

// Returned by value: the caller's copy keeps the services alive even if install() replaces them
// meanwhile. After install(nullptr) the same shared default comes back.
std::shared_ptr<KvDBSettingsPaneServices> KvDBSettingsPaneServices::installed() {
  static const auto least = std::make_shared<KvDBSettingsPaneServices>();
  const auto& installed = installedSettingsPaneServices();
  return installed ? installed : least;
}

void KvDBSettingsPaneServices::install(std::shared_ptr<KvDBSettingsPaneServices> services) {
  installedSettingsPaneServices() = std::move(services);
}

std::unique_ptr<KvSettingsOrganizerDataSourceInterface> KvDBSettingsPaneServices::newDataSource(
    KvDBSettingsSectionGuiCtrl* section) {
  return std::make_unique<KvLeastSettingsDataSource>(section);
}

std::unique_ptr<KvView> KvDBSettingsPaneServices::newNoSelectionView() {
  return std::make_unique<KvStandInSectionView>(QRectF(0, 0, 300, 300), kvp::tr("_DATABASE"),
                                                KvColor::clearColor());
}
