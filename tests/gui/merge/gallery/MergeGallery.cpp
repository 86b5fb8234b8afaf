// Pictures of the merge window in both themes at ratio 1 and 2: progress only; conflicts about
// an entry (both and always buttons), an account with its context, an address with its
// contact and a chart; a same-object question; the initial-sync mode; and as a WLAN run shows
// it, with the devices' pictures the window picks by their hardware models: the initial-sync mode
// on a laptop and on a desktop, and a merge between the two.
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cmath>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvCMergeConflictQuest.h"
#include "KvDatabaseMergeMainView.h"
#include "KvDatabaseMergeQuestionCell.h"
#include "KvHelper.h"
#include "MergeQuestions.h"
#include "SVGData.h"
#include "SVGDataSource.h"
#include "UserDefaults.h"

using namespace mergeguitest;

namespace {

// Draws at the pixel density of `ratio` without needing such a screen: a widget of 1024 × 768
// points at ratio 2 gives 2048 × 1536 pixels, and the device pixel ratio lets the widget go on
// painting in points.
QImage render(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // A new QImage has undefined pixels, and the flags below leave out the window background, so the
  // theme's background is filled in first.
  image.fill(KvColor::kavaroBackgroundColor().systemColor());
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Packs a colour as four floats in the machine's byte order, 16 bytes in all, with the alpha fixed
// at 1. This is the form the "color" values of the dictionaries below are given in.
QByteArray colorData(float r, float g, float b) {
  QByteArray data;
  for (float v : {r, g, b, 1.0f}) data.append(reinterpret_cast<const char*>(&v), 4);
  return data;
}

std::shared_ptr<SVGData> picture(const char* name) {
  return KvDatabaseMergeQuestionCell::svgNamed(QLatin1String(name));
}

// The picture the merge window shows for a device of `model`.
std::shared_ptr<SVGData> devicePicture(const char* model) {
  // The helper's result is used only if it really is an SVGData; otherwise the function returns
  // null, which the caller has to check. The view takes a picture that is not const, hence the
  // copy.
  const auto svg = std::dynamic_pointer_cast<const SVGData>(
      KvHelper::deviceSVGForDeviceIdentifier(QLatin1String(model)));
  return svg ? svg->copyWithZone() : nullptr;
}

// The parameter is the name of a theme. It is stored under the theme key and becomes part of each
// file name, so the pictures of the two runs don't overwrite each other.
class MergeGallery : public testing::TestWithParam<const char*> {
 protected:
  // Events are processed first so that pending layout and updates are done before drawing. The
  // question "entry" in the night theme gives merge_entry_NightTheme_1x.png and
  // merge_entry_NightTheme_2x.png. A picture that can't be written fails the test but leaves just
  // this function, so the later ones are still tried.
  void save(QWidget& widget, const QString& name) {
    QApplication::processEvents();
    for (double ratio : {1.0, 2.0}) {
      const QString file =
          QStringLiteral("%1/merge_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
      ASSERT_TRUE(render(widget, ratio).save(file)) << file.toStdString();
    }
  }
  // Builds a filled window in one of two modes. The initial sync has one database to name, a merge
  // has a server and a client side, and each mode has its own setters for that; the flag given to
  // the constructor and the setters used must fit together.
  std::unique_ptr<KvDatabaseMergeMainView> window(bool initialSync = false) {
    auto view = std::make_unique<KvDatabaseMergeMainView>(QRectF(0, 0, 1024, 768), initialSync);
    view->resize(1024, 768);
    view->setFrame(QRectF(0, 0, 1024, 768));
    if (initialSync) {
      view->updateDatabaseInformationWithNameForInitialSync(QStringLiteral("Household"),
                                                            picture("device_phone.svg"));
    } else {
      view->updateServerDatabaseInformationWithName(QStringLiteral("Household"),
                                                    picture("database.svg"));
      view->updateClientDatabaseInformationWithName(QStringLiteral("Household (Laptop)"),
                                                    picture("device_book.svg"));
    }
    view->updateProgressValue(0.42);
    view->updateProgressText(QStringLiteral("Merging transactions…"));
    view->show();
    return view;
  }

  // Set at the start of the test, before the first save() reads them.
  QString out, theme;
};

TEST_P(MergeGallery, WritesPicturesOfTheMergeWindow) {
  QTemporaryDir temporary;
  // Without the environment variable the pictures go to a temporary folder that is deleted with
  // the test; the run then checks just that they can be drawn and written.
  out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir themeFolder;
  ASSERT_TRUE(gallery::writeNightTheme(
      kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                   QStringLiteral("themes")),
      themeFolder.path()));
  // Read before the resources folder is switched, because afterwards the bundle would name the
  // temporary folder and the links would point at themselves.
  const QString resources = QDir(kvp::Bundle::resourcesFolder()).absolutePath();
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  theme = QLatin1String(GetParam());
  // The night theme exists only in the temporary folder, which therefore has to serve as the whole
  // resources folder for this run. The other resources are linked into it; "themes" is left out so
  // that the one written for the test is used.
  if (theme == QStringLiteral("NightTheme")) {
    for (const QString& entry : QDir(resources).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
      if (entry != QLatin1String("themes"))
        QFile::link(resources + QLatin1Char('/') + entry,
                    themeFolder.path() + QLatin1Char('/') + entry);
    kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
  }
  // The key has to be set, and the folder switched, before the colours are reloaded, and the
  // colours reloaded before a window is built.
  defaults.setObjectForKey(theme, QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
  {
    // One window shows all the questions of this block in turn, so each picture also depends on
    // showQuestion() clearing away what the question before it had put up.
    auto view = window();
    save(*view, QStringLiteral("progress"));

    QVariantMap a = entryDict("Rent March", "paid by standing order");
    a.insert("flag", 1);
    a.insert("tags", "home flat");
    QVariantMap b = entryDict("Rent March", "paid late, reminder fee waived");
    b.insert("flag", 4);
    b.insert("tags", "home flat");
    auto quest = std::make_shared<KvCMergeConflictQuest>(
        QStringLiteral("The transaction has different comments in the two databases. Which "
                       "comment should the merged database use?"),
        a, b);
    quest->setShowAlwaysButtons(true);
    quest->setShowBothButton(true);
    // The flags differ too, 1 against 4, but the question is about the comment, so that is the
    // property to mark.
    quest->setPropertyToHighlight("comment");
    view->showQuestion(quest);
    save(*view, QStringLiteral("entry"));

    // The account is not in conflict itself. It is the context for a question whose two sides are
    // plain texts, "Every 2 hours" and "Daily".
    const QVariantMap account{
        {"ObjectClass", "KvCDAccount"},          {"title", "Giro"},          {"currency", "EUR"},
        {"iban", "DE02 1203 0000 0000 2020 51"}, {"bank_name", "Testbank"},  {"country_id", 280},
        {"color", colorData(0.2f, 0.5f, 0.9f)},  {"included_in_funds", true}};
    auto accountQuest = std::make_shared<KvCMergeConflictQuest>(
        QStringLiteral("The account is updated at different intervals. Which interval should "
                       "the merged database use?"),
        QStringLiteral("Every 2 hours"), QStringLiteral("Daily"));
    accountQuest->setShowAlwaysButtons(true);
    accountQuest->setContextObject(account);
    view->showQuestion(accountQuest);
    save(*view, QStringLiteral("account_context"));

    const QVariantMap contact{
        {"ObjectClass", "KvCDContact"},
        {"is_person", true},
        {"representation_name_no_nickname", "Clara Brandt"},
        {"nick_name", "Clari"},
        {"color", colorData(0.9f, 0.4f, 0.2f)},
        {"emails", QVariantList{QVariantMap{{"ObjectClass", "KvCDEmail"},
                                            {"email", "clara@brandt.example"}}}},
        {"keywords", "landlord"}};
    // Both addresses are alike except for the city, which is also the highlighted property; the
    // contact they belong to goes along as context.
    auto addressQuest = std::make_shared<KvCMergeConflictQuest>(
        QStringLiteral("The address has different cities in the two databases. Which should the "
                       "merged database use?"),
        QVariantMap{{"ObjectClass", "KvCDAddress"},
                    {"street", "Lindenweg 4"},
                    {"zip", "10115"},
                    {"city", "Berlin"},
                    {"country", "DE"}},
        QVariantMap{{"ObjectClass", "KvCDAddress"},
                    {"street", "Lindenweg 4"},
                    {"zip", "10115"},
                    {"city", "Berlin-Mitte"},
                    {"country", "DE"}});
    addressQuest->setShowAlwaysButtons(true);
    addressQuest->setPropertyToHighlight("city");
    addressQuest->setContextObject(contact);
    view->showQuestion(addressQuest);
    save(*view, QStringLiteral("address_contact"));

    const QVariantMap chartA{
        {"ObjectClass", "KvCDChart"},
        {"name", "Spending"},
        {"chart_type", 2},
        {"currency", "EUR"},
        {"transfer_entry_option", 1},
        {"start_date", QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {"end_date", QDateTime(QDate(2026, 12, 31), QTime(0, 0), QTimeZone::utc())},
        {"color", colorData(0.3f, 0.7f, 0.3f)}};
    // A copy with another chart type, so that nothing else differs between the two dictionaries.
    QVariantMap chartB = chartA;
    chartB.insert("chart_type", 3);
    auto chartQuest = std::make_shared<KvCMergeConflictQuest>(
        QStringLiteral("The chart differs in the two databases. Which version should the merged "
                       "database use?"),
        chartA, chartB);
    chartQuest->setShowAlwaysButtons(true);
    // The chart dictionaries hold no account names, so these travel beside them, a list for each
    // side: two accounts for A and one for B.
    chartQuest->setUserInfoDict(QVariantMap{{"accountNamesOfA", QStringList{"Giro", "Cash"}},
                                            {"accountNamesOfB", QStringList{"Giro"}}});
    view->showQuestion(chartQuest);
    save(*view, QStringLiteral("chart"));

    // The second category has no colour and writes its name in lower case, so the picture also
    // shows a cell that has to do without a colour.
    view->showQuestion(sameObjectQuestion(
        QVariantMap{{"ObjectClass", "KvCDCategory"},
                    {"name", "Groceries"},
                    {"key_words", "food"},
                    {"color", colorData(0.8f, 0.2f, 0.2f)}},
        QVariantMap{
            {"ObjectClass", "KvCDCategory"}, {"name", "groceries"}, {"key_words", "market"}}));
    save(*view, QStringLiteral("same_object"));
  }
  {
    auto view = window(true);
    save(*view, QStringLiteral("initial_sync"));
  }
  // A WLAN run: the initial sync shows the database of the device it runs on; a merge both.
  SVGDataSource::installSharedSource();
  const char* const laptop = "MacBookPro11,1";
  const char* const desktop = "Macmini8,1";
  for (const char* model : {laptop, desktop}) {
    auto view = window(true);
    const auto svg = devicePicture(model);
    // Stops with the model's name if the lookup found no picture, instead of saving a window
    // without one.
    ASSERT_TRUE(svg) << model;
    view->updateDatabaseInformationWithNameForInitialSync(QStringLiteral("Household"), svg);
    view->updateProgressValue(0.6);
    view->updateProgressText(QStringLiteral("Transferring the database…"));
    // Compares pointers, not texts. That works because the loop takes its values from these very
    // two variables.
    save(*view, QStringLiteral("wlan_initial_sync_%1")
                    .arg(model == laptop ? QStringLiteral("laptop") : QStringLiteral("desktop")));
  }
  {
    // Both sides have the same database name here, so the device pictures are what tells them
    // apart: the desktop on the server side, the laptop on the client side.
    auto view = window();
    view->updateServerDatabaseInformationWithName(QStringLiteral("Household"),
                                                  devicePicture(desktop));
    view->updateClientDatabaseInformationWithName(QStringLiteral("Household"),
                                                  devicePicture(laptop));
    save(*view, QStringLiteral("wlan_merge"));
  }
  // The resources folder, the theme key and the colours are shared by the whole process, so they
  // are put back for the tests that follow. The colours come last as they are read from the other
  // two.
  kvp::Bundle::setResourcesFolderForTesting(QString());
  defaults.removeObjectForKey(QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
}

INSTANTIATE_TEST_SUITE_P(Themes, MergeGallery, testing::Values("VerdaniTheme", "NightTheme"));

}  // namespace
