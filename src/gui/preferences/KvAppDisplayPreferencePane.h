#pragma once

#include <QtCore/QPointer>

#include "KvAppPreferencePane.h"

class KvAppSettingsSectionView;
class KvButton;
class KvCheckbox;
class KvLabel;
class KvMenuItem;
class KvPopUpButton;
class KvSegmentedControl;

// The display pane: the date picker switch on top and, below a segmented control, one of three
// settings views (organizer, transactions, amounts), each one section of rows. Switching views
// resizes the pane to the shown section (the preference window follows). Main thread only.
class KvAppDisplayPreferencePane : public KvAppPreferencePane {
 public:
  // The settings views by segment tag.
  enum SettingsView { Organizer = 0, Transactions = 1, Amounts = 2 };

  KvAppDisplayPreferencePane();
  ~KvAppDisplayPreferencePane() override;

  static QString identifier() { return QStringLiteral("DisplayPreferencePane"); }

  void update() override;
  // Shows the settings view of the segment button's tag; nothing for the one shown or another tag.
  void updateSettingsView(KvButton& segment);

  // ---- The change actions: each stores the control's value and announces it.
  void upperTextForEntryCellChanged(KvMenuItem& sender);
  void imageSourceForEntryCellChanged(KvMenuItem& sender);
  void imageSizeForEntryCellChanged(KvMenuItem& sender);
  void showColorFlagsAsBackgroundColorChanged(KvCheckbox& sender);
  void organizerShowDateChanged(KvCheckbox& sender);
  void organizerShowStocksChanged(KvCheckbox& sender);
  void organizerShowBudgetsChanged(KvCheckbox& sender);
  void organizerCellSizeChanged(KvMenuItem& sender);
  void inspectorControlSizeChanged(KvMenuItem& sender);
  void showDatePickerChanged(KvCheckbox& sender);
  void currencyPositioningChanged(KvMenuItem& sender);
  void currencyIllustrationTypeChanged(KvMenuItem& sender);

  KvSegmentedControl* segmentedControl() const;
  KvView* currentShownSettingsView() const;
  KvView* settingsView(SettingsView view) const;
  KvAppSettingsSectionView* section(SettingsView view) const;
  KvCheckbox* showDatePickerAutomaticallyCheckbox() const;
  KvCheckbox* showDateCheckbox() const;
  KvCheckbox* showStocksCheckbox() const;
  KvCheckbox* showBudgetsCheckbox() const;
  KvCheckbox* showEntryMarksAsColorBackgroundCheckbox() const;
  KvPopUpButton* organizerCellSizePopUpButton() const;
  KvPopUpButton* upperEntryCellTextPopUpButton() const;
  KvPopUpButton* entryImageSourcePopUpButton() const;
  KvPopUpButton* entryImageSizePopUpButton() const;
  KvPopUpButton* inspectorControlSizePopUpButton() const;
  KvPopUpButton* currencyPositioningPopUpButton() const;
  KvPopUpButton* currencyIllustrationPopUpButton() const;

 protected:
  void loadControls(KvView& content) override;
  void forgetControls() override;

 private:
  void loadOrganizerViewElements(double width);
  void loadEntrySettingsViewElements(double width);
  void loadAmountSettingsViewElements(double width);
  // A settings view holding a new section titled `titleKey`.
  KvAppSettingsSectionView* makeSettingsView(QPointer<KvView>& view, const char* titleKey,
                                             double width);
  KvCheckbox* makeSectionCheckbox(const char* titleKey,
                                  void (KvAppDisplayPreferencePane::*action)(KvCheckbox&));
  KvPopUpButton* makeSectionPopUp(std::initializer_list<MenuEntry> entries, qint64 selected,
                                  void (KvAppDisplayPreferencePane::*action)(KvMenuItem&));
  static void finishSection(KvAppSettingsSectionView* section, double width);
  void storeChecked(KvCheckbox& sender, KvCheckbox* own, const QString& key);

  QPointer<KvLabel> showDatePickerAutomaticallyLabel_;
  QPointer<KvCheckbox> showDatePickerAutomaticallyCheckbox_;
  QPointer<KvSegmentedControl> segmentedControl_;
  QPointer<KvView> organizerSettingsView_;
  QPointer<KvView> entrySettingsView_;
  QPointer<KvView> amountSettingsView_;
  QPointer<KvView> currentShownSettingsView_;
  QPointer<KvAppSettingsSectionView> sectionOrganizer_;
  QPointer<KvAppSettingsSectionView> sectionTransactionList_;
  QPointer<KvAppSettingsSectionView> sectionCurrency_;
  QPointer<KvCheckbox> showDateCheckbox_;
  QPointer<KvCheckbox> showStocksCheckbox_;
  QPointer<KvCheckbox> showBudgetsCheckbox_;
  QPointer<KvPopUpButton> organizerCellSizePopUpButton_;
  QPointer<KvPopUpButton> upperEntryCellTextPopUpButton_;
  QPointer<KvPopUpButton> entryImageSourcePopUpButton_;
  QPointer<KvPopUpButton> entryImageSizePopUpButton_;
  QPointer<KvCheckbox> showEntryMarksAsColorBackgroundCheckbox_;
  QPointer<KvPopUpButton> inspectorControlSizePopUpButton_;
  QPointer<KvPopUpButton> currencyPositioningPopUpButton_;
  QPointer<KvPopUpButton> currencyIllustrationPopUpButton_;
};
