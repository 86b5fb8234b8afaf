// Pictures of the contacts section in both themes at ratio 1 and 2: the list with a search and
// an address-book person, the edit pane showing and editing, the IBAN warning's explanation,
// the import, merge-hint and no-selection panes and the merge sheet (texts, colours, pictures).
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <cmath>

#include "AddressBook.h"
#include "Bundle.h"
#include "ContactsTestSupport.h"
#include "GalleryThemes.h"
#include "KvCDAccountRelationship.h"
#include "KvContactEditHintView.h"
#include "KvContactEditPaneCtrl.h"
#include "KvContactMergeSheet.h"
#include "KvOsxContactTextView.h"
#include <QtWidgets/QPlainTextEdit>
#include "KvOsxFieldEditor.h"
#include "KvOsxParameterList.h"
#include "KvOsxTableView.h"
#include "KvPopover.h"
#include "KvSearchField.h"
#include "KvTableView.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

using contactstest::waitFor;

// Gives a picture of the widget's logical size times the ratio, rounded to whole pixels: a window
// of 1000 by 680 becomes 2000 by 1360 at ratio 2.
QImage render(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  // Has to come before painting. The painter then keeps to the widget's logical coordinates and Qt
  // scales them, instead of filling only the top left quarter at ratio 2.
  image.setDevicePixelRatio(ratio);
  image.fill(KvColor::kavaroBackgroundColor().systemColor());
  // DrawChildren alone drops Qt's default DrawWindowBackground, so wherever the widget paints
  // nothing the theme's background colour filled in above shows through.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// A small portrait: a head and shoulders on a coloured ground, 128 pixels square.
QImage portrait(const QColor& ground, const QColor& skin) {
  QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
  image.fill(ground);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The shoulders' ellipse reaches from y 84 to 164 and the image ends at 128, so only its upper
  // part is seen. The head covers 28 to 84 and so ends where the shoulders begin.
  painter.setBrush(ground.darker(160));
  painter.drawEllipse(QRectF(24, 84, 80, 80));
  painter.setBrush(skin);
  painter.drawEllipse(QRectF(40, 28, 48, 56));
  return image;
}

class ContactsGallery : public contactstest::ContactsWindowFixture,
                        public testing::WithParamInterface<const char*> {
 protected:
  // Empty on purpose: googletest calls SetUp before the test body, but the window may only be
  // built once the body has chosen theme, resources folder and database name. The body calls
  // open() and close() instead.
  void SetUp() override {}
  void TearDown() override {}
  void open() { ContactsWindowFixture::SetUp(); }
  // The fixture's TearDown still uses db to abort open dialogs, so the database is released after
  // it, not before.
  void close() {
    ContactsWindowFixture::TearDown();
    db.reset();
  }
  // Writes one file for each ratio, such as contacts_no_selection_NightTheme_2x.png. A failed
  // write leaves only this method; the test records the failure and goes on with the next picture.
  void save(QWidget& widget, const QString& name) {
    QApplication::processEvents();
    for (double ratio : {1.0, 2.0}) {
      const QString file =
          QStringLiteral("%1/contacts_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
      ASSERT_TRUE(render(widget, ratio).save(file)) << file.toStdString();
    }
  }
  // Row 0 is the list's header, so contacts start at row 1. The row's rectangle is in the
  // coordinates of the whole list; taking off the scroll offset turns its centre into a point in
  // the visible widget.
  void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    KvOsxTableView* inner = section->contactsTableView()->osxTableView();
    const QRectF rect = inner->rectOfRow(row);
    QTest::mouseClick(inner, Qt::LeftButton, modifiers,
                      QPoint(20, int(rect.center().y() - inner->scrollOffset())));
  }
  QString out, theme;
};

TEST_P(ContactsGallery, WritesPicturesOfTheContactsSection) {
  QTemporaryDir temporary;
  // With the variable unset, the pictures go to a folder that is deleted when the test ends; the
  // run then only checks that they can be drawn and written.
  out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir themeFolder;
  ASSERT_TRUE(gallery::writeNightTheme(
      kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                   QStringLiteral("themes")),
      themeFolder.path()));
  QTemporaryDir book;
  QFile cards(QDir(book.path()).filePath(QStringLiteral("cards.vcf")));
  ASSERT_TRUE(cards.open(QIODevice::WriteOnly));
  cards.write(
      "BEGIN:VCARD\nVERSION:3.0\nUID:ab1\nN:Brandt;Clara;;;\nFN:Clara Brandt\n"
      "EMAIL;TYPE=WORK:clara@brandt.example\nEND:VCARD\n");
  // Closed before the folder is announced as the address book, so that the buffered card is really
  // in the file when it is read.
  cards.close();
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  defaults.setObjectForKey(book.path(), kvp::AddressBook::folderDefaultsKey());
  // Read before the folder is switched below, and made absolute because a link with a relative
  // target would be resolved from the link's own folder.
  const QString resources = QDir(kvp::Bundle::resourcesFolder()).absolutePath();
  {
    const QString name = QLatin1String(GetParam());
    theme = name;
    if (name == QStringLiteral("NightTheme")) {
      // Everything of the resources but the themes, so a new database finds its model too.
      for (const QString& entry :
           QDir(resources).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry != QLatin1String("themes"))
          QFile::link(resources + QLatin1Char('/') + entry,
                      themeFolder.path() + QLatin1Char('/') + entry);
      kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
    }
    defaults.setObjectForKey(name, QStringLiteral("ThemeKey"));
    // Follows the theme key and precedes open(), so the window is built with the colours of the
    // theme under test.
    KvColor::reloadKavaroColors();
    // The fixture's SetUp builds the database path from this name, so it must be set before
    // open().
    databaseName = name + QStringLiteral(".kvdb");
    open();
    // A failed assertion inside open() only returns from the fixture's SetUp. Without this check
    // the next line could use a null section.
    ASSERT_FALSE(HasFatalFailure());
    QWidget* top = section->contactsTableView()->window();
    top->resize(1000, 680);
    // On the virtual display's left, so a popover opens where it belongs and is not pushed back
    // from a screen edge the fixture's larger screen frames don't know of.
    top->move(0, 0);
    QApplication::processEvents();

    // The placeholder, then a list of people and companies.
    save(*top, QStringLiteral("no_selection"));
    KvCDContact* anna = person(QStringLiteral("Anna"), QStringLiteral("Berg"));
    KvCDContact* ben = person(QStringLiteral("Ben"), QStringLiteral("Brandt"));
    KvCDContact* firm = company(QStringLiteral("Brandt & Söhne GmbH"));
    person(QStringLiteral("Dora"), QStringLiteral("Klein"));
    contacts->setColorForContact(KvColor(0.85, 0.35, 0.2, 1), ben);
    contacts->setCompanyNameForContact(QStringLiteral("Brandt & Söhne"), ben);
    contacts->addEmailTypeForContact(QStringLiteral("anna@berg.example"), QStringLiteral("home"),
                                     anna);
    contacts->addEmailTypeForContact(QStringLiteral("a.berg@work.example"), QStringLiteral("work"),
                                     anna);
    contacts->addPhoneNumberTypeForContact(QStringLiteral("+49 228 123456"),
                                           QStringLiteral("_$!<Mobile>!$_"), anna);
    contacts->addOtherNameTypeForContact(QStringLiteral("Annie"), QStringLiteral("other"), anna);
    contacts->addAddressWithStreetCityStateZipCountryTypeForContact(
        QStringLiteral("Rheinweg 4"), QStringLiteral("Bonn"), QString(), QStringLiteral("53113"),
        KvCContactCountry{QStringLiteral("DE"), 280}, QStringLiteral("home"), anna);
    // The IBAN agrees with the other details: after DE and the check digits 89 come the bank code
    // 37040044 and the account 532013000, padded to ten digits as 0532013000.
    KvCDAccountRelationship* relation =
        contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
            QStringLiteral("37040044"), QStringLiteral("532013000"), QStringLiteral("Commerzbank"),
            QStringLiteral("COBADEFFXXX"), QStringLiteral("DE89370400440532013000"),
            KvCContactCountry{QStringLiteral("DE"), 280}, QStringLiteral("work"), anna);
    Q_UNUSED(relation);
    contacts->setCommentForContact(QStringLiteral("Met at the spring fair."), anna);
    contacts->setCompanyNameForContact(QStringLiteral("Brandt & Söhne GmbH"), firm);
    // Renamed contacts move to their sorted place only at a list update. After it the rows are
    // Anna Berg, Ben Brandt, Dora Klein and then the company, so row 1 is Anna.
    contacts->guiUpdateBothLists();
    clickRow(1);
    QApplication::processEvents();
    QTest::qWait(20);
    save(*top, QStringLiteral("edit_pane_show"));
    section->editButtonAction();
    // Unlike a single processEvents call, which handles what is already pending, the wait also
    // lets timers that fall due in the meantime fire before the picture is taken.
    QTest::qWait(400);
    save(*top, QStringLiteral("edit_pane_edit"));
    // A doubtful IBAN: the warning sign and its explanation.
    auto* pane = dynamic_cast<KvContactEditPaneCtrl*>(section->contactContentViewCtrl());
    ASSERT_TRUE(pane);
    KvOsxParameterList* banks = pane->propertyListsView()->accountRelationshipsList();
    auto* iban = dynamic_cast<KvTextField*>(banks->additionalElement(0, QStringLiteral("iban")));
    // The field must have the focus first, since the lines below write through its current editor.
    ASSERT_TRUE(iban && iban->becomeFirstResponder());
    // The check digits are right, but this number names bank code 12030000 and account 202051,
    // while the row holds 37040044 and 532013000.
    iban->currentEditor()->setText(QStringLiteral("DE02120300000000202051"));
    // The test reports the change itself, so that the list takes up the new text before its
    // explanation is asked for.
    banks->controlTextDidChange(*iban);
    QTest::qWait(200);
    banks->showErrorOfRow(0, QStringLiteral("iban"));
    QTest::qWait(300);
    save(*top, QStringLiteral("iban_warning"));
    // The popover is a window of its own and therefore missing from the picture of the main
    // window; it gets its own picture if it is open.
    if (banks->popover() && banks->popover()->popupWindow())
      save(*banks->popover()->popupWindow(), QStringLiteral("iban_warning_popover"));
    banks->showErrorOfRow(0, QStringLiteral("iban"));
    // Anna's stored number goes back into the editor before the edit button is pressed again, so
    // the doubtful one isn't left in the field.
    iban->currentEditor()->setText(QStringLiteral("DE89370400440532013000"));
    section->editButtonAction();
    QTest::qWait(300);
    // A search that finds an address-book person, and its import pane.
    section->contactSearchField()->setText(QStringLiteral("Brandt"));
    section->searchFieldDidBeginEditing();
    section->searchFieldTextDidChange();
    QApplication::processEvents();
    // Database contacts come before address-book persons, and persons before companies: Ben is row
    // 1, the company row 2 and Clara, from the vCard, row 3.
    clickRow(3);
    QApplication::processEvents();
    save(*top, QStringLiteral("search_import"));
    // Two selected: the merge hint.
    clickRow(1, Qt::ControlModifier);
    QApplication::processEvents();
    save(*top, QStringLiteral("merge_hint"));
    section->cancelSearching();
    // The merge sheets: texts, colours.
    QPointer<KvContactMergeSheet> sheet = KvContactMergeSheet::openSheet(
        1, {QStringLiteral("Anna"), QStringLiteral("Annika")}, top, nullptr, nullptr);
    QApplication::processEvents();
    save(*sheet, QStringLiteral("merge_sheet_texts"));
    sheet->cancelAction();
    sheet = KvContactMergeSheet::openSheet(8,
                                           {QVariant::fromValue(KvColor(0.85, 0.35, 0.2, 1)),
                                            QVariant::fromValue(KvColor(0.2, 0.5, 0.85, 1)),
                                            QVariant::fromValue(KvColor(0.3, 0.7, 0.3, 1))},
                                           top, nullptr, nullptr);
    QApplication::processEvents();
    save(*sheet, QStringLiteral("merge_sheet_colors"));
    sheet->cancelAction();
    // The QPointer turns null once the sheet is destroyed, and waitFor also delivers deferred
    // deletions. The next sheet therefore opens after this one has gone, or after the wait's time
    // limit.
    waitFor([&] { return !sheet; });
    sheet = KvContactMergeSheet::openSheet(
        9,
        {QVariant::fromValue(portrait(QColor(70, 120, 190), QColor(240, 200, 170))),
         QVariant::fromValue(portrait(QColor(200, 90, 60), QColor(120, 80, 60)))},
        top, nullptr, nullptr);
    QApplication::processEvents();
    save(*sheet, QStringLiteral("merge_sheet_pictures"));
    sheet->cancelAction();
    waitFor([&] { return !sheet; });
    // The edit hint, on the pane's background.
    KvView hintBackground(QRectF(0, 0, 320, 220));
    hintBackground.setBackgroundColor(KvColor::kavaroContactContentBackgroundColor1());
    auto* hint = new KvContactEditHintView(QRectF(10, 10, 300, 200));
    hintBackground.addSubview(hint);
    hintBackground.resize(320, 220);
    save(hintBackground, QStringLiteral("edit_hint"));
    // The framed contact text area, with more text than it shows.
    KvView areaBackground(QRectF(0, 0, 320, 80));
    areaBackground.setBackgroundColor(KvColor::kavaroContactContentBackgroundColor1());
    auto* area = new KvOsxContactTextView(QRectF(10, 10, 300, 60));
    area->textView()->setPlainText(
        QStringLiteral("Met at the spring fair.\nPrefers e-mail.\nInvoices quarterly.\n"
                       "Call before noon."));
    areaBackground.addSubview(area);
    areaBackground.resize(320, 80);
    // Showing the view delivers the pending resize and layout events, so the text area has its
    // final geometry when it is drawn.
    areaBackground.show();
    save(areaBackground, QStringLiteral("text_area"));
    close();
  }
  // Comes after close(), so the window and its database keep one resources folder for their whole
  // life. The folder, the defaults and the colours outlast this test, and the temporary folders
  // are deleted when it returns.
  kvp::Bundle::setResourcesFolderForTesting(QString());
  defaults.removeObjectForKey(kvp::AddressBook::folderDefaultsKey());
  defaults.removeObjectForKey(QStringLiteral("ThemeKey"));
  // Reloads only after the theme key is removed; otherwise the tested theme's colours would stay
  // in force for later tests.
  KvColor::reloadKavaroColors();
}

// Runs the whole body once for each name, which serves as theme key, database name and part of the
// picture file names.
INSTANTIATE_TEST_SUITE_P(Themes, ContactsGallery, testing::Values("VerdaniTheme", "NightTheme"));

}  // namespace
