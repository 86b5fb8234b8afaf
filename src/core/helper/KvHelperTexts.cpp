// Period texts, month names, ordinals, the clean-up of bank texts, the date-field width and
// device pictures of the shared helper.

#include "Bundle.h"
#include "Calendar.h"
#include "KvCDateFormatter.h"
#include "KvHelper.h"
#include "KvSVGSource.h"
#include "Localization.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>

#include <cmath>

namespace {

const QString kCoreTable = QStringLiteral("KvCoreLocalizable");

// The date-field widths measured so far, by font size ("%.1f"). Part of the one shared helper;
// the lock lets any thread ask.
struct WidthCache {
  // Guards the dictionary below; lookups and insertions both happen while it is held.
  QMutex mutex;
  QHash<QString, double> normalSystemFontTextFieldWidthsDict;
};

// The cache is a function-local static, so it is built on the first call, even when several
// threads arrive at once, and the returned reference stays usable by later calls.
WidthCache& widthCache() {
  static WidthCache cache;
  return cache;
}

}  // namespace

QString KvHelper::nameOfMonth(qint32 month) const {
  // Ordered by calendar month, because the month number minus one is the index: 3 reads keys[2],
  // "_MARCH".
  static const char* const keys[] = {"_JANUARY",   "_FEBRUARY", "_MARCH",    "_APRIL",
                                     "_MAY",       "_JUNE",     "_JULY",     "_AUGUST",
                                     "_SEPTEMBER", "_OCTOBER",  "_NOVEMBER", "_DECEMBER"};
  // This check also keeps the index below within 0 to 11.
  if (month < 1 || month > 12) return QStringLiteral("-");
  return kvp::Localization::localizedStringOrEmpty(QString::fromLatin1(keys[month - 1]),
                                                   kCoreTable);
}

QString KvHelper::periodDescriptionForDate1Date2TwoLines(const QDateTime& date1,
                                                         const QDateTime& date2,
                                                         bool twoLines) const {
  if (!date1.isValid() || !date2.isValid()) return QStringLiteral("-");
  // Each date's fields read once: reports ask for a text per day, week, month and year row.
  const kvp::DateComponents first = gregorianCalendar_->components(date1);
  const kvp::DateComponents last = gregorianCalendar_->components(date2);
  const qint64 startYear = first.year;
  const qint64 startMonth = first.month;
  const qint64 startDay = first.day;
  const qint64 endYear = last.year;
  const qint64 endMonth = last.month;
  const qint64 endDay = last.day;
  const QString separator = twoLines ? QStringLiteral("\n") : QStringLiteral(" - ");

  // Whole years are tested first, then whole months; both need a start on the first of a month. 1
  // January to 30 December matches neither, since December is handled by the year branch, and
  // falls through to the two plain dates.
  if (startDay == 1) {
    if (startMonth == 1 && endMonth == 12) {
      if (endDay == 31) {
        if (startYear == endYear) return QString::number(startYear);
        return QString::number(startYear) + separator + QString::number(endYear);
      }
    } else if (endDay == getDayOfDate(getLastDayOfMonthForDate(date2))) {
      // Used alone when both dates lie in one month, so with twoLines the break falls between
      // month and year: "March", then "2014".
      const QString endText = nameOfMonth(static_cast<qint32>(endMonth)) +
                              (twoLines ? QStringLiteral("\n") : QStringLiteral(" ")) +
                              QString::number(endYear);
      if (startMonth == endMonth && startYear == endYear) return endText;
      const QString startText = nameOfMonth(static_cast<qint32>(startMonth)) + QStringLiteral(" ") +
                                QString::number(startYear);
      // In a range of months the line break separates the two halves, so here month and year stay
      // together on one line.
      const QString endOnLine = nameOfMonth(static_cast<qint32>(endMonth)) + QStringLiteral(" ") +
                                QString::number(endYear);
      return startText + separator + endOnLine;
    }
  }

  // Reached when the period is not made of whole years or months; a single day gives one date
  // instead of a range.
  const QString start = formattedStandardDate(date1);
  if (startYear == endYear && startMonth == endMonth && startDay == endDay) return start;
  return start + separator + formattedStandardDate(date2);
}

QString KvHelper::periodDescriptionForDate1Date2(const QDateTime& date1,
                                                 const QDateTime& date2) const {
  return periodDescriptionForDate1Date2TwoLines(date1, date2, false);
}

// Numbers below 20 are settled directly, which covers 11 to 13. Above that the last two digits are
// checked before the last one: 111 leaves 11 and gets "th", while 121 leaves 21, ends in 1 and
// gets "st".
QString KvHelper::englishOrdinalNumberString(quint64 number) const {
  const QString digits = QString::number(number);
  if (number == 1) return digits + QStringLiteral("st");
  if (number == 2) return digits + QStringLiteral("nd");
  if (number == 3) return digits + QStringLiteral("rd");
  if (number < 20) return digits + QStringLiteral("th");
  const quint64 lastTwo = number % 100;
  if (lastTwo >= 11 && lastTwo <= 13) return digits + QStringLiteral("th");
  switch (number % 10) {
    case 1:
      return digits + QStringLiteral("st");
    case 2:
      return digits + QStringLiteral("nd");
    case 3:
      return digits + QStringLiteral("rd");
    default:
      return digits + QStringLiteral("th");
  }
}

QString KvHelper::localizedOrdinalNumberString(quint64 number) const {
  const QStringList languages = kvp::Bundle::preferredLocalizations();
  // A prefix test, so regional variants such as "en-GB" count as English too; an empty list takes
  // the numeric form below.
  if (!languages.isEmpty() && languages.first().startsWith(QLatin1String("en"))) {
    return englishOrdinalNumberString(number);
  }
  return QString::number(number) + QLatin1Char('.');
}

QString KvHelper::killUselessSpaces(const QString& text) const {
  // Only the blank character separates, which is why tabs and line breaks survive; dropping the
  // empty parts removes leading, trailing and repeated blanks in one go.
  return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

QString KvHelper::capitalizedCharacter(char16_t character) const {
  // Upper-casing goes through a string because the result can be longer than one character.
  return QString(QChar(character)).toUpper();
}

QString KvHelper::capitalizedStringKillUselessSpaces(const QString& text,
                                                     bool killUselessSpaces) const {
  // Empty pieces are kept on purpose, as they stand for extra blanks: "a  b" splits into "a", ""
  // and "b". When spacing is kept, the empty piece adds its blank back and gives "A  B"; otherwise
  // it adds nothing and gives "A B".
  const QStringList pieces = text.toLower().split(QLatin1Char(' '));
  QString result;
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    const QString& piece = pieces.at(i);
    const bool last = i == pieces.size() - 1;
    if (!piece.isEmpty()) {
      result += capitalizedCharacter(piece.at(0).unicode()) + piece.mid(1);
      if (!last) result += QLatin1Char(' ');
    } else if (!killUselessSpaces && !last) {
      result += QLatin1Char(' ');
    }
  }
  // One chop is enough: each word adds at most one blank and empty pieces add none in this mode,
  // so "a  " ends as "A " before the cut.
  if (killUselessSpaces && result.endsWith(QLatin1Char(' '))) result.chop(1);
  return result;
}

QString KvHelper::uppercaseStringAndConvertDiacriticCharsFromOneCharString(const QString& text) {
  if (text.size() != 1) return QString();
  QString upper = text.toUpper();
  // Upper-casing can lengthen the text, as ß becomes "SS"; such a result skips the switch and is
  // returned whole.
  if (upper.size() == 1) {
    switch (upper.at(0).unicode()) {
      case u'Ä':
        return QStringLiteral("A");
      case u'Ü':
        return QStringLiteral("U");
      case u'Ö':
        return QStringLiteral("O");
      default:
        break;
    }
  }
  return upper;
}

double KvHelper::dateTextFieldWidthForNormalSystemFontOfSize(double fontSize) const {
  // Sizes that agree to one decimal share an entry: 12.0 and 12.04 both use "12.0".
  const QString key = QString::asprintf("%.1f", fontSize);
  WidthCache& cache = widthCache();
  {
    // The lock is released before measuring. Two threads may therefore measure the same size, and
    // the later insert simply replaces the earlier entry.
    QMutexLocker lock(&cache.mutex);
    const auto found = cache.normalSystemFontTextFieldWidthsDict.constFind(key);
    if (found != cache.normalSystemFontTextFieldWidthsDict.constEnd()) return *found;
  }
  // Fonts exist only in a program with a graphical application object; without one there is
  // nothing to measure and the width of a missing formatter applies (not cached).
  const KvCDateFormatter* formatter = KvCDateFormatter::standardDateFormatter();
  if (!formatter || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 60.0;

  QFont font = QGuiApplication::font();
  // Qt requires a positive point size, so zero or less keeps the application font's own size.
  if (fontSize > 0) font.setPointSizeF(fontSize);
  const QFontMetricsF metrics(font);
  double widest = 0;
  for (int month = 1; month <= 12; ++month) {
    // One date per month, because month names may differ in width; February takes day 28 since a
    // 30th would be an invalid date.
    const QDateTime sample(QDate(2222, month, month == 2 ? 28 : 30), QTime(10, 45, 32), Qt::UTC);
    widest = std::max(widest, metrics.horizontalAdvance(formatter->stringFromDate(sample)));
  }
  // Adds a margin of 10, then rounds up to the next ten: 83.2 becomes 93.2 and then 100.
  const double width = 10.0 * std::ceil((widest + 10.0) / 10.0);
  QMutexLocker lock(&cache.mutex);
  cache.normalSystemFontTextFieldWidthsDict.insert(key, width);
  return width;
}

QImage KvHelper::convertSVGDataToImageOfSizeScaleFactorForiOS(const KvSVGDocument* svgData,
                                                              const QSizeF& size,
                                                              double /*scaleFactorForiOS*/) const {
  if (!svgData) return {};
  const QSize pixels = size.toSize();
  if (pixels.width() <= 0 || pixels.height() <= 0) return {};
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, so it must be cleared before anything is drawn or
  // returned.
  image.fill(Qt::transparent);

  const QRectF viewBox = svgData->viewBox();
  // A picture without extent cannot be scaled into the image: it stays empty.
  if (!(viewBox.width() > 0) || !(viewBox.height() > 0)) return image;
  const double width = size.width();
  const double height = size.height();
  // Tries to fill the width first and falls back to the height if the picture would be too tall. A
  // 100 x 50 picture in 40 x 40 gets scale 0.4 and a vertical offset of 10; a 50 x 100 one would
  // be 80 high, so it gets 0.4 from the height and a horizontal offset of 10.
  double scale = width / viewBox.width();
  double xOffset = 0;
  double yOffset = 0;
  if (height < viewBox.height() * scale) {
    scale = height / viewBox.height();
    xOffset = (width - viewBox.width() * scale) / 2;
  } else {
    yOffset = (height - viewBox.height() * scale) / 2;
  }
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The image's y axis already points down like the picture's, so no flip is needed.
  painter.translate(xOffset, yOffset);
  // Scaling comes after the translation, so the offsets count in image pixels and are not scaled
  // themselves.
  painter.scale(scale, scale);
  svgData->drawInCGContext(painter);
  return image;
}

std::shared_ptr<const KvSVGDocument> KvHelper::deviceSVGForDeviceIdentifier(
    const QString& identifier) {
  if (identifier.isEmpty()) return nullptr;
  const std::shared_ptr<const KvSVGSource> source = KvSVGSource::sharedSource();
  if (!source) return nullptr;

  // The default for identifiers that match no branch below, such as "iMac14,2", which contains
  // "mac" but has none of the tested prefixes.
  QString name = QStringLiteral("device_mac.svg");
  if (!identifier.contains(QLatin1String("mac"), Qt::CaseInsensitive)) {
    if (identifier.startsWith(QLatin1String("iPad"))) {
      name = QStringLiteral("device_pad.svg");
    } else if (identifier.startsWith(QLatin1String("iPhone")) ||
               identifier.startsWith(QLatin1String("iPod"))) {
      name = QStringLiteral("device_phone.svg");
    }
  } else if (identifier.startsWith(QLatin1String("MacPro"))) {
    // Makes reading index 6 valid; a bare "MacPro" keeps the default picture.
    if (identifier.size() >= 7) {
      // The model generation is the digit after "MacPro": before 6 the tower.
      const int generation = identifier.at(6).isDigit() ? identifier.at(6).digitValue() : 0;
      name = generation < 6 ? QStringLiteral("device_pro_tower.svg")
                            : QStringLiteral("device_pro.svg");
    }
  } else if (identifier.startsWith(QLatin1String("MacBook"))) {
    name = QStringLiteral("device_book.svg");
  } else if (identifier.startsWith(QLatin1String("Macmini"))) {
    name = QStringLiteral("device_mini.svg");
  }
  // If the source lacks the chosen picture, the general Mac picture is asked for instead.
  if (auto picture = source->svgNamed(name)) return picture;
  return source->svgNamed(QStringLiteral("device_mac.svg"));
}

QString KvHelper::formattedStandardDate(const QDateTime& date) const {
  // Without a standard formatter the date becomes an empty text.
  const KvCDateFormatter* formatter = KvCDateFormatter::standardDateFormatter();
  return formatter ? formatter->stringFromDate(date) : QString();
}
