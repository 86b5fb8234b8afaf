/*
 * Embeds the general import-settings editor as a wizard step. The editor is filled from the shared
 * wizard data when the step is built, holds the user's changes itself, and is read back in
 * canCloseForNextView().
 */
#include "KvWizardImportSettingsView.h"

#include "KvImportSettingsView.h"
#include "KvWizardInformations.h"
#include "Localization.h"

#include <cmath>

void KvWizardImportSettingsView::initContextView() {
  auto* editor = new KvImportSettingsView(QRectF(0, 0, 300, 200), nullptr);
  editor->setOnlineManagerForTesting(nullptr);
  editor->setShowImportSettingsLabel(false);
  editor->setEdgeInsets(QMarginsF(borderMargin + 6, viewDistance(), borderMargin + 6, 0));
  editor->setImport_settings_dict(wizardInfoDict().importSettings);
  editor->setDrawSeperatorLines(true);
  addSubview(editor);
  importSettingsView_ = editor;
  setTitleKey("_ONLINE_SETTINGS_STD_IMPORT_SETTINGS");
  setAccessibleDescription(
      kvp::tr("_WIZARD_IMPORTSETTINGS_VIEW_DESCRIPTION", "KvAccessibilityLocalizable"));
}

QWidget* KvWizardImportSettingsView::firstKeyView() const { return importSettingsView_; }

// The editor's height depends on its width, so it is asked again at each layout.
// contextContentHeightForWidth() uses the same rounded-up value, with 0 when the editor names no
// height, so that both agree for the same width.
void KvWizardImportSettingsView::layoutGUIElements() {
  KvWizardContextView::layoutGUIElements();
  const double W = frame().width();
  importSettingsView_->setFrame(QRectF(
      0, titleBottom(), W, std::ceil(importSettingsView_->neededHeightForWidth(W).value_or(0))));
}

double KvWizardImportSettingsView::contextContentHeightForWidth(double width) const {
  return std::ceil(importSettingsView_->neededHeightForWidth(width).value_or(0));
}

bool KvWizardImportSettingsView::canCloseForNextView() {
  KvWizardInformations& info = wizardInfoDict();
  info.importSettings = importSettingsView_->import_settings_dict();
  info.reloadInterval = importSettingsView_->reloadInterval();
  return true;
}
