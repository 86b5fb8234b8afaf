/*
 * Checks the texts and pictures KvHelper makes for display, from month names, periods and ordinals
 * to tidied names, rendered SVG pictures and device pictures. Wording depends on Qt's default
 * locale, so the fixture sets US English before and after each test. The picture tests bring their
 * own small classes: BoxPicture draws known colours whose pixels can be read back, and FakeSource
 * records the names looked up. The shared picture source is global, so the test that sets it also
 * has to remove it.
 */
#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "Bundle.h"
#include "KvHelper.h"
#include "KvSVGSource.h"
#include "Localization.h"

namespace {

QDateTime day(int year, int month, int dayOfMonth) {
  return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0), Qt::UTC);
}

class KvHelperTexts : public ::testing::Test {
 protected:
  void SetUp() override { useLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void TearDown() override { useLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }
  // The reset comes after the new default, so texts fetched from then on follow that locale; the
  // German case in the ordinals test relies on it.
  static void useLocale(const QLocale& locale) {
    QLocale::setDefault(locale);
    kvp::Localization::reset();
  }
  KvHelper& helper = *KvHelper::helper();
};

TEST_F(KvHelperTexts, MonthNames) {
  EXPECT_EQ(helper.nameOfMonth(1), QStringLiteral("January"));
  EXPECT_EQ(helper.nameOfMonth(5), QStringLiteral("May"));
  EXPECT_EQ(helper.nameOfMonth(12), QStringLiteral("December"));
  // Months count from 1; a number outside 1 to 12 gives a dash.
  for (int outside : {0, 13, -1}) EXPECT_EQ(helper.nameOfMonth(outside), QStringLiteral("-"));
}

TEST_F(KvHelperTexts, PeriodsOfWholeYearsAndMonths) {
  // A period is named by years or months only if it starts on their first day and ends on their
  // last. Years are preferred, so January to December 2014 is "2014", but January to November is
  // named by its months. On two lines a single month splits into name and year, while a range gets
  // one end per line.
  const struct {
    QDateTime start;
    QDateTime end;
    const char* oneLine;
    const char* twoLines;
  } cases[] = {
      {day(2014, 1, 1), day(2014, 12, 31), "2014", "2014"},
      {day(2014, 1, 1), day(2015, 12, 31), "2014 - 2015", "2014\n2015"},
      {day(2014, 3, 1), day(2014, 3, 31), "March 2014", "March\n2014"},
      {day(2014, 3, 1), day(2014, 4, 30), "March 2014 - April 2014", "March 2014\nApril 2014"},
      {day(2014, 12, 1), day(2015, 1, 31), "December 2014 - January 2015",
       "December 2014\nJanuary 2015"},
      {day(2015, 2, 1), day(2015, 2, 28), "February 2015", "February\n2015"},
      {day(2014, 1, 1), day(2014, 11, 30), "January 2014 - November 2014",
       "January 2014\nNovember 2014"},
      // Times of day do not matter.
      {day(2014, 3, 1).addSecs(3600), day(2014, 3, 31).addSecs(86399), "March 2014", "March\n2014"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(helper.periodDescriptionForDate1Date2(c.start, c.end), QString::fromUtf8(c.oneLine));
    EXPECT_EQ(helper.periodDescriptionForDate1Date2TwoLines(c.start, c.end, true),
              QString::fromUtf8(c.twoLines));
  }
}

TEST_F(KvHelperTexts, OtherPeriodsAreTwoDates) {
  const struct {
    QDateTime start;
    QDateTime end;
  } cases[] = {
      {day(2014, 1, 1), day(2014, 12, 30)},  // not the year
      {day(2014, 3, 3), day(2014, 3, 31)},   // not from the first
      {day(2016, 2, 1), day(2016, 2, 28)},   // a leap February ends on the 29th
      {day(2014, 1, 1), day(2015, 6, 15)},
  };
  for (const auto& c : cases) {
    // The date format belongs to the locale and is not fixed here. Each half is compared with the
    // text of a one-day period instead, which is a single date.
    const QString text = helper.periodDescriptionForDate1Date2(c.start, c.end);
    const QStringList parts = text.split(QStringLiteral(" - "));
    ASSERT_EQ(parts.size(), 2) << text.toStdString();
    EXPECT_EQ(helper.periodDescriptionForDate1Date2(c.start, c.start), parts[0]);
    EXPECT_EQ(helper.periodDescriptionForDate1Date2(c.end, c.end), parts[1]);
    EXPECT_EQ(helper.periodDescriptionForDate1Date2TwoLines(c.start, c.end, true),
              parts[0] + QLatin1Char('\n') + parts[1]);
    EXPECT_TRUE(parts[0].contains(QString::number(c.start.date().day()))) << text.toStdString();
  }
  // One day: one date.
  const QString single = helper.periodDescriptionForDate1Date2(day(2014, 3, 5), day(2014, 3, 5));
  EXPECT_FALSE(single.contains(QLatin1Char('-'))) << single.toStdString();
  EXPECT_TRUE(single.contains(QStringLiteral("2014")) || single.contains(QStringLiteral("14")));
  // An invalid start or end gives a dash, not half a description.
  EXPECT_EQ(helper.periodDescriptionForDate1Date2(QDateTime(), day(2014, 3, 5)),
            QStringLiteral("-"));
  EXPECT_EQ(helper.periodDescriptionForDate1Date2(day(2014, 3, 5), QDateTime()),
            QStringLiteral("-"));
}

TEST_F(KvHelperTexts, Ordinals) {
  // The last two digits decide first: 11, 12 and 13 take "th", also in 111 to 113. Otherwise the
  // last digit decides, so 1002 ends in "nd". The largest 64-bit number ends in 15 and takes "th".
  const struct {
    quint64 number;
    const char* text;
  } cases[] = {
      {0, "0th"},       {1, "1st"},
      {2, "2nd"},       {3, "3rd"},
      {4, "4th"},       {11, "11th"},
      {12, "12th"},     {13, "13th"},
      {19, "19th"},     {20, "20th"},
      {21, "21st"},     {22, "22nd"},
      {23, "23rd"},     {24, "24th"},
      {101, "101st"},   {111, "111th"},
      {112, "112th"},   {113, "113th"},
      {1002, "1002nd"}, {18446744073709551615ull, "18446744073709551615th"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(helper.englishOrdinalNumberString(c.number), QString::fromLatin1(c.text));
  }
  EXPECT_EQ(helper.localizedOrdinalNumberString(3), QStringLiteral("3rd"));
  useLocale(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(helper.localizedOrdinalNumberString(3), QStringLiteral("3."));
}

TEST_F(KvHelperTexts, KillsUselessSpaces) {
  // Blanks at both ends go and a run of blanks shrinks to one. In the case with tab and newline,
  // the two blanks before the newline become one and the single blank after it stays.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Max   Mustermann  ", "Max Mustermann"},
      {"     ", ""},
      {"", ""},
      {"a\tb  \n c", "a\tb \n c"},  // only blanks count
      {"one", "one"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(helper.killUselessSpaces(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
  }
}

TEST_F(KvHelperTexts, Capitalises) {
  // A word starts after a blank, not after a hyphen, so "lüdenscheidt" stays small. The upper case
  // of ß is the two letters SS, so "ßtraße" grows by one character. With kill off, the blanks stay
  // as they were.
  const struct {
    const char* in;
    bool kill;
    const char* out;
  } cases[] = {
      {"MAX  MUSTERMANN  ", true, "Max Mustermann"},
      {"MAX  MUSTERMANN  ", false, "Max  Mustermann  "},
      {"  müller-lüdenscheidt GMBH", true, "Müller-lüdenscheidt Gmbh"},
      {"  müller-lüdenscheidt GMBH", false, "  Müller-lüdenscheidt Gmbh"},
      {"ßtraße", true, "SStraße"},
      {"", true, ""},
      {"   ", true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(helper.capitalizedStringKillUselessSpaces(QString::fromUtf8(c.in), c.kill),
              QString::fromUtf8(c.out))
        << c.in << " " << c.kill;
  }
  EXPECT_EQ(helper.capitalizedCharacter(u'a'), QStringLiteral("A"));
  EXPECT_EQ(helper.capitalizedCharacter(u'ß'), QStringLiteral("SS"));
}

TEST_F(KvHelperTexts, GroupingLetters) {
  // The umlauts ä, ö and ü fall under their base letter, whereas é keeps its accent and becomes É.
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {QStringLiteral("ä"), QStringLiteral("A")}, {QStringLiteral("Ö"), QStringLiteral("O")},
      {QStringLiteral("ü"), QStringLiteral("U")}, {QStringLiteral("é"), QStringLiteral("É")},
      {QStringLiteral("b"), QStringLiteral("B")}, {QStringLiteral("ß"), QStringLiteral("SS")},
      {QStringLiteral("7"), QStringLiteral("7")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KvHelper::uppercaseStringAndConvertDiacriticCharsFromOneCharString(c.in), c.out);
  }
  // Input that is not exactly one character long gives a null string, not just an empty one.
  EXPECT_TRUE(
      KvHelper::uppercaseStringAndConvertDiacriticCharsFromOneCharString(QStringLiteral("ab"))
          .isNull());
  EXPECT_TRUE(
      KvHelper::uppercaseStringAndConvertDiacriticCharsFromOneCharString(QString()).isNull());
}

TEST_F(KvHelperTexts, DateFieldWidthWithoutFontsIsTheFallback) {
  // This test program has no graphical application object, so no font can be measured.
  EXPECT_EQ(helper.dateTextFieldWidthForNormalSystemFontOfSize(12.0), 60.0);
}

// A picture of a given view box that fills it completely in one colour.
class BoxPicture : public KvSVGDocument {
 public:
  explicit BoxPicture(QRectF box) : box_(box) {}
  QRectF viewBox() const override { return box_; }
  // The drawing starts at 0,0 in the picture's own units, so placing and scaling are up to the
  // caller. The red strip on the top tenth shows whether the result is upright.
  void drawInCGContext(QPainter& context) const override {
    context.fillRect(QRectF(QPointF(0, 0), box_.size()), Qt::blue);
    context.fillRect(QRectF(0, 0, box_.width(), box_.height() / 10), Qt::red);  // the top
  }

 private:
  QRectF box_;
};

TEST_F(KvHelperTexts, RendersPicturesCentredAndUpright) {
  // A wide picture in a square: scaled to the width, centred vertically.
  const BoxPicture wide(QRectF(0, 0, 200, 100));
  // 200 x 100 into 40 x 40 is scaled by 0.2 to 40 x 20, so the picture fills rows 10 to 29 and its
  // red strip rows 10 and 11. The scale factor 2.0 does not change the size in pixels.
  QImage image = helper.convertSVGDataToImageOfSizeScaleFactorForiOS(&wide, QSizeF(40, 40), 2.0);
  ASSERT_EQ(image.size(), QSize(40, 40));
  EXPECT_EQ(image.pixelColor(20, 5).alpha(), 0);
  EXPECT_EQ(image.pixelColor(20, 11), QColor(Qt::red));  // the top stays at the top
  EXPECT_EQ(image.pixelColor(20, 25), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(20, 35).alpha(), 0);

  // A tall picture: scaled to the height, centred horizontally.
  const BoxPicture tall(QRectF(0, 0, 50, 100));
  // Scaled by 0.4 to 20 x 40, so columns 10 to 29 are filled.
  image = helper.convertSVGDataToImageOfSizeScaleFactorForiOS(&tall, QSizeF(40, 40), 1.0);
  EXPECT_EQ(image.pixelColor(5, 20).alpha(), 0);
  EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(20, 1), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(35, 20).alpha(), 0);

  EXPECT_TRUE(
      helper.convertSVGDataToImageOfSizeScaleFactorForiOS(nullptr, QSizeF(40, 40), 1).isNull());
  // An empty view box leaves nothing to scale by; the result is a clear image of the wanted size,
  // unlike the null image for a null picture.
  const BoxPicture empty{QRectF()};
  image = helper.convertSVGDataToImageOfSizeScaleFactorForiOS(&empty, QSizeF(8, 8), 1);
  ASSERT_EQ(image.size(), QSize(8, 8));
  EXPECT_EQ(image.pixelColor(4, 4).alpha(), 0);
}

// Serves a picture for every name it knows and records what was asked.
class FakeSource : public KvSVGSource {
 public:
  explicit FakeSource(QStringList known) : known_(std::move(known)) {}
  // The name is recorded before the lookup, so names that are not found are listed too. asked is
  // mutable because this method is const.
  std::shared_ptr<const KvSVGDocument> svgNamed(const QString& name) const override {
    asked.append(name);
    if (!known_.contains(name)) return nullptr;
    return std::make_shared<BoxPicture>(QRectF(0, 0, 10, 10));
  }
  mutable QStringList asked;

 private:
  QStringList known_;
};

TEST_F(KvHelperTexts, DevicePictures) {
  const auto source = std::make_shared<FakeSource>(
      QStringList{QStringLiteral("device_mac.svg"), QStringLiteral("device_pad.svg"),
                  QStringLiteral("device_phone.svg"), QStringLiteral("device_pro.svg"),
                  QStringLiteral("device_pro_tower.svg"), QStringLiteral("device_book.svg"),
                  QStringLiteral("device_mini.svg")});
  KvSVGSource::setSharedSource(source);
  // The number picks the MacPro picture: 5,1 gives the tower, 6,1 another one, and without a
  // number the desktop picture is used. Case matters, as "ipad4,1" is not taken for an iPad and
  // gets the desktop picture.
  const struct {
    const char* identifier;
    const char* picture;
  } cases[] = {
      {"MacBookPro11,1", "device_book.svg"}, {"iMac14,2", "device_mac.svg"},
      {"Macmini6,2", "device_mini.svg"},     {"Xserve3,1", "device_mac.svg"},
      {"MacPro5,1", "device_pro_tower.svg"}, {"MacPro6,1", "device_pro.svg"},
      {"MacPro", "device_mac.svg"},          {"iPad4,1", "device_pad.svg"},
      {"iPhone6,2", "device_phone.svg"},     {"iPod5,1", "device_phone.svg"},
      {"ipad4,1", "device_mac.svg"},         {"AppleTV3,1", "device_mac.svg"},
      {"iPadmac", "device_mac.svg"},  // contains "mac": the Mac rules decide
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the comparison also proves that a single lookup was enough.
    source->asked.clear();
    EXPECT_NE(KvHelper::deviceSVGForDeviceIdentifier(QString::fromLatin1(c.identifier)), nullptr);
    EXPECT_EQ(source->asked, QStringList{QString::fromLatin1(c.picture)}) << c.identifier;
  }
  source->asked.clear();
  EXPECT_EQ(KvHelper::deviceSVGForDeviceIdentifier(QString()), nullptr);
  EXPECT_TRUE(source->asked.isEmpty());

  // A missing picture falls back to the desktop one.
  const auto sparse = std::make_shared<FakeSource>(QStringList{QStringLiteral("device_mac.svg")});
  KvSVGSource::setSharedSource(sparse);
  EXPECT_NE(KvHelper::deviceSVGForDeviceIdentifier(QStringLiteral("iPhone6,2")), nullptr);
  EXPECT_EQ(sparse->asked,
            (QStringList{QStringLiteral("device_phone.svg"), QStringLiteral("device_mac.svg")}));

  // Takes the fake out of the global slot and shows that without a source there is no picture.
  KvSVGSource::setSharedSource(nullptr);
  EXPECT_EQ(KvHelper::deviceSVGForDeviceIdentifier(QStringLiteral("iMac14,2")), nullptr);
}

}  // namespace
