#include "KvLeastSettingsDataSource.h"

#include "KvDBSettingsSectionGuiCtrl.h"

void KvLeastSettingsDataSource::selectRow(int /*index*/) {
  // No row can be selected: the placeholder stays.
  if (section_) section_->showNoSelectionView();
}
