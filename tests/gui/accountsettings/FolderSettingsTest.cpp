// The folder settings: title, funds, currency known and unknown, colour and colour mark.
#include "AccountSettingsTestSupport.h"

#include "KvAccountFolderSettings.h"
#include "KvAccountSettingsMainView.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvSegmentedControl.h"
#include "KvTextField.h"
#include "Localization.h"

using namespace accountsettingstest;

namespace {

// Drives the folder settings view against a real account list: a test puts values into the stored
// folder, shows the view and compares its controls with them. Edits run the other way, as a
// control is set and then the matching change method is called by hand to store it. The fixture
// owns the one view and drops it before the base fixture tears down what it was built on.
class FolderSettingsTest : public AccountSettingsFixture {
 protected:
  KvAccountFolderSettings* showFolder(KvCDAccountList* list) {
    folderSettings = std::make_unique<KvAccountFolderSettings>(db.get(), list);
    folderSettings->loadGuiElements();
    folderSettings->addAsSubViewToContainerView(container);
    return folderSettings.get();
  }
  void TearDown() override {
    folderSettings.reset();
    AccountSettingsFixture::TearDown();
  }
  std::unique_ptr<KvAccountFolderSettings> folderSettings;
};

}  // namespace

TEST_F(FolderSettingsTest, ShowsAndStoresTheFolder) {
  accounts->changeCurrencyForAccountList(QStringLiteral("EUR"), folder);
  // Clearing the colour makes the chooser fall back to red, which is checked below.
  accounts->changeColorForAccountList(std::nullopt, folder);
  KvAccountFolderSettings* view = showFolder(folder);
  EXPECT_FALSE(view->mainView()->settingsSectionControl()->isVisible());
  EXPECT_EQ(view->mainView()->accountTitle(), QStringLiteral("Banks"));
  EXPECT_EQ(view->accountListNameField()->text(), QStringLiteral("Banks"));
  // Pop-up tags are numeric ISO 4217 codes, so 978 is EUR.
  EXPECT_EQ(view->currencyPopUp()->selectedItem()->tag(), 978);
  EXPECT_EQ(view->colorChooser()->color(), KvColor::redColor());

  // An empty title is stored as it is; the substitute texts appear only in the view.
  view->accountListNameField()->setText(QString());
  view->changeTitle();
  EXPECT_EQ(folder->title(), QString());
  EXPECT_EQ(view->mainView()->accountTitle(), kvp::tr("_FOLDER_WITHOUT_TITLE"));
  EXPECT_EQ(view->accountListNameField()->placeholder(), kvp::tr("_NO_TITLE"));

  const auto chf = KvCCurrencyManager::sharedManager().currencyForIsoCode(QStringLiteral("CHF"));
  ASSERT_TRUE(chf);
  view->currencyPopUp()->selectItemWithTag(qint64(chf->iso_num()));
  view->changeCurrency();
  EXPECT_EQ(folder->currency(), QStringLiteral("CHF"));
  // Flipping the value just read makes the check hold whichever state the folder starts in.
  const bool funds = folder->enabled();
  view->includeInFundsCheckbox()->setIsON(!funds);
  view->changeIncludedInFunds();
  EXPECT_EQ(folder->enabled(), !funds);
  view->colorMarkedCheckbox()->setIsON(true);
  view->changeColorMarked();
  EXPECT_TRUE(folder->color_marked());
  view->colorChooser()->setColor(KvColor(0.2, 0.4, 0.6, 1));
  view->changeColor();
  ASSERT_TRUE(folder->colorObject().has_value());
}

TEST_F(FolderSettingsTest, UnknownCurrencyKeepsTheSelectionAndAnotherFolderReusesTheView) {
  accounts->changeCurrencyForAccountList(QStringLiteral("EUR"), folder);
  KvAccountFolderSettings* view = showFolder(folder);
  // A QPointer turns null if the main view is destroyed, so a rebuilt view cannot pass as the old
  // one, even at the same address.
  QPointer<KvAccountSettingsMainView> main = view->mainView();
  KvCDAccountList* other = accounts->addNewAccountListToAccountList(root());
  accounts->changeTitleForAccountList(QStringLiteral("Cash"), other);
  other->setCurrency(QStringLiteral("XYZ"));
  view->setCurrentAccountList(other);
  EXPECT_EQ(view->mainView(), main.data());
  EXPECT_EQ(main->accountTitle(), QStringLiteral("Cash"));
  // No item matches XYZ, so EUR stays selected from the folder shown before.
  EXPECT_EQ(view->currencyPopUp()->selectedItem()->tag(), 978);
  EXPECT_EQ(other->currency(), QStringLiteral("XYZ")) << "nothing stored until the user picks";
}
