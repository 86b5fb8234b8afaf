#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QWidget;

// The update page of the preferences: whether silent update checks run, whether beta versions
// are offered, the (hidden in this application) anonymous system profile, and when the last
// check took place. Without an update address its boxes are disabled with a line saying why.
//
// It offers the preference pane's interface (name, identifier, icon, content view, loadNib,
// update); the pane owns its content view. Main thread only.
class BRAutoUpdatePrefPane : public QObject {
  Q_OBJECT

 public:
  // User defaults only this pane writes (nothing reads them).
  static QString sendAnonymousSystemProfileKey() {
    return QStringLiteral("sendAnonymousSystemProfile");
  }
  static QString profileTimeKey() { return QStringLiteral("profile_time"); }

  BRAutoUpdatePrefPane();
  ~BRAutoUpdatePrefPane() override;
  BRAutoUpdatePrefPane(const BRAutoUpdatePrefPane&) = delete;
  BRAutoUpdatePrefPane& operator=(const BRAutoUpdatePrefPane&) = delete;

  QString paneName() const { return m_paneName; }
  const QString& nibName() const { return m_nibName; }
  QImage icon() const { return m_icon; }
  // Null before loadNib.
  QWidget* contentView() const { return m_contentView.get(); }

  // Builds the view once, titles it and hides the profile controls when they were removed.
  void loadNib();
  void localizePrefPane();
  // Sets the boxes from the user defaults and writes the last-check text.
  void update();
  void checkForUpdatesClicked();
  void accpetsBetasClicked();
  void sendAnonymousSystemProfileClicked();
  // This application sends no system profile: hides its controls for good.
  void removeSendProfileGuiElements();
  void hideSendProfileElements();
  bool sendProfileGUIAvailable() const { return m_sendProfileGUIAvailable; }

  // ---- Parts (tests, gallery).
  QCheckBox* checkForUpdatesCheckBox() const { return m_checkForUpdatesCheckBox; }
  QCheckBox* accpetsBetasCheckBox() const { return m_accpetsBetasCheckBox; }
  QCheckBox* sendAnonymousSystemProfileCheckBox() const {
    return m_sendAnonymousSystemProfileCheckBox;
  }
  QGroupBox* infoBox() const { return m_infoBox; }
  QLabel* lastUpdateCheckTextField() const { return m_lastUpdateCheckTextField; }
  QLabel* noUpdateAddressTextField() const { return m_noUpdateAddressTextField; }

 private:
  QString m_paneName;
  QString m_nibName;
  QImage m_icon;
  std::unique_ptr<QWidget> m_contentView;
  QCheckBox* m_checkForUpdatesCheckBox = nullptr;
  QCheckBox* m_accpetsBetasCheckBox = nullptr;
  QCheckBox* m_sendAnonymousSystemProfileCheckBox = nullptr;
  QGroupBox* m_infoBox = nullptr;
  QLabel* m_systemProfileInfoTextField = nullptr;
  QLabel* m_lastUpdateCheckTextField = nullptr;
  QLabel* m_noUpdateAddressTextField = nullptr;
  bool m_sendProfileGUIAvailable = true;
};
