/*
 * Tests the panel that edits a transfer template's page and its selected text element. A test
 * gives the panel a template dictionary and an element, works its controls and reads what arrives
 * at a recording delegate as pairs of a numeric code and a value. Entered values go to the
 * delegate and are not written into the element by the panel; a drag is the exception. The
 * dictionary and the element are shared by pointer between test and panel, so defaults and drag
 * positions the panel writes show up in the test's own objects.
 */
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "KvButton.h"
#include "KvCheckbox.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvSegmentedControl.h"
#include "KvTextField.h"
#include "KvTransferPrintingEditControlsView.h"
#include "KvTransferTemplateKeys.h"
#include "TransferTestSupport.h"
#include "UserDefaults.h"

namespace K = KvTransferTemplateKeys;
using Controls = KvTransferPrintingEditControlsView;
using transfertest::RecordingEditingDelegate;

namespace {

// Ends an edit of the field with `text` typed in, as the user does.
// The text put into the field while it is edited, then the field left: a change of the edit.
void typeInto(KvTextField* field, const QString& text) {
  // Becoming first responder starts the edit and resigning ends it; the change is sent at the end,
  // so both calls are needed. A failed assertion leaves only this helper, and the calling test
  // goes on.
  ASSERT_TRUE(field->becomeFirstResponder());
  field->setText(text);
  field->resignFirstResponder();
}

// Triggers the item as a user's choice would, so the panel's handler runs; merely selecting it
// would not test that. The check keeps a wrong tag from ending in a null pointer access.
void choose(KvPopUpButton* popUp, qint64 tag) {
  KvMenuItem* item = popUp->menu()->itemWithTag(tag);
  ASSERT_NE(item, nullptr);
  item->trigger();
}

class TransferEditControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dict_ = std::make_shared<KvTransferTemplateDictionary>();
    // Unit and printer side are left out on purpose, so that the panel has to fill in its
    // defaults.
    dict_->values = {{K::kDocumentWidth, 21.0}, {K::kDocumentHeight, 10.16}};
    dict_->hasTextElements = true;
    element_ = std::make_shared<QVariantMap>(
        QVariantMap{{K::kX, 2.5}, {K::kY, 1.0}, {K::kWidth, 4.0}, {K::kHeight, 0.5}});
    // The dictionary and the fixture hold the same element object, not copies.
    dict_->textElements = {element_};
    // The panel keeps a pointer to the delegate. Since controls_ is declared last, it is destroyed
    // before delegate_.
    controls_ = std::make_unique<Controls>(QRectF(0, 0, 700, 120), &delegate_);
    // The template is set before the element is selected, because the element belongs to that
    // template.
    controls_->updateGuiWithTemplateDictionary(dict_);
    controls_->setSelectedTextFieldElementTo(element_);
    controls_->show();
  }
  // The default locale is process-wide, and the other tests here expect a decimal point.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  std::shared_ptr<KvTransferTemplateDictionary> dict_;
  KvTransferTemplateElementRef element_;
  RecordingEditingDelegate delegate_;
  std::unique_ptr<Controls> controls_;
};

TEST_F(TransferEditControlsTest, EveryControlReportsItsCodeAndValue) {
  Controls& c = *controls_;
  QImage picture(5, 5, QImage::Format_RGB32);
  picture.fill(Qt::green);
  QTemporaryDir pictures;
  const QString picturePath = QDir(pictures.path()).filePath(QStringLiteral("form.png"));
  ASSERT_TRUE(picture.save(picturePath));
  // Stands in for the file dialog: it returns the chosen file and reports the folder through the
  // pointer, so no dialog has to open.
  c.setImageChooser([&](const QString&, const QStringList&, QString* folder) {
    *folder = pictures.path();
    return picturePath;
  });
  // The rows run in order on one panel, and later rows build on earlier ones. Inch comes before
  // cm, because cm is the starting unit and choosing it first would change nothing. "use boxes"
  // has to come before "boxes", since the number field is disabled until the box is checked. The
  // suffix is filled before it is emptied.
  const struct {
    const char* what;
    std::function<void()> act;
    // The number that tells the delegate which property changed. Both units share 2 and both
    // alignments share 13, since the code names the property and not its value.
    qint32 code;
    // Unused for the picture, plus and minus rows, which have their own checks in the loop.
    QVariant value;
  } rows[] = {
      {"document height", [&] { typeInto(c.documentHeightTextField(), "12.5"); }, 0, 12.5},
      {"document width", [&] { typeInto(c.documentWidthTextField(), "21"); }, 1, 21.0},
      {"unit inch", [&] { choose(c.measurementPopUp(), 1); }, 2, QStringLiteral("inch")},
      {"unit cm", [&] { choose(c.measurementPopUp(), 0); }, 2, QStringLiteral("cm")},
      {"printer side", [&] { c.printerRightSideButton()->onButtonClicked(); }, 3, false},
      {"x", [&] { typeInto(c.elementXPosTextField(), "-3.25"); }, 4, -3.25},
      {"y", [&] { typeInto(c.elementYPosTextField(), "1,000.5"); }, 5, 1000.5},
      {"width", [&] { typeInto(c.elementWidthTextField(), "0"); }, 6, 0.0},
      {"height", [&] { typeInto(c.elementHeightTextField(), "0.75"); }, 7, 0.75},
      {"max chars", [&] { typeInto(c.elementMaxCharsTextField(), "27"); }, 8, qint64(27)},
      {"use boxes", [&] { c.elementUseBoxesCheckbox()->onButtonClicked(); }, 9, true},
      {"boxes", [&] { typeInto(c.elementNumBoxesTextField(), "8"); }, 10, qint64(8)},
      {"prefix", [&] { typeInto(c.elementPrefixTextField(), "DE"); }, 11, QStringLiteral("DE")},
      {"suffix", [&] { typeInto(c.elementSuffixTextField(), "EUR"); }, 12, QStringLiteral("EUR")},
      // Emptied: a field left as it was changes nothing, one emptied sends the empty text.
      {"empty suffix", [&] { typeInto(c.elementSuffixTextField(), ""); }, 12, QString("")},
      {"align right",
       [&] { QTest::mouseClick(c.alignmentControl()->buttonAtIndex(2), Qt::LeftButton); }, 13,
       QStringLiteral("right")},
      {"align center",
       [&] { QTest::mouseClick(c.alignmentControl()->buttonAtIndex(1), Qt::LeftButton); }, 13,
       QStringLiteral("center")},
      {"picture", [&] { c.changeTemplateImage(); }, 14, QVariant()},
      {"transaction 3", [&] { choose(c.fieldTransactionNumPopUp(), 2); }, 15, qint64(2)},
      {"type", [&] { choose(c.fieldTypePopUp(), 12); }, 16, qint64(12)},
      {"plus", [&] { QTest::mouseClick(c.elementPlusButton(), Qt::LeftButton); }, 17, QVariant()},
      {"minus", [&] { QTest::mouseClick(c.elementMinusButton(), Qt::LeftButton); }, 18, QVariant()},
  };
  for (const auto& row : rows) {
    // Cleared before each row, so that exactly one change per action can be demanded. A control
    // that reported twice would fail here.
    delegate_.changes.clear();
    row.act();
    ASSERT_EQ(delegate_.changes.size(), 1u) << row.what;
    const auto& change = delegate_.changes.front();
    EXPECT_EQ(change.code, row.code) << row.what;
    // The image arrives decoded, not as a path. A pixel in the middle of the 5 by 5 picture shows
    // that it is the right one, and the folder given by the chooser must have been remembered as
    // well.
    if (row.code == 14) {
      ASSERT_EQ(change.value.typeId(), QMetaType::QImage);
      EXPECT_EQ(change.value.value<QImage>().pixelColor(2, 2), QColor(Qt::green));
      EXPECT_EQ(kvp::UserDefaults::standardUserDefaults().stringForKey(
                    Controls::imageDirectoryDefaultsKey()),
                pictures.path());
    } else if (row.code == 17) {
      // A new element comes as a whole map with just position and size: 4 by 0.5 at (1, 1). The
      // numbers are single precision, as the type check shows.
      const QVariantMap added = change.value.toMap();
      EXPECT_EQ(added.size(), 4);
      EXPECT_EQ(added.value(K::kWidth).typeId(), QMetaType::Float);
      EXPECT_EQ(added.value(K::kWidth).toFloat(), 4.0f);
      EXPECT_EQ(added.value(K::kHeight).toFloat(), 0.5f);
      EXPECT_EQ(added.value(K::kX).toFloat(), 1.0f);
      EXPECT_EQ(added.value(K::kY).toFloat(), 1.0f);
    } else if (row.code == 18) {
      // Removing needs no value, as it concerns the selected element.
      EXPECT_FALSE(change.value.isValid());
    } else {
      // The type is compared separately because QVariant treats equal numbers of different types
      // as equal: an int 27 would pass the value check where a 64-bit one is expected.
      EXPECT_EQ(change.value.typeId(), row.value.typeId()) << row.what;
      EXPECT_EQ(change.value, row.value) << row.what;
    }
  }
  // One step to the right and two to the left, so that counters swapped by mistake would not
  // match.
  QTest::mouseClick(c.elementRightButton(), Qt::LeftButton);
  QTest::mouseClick(c.elementLeftButton(), Qt::LeftButton);
  QTest::mouseClick(c.elementLeftButton(), Qt::LeftButton);
  EXPECT_EQ(delegate_.nextCount, 1);
  EXPECT_EQ(delegate_.prevCount, 2);
}

TEST_F(TransferEditControlsTest, UnusableInputSendsNothing) {
  Controls& c = *controls_;
  // Two kinds of bad input behave differently. Text that is no number stays in the field as typed.
  // A page size that is zero or negative is a number but not usable, so the field goes back to the
  // stored value with two decimals, "0" to "21.00". An element's width is not limited in this way:
  // the table above sends 0 for it.
  const struct {
    KvTextField* field;
    const char* text;
    const char* shownAfter;
  } rows[] = {{c.elementWidthTextField(), "abc", "abc"},
              {c.elementXPosTextField(), "", ""},
              {c.elementMaxCharsTextField(), "many", "many"},
              {c.documentWidthTextField(), "0", "21.00"},
              {c.documentWidthTextField(), "-1", "21.00"},
              {c.documentHeightTextField(), "0,00", "10.16"},
              {c.documentHeightTextField(), "x", "x"}};
  // Rows for the same field follow one another without a reset, so "x" is typed after "0,00" has
  // been turned back into "10.16".
  for (const auto& row : rows) {
    delegate_.changes.clear();
    typeInto(row.field, QString::fromUtf8(row.text));
    EXPECT_TRUE(delegate_.changes.empty()) << row.text;
    EXPECT_EQ(row.field->text(), QString::fromUtf8(row.shownAfter)) << row.text;
  }
  // Without a delegate nothing is sent at all.
  Controls orphan(QRectF(0, 0, 700, 120), nullptr);
  orphan.updateGuiWithTemplateDictionary(dict_);
  orphan.setSelectedTextFieldElementTo(element_);
  typeInto(orphan.elementWidthTextField(), "3");
  orphan.addTextElement();
  EXPECT_TRUE(delegate_.changes.empty());
}

TEST_F(TransferEditControlsTest, ShowsValuesInTheUsersLocale) {
  QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
  // Built after the locale is switched, since the fixture's own panel was created and filled under
  // the earlier one.
  Controls german(QRectF(0, 0, 700, 120), &delegate_);
  german.updateGuiWithTemplateDictionary(dict_);
  german.setSelectedTextFieldElementTo(element_);
  EXPECT_EQ(german.elementXPosTextField()->text(), QStringLiteral("2,50"));
  EXPECT_EQ(german.documentWidthTextField()->text(), QStringLiteral("21,00"));
  // The number is the same as before, but the text "2,5" differs from the shown "2,50", and that
  // is enough to send a change.
  typeInto(german.elementXPosTextField(), QStringLiteral("2,5"));
  ASSERT_EQ(delegate_.changes.size(), 1u);
  EXPECT_EQ(delegate_.changes[0].value.toDouble(), 2.5);
  // Typed for real, key by key.
  delegate_.changes.clear();
  german.show();
  KvTextField* field = german.elementYPosTextField();
  ASSERT_TRUE(field->becomeFirstResponder());
  // In German the dot groups thousands and the comma marks decimals, so this reads as 1234.5. The
  // result also requires the typed keys to replace the "1,00" shown before and not to be added to
  // it.
  QTest::keyClicks(field->focusWidget() ? field->focusWidget() : field, QStringLiteral("1.234,5"));
  field->resignFirstResponder();
  ASSERT_EQ(delegate_.changes.size(), 1u);
  // The named constant is the code 5 used in the table of the first test.
  EXPECT_EQ(delegate_.changes[0].code, Controls::ElementY);
  EXPECT_EQ(delegate_.changes[0].value.toDouble(), 1234.5);
}

TEST_F(TransferEditControlsTest, FillsDefaultsAndShowsAnElement) {
  // The panel wrote these two values into the dictionary itself when it was shown there in SetUp,
  // since both were missing.
  EXPECT_EQ(dict_->stringValue(K::kUnit), QStringLiteral("cm"));
  EXPECT_TRUE(dict_->value(K::kPrinterRight).toBool());
  EXPECT_TRUE(controls_->printerRightSideButton()->isON());
  EXPECT_EQ(controls_->measurementPopUp()->selectedItem()->tag(), 0);
  EXPECT_EQ(controls_->documentHeightTextField()->text(), QStringLiteral("10.16"));

  // Type 0 or none selects the first item; no transaction index selects "1".
  EXPECT_EQ(controls_->fieldTypePopUp()->selectedItem()->tag(), 0);
  EXPECT_EQ(controls_->fieldTransactionNumPopUp()->selectedItem()->text(), QStringLiteral("1"));
  EXPECT_EQ(controls_->alignmentControl()->selectedSegment(), 0);
  // The element has no use-boxes entry, which counts as unchecked.
  EXPECT_FALSE(controls_->elementNumBoxesTextField()->isEnabled());

  // Deliberately partial: without Y and suffix their fields must become empty and not keep what
  // the previous element showed. The index 2 appears as "3" because the menu counts from 1, and
  // 1234 is shown without a thousands separator.
  auto boxed = std::make_shared<QVariantMap>(QVariantMap{{K::kX, 1.0},
                                                         {K::kUseBoxes, true},
                                                         {K::kNumBoxes, 8},
                                                         {K::kType, 1003},
                                                         {K::kAlignment, QStringLiteral("center")},
                                                         {K::kRelevantTransactionIndex, 2},
                                                         {K::kMaxChars, 1234},
                                                         {K::kPrefix, QStringLiteral("EUR")}});
  controls_->setSelectedTextFieldElementTo(boxed);
  EXPECT_TRUE(controls_->elementNumBoxesTextField()->isEnabled());
  EXPECT_EQ(controls_->elementNumBoxesTextField()->text(), QStringLiteral("8"));
  EXPECT_EQ(controls_->elementMaxCharsTextField()->text(), QStringLiteral("1234"));
  EXPECT_EQ(controls_->elementYPosTextField()->text(), QString());
  EXPECT_EQ(controls_->fieldTypePopUp()->selectedItem()->tag(), 1003);
  EXPECT_EQ(controls_->fieldTransactionNumPopUp()->selectedItem()->text(), QStringLiteral("3"));
  EXPECT_EQ(controls_->alignmentControl()->selectedSegment(), 1);
  EXPECT_EQ(controls_->elementPrefixTextField()->text(), QStringLiteral("EUR"));
  EXPECT_EQ(controls_->elementSuffixTextField()->text(), QString());

  // Unchecking use-boxes disables the boxes field at once; the stored count stays.
  delegate_.changes.clear();
  // The box was checked by the element above, so one click reports false. The count 8 remains in
  // the element and is there again if the box is checked later.
  controls_->elementUseBoxesCheckbox()->onButtonClicked();
  EXPECT_FALSE(controls_->elementNumBoxesTextField()->isEnabled());
  ASSERT_EQ(delegate_.changes.size(), 1u);
  EXPECT_EQ(delegate_.changes[0].value, QVariant(false));
  EXPECT_EQ(boxed->value(K::kNumBoxes).toInt(), 8);

  // A drag is written by the panel itself, in single precision.
  controls_->changePositionOfSelectedElementTo(QPointF(-1.234567, 3.5));
  EXPECT_EQ(boxed->value(K::kX).typeId(), QMetaType::Float);
  EXPECT_EQ(boxed->value(K::kX).toFloat(), -1.234567f);
  EXPECT_EQ(controls_->elementXPosTextField()->text(), QStringLiteral("-1.23"));

  // No element: the element controls grey out and keep their texts; the rest stays enabled.
  controls_->setSelectedTextFieldElementTo(nullptr);
  // A null element stands for no selection. Page controls and the plus button do not depend on one
  // and stay usable.
  EXPECT_FALSE(controls_->elementXPosTextField()->isEnabled());
  EXPECT_FALSE(controls_->fieldTypePopUp()->isEnabled());
  EXPECT_FALSE(controls_->elementNumBoxesTextField()->isEnabled());
  EXPECT_EQ(controls_->elementXPosTextField()->text(), QStringLiteral("-1.23"));
  EXPECT_TRUE(controls_->documentWidthTextField()->isEnabled());
  EXPECT_TRUE(controls_->elementPlusButton()->isEnabled());

  // An inch template selects the inch item; a strange unit leaves the pop-up as it was.
  auto inch = std::make_shared<KvTransferTemplateDictionary>();
  // With the unit and side present, neither may be overwritten by the defaults.
  inch->values = {{K::kUnit, QStringLiteral("inch")}, {K::kPrinterRight, false}};
  controls_->updateGuiWithTemplateDictionary(inch);
  EXPECT_EQ(controls_->measurementPopUp()->selectedItem()->tag(), 1);
  EXPECT_FALSE(controls_->printerRightSideButton()->isON());
  inch->values.insert(K::kUnit, QStringLiteral("mm"));
  controls_->updateGuiWithTemplateDictionary(inch);
  // The pop-up still shows inch from the previous template, and "mm" stays in the dictionary: the
  // default fills a missing unit but does not replace an unknown one.
  EXPECT_EQ(controls_->measurementPopUp()->selectedItem()->tag(), 1);
  EXPECT_EQ(inch->stringValue(K::kUnit), QStringLiteral("mm"));
}

TEST_F(TransferEditControlsTest, FieldTypeMenuListsTheCodesInOrder) {
  // The caller owns the returned menu, hence the unique_ptr.
  std::unique_ptr<KvMenu> menu(controls_->createFieldTypeMenu());
  QList<qint64> tags;
  int separators = 0;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      ++separators;
      // Marks a separator; none of the field type tags is negative, so the two cannot be confused.
      tags << -1;
    } else {
      // The cast is made only for entries that are not separators, because only those are taken to
      // be KvMenuItem objects.
      tags << static_cast<KvMenuItem*>(action)->tag();
      EXPECT_FALSE(action->text().isEmpty());
      // Text keys begin with an underscore, so a title starting with one is a key that was not
      // translated.
      EXPECT_FALSE(action->text().startsWith(QLatin1Char('_'))) << action->text().toStdString();
    }
  }
  // The order is by group and not by number: 101 stands before 4, and 1002 before 1001. A new type
  // has to be added here at its place in the menu.
  EXPECT_EQ(tags, (QList<qint64>{0,  -1,   1,    2,    3,    100, 101,  4,    -1,  10, 11,
                                 12, 13,   14,   200,  -1,   20,  21,   23,   24,  25, 300,
                                 -1, 1002, 1001, 1003, 1000, -1,  1011, 1010, 1012}));
  EXPECT_EQ(separators, 5);
}

TEST_F(TransferEditControlsTest, LayoutFollowsTheTableAtEveryWidth) {
  // Two widths tell fixed controls from those that move. The left group keeps its positions, while
  // the page controls hang on the right edge: W - 226 is 474 at 700 and 774 at 1000.
  for (const double width : {700.0, 1000.0}) {
    controls_->setFrame(QRectF(0, 0, width, 120));
    const double W = width;
    const struct {
      QWidget* widget;
      QRectF frame;
    } rows[] = {
        {controls_->elementPlusButton(), {20, 15, 24, 24}},
        {controls_->elementMinusButton(), {64, 15, 24, 24}},
        {controls_->elementXPosTextField(), {20, 43, 70, 22}},
        {controls_->elementYPosTextField(), {112, 43, 70, 22}},
        {controls_->elementWidthTextField(), {20, 76, 70, 22}},
        {controls_->elementHeightTextField(), {112, 76, 70, 22}},
        {controls_->alignmentControl(), {188, 42, 69, 25}},
        {controls_->elementMaxCharsTextField(), {190, 76, 65, 22}},
        {controls_->elementUseBoxesCheckbox(), {275, 46, 112, 18}},
        {controls_->elementNumBoxesTextField(), {277, 76, 65, 22}},
        {controls_->elementPrefixTextField(), {350, 76, 84, 22}},
        {controls_->elementSuffixTextField(), {442, 76, 84, 22}},
        {controls_->printerRightSideButton(), {W - 226, 40, 162, 18}},
        {controls_->documentWidthTextField(), {W - 226, 76, 70, 22}},
        {controls_->documentHeightTextField(), {W - 134, 76, 70, 22}},
    };
    for (const auto& row : rows) {
      // Compares the frame known to the view interface, not the geometry of the Qt widget.
      EXPECT_EQ(kvp::ViewInterface::viewOf(row.widget)->frame(), row.frame)
          << row.widget->metaObject()->className() << " at " << width;
    }
    // Pop-ups of the system look widen their frame by the bezel (2 left, 3 right).
    EXPECT_EQ(controls_->fieldTypePopUp()->frame(), QRectF(375, 43, 98, 25));
    EXPECT_EQ(controls_->fieldTransactionNumPopUp()->frame(), QRectF(476, 43, 53, 25));
    // Without the bezel this is W - 226 and 167 - 5 = 162 wide, in line with the printer side
    // checkbox.
    EXPECT_EQ(controls_->measurementPopUp()->frame(), QRectF(W - 228, 15, 167, 25));
    // Only the corner is fixed here; the size of this button is left open.
    EXPECT_EQ(controls_->backgroundImageButton()->frame().topLeft(), QPointF(277, 15));
  }
}

TEST_F(TransferEditControlsTest, ImagePanelStartsInTheRememberedFolderAndIgnoresBrokenFiles) {
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  QTemporaryDir remembered;
  // The start folder is looked for in three steps: the remembered folder if it exists, then
  // Pictures in the home folder, then the home folder itself. The checks below take these away and
  // add them back one at a time.
  defaults.setObjectForKey(remembered.path(), Controls::imageDirectoryDefaultsKey());
  EXPECT_EQ(Controls::startFolderForImagePanel(), remembered.path());
  defaults.setObjectForKey(QStringLiteral("/no/such/folder"),
                           Controls::imageDirectoryDefaultsKey());
  const QString pictures = QDir::home().filePath(QStringLiteral("Pictures"));
  // Deletes Pictures in the home folder with all its contents, so the tests have to run with a
  // temporary home.
  QDir(pictures).removeRecursively();
  EXPECT_EQ(Controls::startFolderForImagePanel(), QDir::homePath());
  QDir().mkpath(pictures);
  EXPECT_EQ(Controls::startFolderForImagePanel(), pictures);

  // Checks the list from both sides: five common formats must be in it, and nothing outside the
  // longer list may be. Formats from the longer list that are missing do not fail the test.
  const QStringList extensions = Controls::allowedImageExtensions();
  for (const char* decodable : {"png", "jpg", "jpeg", "bmp", "gif"})
    EXPECT_TRUE(extensions.contains(QLatin1String(decodable))) << decodable;
  for (const QString& extension : extensions) {
    EXPECT_TRUE(QStringList({"pdf", "psd", "jpg", "jpeg", "png", "tga", "tiff", "sgi", "pict",
                             "exr", "bmp", "gif", "jp2"})
                    .contains(extension));
  }

  // A damaged file: the folder is remembered, nothing is sent; cancelling changes nothing.
  QTemporaryDir folder;
  const QString broken = QDir(folder.path()).filePath(QStringLiteral("broken.png"));
  {
    // The inner block closes the file, so its bytes are on disk before the panel tries to read it.
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Starts with the PNG signature but holds no image data, so it looks like a PNG and still
    // cannot be decoded.
    file.write("\x89PNG\r\n\x1a\n not really");
  }
  controls_->setImageChooser([&](const QString& start, const QStringList&, QString* chosen) {
    // The stored folder is still the one that does not exist, so the panel has to start in
    // Pictures.
    EXPECT_EQ(start, pictures);
    *chosen = folder.path();
    return broken;
  });
  delegate_.changes.clear();
  controls_->changeTemplateImage();
  EXPECT_TRUE(delegate_.changes.empty());
  EXPECT_EQ(defaults.stringForKey(Controls::imageDirectoryDefaultsKey()), folder.path());
  // An empty path means the user cancelled. The folder pointer is left untouched, and the
  // remembered folder must not be replaced by an empty one.
  controls_->setImageChooser(
      [](const QString&, const QStringList&, QString*) { return QString(); });
  controls_->changeTemplateImage();
  EXPECT_EQ(defaults.stringForKey(Controls::imageDirectoryDefaultsKey()), folder.path());
  EXPECT_TRUE(delegate_.changes.empty());
}

}  // namespace
