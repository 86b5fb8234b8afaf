// Pictures of each editor class in two themes at ratio 1 and 2, for a reviewer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "Bundle.h"
#include "KvAccountRelationsAutocompletionCtrl.h"
#include "KvAppBankingServices.h"
#include "KvAppEntityManagerFactory.h"
#include "KvCAccountsManager.h"
#include "KvCContactManager.h"
#include "KvCDAccount.h"
#include "KvCDContact.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvTransferPartnerAutoCompletionCtrl.h"
#include "GalleryThemes.h"
#include "KvAutocompletionView.h"
#include "KvAutocompletionViewTableCell.h"
#include "KvBankInfoBank.h"
#include "KvBankleitzahlAutocompletionCtrl.h"
#include "KvCOnlineManagerInterface.h"
#include "KvColor.h"
#include "KvImageView.h"
#include "KvImportSeparatorCharAutoCompletionCtrl.h"
#include "KvLabel.h"
#include "KvMultiPartTextField.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvTextView.h"
#include "KvTransactionSearchBar.h"
#include "KvSearchField.h"
#include "KvView.h"
#include "SVGData.h"
#include "UserDefaults.h"

namespace {

using Builder = std::function<void(KvView&)>;

// Lays out two columns. The left one shows control types 0 to 3, one per row. The right one shows
// a field with a character limit, an empty field with a placeholder, and two multi-part fields
// linked to each other.
void buildFields(KvView& root) {
  const char* texts[] = {"System look", "Inspector look", "Text only", "Inspector, type 3"};
  // The loop index is the control type, the row number and the index into texts at once, so a
  // fifth type needs a fifth text too. Type 3 lands at y 100.
  for (int type = 0; type < 4; ++type) {
    auto* field = new KvTextField(QRectF(10, 10 + 30 * type, 200, 22));
    field->setControlType(type);
    field->setText(QString::fromLatin1(texts[type]));
    root.addSubview(field);
  }
  auto* counted = new KvTextField(QRectF(230, 10, 200, 22));
  counted->setMaximumCharacters(70);
  counted->setText(QStringLiteral("Rent March"));
  root.addSubview(counted);
  auto* placeholder = new KvTextField(QRectF(230, 40, 200, 22));
  placeholder->setPlaceholder(QStringLiteral("Payee"));
  root.addSubview(placeholder);
  KvMultiPartTextField* previous = nullptr;
  const char* lines[] = {"Invoice 2026-0042", "customer 81127"};
  for (int i = 0; i < 2; ++i) {
    auto* line = new KvMultiPartTextField(QRectF(230, 70 + 30 * i, 200, 22));
    // Both texts stay below the limit of 27: "Invoice 2026-0042" has 17 characters and "customer
    // 81127" has 14.
    line->setMaximumCharacters(27);
    line->setText(QString::fromLatin1(lines[i]));
    // The first pass has no previous field. The second links the pair in both directions, so each
    // field knows its neighbour.
    if (previous) {
      previous->setNextTextField(line);
      line->setPreviousTextField(previous);
    }
    previous = line;
    root.addSubview(line);
  }
}

// The upper views hold text and the lower ones only a placeholder. The framed and the empty view
// keep the display mode they are built with, while the other two are set to 3 and 2.
void buildTextViews(KvView& root) {
  auto* framed = new KvTextView(QRectF(10, 10, 200, 60));
  framed->setText(QStringLiteral("A note that wraps onto a second line of the view."));
  root.addSubview(framed);
  auto* inspector = new KvTextView(QRectF(230, 10, 200, 60));
  inspector->setDisplayMode(3);
  inspector->setText(QStringLiteral("Inspector look"));
  root.addSubview(inspector);
  auto* standard = new KvTextView(QRectF(10, 80, 200, 60));
  standard->setDisplayMode(2);
  standard->setPlaceholderString(QStringLiteral("Notes (standard colours)"));
  root.addSubview(standard);
  auto* empty = new KvTextView(QRectF(230, 80, 200, 60));
  empty->setPlaceholderString(QStringLiteral("Notes"));
  root.addSubview(empty);
}

// Shows the bar once over the full scene width with a search text and once at a third of that
// width without one, so the narrow layout is in the picture too.
void buildSearchBars(KvView& root) {
  auto* bar = new KvTransactionSearchBar(QRectF(0, 10, 450, 30));
  bar->setSearchString(QStringLiteral("rent"));
  root.addSubview(bar);
  auto* narrow = new KvTransactionSearchBar(QRectF(0, 60, 150, 30));
  root.addSubview(narrow);
}

// A bank directory of a few banks for the lists.
class GalleryDirectory : public KvCOnlineManagerInterface {
 public:
  // All six codes start with "1", so that one digit finds the whole list. "100" would find five of
  // them and "12" only the last.
  QList<std::shared_ptr<KvBankInfoBank>> banks = {
      std::make_shared<KvBankInfoBank>("10010010", "PBNKDEFF", "Postbank", "Berlin"),
      std::make_shared<KvBankInfoBank>("10020030", "MUSTDEFF", "Musterbank", "Berlin"),
      std::make_shared<KvBankInfoBank>("10050000", "BELADEBE", "Landesbank Berlin", ""),
      std::make_shared<KvBankInfoBank>("10070000", "DEUTDEBB", "Deutsche Bank", "Berlin"),
      std::make_shared<KvBankInfoBank>("10090000", "BEVODEBB", "Berliner Volksbank", "Berlin"),
      std::make_shared<KvBankInfoBank>("12030000", "BYLADEM1001", "Kreditbank", "Potsdam"),
  };
  // Scans the list in order and ignores the country. An empty text is a prefix of every code and
  // returns all the banks. The results share their objects with the list.
  QList<std::shared_ptr<KvBankInfoBank>> findBanksWithPrefixBankIDCountry(const QString& text,
                                                                          int) override {
    QList<std::shared_ptr<KvBankInfoBank>> found;
    for (const auto& b : banks) {
      if (b->bank_id().startsWith(text)) found << b;
    }
    return found;
  }
};

// One online login whose bank reported one account, for the account-relation list.
class GalleryLogins : public KvCOnlineManagerInterface {
 public:
  // The list has one entry, and that entry is null. It only stands for "one login", which works
  // because the account method below never looks at the provider it is given.
  QList<KvCDHBCIProvider*> allHBCIProviders() override { return {nullptr}; }
  QList<std::shared_ptr<KvHBCIUPDAccountObject>> updAccountObjectsForHBCIProvider(
      KvCDHBCIProvider*) override {
    // Each call builds a new object. The fields agree with each other: after DE27 the IBAN carries
    // the bank code 10020030 and then the account number 7654321, padded with zeros to ten digits.
    auto account = std::make_shared<KvHBCIUPDAccountObject>();
    account->accountID = QStringLiteral("7654321");
    account->iban = QStringLiteral("DE27100200300007654321");
    account->bank_id = QStringLiteral("10020030");
    account->bic = QStringLiteral("MUSTDEFF");
    account->account_holder_name = QStringLiteral("Max Mustermann");
    return {account};
  }
  QString bankNameForBankIDAndCountry(const QString&, int) override {
    return QStringLiteral("Musterbank");
  }
};

// Replaces only the online manager, so a database opened with this factory gets its bank-reported
// account from GalleryLogins. The other managers come from the base factory.
class GalleryFactory : public KvAppEntityManagerFactory {
 public:
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(KvCOpenDatabaseManager*) override {
    return std::make_unique<GalleryLogins>();
  }
};

// A database in a temporary folder with an account, a person (coloured, with a bank account)
// and a company (with a bank account): the partners of the partner lists.
struct PartnerDatabase {
  // Declared before the database so that it is destroyed after it. The folder must outlive the
  // database file inside it.
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  // Points to the database's own contact manager. It stays null when opening fails, which is how
  // the test notices the failure.
  KvCContactManager* contacts = nullptr;

  // Opens the database first and then fills it. A failed open leaves the constructor early with no
  // partners added, and the destructor still runs.
  PartnerDatabase() {
    KvAppBankingServices::install();
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("Gallery.kvdb"))),
        std::make_shared<GalleryFactory>());
    bool wrong = true;
    if (!db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong)) return;
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    contacts = dynamic_cast<KvCContactManager*>(db->contactManager());
    KvCDAccount* giro = accounts->addNewAccountToAccountList(nullptr);
    giro->setTitle(QStringLiteral("Mustermann Giro"));
    giro->setCurrency(QStringLiteral("EUR"));
    KvCDContact* person = contacts->addNewContact();
    contacts->setFirstNameForContact(QStringLiteral("Max"), person);
    contacts->setLastNameForContact(QStringLiteral("Mustermann"), person);
    contacts->setColorForContact(KvColor::colorWithRedGreenBlueAlpha(0.2, 0.45, 0.8, 1), person);
    // The person's bank account has an IBAN and a BIC but no account number. The IBAN holds the
    // same bank code, 10020030, as the first argument.
    contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
        QStringLiteral("10020030"), QString(), QStringLiteral("Musterbank"),
        QStringLiteral("MUSTDEFF"), QStringLiteral("DE02100200300000202051"), std::nullopt,
        QString(), person);
    KvCDContact* company = contacts->addNewContact();
    contacts->setIsPersonForContact(false, company);
    contacts->setCompanyNameForContact(QStringLiteral("Mustermann Bau GmbH"), company);
    // The opposite case to the person's: a bank code and an account number, with bank name, BIC
    // and IBAN left empty.
    contacts->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
        QStringLiteral("10020030"), QStringLiteral("555000"), QString(), QString(), QString(),
        std::nullopt, QString(), company);
  }
  // The body runs before the members are destroyed, so the database is closed while both its
  // object and its folder still exist.
  ~PartnerDatabase() {
    if (db) db->closeDatabase();
  }
};

QString themeFile(const QString& name) {
  return kvp::Bundle::pathForResource(name, QStringLiteral("theme"), QStringLiteral("themes"));
}

// Draws the widget into an image measured in device pixels. A scene of 450 by 130 gives 450 by 130
// pixels at ratio 1 and 900 by 260 at ratio 2.
QImage render(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  // Has to be set before drawing: the painter then works in the widget's own units and scales up.
  // Without it the widget would fill only the top left quarter at ratio 2.
  image.setDevicePixelRatio(ratio);
  // A new QImage has undefined pixels, and DrawChildren leaves out the window background, so areas
  // nobody paints would otherwise show leftovers.
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Collects the rectangles of the image views below root at any depth, in the pixel coordinates of
// the rendered image. Root itself is not looked at.
QList<QRect> picturesIn(QWidget& root, double ratio) {
  QList<QRect> rects;
  for (QWidget* view : root.findChildren<QWidget*>()) {
    if (!dynamic_cast<KvImageView*>(view)) continue;
    const QRect r(view->mapTo(&root, QPoint(0, 0)), view->size());
    // The origin is cut down and the size rounded up, so a fractional ratio would not shrink the
    // size. At ratio 2 a view at x 12 and 15 wide becomes x 24 and 30 wide.
    rects.append(QRect(int(r.x() * ratio), int(r.y() * ratio), int(std::ceil(r.width() * ratio)),
                       int(std::ceil(r.height() * ratio))));
  }
  return rects;
}

// Reports one leak per picture as a non-fatal failure, so the remaining pictures are still written
// and checked.
void expectNoForeignArea(const QImage& picture, const QList<QColor>& foreign, int side,
                         const QString& what, const QList<QRect>& pictures) {
  if (const auto leak = gallery::findArea(picture, foreign, side, pictures)) {
    ADD_FAILURE() << what.toStdString() << ": the other theme's colour "
                  << leak->color.name().toStdString() << " at " << leak->at.x() << ","
                  << leak->at.y();
  }
}

TEST(EditorsGallery, WritesAPictureOfEachClass) {
  QTemporaryDir temporary;
  // Setting the variable keeps the pictures after the run. Otherwise they go into a temporary
  // folder that is removed when the test ends.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir themeFolder;
  ASSERT_TRUE(
      gallery::writeNightTheme(themeFile(QStringLiteral("VerdaniTheme")), themeFolder.path()));
  const QString nightFile = themeFolder.path() + QStringLiteral("/themes/NightTheme.theme");
  const QList<QColor> dayColors =
      gallery::opaqueThemeColors(themeFile(QStringLiteral("VerdaniTheme")));
  const QList<QColor> nightColors = gallery::opaqueThemeColors(nightFile);
  const QList<QColor> dayAreaColors =
      gallery::opaqueThemeColors(themeFile(QStringLiteral("VerdaniTheme")), false);
  const QList<QColor> nightAreaColors = gallery::opaqueThemeColors(nightFile, false);
  // The day theme has to come first: the night pass redirects the resources folder, and nothing
  // sets it back until the loop is over.
  for (QString theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    const bool night = theme == QStringLiteral("NightTheme");
    if (night) {
      for (const char* folder : {"/svg", "/images", "/localization", "/model"}) {
        // The links give the night folder the other resources next to its theme, such as the
        // checkmark icon used below. They must be made before the folder is switched, because
        // resourcesFolder() is still needed as their source.
        QFile::link(kvp::Bundle::resourcesFolder() + QLatin1String(folder),
                    themeFolder.path() + QLatin1String(folder));
      }
      kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
    }
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    // Reloads after the folder and the theme key are in place and before any view is built, since
    // the views below take their colours from KvColor.
    KvColor::reloadKavaroColors();
    // The first list belongs to the other theme and the second to the one being drawn, so the two
    // swap roles with the pass.
    QList<QColor> foreign = night ? gallery::colorsOnlyIn(dayColors, nightAreaColors)
                                  : gallery::colorsOnlyIn(nightColors, dayAreaColors);
    // The height has to cover the lowest view of the builder: the fields end at y 122 of 130, the
    // text views at 140 of 150 and the search bars at 90 of 100.
    struct Scene {
      const char* name;
      Builder build;
      double height;
    };
    const Scene scenes[] = {{"fields", buildFields, 130},
                            {"text_views", buildTextViews, 150},
                            {"search_bars", buildSearchBars, 100}};
    for (const auto& [name, build, height] : scenes) {
      KvView root(QRectF(0, 0, 450, height));
      root.setBackgroundColor(KvColor::kavaroBackgroundColor());
      build(root);
      root.show();
      // Lets the events queued by building and showing the views run before the picture is taken.
      QApplication::processEvents();
      for (double ratio : {1.0, 2.0}) {
        const QImage image = render(root, ratio);
        // The three strings are filled in together, then the ratio takes the marker that is left,
        // giving for example editors_fields_NightTheme_2x.png.
        const QString file = QStringLiteral("%1/editors_%2_%3_%4x.png")
                                 .arg(out, QString::fromLatin1(name), theme)
                                 .arg(int(ratio));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
        // The side grows with the ratio, 6 pixels at 1 and 12 at 2, so it covers the same piece of
        // the widget in both pictures.
        expectNoForeignArea(image, foreign, int(6 * ratio), file, picturesIn(root, ratio));
      }
    }

    // The completion lists: a bank-code list with the second row selected and a separator list
    // with an SVG icon, each under its field.
    KvView root(QRectF(0, 0, 450, 60));
    root.setBackgroundColor(KvColor::kavaroBackgroundColor());
    auto* bankField = new KvTextField(QRectF(10, 10, 200, 22));
    auto* separatorField = new KvTextField(QRectF(240, 10, 150, 22));
    root.addSubview(bankField);
    root.addSubview(separatorField);
    root.show();
    // Declared before the controller that holds its address, so it is destroyed after it.
    GalleryDirectory directory;
    KvBankleitzahlAutocompletionCtrl banks(bankField, nullptr, &directory, nullptr, nullptr);
    bankField->setText(QStringLiteral("1"));
    // Called directly in place of typing, once the field already holds its text.
    banks.autocompletionShouldShowForTextField(*bankField);
    ASSERT_NE(banks.autocompletionView(), nullptr);
    // The first call goes from no selection to the first row, the second on to the next.
    banks.autocompletionView()->selectNextAutocompletionObject();
    banks.autocompletionView()->selectNextAutocompletionObject();
    KvImportSeparatorCharAutoCompletionCtrl separators(separatorField, nullptr, nullptr, nullptr);
    separators.doAutocompletionWithoutString();
    ASSERT_NE(separators.autocompletionView(), nullptr);
    KvOsxTableView* table = separators.autocompletionView()->tableView()->osxTableView();
    // If row 0 has no cell of this type, the icon is left out and the test goes on.
    if (auto* cell = dynamic_cast<KvAutocompletionViewTableCell*>(table->viewAtRow(0))) {
      cell->imageView()->setSvgData(SVGData::svgNamed(QStringLiteral("svg/checkmark.svg")));
      // Lays the cell out again now that it has an icon, before the list is drawn.
      cell->layoutSubviews();
    }
    separators.autocompletionView()->selectNextAutocompletionObject();
    QApplication::processEvents();
    for (const auto& [name, list] :
         {std::pair{"bank_list", banks.autocompletionView()},
          std::pair{"separator_list", separators.autocompletionView()}}) {
      for (double ratio : {1.0, 2.0}) {
        // Draws the list itself and not root, so the field above it is not in the picture.
        const QImage image = render(*list, ratio);
        const QString file = QStringLiteral("%1/editors_%2_%3_%4x.png")
                                 .arg(out, QString::fromLatin1(name), theme)
                                 .arg(int(ratio));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
        expectNoForeignArea(image, foreign, int(6 * ratio), file, picturesIn(*list, ratio));
      }
    }
    // The partner lists with their SVG icons: the transfer-partner list (an account, a person
    // with a bank account, a company) and the account-relation list (an account the bank
    // reported, then the contacts' bank accounts), the second row selected in each.
    PartnerDatabase partners;
    // Each theme pass opens a new database in its own folder, and null here means that it did not
    // open.
    ASSERT_NE(partners.contacts, nullptr);
    KvView partnerRoot(QRectF(0, 0, 450, 60));
    partnerRoot.setBackgroundColor(KvColor::kavaroBackgroundColor());
    auto* partnerField = new KvTextField(QRectF(10, 10, 260, 22));
    // Both fields share one rectangle. That does no harm, as partnerRoot is never drawn into a
    // picture, only the lists are.
    auto* relationField = new KvTextField(QRectF(10, 10, 260, 22));
    partnerRoot.addSubview(partnerField);
    partnerRoot.addSubview(relationField);
    partnerRoot.show();
    QObject owner;
    // The callback is empty because no row is ever accepted here. The controller is declared after
    // the database and the owner, so it is gone before either of them.
    KvTransferPartnerAutoCompletionCtrl partnerList(
        partnerField, nullptr, partners.db.get(), [](const QVariant&) {}, &owner);
    // Apart from the capital letter, this occurs in the account title, the person's last name and
    // the company name, so one text finds all three.
    partnerField->setText(QStringLiteral("muster"));
    partnerList.autocompletionShouldShowForTextField(*partnerField);
    ASSERT_NE(partnerList.autocompletionView(), nullptr);
    partnerList.autocompletionView()->selectNextAutocompletionObject();
    partnerList.autocompletionView()->selectNextAutocompletionObject();
    // This controller gets the contact manager and not the database. The row for the bank-reported
    // account originates in GalleryLogins.
    KvAccountRelationsAutocompletionCtrl relationList(relationField, nullptr, partners.contacts,
                                                      nullptr, nullptr);
    relationField->setText(QStringLiteral("muster"));
    relationList.autocompletionShouldShowForTextField(*relationField);
    ASSERT_NE(relationList.autocompletionView(), nullptr);
    relationList.autocompletionView()->selectNextAutocompletionObject();
    relationList.autocompletionView()->selectNextAutocompletionObject();
    QApplication::processEvents();
    for (const auto& [name, list] :
         {std::pair{"partner_list", partnerList.autocompletionView()},
          std::pair{"relation_list", relationList.autocompletionView()}}) {
      for (double ratio : {1.0, 2.0}) {
        const QImage image = render(*list, ratio);
        const QString file = QStringLiteral("%1/editors_%2_%3_%4x.png")
                                 .arg(out, QString::fromLatin1(name), theme)
                                 .arg(int(ratio));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
        expectNoForeignArea(image, foreign, int(6 * ratio), file, picturesIn(*list, ratio));
      }
    }
  }
  // Takes back the key and the folder and reloads last, so that later tests in the same process do
  // not run with the night colours.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  kvp::Bundle::setResourcesFolderForTesting(QString());
  KvColor::reloadKavaroColors();
}

}  // namespace
