#pragma once

#include "BRPreferencePane.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

class KvCheckbox;
class KvLabel;
class KvView;

// The update page of the preference window: whether silent update checks run, whether beta
// versions are offered, the anonymous system profile (whose controls this application removes)
// and when the last check took place. Without an update address the two update boxes are
// disabled and a line says why.
//
// The pane owns its content view, built in code by loadNib. Main thread only.
class BRAutoUpdatePrefPane : public BRPreferencePane {
 public:
  // User defaults only this pane writes (nothing reads them).
  static QString sendAnonymousSystemProfileKey() {
    return QStringLiteral("sendAnonymousSystemProfile");
  }
  static QString profileTimeKey() { return QStringLiteral("profile_time"); }
  // The pane's identifier in the preference window.
  static QString identifier() { return QStringLiteral("BRAutoUpdatePrefPane.nib"); }

  BRAutoUpdatePrefPane();
  ~BRAutoUpdatePrefPane() override;

  QWidget* contentView() const override;
  // Builds the view once, titles it and hides the profile controls when they were removed.
  void loadNib() override;
  void localizePrefPane();
  // Sets the boxes from the user defaults and writes the last-check text.
  void update() override;
  void checkForUpdatesClicked();
  void accpetsBetasClicked();
  void sendAnonymousSystemProfileClicked();
  // This application sends no system profile: hides its controls for good.
  void removeSendProfileGuiElements();
  void hideSendProfileElements();
  bool sendProfileGUIAvailable() const { return m_sendProfileGUIAvailable; }

  // ---- Parts (tests, gallery).
  KvCheckbox* checkForUpdatesCheckBox() const;
  KvCheckbox* accpetsBetasCheckBox() const;
  KvCheckbox* sendAnonymousSystemProfileCheckBox() const;
  KvView* infoBox() const;
  KvLabel* systemProfileInfoTextField() const;
  KvLabel* lastUpdateCheckTextField() const;
  KvLabel* noUpdateAddressTextField() const;

 private:
  std::unique_ptr<KvView> m_contentView;
  QPointer<KvCheckbox> m_checkForUpdatesCheckBox;
  QPointer<KvCheckbox> m_accpetsBetasCheckBox;
  QPointer<KvCheckbox> m_sendAnonymousSystemProfileCheckBox;
  QPointer<KvView> m_infoBox;
  QPointer<KvLabel> m_systemProfileInfoTextField;
  QPointer<KvLabel> m_lastUpdateCheckTextField;
  QPointer<KvLabel> m_noUpdateAddressTextField;
  bool m_sendProfileGUIAvailable = true;
};
