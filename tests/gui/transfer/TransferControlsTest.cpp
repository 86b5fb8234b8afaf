/*
 * Drives the widgets for choosing, describing and importing transfer templates, and checks what
 * they show and what they hand to their delegates. The fixture builds a small tree of country,
 * bank and package folders, so the expected menu entries and tags follow from the folder names.
 * Constructing a controls view already opens a template, and each later choice in a menu is read
 * back as a path recorded by the delegate, which tests clear between steps. The last test uses the
 * real templates instead and follows one template from the default choice through editing and
 * saving to a reload from disk.
 */
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>

#include <gtest/gtest.h>

#include "Bundle.h"
#include "KvButton.h"
#include "KvCCountryManager.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "KvTransferPrintingControlsView.h"
#include "KvTransferPrintingTemplateDescriptionView.h"
#include "KvTransferTemplateImportPanel.h"
#include "KvTransferTemplateKeys.h"
#include "KvTransferTemplateStore.h"
#include "Localization.h"
#include "PropertyList.h"
#include "StandardPaths.h"
#include "TransferTestWindow.h"
#include "UserDefaults.h"

namespace K = KvTransferTemplateKeys;
using transfertest::TransferTestWindow;

namespace {

// A package is a folder, not a file: the path is created as a directory and the template goes into
// data.tempdat inside it. The dictionary holds a name, a unit, a 10 by 5 page and one text
// element. Every package gets the same inner name "t" unless told otherwise, so menu titles such
// as "A1" in the tests below can come only from the folder names.
QString writePackage(const QString& path, const QString& name = QStringLiteral("t")) {
  QDir().mkpath(path);
  QFile file(QDir(path).filePath(QStringLiteral("data.tempdat")));
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this function
  // has to return the path.
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(kvp::PropertyList::dataFromPropertyList(
      QVariantMap{{K::kName, name},
                  {K::kUnit, K::kUnitCm},
                  {K::kDocumentWidth, 10.0},
                  {K::kDocumentHeight, 5.0},
                  {K::kTextElements,
                   QVariantList{QVariantMap{
                       {K::kX, 1.0}, {K::kY, 1.0}, {K::kWidth, 4.0}, {K::kHeight, 0.5}}}}},
      kvp::PropertyList::Format::Binary));
  return path;
}

// Separators become "-", so one list comparison covers the texts, their order and the places of
// the dividers.
QStringList titles(const KvPopUpButton* popUp) {
  QStringList result;
  for (QAction* action : popUp->menu()->actions())
    result << (action->isSeparator() ? QStringLiteral("-") : action->text());
  return result;
}

// Collects the calls in order, so a test can check both which path was announced and how often.
// Tests clear paths before an action, because constructing the controls already adds an entry.
class RecordingTemplateDelegate : public KvTransferPrintingTemplateProtocol {
 public:
  void transferTemplateDidChangeToTemplateAtPath(const QString& path) override {
    paths.push_back(path);
  }
  void transferTemplateShouldShowInPrintDialogueWithSender(QObject* sender) override {
    printSenders.push_back(sender);
  }
  void transferTemplatePaperAlignment(int) override {}
  std::vector<QString> paths;
  std::vector<QObject*> printSenders;
};

// A built-in tree in a temporary resources folder and an empty user folder in the temporary home.
class TransferControlsTest : public ::testing::Test {
 protected:
  // Order matters here: the real resources folder is read before it is replaced, and the built-in
  // folder is asked for only after the switch, so that the packages are written into the temporary
  // tree.
  void SetUp() override {
    realResources_ = kvp::Bundle::resourcesFolder();
    // The texts and the themes stay the real ones: a window drawn here must not load an empty
    // theme that every later test of the program would draw with.
    for (const QString& shared : {QStringLiteral("localization"), QStringLiteral("themes")})
      ASSERT_TRUE(QFile::link(QDir(realResources_).filePath(shared),
                              QDir(resources_.path()).filePath(shared)));
    kvp::Bundle::setResourcesFolderForTesting(resources_.path());
    builtIn_ = KvTransferTemplateStore::builtInTemplatesFolder();
    // The names are picked as near misses: "Alpha" is a prefix of "Alpha Bank" and "Alpha Two",
    // and "Standards" would sort behind most of the others if it were not moved to the front. Each
    // package file is written by writePackage, which also creates the country and bank folders
    // above it.
    for (const char* package :
         {"DE/Standards/SEPA.kvotmpl", "DE/Nordbank/Nord.kvotmpl", "DE/Alpha Bank/AB.kvotmpl",
          "DE/Alpha/A1.kvotmpl", "DE/Alpha/A2.kvotmpl", "DE/Alpha Two/T.kvotmpl",
          "US/Standards/Check.kvotmpl", "US/Zeta/Z.kvotmpl", "AT/Standards/Erlag.kvotmpl"})
      writePackage(QDir(builtIn_).filePath(QString::fromUtf8(package)));
    // A bank folder without a package, for the case where a bank can be chosen but has no template
    // to open.
    QDir().mkpath(QDir(builtIn_).filePath(QStringLiteral("DE/Empty")));
    userFolder_ = KvTransferTemplateStore::pathOfCustomTemplatesFolder();
    QDir(userFolder_).removeRecursively();
    // The result is dropped: the call is repeated for its effect on the folder just removed, so
    // that tests start with an empty one.
    KvTransferTemplateStore::pathOfCustomTemplatesFolder();
    // A path left over from an earlier test would be opened in place of the default for the
    // language.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvTransferTemplateStore::lastUsedTemplatePathKey());
    // With no stored path the language decides the country folder, so German leads to DE.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
  }
  // Undoes the process-wide settings: locale, resources folder and user templates. It runs before
  // the fixture's members are destroyed, so the override ends while the temporary folder still
  // exists.
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    kvp::Bundle::setResourcesFolderForTesting(QString());
    QDir(userFolder_).removeRecursively();
  }
  QString builtIn(const char* relative) const {
    return QDir(builtIn_).filePath(QString::fromUtf8(relative));
  }

  QTemporaryDir resources_;
  QString realResources_, builtIn_, userFolder_;
  RecordingTemplateDelegate delegate_;
};

TEST_F(TransferControlsTest, MenusListCountriesBanksAndTemplatesByName) {
  // The stored path has to be set before the view is built, because the constructor is what opens
  // it.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      builtIn("DE/Alpha Two/T.kvotmpl"), KvTransferTemplateStore::lastUsedTemplatePathKey());
  KvTransferPrintingControlsView controls(QRectF(0, 0, 600, 130), &delegate_);
  ASSERT_EQ(delegate_.paths.size(), 1u);
  EXPECT_EQ(delegate_.paths[0], builtIn("DE/Alpha Two/T.kvotmpl"));
  EXPECT_EQ(controls.pathToTemplate(), builtIn("DE/Alpha Two/T.kvotmpl"));

  // No user templates: no user item and no separator; countries by their names.
  const QString austria = KvCCountryManager::sharedCountryForIsoCode("AT")->name();
  const QString germany = KvCCountryManager::sharedCountryForIsoCode("DE")->name();
  const QString states = KvCCountryManager::sharedCountryForIsoCode("US")->name();
  EXPECT_EQ(titles(controls.countryPopUpButton()), (QStringList{austria, germany, states}));
  // Country tags count from 1 in menu order: Austria 1, Germany 2, the United States 3. Tag 0
  // belongs to the user item and stays unused when that item is absent.
  EXPECT_EQ(controls.countryPopUpButton()->selectedItem()->tag(), 2);
  // "Standards" first, the rest by name; "Alpha" and "Alpha Two" both lie on the path's way as
  // text, only "Alpha Two" as a folder.
  EXPECT_EQ(titles(controls.bankPopUpButton()),
            (QStringList{"Standards", "Alpha", "Alpha Bank", "Alpha Two", "Empty", "Nordbank"}));
  EXPECT_EQ(controls.bankPopUpButton()->selectedItem()->text(), QStringLiteral("Alpha Two"));
  EXPECT_EQ(titles(controls.templatePopUpButton()), QStringList{"T"});
  EXPECT_FALSE(controls.bankPopUpButton()->isHidden());

  // A template in "Alpha" selects "Alpha", not the later "Alpha Two" or "Alpha Bank".
  controls.openTemplateWithPath(builtIn("DE/Alpha/A2.kvotmpl"));
  controls.updateSelectedMenus();
  EXPECT_EQ(controls.bankPopUpButton()->selectedItem()->text(), QStringLiteral("Alpha"));
  EXPECT_EQ(titles(controls.templatePopUpButton()), (QStringList{"A1", "A2"}));
  // Template tags count from 0, so A1 is 0 and A2 is 1.
  EXPECT_EQ(controls.templatePopUpButton()->selectedItem()->tag(), 1);

  // Choosing a bank without templates hides the template pop-up but not its label.
  controls.bankPopUpButton()->menu()->itemWithTag(4)->trigger();
  EXPECT_TRUE(controls.templatePopUpButton()->isHidden());
  EXPECT_FALSE(controls.templateLabel()->isHidden());
  // Choosing a bank opens its first template.
  delegate_.paths.clear();
  controls.bankPopUpButton()->menu()->itemWithTag(5)->trigger();
  ASSERT_EQ(delegate_.paths.size(), 1u);
  EXPECT_EQ(delegate_.paths[0], builtIn("DE/Nordbank/Nord.kvotmpl"));
  EXPECT_FALSE(controls.templatePopUpButton()->isHidden());
  // Choosing a country resets bank and template and opens the first template.
  delegate_.paths.clear();
  controls.countryPopUpButton()->menu()->itemWithTag(3)->trigger();
  ASSERT_EQ(delegate_.paths.size(), 1u);
  EXPECT_EQ(delegate_.paths[0], builtIn("US/Standards/Check.kvotmpl"));
  EXPECT_EQ(titles(controls.bankPopUpButton()), (QStringList{"Standards", "Zeta"}));
  // Choosing a template names it.
  delegate_.paths.clear();
  // Tag 1 is now Zeta, since the bank menu was refilled for the United States. Choosing the bank
  // already announces its first template, so the check after the next line looks at the last entry
  // and not at the count.
  controls.bankPopUpButton()->menu()->itemWithTag(1)->trigger();
  controls.templatePopUpButton()->menu()->itemWithTag(0)->trigger();
  EXPECT_EQ(delegate_.paths.back(), builtIn("US/Zeta/Z.kvotmpl"));

  QTest::mouseClick(controls.printButton(), Qt::LeftButton);
  ASSERT_EQ(delegate_.printSenders.size(), 1u);
  // The sender handed over is the button itself, not the controls view.
  EXPECT_EQ(delegate_.printSenders[0], controls.printButton());
}

TEST_F(TransferControlsTest, UserTemplatesComeFirstAndHideTheBankPopUp) {
  writePackage(QDir(userFolder_).filePath(QStringLiteral("Mine.kvotmpl")));
  writePackage(QDir(userFolder_).filePath(QStringLiteral("Giro.kvotmpl")));
  // A plain file beside the packages, which must not turn up among the template titles below. The
  // temporary QFile creates it empty and closes it at the end of the statement.
  QFile(QDir(userFolder_).filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);
  KvTransferPrintingControlsView controls(QRectF(0, 0, 600, 130), &delegate_);
  const QStringList countries = titles(controls.countryPopUpButton());
  // Guards the index accesses that follow: user item, separator and at least one country.
  ASSERT_GE(countries.size(), 3);
  EXPECT_EQ(countries[0], kvp::tr("_TEMPLATE_USER_DEFINED"));
  EXPECT_EQ(countries[1], QStringLiteral("-"));
  EXPECT_EQ(controls.countryPopUpButton()->menu()->itemWithTag(0)->text(), countries[0]);

  // Drops the path announced by the constructor, so that the count of 1 below belongs to the menu
  // choice alone.
  delegate_.paths.clear();
  controls.countryPopUpButton()->menu()->itemWithTag(0)->trigger();
  EXPECT_TRUE(controls.bankPopUpButton()->isHidden());
  EXPECT_TRUE(controls.bankLabel()->isHidden());
  EXPECT_EQ(titles(controls.templatePopUpButton()), (QStringList{"Giro", "Mine"}));
  ASSERT_EQ(delegate_.paths.size(), 1u);
  // The first template by name is opened, Giro before Mine, although Mine was written first.
  EXPECT_EQ(delegate_.paths[0], QDir(userFolder_).filePath(QStringLiteral("Giro.kvotmpl")));

  // A user template as the current one selects the user item when the menus are rebuilt.
  controls.updateSelectedMenus();
  EXPECT_EQ(controls.countryPopUpButton()->selectedItem()->tag(), 0);
  EXPECT_TRUE(controls.bankPopUpButton()->isHidden());
}

TEST_F(TransferControlsTest, OpeningFallsBackToTheDefaultOrTheFirstTemplate) {
  // No template used before, language de: the first template of DE's first bank folder.
  {
    KvTransferPrintingControlsView controls(QRectF(0, 0, 600, 130), &delegate_);
    ASSERT_EQ(delegate_.paths.size(), 1u);
    // The default takes the bank folders purely by name, so Alpha comes before Standards here,
    // while the bank menu puts Standards first. The two orders are separate and both are relied
    // on.
    EXPECT_EQ(delegate_.paths[0], builtIn("DE/Alpha/A1.kvotmpl"));
    EXPECT_EQ(controls.pathToTemplate(), builtIn("DE/Alpha/A1.kvotmpl"));
  }
  // fr has no folder: US's.
  QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
  EXPECT_EQ(KvTransferPrintingControlsView::standardPathForCurrentLanguage(),
            builtIn("US/Standards/Check.kvotmpl"));
  // A stored path that no longer exists: the first template of the menus as they stand, and no
  // current path.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      builtIn("DE/Gone/Old.kvotmpl"), KvTransferTemplateStore::lastUsedTemplatePathKey());
  delegate_.paths.clear();
  KvTransferPrintingControlsView stale(QRectF(0, 0, 600, 130), &delegate_);
  ASSERT_EQ(delegate_.paths.size(), 1u);
  // Austria is the first country in the menu, Standards its first bank and Erlag the only template
  // there. The language plays no part in this case: French would have led to the United States.
  EXPECT_EQ(delegate_.paths[0], builtIn("AT/Standards/Erlag.kvotmpl"));
  // The fallback is announced to the delegate, yet the view does not take it as its current path.
  EXPECT_TRUE(stale.pathToTemplate().isEmpty());
  // Without a delegate nothing is announced.
  KvTransferPrintingControlsView silent(QRectF(0, 0, 600, 130), nullptr);
  EXPECT_TRUE(silent.pathToTemplate().isEmpty());

  EXPECT_TRUE(KvTransferPrintingControlsView::checkPath(builtIn("US/Zeta/Z.kvotmpl")));
  // A bank folder exists on disk but is not a package, so existence alone is not enough.
  EXPECT_FALSE(KvTransferPrintingControlsView::checkPath(builtIn("US/Zeta")));
  EXPECT_FALSE(KvTransferPrintingControlsView::checkPath(QString()));
}

TEST_F(TransferControlsTest, LayoutIsWideAboveThreeHundredTwentyPoints) {
  KvTransferPrintingControlsView controls(QRectF(0, 0, 600, 140), &delegate_);
  // Two columns share the width less a margin of 10 on each side: half of 580 is 290, less 5 for
  // the gap gives 285. The second column then starts at 15 + 285 = 300.
  const double c = std::ceil((600 - 20) * 0.5) - 5;  // 285
  EXPECT_EQ(controls.countryLabel()->frame(), QRectF(10, 5, c, 12));
  EXPECT_EQ(controls.bankLabel()->frame(), QRectF(15 + c, 5, c, 12));
  EXPECT_EQ(controls.templateLabel()->frame(), QRectF(10, 48, c, 12));
  const QRectF print = controls.printButton()->frame();
  // The print button keeps 10 points from the right and bottom edges: 600 - 10 and 140 - 10.
  EXPECT_DOUBLE_EQ(print.right(), 590);
  EXPECT_DOUBLE_EQ(print.bottom(), 130);
  // Exactly 320 still counts as narrow. The three labels stack in one column of 320 - 20 = 300
  // points, 43 points apart: 5, 48, 91.
  controls.setFrameSize(QSizeF(320, 200));
  EXPECT_EQ(controls.countryLabel()->frame(), QRectF(10, 5, 300, 12));
  EXPECT_EQ(controls.bankLabel()->frame(), QRectF(10, 48, 300, 12));
  EXPECT_EQ(controls.templateLabel()->frame(), QRectF(10, 91, 300, 12));
  EXPECT_DOUBLE_EQ(controls.printButton()->frame().bottom(), 190);
  controls.setFrameSize(QSizeF(501, 140));
  // An odd width shows the rounding: half of 481 is 240.5, rounded up to 241, less 5 gives 236.
  EXPECT_EQ(controls.countryLabel()->frame().width(), std::ceil(481 * 0.5) - 5);
}

class RecordingDescriptionDelegate : public KvTransferPrintingTemplateDescriptionProtocol {
 public:
  // An empty optional stands for Cancel; a map, even one with empty texts, stands for OK.
  void templateDidChangeDescription(const std::optional<QVariantMap>& description) override {
    answers.push_back(description);
  }
  std::vector<std::optional<QVariantMap>> answers;
};

TEST_F(TransferControlsTest, DescriptionSheetAnswersWhatWasEntered) {
  RecordingDescriptionDelegate delegate;
  KvTransferPrintingTemplateDescriptionView::Info info;
  info.name = QStringLiteral("Giro");
  info.country = KvCCountryManager::sharedCountryForIsoCode(QStringLiteral("DE"));
  QDialog dialog;
  // The dialog is the parent and deletes the sheet, so the raw pointer stays valid as long as the
  // dialog does. The delegate is declared first and therefore outlives both.
  auto* sheet = new KvTransferPrintingTemplateDescriptionView(&delegate, info, &dialog);
  EXPECT_EQ(sheet->frame(), QRectF(0, 0, 460, 232));
  EXPECT_EQ(sheet->templateDescriptionTextField()->text(), QStringLiteral("Giro"));
  // 280 is the tag of the item for DE; the same number is used below to choose that item.
  EXPECT_EQ(sheet->countrySelectionPopUpButton()->selectedItem()->tag(), 280);
  // OK at its needed size 10 points inside the right and bottom edges, Cancel 10 points left of
  // it (compared by centres: the system bezel widens both alike).
  const QSizeF ok = sheet->okButton()->neededSize();
  const QSizeF cancel = sheet->cancelButton()->neededSize();
  // The sheet is 460 by 232, so a margin of 10 puts the right edge of OK at 450 and its bottom
  // edge at 222.
  EXPECT_DOUBLE_EQ(sheet->okButton()->frame().center().x(), 450 - ok.width() / 2);
  EXPECT_DOUBLE_EQ(sheet->cancelButton()->frame().center().x(),
                   450 - ok.width() - 10 - cancel.width() / 2);
  EXPECT_DOUBLE_EQ(sheet->okButton()->frame().y(), 222 - ok.height());
  // The sheet closes whichever window it was given here. After OK that window has ended with
  // result 1 and the sheet has let go of it.
  sheet->setHoldingWindow(&dialog);
  dialog.open();
  sheet->bankNameTextField()->setText(QStringLiteral("Sparkasse"));
  QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
  ASSERT_EQ(delegate.answers.size(), 1u);
  ASSERT_TRUE(delegate.answers[0]);
  EXPECT_EQ(*delegate.answers[0], (QVariantMap{{K::kName, QStringLiteral("Giro")},
                                               {K::kBankName, QStringLiteral("Sparkasse")},
                                               {K::kCountry, QStringLiteral("DE")}}));
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(sheet->holdingWindow(), nullptr);

  // The "no country" item: no country in the answer; an empty name is passed on.
  KvTransferPrintingTemplateDescriptionView none(&delegate, {});
  EXPECT_EQ(none.countrySelectionPopUpButton()->selectedItem()->tag(), -1);
  // Called directly and with no holding window set: the answer is still delivered.
  none.okButtonClicked();
  ASSERT_TRUE(delegate.answers.back());
  EXPECT_FALSE(delegate.answers.back()->contains(K::kCountry));
  EXPECT_EQ(delegate.answers.back()->value(K::kName), QString());
  // Choosing a country and then going back to "no country" must clear the first choice, not leave
  // DE in the answer.
  none.countrySelectionPopUpButton()->menu()->itemWithTag(280)->trigger();
  none.countrySelectionPopUpButton()->menu()->itemWithTag(-1)->trigger();
  none.okButtonClicked();
  EXPECT_FALSE(delegate.answers.back()->contains(K::kCountry));

  QDialog second;
  auto* cancelled = new KvTransferPrintingTemplateDescriptionView(&delegate, info, &second);
  cancelled->setHoldingWindow(&second);
  second.open();
  QTest::mouseClick(cancelled->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(delegate.answers.back());
  EXPECT_EQ(second.result(), 0);
}

TEST(TransferImportPanelTest, ShowsFoldersAndAnswersPackagesOnly) {
  const QString previous = QDir(kvp::StandardPaths::applicationSupportFolder())
                               .filePath(QStringLiteral("Kavaro/Kavaro Templates"));
  QDir(previous).removeRecursively();
  // With the folder gone, the dialog falls back to the home folder; once it is created below, the
  // dialog starts there.
  EXPECT_EQ(KvTransferTemplateImportPanel::makeDialog(nullptr)->directory().absolutePath(),
            QDir::homePath());
  QDir().mkpath(previous);
  const std::unique_ptr<QFileDialog> dialog = KvTransferTemplateImportPanel::makeDialog(nullptr);
  EXPECT_EQ(dialog->directory().absolutePath(), previous);
  // The proxy model checked below takes effect only in Qt's own dialog, not in a native one.
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  // Packages are folders, so the dialog has to select directories.
  EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
  EXPECT_NE(dialog->proxyModel(), nullptr);
  // Left out are a folder without the extension, a name that is nothing but the extension, and one
  // where another extension follows. The rest keep their order.
  EXPECT_EQ(
      KvTransferTemplateImportPanel::packagePaths(
          {"/a/Giro.kvotmpl", "/a/Folder", "/a/.kvotmpl", "/a/x.kvotmpl.bak", "/b/Z.kvotmpl"}),
      (QStringList{"/a/Giro.kvotmpl", "/b/Z.kvotmpl"}));
}

// The real built-in templates, the real user folder of the temporary home.
TEST(TransferTestWindowTest, ChooseEditSaveUnderANewNameAndReload) {
  // This test has no fixture, so it sets locale, user folder and stored path itself and puts the
  // locale and folder back at the end. German also matters for the typed "9,75", which needs the
  // decimal comma.
  QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
  const QString userFolder = KvTransferTemplateStore::pathOfCustomTemplatesFolder();
  QDir(userFolder).removeRecursively();
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      KvTransferTemplateStore::lastUsedTemplatePathKey());
  TransferTestWindow window;
  window.show();
  const QString sepa = QDir(KvTransferTemplateStore::builtInTemplatesFolder())
                           .filePath(QStringLiteral("DE/Standards/SEPA-Überweisung.kvotmpl"));
  ASSERT_FALSE(window.announcedPaths().empty()) << "the default template is opened";
  EXPECT_EQ(window.announcedPaths().back(), sepa);
  EXPECT_EQ(window.store().currentTemplatePath(), sepa);
  EXPECT_EQ(window.store().templateDict()->stringValue(K::kCountry), QStringLiteral("DE"));
  EXPECT_FALSE(window.store().picture().isNull());

  window.startEditing();
  // The first element in reading order is the payee name, 27 boxes.
  const KvTransferTemplateElementRef first = window.editControls()->selectedTextFieldElement();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value(K::kType).toInt(), 12);
  EXPECT_EQ(window.editControls()->elementNumBoxesTextField()->text(), QStringLiteral("27"));
  KvTextField* width = window.editControls()->elementWidthTextField();
  ASSERT_TRUE(width->becomeFirstResponder());
  // Selects the old width first, so the typed keys replace it instead of being added to it. Keys
  // go to the inner widget with the focus if there is one, otherwise to the field.
  QTest::keyClick(width->focusWidget() ? width->focusWidget() : width, Qt::Key_A,
                  Qt::ControlModifier);
  QTest::keyClicks(width->focusWidget() ? width->focusWidget() : width, QStringLiteral("9,75"));
  // Leaving the field is what commits the edit; until then the element keeps its old width.
  width->resignFirstResponder();
  EXPECT_FLOAT_EQ(first->value(K::kWidth).toFloat(), 9.75f);
  // The next element, then its prefix.
  QTest::mouseClick(window.editControls()->elementRightButton(), Qt::LeftButton);
  const KvTransferTemplateElementRef second = window.editControls()->selectedTextFieldElement();
  EXPECT_EQ(second->value(K::kType).toInt(), 13);
  window.editControls()->elementPrefixTextField()->setText(QStringLiteral("DE"));
  // The text was set without an edit of the field, so the commit step is called by hand.
  window.editControls()->changeElementPrefix();

  // The name stored inside the template and the name of the package are separate: this sets the
  // first, the argument of the save sets the second.
  window.store().templateDict()->values.insert(K::kName, QStringLiteral("Meine Überweisung"));
  ASSERT_EQ(window.store().saveActualTemplate(QStringLiteral("Meine Überweisung")),
            KvTransferTemplateStore::SaveResult::Saved);
  const QString saved = QDir(userFolder).filePath(QStringLiteral("Meine Überweisung.kvotmpl"));
  // After saving, the store works on the new copy, and the built-in template it came from is left
  // in place.
  EXPECT_EQ(window.store().currentTemplatePath(), saved);
  EXPECT_TRUE(QFileInfo::exists(QDir(saved).filePath(QStringLiteral("image.png"))));
  ASSERT_TRUE(QFileInfo::exists(sepa)) << "the built-in template stays";

  // Reloaded from disk, through the template controls' own menus.
  window.controls()->openTemplateWithPath(saved);
  window.controls()->updateSelectedMenus();
  EXPECT_EQ(window.controls()->countryPopUpButton()->selectedItem()->tag(), 0);
  // A second store reads the package afresh, so the checks below compare what reached the disk and
  // not the window's dictionary in memory.
  KvTransferTemplateStore reloaded;
  ASSERT_TRUE(reloaded.loadTemplateAtPath(saved));
  const auto& elements = reloaded.templateDict()->textElements;
  // Must hold before the elements are indexed.
  ASSERT_EQ(elements.size(), window.store().templateDict()->textElements.size());
  EXPECT_FLOAT_EQ(elements[0]->value(K::kWidth).toFloat(), 9.75f);
  EXPECT_EQ(elements[1]->value(K::kPrefix).toString(), QStringLiteral("DE"));
  EXPECT_EQ(reloaded.templateDict()->stringValue(K::kName), QStringLiteral("Meine Überweisung"));
  QDir(userFolder).removeRecursively();
  QLocale::setDefault(QLocale::c());
}

}  // namespace
