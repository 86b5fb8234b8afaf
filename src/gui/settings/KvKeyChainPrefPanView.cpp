/*
 * Creates the controls of the saved-passwords pane and places them by hand. The constructor builds
 * them with their texts and colours, updateDatabasePasswordGUIWith shows or hides the password
 * controls to suit the open database, and layoutSubviews stacks the visible ones from the top
 * while the delete button sticks to the bottom. Visibility feeds into the layout, so a change to
 * the upper controls has to be followed by a layout. Actions and the table's data source are not
 * set here; the pane that creates the view connects them.
 */
#include "KvKeyChainPrefPanView.h"

#include "FontTable.h"
#include "KvButton.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCheckbox.h"
#include "KvKeychainController.h"
#include "KvLabel.h"
#include "KvPreferencePane.h"
#include "KvTableView.h"
#include "KvViewBorderedContainerView.h"
#include "Localization.h"

KvKeyChainPrefPanView::KvKeyChainPrefPanView(const QRectF& frame) : KvView(frame) {
  databasePasswordLabel_ = KvPreferencePane::createSettingsLabelWithText(kvp::tr("_DB_PASSWORD"));
  addOrChangeButton_ = KvPreferencePane::createSettingsButton();
  addOrChangeButton_->setText(kvp::tr("_DB_PASSWORD_ADD"));
  deletePasswordButton_ = KvPreferencePane::createSettingsButton();
  deletePasswordButton_->setText(kvp::tr("_DB_PASSWORD_DELETE"));
  // Stays hidden, like the checkbox below, until a password-protected database has been reported.
  deletePasswordButton_->setHidden(true);
  saveToKeychainCheckbox_ = new KvCheckbox(QRectF(0, 0, 100, 18));
  saveToKeychainCheckbox_->setTitle(kvp::tr("_SETTINGS_SAVE_DATABASE_PASSWORD_TO_KEYCHAIN_TITLE"));
  saveToKeychainCheckbox_->setHidden(true);
  savedPINsLabel_ =
      KvPreferencePane::createSettingsLabelWithText(kvp::tr("_DB_SAVED_PINS_AND_PASSWORDS"));
  savedPINsLabel_->setFont(kvp::FontTable::boldSystemFont(13));
  borderView_ = new KvViewBorderedContainerView(QRectF(0, 0, 100, 100));
  borderView_->setBorderWidth(1);
  borderView_->setBorderColor(KvColor::lightGrayColor());
  tableView_ = new KvTableView(QRectF(0, 0, 100, 100));
  // The table sits inside the bordered container, so hiding the container hides the list with it.
  borderView_->setContentView(tableView_);
  infoLabel_ =
      KvPreferencePane::createSettingsLabelWithText(kvp::tr("_DB_PINS_AND_PASSWORDS_DESC"));
  infoLabel_->setTextColor(KvColor::kavaroDisabledFontColor());  // readable in every theme
  infoLabel_->setLineBreakMode(0);  // the whole hint, wrapped, never cut
  deleteButton_ = KvPreferencePane::createSettingsButton();
  deleteButton_->setText(kvp::tr("_DELETE"));
  deleteButton_->setControlType(1);
  const KvColor red = KvColor::colorWithRedGreenBlueAlpha(0.7, 0, 0, 1);
  deleteButton_->setBackgroundButtonColor(red);
  deleteButton_->setBorderColor(red.shadow2WithLevel(0.2));
  deleteButton_->setTitleColor(KvColor::whiteColor());
  // Starts disabled because no row is selected yet; the pane enables it with a selection.
  deleteButton_->setEnabled(false);
  for (QWidget* part : std::initializer_list<QWidget*>{
           databasePasswordLabel_, addOrChangeButton_, deletePasswordButton_,
           saveToKeychainCheckbox_, savedPINsLabel_, borderView_, infoLabel_, deleteButton_})
    addSubview(part);
  setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  layoutSubviews();
}

KvKeyChainPrefPanView::~KvKeyChainPrefPanView() = default;

void KvKeyChainPrefPanView::updateDatabasePasswordGUIWith(KvCOpenDatabaseManager* manager) {
  openDatabaseManager_ = manager;
  // Without a database or a signed-in user there is no password to manage, so all three controls
  // go.
  if (!manager || !manager->currentUser()) {
    addOrChangeButton_->setHidden(true);
    deletePasswordButton_->setHidden(true);
    saveToKeychainCheckbox_->setHidden(true);
  } else if (manager->isPasswordProtected()) {
    addOrChangeButton_->setHidden(false);
    addOrChangeButton_->setText(kvp::tr("_DB_PASSWORD_CHANGE"));
    deletePasswordButton_->setHidden(false);
    saveToKeychainCheckbox_->setHidden(false);
    const QString id = manager->databaseID();
    // Only the names stored in the keychain are compared with the database ID; the password itself
    // is not read.
    const bool remembered =
        !id.isEmpty() && KvKeychainController::getDatabasePasswordNames().contains(id);
    saveToKeychainCheckbox_->setCheckboxState(remembered ? 1 : 0);
  } else {
    addOrChangeButton_->setHidden(false);
    addOrChangeButton_->setText(kvp::tr("_DB_PASSWORD_ADD"));
    deletePasswordButton_->setHidden(true);
    // With no password there is nothing to remember, so the box is cleared as well as hidden.
    saveToKeychainCheckbox_->setCheckboxState(0);
    saveToKeychainCheckbox_->setHidden(true);
  }
  // Hidden controls take no room, so the ones below have to move.
  layoutSubviews();
}

void KvKeyChainPrefPanView::updateVisibilityOfBorderView() {
  if (borderView_ && tableView_) borderView_->setHidden(tableView_->numberOfRows() == 0);
}

void KvKeyChainPrefPanView::setFrame(const QRectF& frame) {
  // Compared before the base class stores the new frame; afterwards the two would be equal and no
  // layout would follow.
  const bool changed = frame != this->frame();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvKeyChainPrefPanView::layoutSubviews() {
  // The delete button is the last control the constructor creates, so while it is null the others
  // may be missing too.
  if (!deleteButton_) return;
  constexpr double M = KvPreferencePane::paneViewBorderMargin;
  constexpr double S = KvPreferencePane::paneLabelTextFieldSpace;
  constexpr double C = KvPreferencePane::paneColumnWidth;
  constexpr double B = KvPreferencePane::paneButtonHeight;
  const QRectF b = bounds();
  // F is the width between the side margins and never drops below zero in a very narrow view.
  const double W = b.width(), H = b.height(), F = std::max(0.0, W - 2 * M);
  QSizeF size = databasePasswordLabel_->currentNeededSizeForWidth(F);
  databasePasswordLabel_->setFrame(QRectF(M, M, F, size.height()));
  double y = M + size.height() + S;
  addOrChangeButton_->setFrame(QRectF(M, y, C, B));
  y += B + S;
  // A hidden remove button adds nothing to y, so what follows moves up by one button height and
  // one space.
  if (!deletePasswordButton_->isHidden()) {
    deletePasswordButton_->setFrame(QRectF(M, y, C, B));
    y += B + S;
  }
  if (!saveToKeychainCheckbox_->isHidden()) {
    size = saveToKeychainCheckbox_->neededSizeForWidth(F);
    saveToKeychainCheckbox_->setFrame(QRectF(M, y + S, size.width(), size.height()));
    y += S + size.height() + S;
  }
  y += M;
  size = savedPINsLabel_->currentNeededSizeForWidth(F);
  savedPINsLabel_->setFrame(QRectF(M, y, F, size.height()));
  const double T = y + size.height() + S;
  // With H 500, T 200, B 25 and M 20, the list is 235 high and ends at 435. The delete button
  // starts at 455, which leaves one margin between them and one below it.
  borderView_->setFrame(QRectF(M, T, F, std::max(0.0, H - T - B - 2 * M)));
  size = infoLabel_->currentNeededSizeForWidth(F);
  // The description starts at the same place as the list, so only one of the two should be visible
  // at a time.
  infoLabel_->setFrame(QRectF(M, T, F, size.height()));
  deleteButton_->setFrame(QRectF(M, H - B - M, F, B));
}
