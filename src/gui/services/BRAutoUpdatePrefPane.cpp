/*
 * Builds the update page of the preferences in code and ties its checkboxes to the user defaults.
 * loadNib() creates the controls once, titles them and, if the profile controls have been removed,
 * closes the gap they leave. update() copies the stored settings into the boxes and has to be
 * called after loadNib() for the page to show them; each click handler writes its own box straight
 * back. The content view owns the controls, and the pane keeps only guarded pointers to them.
 */
#include "BRAutoUpdatePrefPane.h"

#include "BRXPCAutoUpdate.h"
#include "KvCheckbox.h"
#include "KvColor.h"
#include "KvLabel.h"
#include "KvPreferencePane.h"
#include "KvView.h"

#include "Bundle.h"
#include "DateFormatter.h"
#include "Localization.h"
#include "UserDefaults.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

namespace {

// The application's panes' width; the height follows the controls.
constexpr double kWidth = 460;
constexpr double kMargin = KvPreferencePane::paneViewBorderMargin;
// Height with the profile controls present; hideSendProfileElements() takes 66 off it, leaving
// 160.
constexpr double kHeight = 226;
constexpr qint64 kProfilePause = 15724800;  // 182 days

QString text(const char* key) { return kvp::tr(key, "BRPreferences"); }

}  // namespace

BRAutoUpdatePrefPane::BRAutoUpdatePrefPane() {
  setPaneName(text("_AUTO_UP_UPDATE"));
  setNibName(identifier());
  setIcon(QImage(kvp::Bundle::pathForResource(QStringLiteral("UpdateIcon"), QStringLiteral("png"),
                                              QStringLiteral("images"))));
}

BRAutoUpdatePrefPane::~BRAutoUpdatePrefPane() = default;

QWidget* BRAutoUpdatePrefPane::contentView() const { return m_contentView.get(); }

void BRAutoUpdatePrefPane::loadNib() {
  if (m_contentView) return;
  m_contentView = std::make_unique<KvView>(QRectF(0, 0, kWidth, kHeight));
  m_contentView->setObjectName(identifier());
  m_contentView->setBackgroundColor(KvColor::kavaroBackgroundColor());
  KvView& content = *m_contentView;
  const double width = kWidth - 2 * kMargin;
  // The action is a member function pointer, called on this pane when the box fires. The callback
  // may hold a plain pointer to the pane because the pane owns the view that owns the box.
  const auto checkbox = [&](const char* name, double y, void (BRAutoUpdatePrefPane::*action)()) {
    auto* box = new KvCheckbox();  // owned by the content view
    box->setObjectName(QLatin1String(name));
    box->setParent(&content);
    box->setFrame(QRectF(kMargin, y, width, 18));
    box->setTargetAction(this, [this, action](KvCheckbox&) { (this->*action)(); });
    return box;
  };
  const auto label = [&](const char* name, QWidget* parent, const QRectF& frame) {
    KvLabel* made = KvPreferencePane::createSettingsLabelWithText(QString());
    made->setObjectName(QLatin1String(name));
    made->setParent(parent);
    made->setFrame(frame);
    return made;
  };
  m_checkForUpdatesCheckBox =
      checkbox("checkForUpdatesCheckBox", kMargin, &BRAutoUpdatePrefPane::checkForUpdatesClicked);
  m_accpetsBetasCheckBox =
      checkbox("accpetsBetasCheckBox", 48, &BRAutoUpdatePrefPane::accpetsBetasClicked);
  m_sendAnonymousSystemProfileCheckBox =
      checkbox("sendAnonymousSystemProfileCheckBox", 84,
               &BRAutoUpdatePrefPane::sendAnonymousSystemProfileClicked);
  m_systemProfileInfoTextField =
      label("systemProfileInfoTextField", &content, QRectF(kMargin + 22, 106, width - 22, 36));
  // The last-check line and the missing-address note share this box, so hideSendProfileElements()
  // can move both by moving one frame.
  m_infoBox = new KvView();  // owned by the content view
  m_infoBox->setObjectName(QStringLiteral("infoBox"));
  m_infoBox->setParent(&content);
  m_infoBox->setFrame(QRectF(kMargin, 150, width, kHeight - 150 - kMargin));
  m_lastUpdateCheckTextField =
      label("lastUpdateCheckTextField", m_infoBox, QRectF(0, 0, width, 18));
  m_noUpdateAddressTextField =
      label("noUpdateAddressTextField", m_infoBox, QRectF(0, 24, width, 34));
  m_systemProfileInfoTextField->setLineBreakMode(0);  // both wrap at words
  m_noUpdateAddressTextField->setLineBreakMode(0);
  // Titles need the controls to exist, and hiding comes last because it works from the frames set
  // above. If removeSendProfileGuiElements() ran before the view existed, this is where it takes
  // effect.
  localizePrefPane();
  if (!m_sendProfileGUIAvailable) hideSendProfileElements();
}

// The checks on the pointers let this run before loadNib(), when it does nothing. The last-check
// line is not set here because update() composes it.
void BRAutoUpdatePrefPane::localizePrefPane() {
  if (m_checkForUpdatesCheckBox)
    m_checkForUpdatesCheckBox->setTitle(text("_AUTO_UP_CHECK_FOR_UPDATES"));
  if (m_accpetsBetasCheckBox) m_accpetsBetasCheckBox->setTitle(text("_AUTO_UP_CHECK_FOR_BETAS"));
  if (m_sendAnonymousSystemProfileCheckBox)
    m_sendAnonymousSystemProfileCheckBox->setTitle(text("_AUTO_UP_INCLUDE_ANONYM_SYSTEMPROFIL"));
  if (m_systemProfileInfoTextField)
    m_systemProfileInfoTextField->setText(text("_AUTO_UP_SYSTEMPROFIL_INFO"));
  if (m_noUpdateAddressTextField) m_noUpdateAddressTextField->setText(text("_AUTO_UP_NO_ADDRESS"));
}

void BRAutoUpdatePrefPane::update() {
  if (!m_contentView) return;
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  // The stored key says not to check while the box says to check, so the value is inverted here
  // and again in checkForUpdatesClicked().
  m_checkForUpdatesCheckBox->setIsON(
      !defaults.boolForKey(BRXPCAutoUpdate::dontCheckForUpdatesKey()));
  m_accpetsBetasCheckBox->setIsON(defaults.boolForKey(BRXPCAutoUpdate::acceptBetaUpdatesKey()));
  m_sendAnonymousSystemProfileCheckBox->setIsON(
      defaults.boolForKey(sendAnonymousSystemProfileKey()));
  const QDateTime last =
      defaults.objectForKey(BRXPCAutoUpdate::lastUpdateCheckDateKey()).toDateTime();
  QString when = text("_AUTO_UP_NEVER");
  // A stored value that is missing or holds no date gives an invalid QDateTime, and the text for
  // never stays.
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
      !m_checkForUpdatesCheckBox->isON(), BRXPCAutoUpdate::dontCheckForUpdatesKey());
}

void BRAutoUpdatePrefPane::accpetsBetasClicked() {
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(m_accpetsBetasCheckBox->isON(),
                                                          BRXPCAutoUpdate::acceptBetaUpdatesKey());
}

void BRAutoUpdatePrefPane::sendAnonymousSystemProfileClicked() {
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const bool on = m_sendAnonymousSystemProfileCheckBox->isON();
  // Switching the profile off also stores a UTC time 182 days ahead; switching it on leaves an
  // earlier stored time as it is.
  if (!on)
    defaults.setObjectForKey(QDateTime::currentDateTimeUtc().addSecs(kProfilePause),
                             profileTimeKey());
  defaults.setBoolForKey(on, sendAnonymousSystemProfileKey());
}

// The flag is cleared even when no view exists yet, because loadNib() reads it later; a second
// call returns at once.
void BRAutoUpdatePrefPane::removeSendProfileGuiElements() {
  if (!m_sendProfileGUIAvailable) return;
  m_sendProfileGUIAvailable = false;
  hideSendProfileElements();
}

void BRAutoUpdatePrefPane::hideSendProfileElements() {
  // isHidden() tells whether the checkbox itself was hidden, even while the whole pane is off
  // screen, where isVisible() would be false anyway. The test keeps a second call from moving the
  // box and shrinking the view again.
  if (!m_contentView || m_sendAnonymousSystemProfileCheckBox->isHidden()) return;
  m_sendAnonymousSystemProfileCheckBox->hide();
  m_systemProfileInfoTextField->hide();
  // The view loses the profile controls' band; the box below moves up into it.
  const QRectF box = m_infoBox->frame();
  // With the frames from loadNib() this is 150 - 84 = 66: the box moves up to 84 and the view
  // shrinks from 226 to 160.
  const double lost = box.top() - m_sendAnonymousSystemProfileCheckBox->frame().top();
  m_infoBox->setFrame(box.translated(0, -lost));
  m_contentView->setFrameSize(QSizeF(kWidth, m_contentView->frame().height() - lost));
}

// ---- Accessors (the controls are only forward-declared in the header).

KvCheckbox* BRAutoUpdatePrefPane::checkForUpdatesCheckBox() const {
  // Null until loadNib() has built the view, as for the accessors below.
  return m_checkForUpdatesCheckBox;
}
KvCheckbox* BRAutoUpdatePrefPane::accpetsBetasCheckBox() const { return m_accpetsBetasCheckBox; }
KvCheckbox* BRAutoUpdatePrefPane::sendAnonymousSystemProfileCheckBox() const {
  return m_sendAnonymousSystemProfileCheckBox;
}
KvView* BRAutoUpdatePrefPane::infoBox() const { return m_infoBox; }
KvLabel* BRAutoUpdatePrefPane::systemProfileInfoTextField() const {
  return m_systemProfileInfoTextField;
}
KvLabel* BRAutoUpdatePrefPane::lastUpdateCheckTextField() const {
  return m_lastUpdateCheckTextField;
}
KvLabel* BRAutoUpdatePrefPane::noUpdateAddressTextField() const {
  return m_noUpdateAddressTextField;
}
