#pragma once

#include "KvImportSettingsView.h"

#include "KvWizardContextView.h"

// The import-settings step: how the new connection imports transactions and how often it
// refreshes. Never refuses Next. Main thread only.
class KvWizardImportSettingsView : public KvWizardContextView {
 public:
  using KvWizardContextView::KvWizardContextView;
  void initContextView() override;
  QWidget* firstKeyView() const override;
  void layoutGUIElements() override;
  double contextContentHeightForWidth(double width) const override;
  // Stores the editor's settings and refresh interval.
  bool canCloseForNextView() override;
  KvImportSettingsView* importSettingsView() const { return importSettingsView_; }

 private:
  QPointer<KvImportSettingsView> importSettingsView_;
};
