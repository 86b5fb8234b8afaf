#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QFont>

#include "KvContactContentViewCtrlProtocol.h"
#include "KvButton.h"
#include "KvContactPaneView.h"
#include "KvLabel.h"

// The contacts section's pane while several entries are selected: a centred hint and a button
// that merges the selected contacts. Builds its controls when shown, drops them when removed.
// Main thread only.
class KvContactMergeInfoViewCtrl : public KvContactContentViewCtrlProtocol {
 public:
  explicit KvContactMergeInfoViewCtrl(const QRectF& frame = QRectF(0, 0, 300, 300));
  ~KvContactMergeInfoViewCtrl() override;

  KvContactsSectionGuiCtrl* contactsSectionGuiCtrl() const { return section_; }
  void setContactsSectionGuiCtrl(KvContactsSectionGuiCtrl* section) { section_ = section; }

  QWidget* contentView() override;
  void contentViewWillMoveToContactsSectionGuiCtrl(KvContactsSectionGuiCtrl* section) override;
  void contentViewDidRemoveFromContactsSectionGuiCtrl(KvContactsSectionGuiCtrl* section) override;
  void mergeContacts();
  void layoutSubviews();

  KvLabel* infoTextLabel() const { return infoTextLabel_; }
  KvButton* mergeButton() const { return mergeButton_; }

 private:
  void unloadGui();

  QPointer<KvContactPaneView> view_;
  KvContactsSectionGuiCtrl* section_ = nullptr;  // not owned
  bool guiIsLoaded_ = false;
  QPointer<KvLabel> infoTextLabel_;
  QPointer<KvButton> mergeButton_;
};
