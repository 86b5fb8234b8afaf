#include "BRAutoUpdatePrefPane.h"

#include "BRXPCAutoUpdate.h"

#include "Bundle.h"
#include "DateFormatter.h"
#include "Localization.h"
#include "ThemePalette.h"
#include "UserDefaults.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>

namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 230;
constexpr int kMargin = 20;
constexpr qint64 kProfilePause = 15724800;  // 182 days

QString text(const char* key) { return kvp::tr(key, "BRPreferences"); }

}  // namespace

BRAutoUpdatePrefPane::BRAutoUpdatePrefPane()
    : m_paneName(text("_AUTO_UP_UPDATE")),
      m_nibName(QStringLiteral("BRAutoUpdatePrefPane.nib")),
      m_icon(kvp::Bundle::pathForResource(QStringLiteral("UpdateIcon"), QStringLiteral("png"),
                                          QStringLiteral("images"))) {}

BRAutoUpdatePrefPane::~BRAutoUpdatePrefPane() = default;

void BRAutoUpdatePrefPane::loadNib() {
  if (m_contentView) return;
  m_contentView = std::make_unique<QWidget>();
  m_contentView->setObjectName(QStringLiteral("BRAutoUpdatePrefPane"));
  m_contentView->setAutoFillBackground(true);
  kvp::ThemePalette::follow(m_contentView.get());
  m_contentView->resize(kWidth, kHeight);
  QWidget* view = m_contentView.get();
  const int width = kWidth - 2 * kMargin;
  m_checkForUpdatesCheckBox = new QCheckBox(view);  // owned by the view
  m_checkForUpdatesCheckBox->setObjectName(QStringLiteral("checkForUpdatesCheckBox"));
  m_checkForUpdatesCheckBox->setGeometry(kMargin, kMargin, width, 22);
  m_accpetsBetasCheckBox = new QCheckBox(view);
  m_accpetsBetasCheckBox->setObjectName(QStringLiteral("accpetsBetasCheckBox"));
  m_accpetsBetasCheckBox->setGeometry(kMargin, 48, width, 22);
  m_sendAnonymousSystemProfileCheckBox = new QCheckBox(view);
  m_sendAnonymousSystemProfileCheckBox->setObjectName(
      QStringLiteral("sendAnonymousSystemProfileCheckBox"));
  m_sendAnonymousSystemProfileCheckBox->setGeometry(kMargin, 84, width, 22);
  m_systemProfileInfoTextField = new QLabel(view);
  m_systemProfileInfoTextField->setObjectName(QStringLiteral("systemProfileInfoTextField"));
  m_systemProfileInfoTextField->setWordWrap(true);
  m_systemProfileInfoTextField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_systemProfileInfoTextField->setGeometry(kMargin + 24, 108, width - 24, 40);
  m_infoBox = new QGroupBox(view);
  m_infoBox->setObjectName(QStringLiteral("infoBox"));
  m_infoBox->setGeometry(kMargin, 156, width, kHeight - 156 - kMargin + 6);
  m_lastUpdateCheckTextField = new QLabel(m_infoBox);
  m_lastUpdateCheckTextField->setObjectName(QStringLiteral("lastUpdateCheckTextField"));
  m_lastUpdateCheckTextField->setGeometry(12, 8, width - 24, 20);
  m_noUpdateAddressTextField = new QLabel(m_infoBox);
  m_noUpdateAddressTextField->setObjectName(QStringLiteral("noUpdateAddressTextField"));
  m_noUpdateAddressTextField->setWordWrap(true);
  m_noUpdateAddressTextField->setGeometry(12, 30, width - 24, 20);

  connect(m_checkForUpdatesCheckBox, &QCheckBox::clicked, this,
          [this] { checkForUpdatesClicked(); });
  connect(m_accpetsBetasCheckBox, &QCheckBox::clicked, this, [this] { accpetsBetasClicked(); });
  connect(m_sendAnonymousSystemProfileCheckBox, &QCheckBox::clicked, this,
          [this] { sendAnonymousSystemProfileClicked(); });
  localizePrefPane();
  if (!m_sendProfileGUIAvailable) hideSendProfileElements();
}

void BRAutoUpdatePrefPane::localizePrefPane() {
  if (m_checkForUpdatesCheckBox)
    m_checkForUpdatesCheckBox->setText(text("_AUTO_UP_CHECK_FOR_UPDATES"));
  if (m_accpetsBetasCheckBox) m_accpetsBetasCheckBox->setText(text("_AUTO_UP_CHECK_FOR_BETAS"));
  if (m_sendAnonymousSystemProfileCheckBox)
    m_sendAnonymousSystemProfileCheckBox->setText(text("_AUTO_UP_INCLUDE_ANONYM_SYSTEMPROFIL"));
  if (m_systemProfileInfoTextField)
    m_systemProfileInfoTextField->setText(text("_AUTO_UP_SYSTEMPROFIL_INFO"));
  if (m_noUpdateAddressTextField) m_noUpdateAddressTextField->setText(text("_AUTO_UP_NO_ADDRESS"));
}

void BRAutoUpdatePrefPane::update() {
  if (!m_contentView) return;
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  m_checkForUpdatesCheckBox->setChecked(
      !defaults.boolForKey(BRXPCAutoUpdate::dontCheckForUpdatesKey()));
  m_accpetsBetasCheckBox->setChecked(defaults.boolForKey(BRXPCAutoUpdate::acceptBetaUpdatesKey()));
  m_sendAnonymousSystemProfileCheckBox->setChecked(
      defaults.boolForKey(sendAnonymousSystemProfileKey()));
  const QDateTime last =
      defaults.objectForKey(BRXPCAutoUpdate::lastUpdateCheckDateKey()).toDateTime();
  QString when = text("_AUTO_UP_NEVER");
  if (last.isValid()) {
    kvp::DateFormatter formatter;
    formatter.setDateStyle(kvp::DateFormatter::Style::Medium);
    formatter.setTimeStyle(kvp::DateFormatter::Style::Medium);
    formatter.setTimeZone(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    when = formatter.stringFromDate(last);
  }
  m_lastUpdateCheckTextField->setText(
      QStringLiteral("%1 %2").arg(text("_AUTO_UP_LAST_CHECK"), when));
  // Without an update address nothing here has an effect: the boxes say so.
  const bool available = BRXPCAutoUpdate::isAvailable();
  m_checkForUpdatesCheckBox->setEnabled(available);
  m_accpetsBetasCheckBox->setEnabled(available);
  m_noUpdateAddressTextField->setVisible(!available);
}

void BRAutoUpdatePrefPane::checkForUpdatesClicked() {
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(
      !m_checkForUpdatesCheckBox->isChecked(), BRXPCAutoUpdate::dontCheckForUpdatesKey());
}

void BRAutoUpdatePrefPane::accpetsBetasClicked() {
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(m_accpetsBetasCheckBox->isChecked(),
                                                          BRXPCAutoUpdate::acceptBetaUpdatesKey());
}

void BRAutoUpdatePrefPane::sendAnonymousSystemProfileClicked() {
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const bool on = m_sendAnonymousSystemProfileCheckBox->isChecked();
  if (!on)
    defaults.setObjectForKey(QDateTime::currentDateTimeUtc().addSecs(kProfilePause),
                             profileTimeKey());
  defaults.setBoolForKey(on, sendAnonymousSystemProfileKey());
}

void BRAutoUpdatePrefPane::removeSendProfileGuiElements() {
  if (!m_sendProfileGUIAvailable) return;
  m_sendProfileGUIAvailable = false;
  hideSendProfileElements();
}

void BRAutoUpdatePrefPane::hideSendProfileElements() {
  if (!m_contentView || m_sendAnonymousSystemProfileCheckBox->isHidden()) return;
  m_sendAnonymousSystemProfileCheckBox->hide();
  m_systemProfileInfoTextField->hide();
  // The view loses the profile controls' band; the box below moves up into it.
  const int lost = m_infoBox->y() - m_sendAnonymousSystemProfileCheckBox->y();
  m_infoBox->move(m_infoBox->x(), m_sendAnonymousSystemProfileCheckBox->y());
  m_contentView->resize(m_contentView->width(), m_contentView->height() - lost);
}
