#include "KvAppDBSettingsPaneServices.h"

#include <QtCore/QRectF>

#include "KvAppDBSettingsNoSelectionView.h"

std::unique_ptr<KvView> KvAppDBSettingsPaneServices::newNoSelectionView() {
  return std::make_unique<KvAppDBSettingsNoSelectionView>(QRectF(0, 0, 400, 428));
}
