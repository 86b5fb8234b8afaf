/*
 * Gives the category GUI tests a prepared database and the means to check drawn pixels. The
 * fixture opens a password-protected database in a temporary folder, empties it of categories and
 * adds one EUR account, and its helpers then build coloured categories and split entries on that
 * base. For pixel checks, a widget is rendered to an image, a colour is read at a point given in
 * points, and the two colours are compared with a tolerance.
 */
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <cmath>

#include "Bundle.h"
#include "CategoryTestSupport.h"
#include "KvCCategoryManager.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCOpenDatabaseManager.h"

namespace categoriesgui {

using ledgertest::dec;

// Renders a widget (with its children) into an image at a device pixel ratio.
inline QImage renderWidget(QWidget& widget, double ratio) {
  QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // Pixels that no child paints stay at alpha 0, which lets a test tell empty areas from painted
  // ones.
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The colour at a point in points (y down, as on screen).
inline QColor pixelAt(const QImage& image, double x, double y) {
  // At ratio 2, x = 10.5 reads pixel column 21. Points outside the image give an invalid colour.
  const double r = image.devicePixelRatio();
  return image.pixelColor(int(std::floor(x * r)), int(std::floor(y * r)));
}

// Each channel is compared by itself and the limit is included: red 100 and 124 are near, 100 and
// 125 are not. Alpha counts too, so a transparent pixel is not near an opaque one of the same
// colour.
inline bool near(const QColor& a, const QColor& b, int tolerance = 24) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// The category fixture on a database made with a password (a new database takes the password it
// is first opened with); its starter categories removed.
class CategoriesFixture : public categorytest::CategoryFixture {
 protected:
  static QString password() { return QStringLiteral("Kategorie-Passwort 7"); }
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    kvp::Bundle::setResourcesFolderForTesting(
        QDir(QStringLiteral(KV_RESOURCES_DIR)).absolutePath());
    // A fixed today keeps date-dependent results the same on every run; splitEntry() dates its
    // entries five days earlier.
    KvHelper::setCurrentDateProviderForTesting([] { return ledgertest::day(2026, 6, 15, 10); });
    services = std::make_shared<categorytest::RecordingServices>();
    openWithPassword();
    // Loops over a list of its own, so deleting does not disturb the iteration; no result counts
    // as an empty list.
    for (KvCDCategory* category : cm->allCategories().value_or(QList<KvCDCategory*>()))
      context()->deleteObject(category);
    context()->processPendingChanges();
    account = accounts->addNewAccountToAccountList(nullptr);
    account->setCurrency(QStringLiteral("EUR"));
  }
  // Uses the same file and password on each call, so calling it again reopens the stored data. It
  // fetches accounts, tm and cm anew but not account, which still belongs to the earlier opening.
  void openWithPassword() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Categories.kvdb"))),
        std::make_shared<categorytest::CategoryFactory>(services));
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(password(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_NE(accounts, nullptr);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    cm = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
    ASSERT_NE(cm, nullptr);
  }
  KvCDCategory* colored(const QString& name, const KvColor& color, KvCDCategory* parent = nullptr) {
    KvCDCategory* category = add(name, parent);
    cm->changeColorForCategory(color, category);
    return category;
  }
  // A null own or a null split category leaves that category unset. The split amounts are not
  // checked against the entry's amount, so the caller picks values that add up if the test needs
  // it.
  KvCDEntry* splitEntry(const char* amount, KvCDCategory* own,
                        const QList<std::pair<const char*, KvCDCategory*>>& splits) {
    KvCDEntry* e = tm->addNewTransactionWithDateAmountToAccount(ledgertest::day(2026, 6, 10),
                                                                dec(amount), account);
    if (own) e->setCategory(own);
    for (const auto& [value, category] : splits) {
      KvCDSplitEntry* split = KvCDSplitEntry::insertNewObjectInContext(context());
      split->setAmount(dec(value));
      if (category) split->setCategory(category);
      // Inserting at the current count appends, so the splits keep the order of the list: the
      // first lands at 0, the second at 1.
      e->insertObjectInSplitsAtIndex(split, e->countOfSplits());
    }
    return e;
  }
};

}  // namespace categoriesgui
