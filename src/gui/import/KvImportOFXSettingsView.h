#pragma once

#include "KvPopoverDelegate.h"
#include "KvView.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <memory>

class KvButton;
class KvImportOFXGuiCtrl;
class KvImportOFXNumberFormatView;
class KvImportOFXOptionsView;
class KvLabel;
class KvPopover;

// The top of the OFX import sheet: the title, the Options button with its popover of import
// options, and the number-format row. The options view lives as long as this view, so its
// states survive closing and reopening the popover. Main thread only.
class KvImportOFXSettingsView : public KvView, public KvPopoverDelegate {
 public:
  explicit KvImportOFXSettingsView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvImportOFXSettingsView() override;

  // Hands the controller (not owned) on to the number-format and options views.
  void setGuiCtrl(KvImportOFXGuiCtrl* ctrl);
  // Passes the data dictionary to the options view, then to the number-format view.
  void updateGuiWithInformation(const QVariantMap& information);
  // The options view's options; empty without one.
  QVariantMap importOptions() const;
  // Opens the popover, or closes it when it is open.
  void toggleImportOptionsPopover();
  // Closes an open popover at once, without telling anyone.
  void closePopoverIfOpen();

  // KvPopoverDelegate: a click outside closed it.
  void popoverDidClose(KvPopover& popover) override;

  KvLabel* settingsForOFXImportLabel() const;
  KvImportOFXNumberFormatView* numberFormatView() const;
  KvImportOFXOptionsView* optionsView() const { return optionsView_.get(); }
  KvButton* optionsButton() const;
  KvPopover* optionsPopover() const { return optionsPopover_.get(); }

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double) const override { return neededHeight(); }

 private:
  void takeBackOptionsView();

  QPointer<KvLabel> settingsForOFXImportLabel_;
  QPointer<KvImportOFXNumberFormatView> numberFormatView_;
  std::unique_ptr<KvImportOFXOptionsView> optionsView_;
  QPointer<KvButton> optionsButton_;
  std::shared_ptr<KvPopover> optionsPopover_;
};
