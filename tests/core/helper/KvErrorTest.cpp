/*
 * Checks how KvError objects are made, nested, logged, converted and archived. The errors come
 * from maker methods, from kvp::SystemError values or from a fake library error. Tests based on
 * LoggedTest then look at what reached a logger in a temporary folder; entries wait in a queue
 * until saveToDisk() writes them, so queue counts depend on when the text was last read. The other
 * tests examine texts, sub-errors, buttons and archived data directly.
 */
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvError.h"
#include "KvErrorLogger.h"
#include "Localization.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <gtest/gtest.h>

namespace {

// A logger in a temporary folder, switched on; its file shows what was handed over.
class LoggedTest : public testing::Test {
 protected:
  // No test passes this logger to KvError, so it has to exist and be enabled before the first
  // error is made; otherwise the entry counts would come out too low.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    logger = std::make_unique<KvErrorLogger>(dir.path());
    logger->setEnabled(true);
  }
  void TearDown() override { logger.reset(); }
  // Saving first brings in entries that still wait in memory and leaves the queue empty. A failed
  // open is only an EXPECT, so the caller then goes on with an empty text.
  QString logText() {
    logger->saveToDisk();
    QFile file(QDir(dir.path()).filePath(logger->currentLogFileName()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
  }
  // Counts entry headers by the blank line before them. The header of a sub-error follows
  // "SubError: " on the same line, so an entry with nested errors still counts once.
  static int entries(const QString& text) { return int(text.count(QStringLiteral("\n\n---- "))); }
  QTemporaryDir dir;
  std::unique_ptr<KvErrorLogger> logger;
};

// A library error whose type, date, title and sub-errors a test can set. Sub-errors are held by
// shared pointers, so two fakes can even contain each other.
class FakeLibraryError : public KvLibraryError {
 public:
  qint32 type_ = 32;
  QDateTime date_;
  QString title_;
  QList<KvLibraryErrorItem> subs_;
  qint32 type() const override { return type_; }
  QDateTime date() const override { return date_; }
  QString title() const override { return title_; }
  QString error_description() const override { return QStringLiteral("bank said no"); }
  QString solution() const override { return QString(); }
  QList<KvLibraryErrorItem> subErrors() const override { return subs_; }
  std::optional<QVariantMap> debugInfos() const override {
    return QVariantMap{{"segment", "HIRMS"}};
  }
  QString domain() const override { return QStringLiteral("HBCI"); }
};

// The six makers run while the table is initialised, before the loop. Only the question stays out
// of the log, which leaves 6 - 1 = 5 entries. Empty and null titles both turn into the localised
// default.
TEST_F(LoggedTest, MakersSetTypeTitleAndLogAllButQuestions) {
  const struct {
    KvErrorPtr error;
    qint32 type;
    QString title;
  } cases[] = {
      {KvError::questionWithInfoText("Q", "q text"), 64, "Q"},
      {KvError::informationWithTitleDescription("I", "i"), 8, "I"},
      {KvError::warningWithTitleDescription("W", "w"), 16, "W"},
      {KvError::errorWithTitleDescription("E", "e"), 32, "E"},
      {KvError::errorWithTitleDescription("", "e"), 32, kvp::tr("_ERROR")},
      {KvError::errorWithTitleDescription(QString(), "e"), 32, kvp::tr("_ERROR")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error->type(), c.type);
    EXPECT_EQ(c.error->title(), c.title);
  }
  // Pins the real text, since the table compares with tr() itself and would also match if the key
  // came back untranslated.
  EXPECT_EQ(kvp::tr("_ERROR"), "Error");
  const QString text = logText();
  EXPECT_EQ(entries(text), 5);
  EXPECT_FALSE(text.contains("QUESTION"));
}

// Each detailed error becomes a KvError of its own and is logged as well: one parent plus three
// details makes four entries.
TEST_F(LoggedTest, SystemErrorWithDetailedErrorsIsLoggedParentFirst) {
  QList<kvp::SystemError> details;
  for (int i = 1; i <= 3; ++i)
    details.append(kvp::SystemError::withDescription("NSCocoaErrorDomain", 1550 + i,
                                                     QStringLiteral("detail %1").arg(i)));
  const kvp::SystemError source(
      "NSCocoaErrorDomain", 1560,
      {{kvp::SystemError::LocalizedDescriptionKey, "Several errors"},
       {kvp::SystemError::LocalizedRecoverySuggestionErrorKey, "Try again"},
       {kvp::SystemError::DetailedErrorsKey, QVariant::fromValue(details)}});
  const KvErrorPtr error = KvError::errorWithNSError(source);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->type(), 32);
  EXPECT_EQ(error->title(), "Error");  // no failure reason
  EXPECT_EQ(error->error_description(), "Several errors");
  EXPECT_EQ(error->solution(), "Try again");
  EXPECT_TRUE(error->domain().isEmpty());
  ASSERT_EQ(error->subErrors().size(), 3);
  EXPECT_EQ(error->subErrors()[2]->error_description(), "detail 3");
  const QString text = logText();
  EXPECT_EQ(entries(text), 4);
  // The parent was written when it had no sub-errors yet.
  const QString first = text.section(QStringLiteral("\n\n---- "), 1, 1);
  // Section 0 is what stands before the first separator, so section 1 is the entry written first.
  EXPECT_TRUE(first.contains("Several errors"));
  EXPECT_FALSE(first.contains("SubError"));

  EXPECT_FALSE(KvError::errorWithNSError(kvp::SystemError()));
  // An empty failure reason stays empty.
  EXPECT_EQ(KvError::errorWithNSError(
                kvp::SystemError("D", 1, {{kvp::SystemError::LocalizedFailureReasonErrorKey, ""}}))
                ->title(),
            "");
}

// Unlike detailed system errors, the sub-errors of a library error get no log entry of their own;
// they appear inside the parent's entry. The parent's null title becomes "Error", while type,
// date, domain and debug infos are carried over.
TEST_F(LoggedTest, LibraryErrorsAreConvertedWithOneHandOver) {
  auto child = std::make_shared<FakeLibraryError>();
  child->type_ = 16;
  child->title_ = "child";
  auto parent = std::make_shared<FakeLibraryError>();
  parent->type_ = 16;
  parent->title_ = QString();
  parent->date_ = QDateTime(QDate(2015, 3, 1), QTime(14, 5), Qt::UTC);
  parent->subs_ = {std::shared_ptr<const KvLibraryError>(child)};

  const KvErrorPtr converted =
      KvError::errorWithKvHBCIError(std::shared_ptr<const KvLibraryError>(parent));
  ASSERT_TRUE(converted);
  EXPECT_EQ(converted->type(), 16);
  EXPECT_EQ(converted->title(), "Error");
  EXPECT_EQ(converted->domain(), "HBCI");
  EXPECT_EQ(converted->date(), parent->date_);
  EXPECT_EQ(converted->debugInfos()->value("segment").toString(), "HIRMS");
  ASSERT_EQ(converted->subErrors().size(), 1);
  EXPECT_EQ(converted->subErrors()[0]->title(), "child");
  EXPECT_EQ(logger->queuedEntryCount(), 1);  // the parent, with its sub-error
  EXPECT_TRUE(logText().contains("   0 SubError: ---- WARNING"));

  // A plain system error is logged even with the flag off.
  const KvErrorPtr plain = KvError::errorWithKvOFXErrorAddToLogger(
      kvp::SystemError::withDescription("D", 2, "plain"), false);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(logText().contains("plain"));
  // The earlier calls of logText() emptied the queue, so a count of 0 shows that the flag kept
  // this conversion out of the log.
  const KvErrorPtr quiet =
      KvError::errorWithKvOFXErrorAddToLogger(std::shared_ptr<const KvLibraryError>(child), false);
  EXPECT_EQ(logger->queuedEntryCount(), 0);
  EXPECT_FALSE(KvError::errorWithKvOFXError(std::shared_ptr<const KvLibraryError>()));
}

TEST(KvErrorTest, TextsAndSubErrors) {
  auto error = KvError::initWithType(5);
  error->setTitle("T");
  error->setError_description("D");
  EXPECT_EQ(error->description(), "KvError(UNKNOWN): T D");
  // Adding an error to itself is ignored, which rules out the shortest possible cycle.
  error->addSubError(error);
  EXPECT_TRUE(error->subErrors().isEmpty());
  auto first = KvError::initWithType(32);
  auto second = KvError::initWithType(8);
  error->addSubError(second);
  error->addSubErrorOnFirstPlace(first);
  ASSERT_EQ(error->subErrors().size(), 2);
  EXPECT_EQ(error->subErrors()[0], first);
  EXPECT_EQ(error->description(), "KvError(UNKNOWN): T DSubErrors: 2");

  const QDateTime when = QDateTime(QDate(2015, 3, 1), QTime(14, 5, 6, 789), Qt::UTC);
  error->privateSetDate(when);
  error->setDomain("dom");
  error->setSolution("sol");
  error->setDebugInfos(QVariantMap{{"k", "v"}});
  // The header puts a 0 after the three millisecond digits, so 789 is written as 7890. The
  // expected text converts to local time as well, so the test does not depend on the machine's
  // time zone.
  const QString expected = "---- UNKNOWN " +
                           when.toLocalTime().toString("dd.MM.yyyy HH:mm:ss.zzz") + "0 ----" +
                           "\n   Title: T\n   Domain: dom\n   Description: D\n   Solution: sol" +
                           "\n   DebugInfos: {\n    k = v;\n}";
  const QString log = error->logDescription();
  EXPECT_TRUE(log.startsWith(expected)) << log.toStdString();
  EXPECT_TRUE(log.contains("   0 SubError: ---- ERROR")) << log.toStdString();
  EXPECT_TRUE(log.contains("   1 SubError: ---- INFORMATION")) << log.toStdString();
}

TEST(KvErrorTest, CyclesOfSubErrorsDoNotRecurseForever) {
  auto a = KvError::initWithType(32);
  auto b = KvError::initWithType(16);
  a->addSubError(b);
  // Now a holds b and b holds a, so the log has to stop at an error it has already written, which
  // it marks "(repeated)".
  b->addSubError(a);
  const QString log = a->logDescription();
  EXPECT_TRUE(log.contains("(repeated)"));
  a->setSubErrors({});  // break the cycle so both are freed

  // A banking library's error that contains itself through its sub-errors.
  auto outer = std::make_shared<FakeLibraryError>();
  auto inner = std::make_shared<FakeLibraryError>();
  outer->title_ = "outer";
  inner->title_ = "inner";
  outer->subs_ = {std::shared_ptr<const KvLibraryError>(inner)};
  inner->subs_ = {std::shared_ptr<const KvLibraryError>(outer)};
  // The conversion goes from outer to inner and drops the second meeting with outer, so the result
  // is a finite tree of two errors.
  const KvErrorPtr converted =
      KvError::errorWithKvHBCIErrorAddToLogger(std::shared_ptr<const KvLibraryError>(outer), false);
  ASSERT_TRUE(converted);
  ASSERT_EQ(converted->subErrors().size(), 1);
  EXPECT_EQ(converted->subErrors()[0]->title(), "inner");
  EXPECT_TRUE(converted->subErrors()[0]->subErrors().isEmpty());
  // The two fakes own each other through shared pointers; without this step neither would be
  // freed.
  inner->subs_.clear();
}

TEST(KvErrorTest, ChainingRuleFillsEmptySlotsAndNestsOtherwise) {
  KvErrorPtr slot;
  auto first = KvError::initWithType(32);
  auto second = KvError::initWithType(32);
  KvError::chainError(&slot, first);
  EXPECT_EQ(slot, first);
  // The slot is taken, so the first error stays in place and the second becomes its sub-error. The
  // earliest error thus remains the one a caller sees.
  KvError::chainError(&slot, second);
  EXPECT_EQ(slot, first);
  ASSERT_EQ(first->subErrors().size(), 1);
  EXPECT_EQ(first->subErrors()[0], second);
  KvError::chainError(nullptr, second);  // no slot: nothing happens
}

TEST(KvErrorTest, ButtonsGetTheirModes) {
  auto error = KvError::initWithType(64);
  int calls = 0;
  // The handler adds its parameter to calls, so 7 shows both that it ran once and that the
  // parameter reached it; a second run would give 14.
  auto action = error->addButtonWithNameTargetActionParameterObject(
      "Go", nullptr, [&](QObject*, const QVariant& p) { calls += p.toInt(); }, 7);
  auto ok = error->addOkButtonWithTitle("OK");
  auto cancel = error->addCancelButton();
  EXPECT_EQ(action->mode(), KvErrorButtonDefinition::ActionButton);
  EXPECT_TRUE(action->perform());
  EXPECT_EQ(calls, 7);
  EXPECT_EQ(ok->mode(), KvErrorButtonDefinition::OkButton);
  EXPECT_FALSE(ok->perform());
  EXPECT_EQ(cancel->mode(), KvErrorButtonDefinition::CancelButton);
  EXPECT_EQ(cancel->name(), kvp::tr("_CANCEL"));
  EXPECT_EQ(cancel->keyEquivalent(), QString(QChar(27)));
  EXPECT_EQ(error->buttonDefinitions().size(), 3);
  EXPECT_EQ(KvErrorButtonDefinition("x").mode(), KvErrorButtonDefinition::CancelButton);
}

TEST(KvErrorTest, ArchiveRoundTripKeepsImageAndSubErrorsButNotButtons) {
  auto error = KvError::initWithType(32);
  error->setTitle("Title");
  error->setError_description("Description");
  error->setSolution("Solution");
  error->setDomain("Domain");
  error->setDebugInfos(
      QVariantMap{{"code", qint64(4)},
                  {"inner", QVariant::fromValue(kvp::SystemError::withDescription("D", 1, "x"))}});
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(QColor(10, 20, 30, 255));
  error->setImage(image);
  auto sub = KvError::initWithType(16);
  sub->setTitle("Sub");
  error->addSubError(sub);
  error->addOkButtonWithTitle("OK");

  kvp::SystemError archiveError;
  const QByteArray data = error->archivedData(&archiveError);
  ASSERT_FALSE(data.isEmpty()) << archiveError.description().toStdString();
  KvErrorPtr readError;
  const KvErrorPtr read = KvError::errorFromArchivedData(data, &readError);
  ASSERT_TRUE(read);
  EXPECT_FALSE(readError);
  EXPECT_EQ(read->type(), 32);
  EXPECT_EQ(read->date(), error->date().toUTC());
  EXPECT_EQ(read->title(), "Title");
  EXPECT_EQ(read->error_description(), "Description");
  EXPECT_EQ(read->solution(), "Solution");
  EXPECT_EQ(read->domain(), "Domain");
  EXPECT_EQ(read->debugInfos()->value("code").toLongLong(), 4);
  // A system error among the debug infos comes back as text that names its domain, while the plain
  // number beside it keeps its value.
  EXPECT_TRUE(read->debugInfos()->value("inner").toString().contains("Domain=D"));
  // The image may come back in another pixel format, so it is converted before the pixels are
  // compared.
  EXPECT_EQ(read->image().convertToFormat(QImage::Format_ARGB32), image);
  ASSERT_EQ(read->subErrors().size(), 1);
  EXPECT_EQ(read->subErrors()[0]->title(), "Sub");
  EXPECT_TRUE(read->buttonDefinitions().isEmpty());

  // Garbage gives no error object and reports why.
  KvErrorPtr failure;
  EXPECT_FALSE(KvError::errorFromArchivedData(QByteArray("nonsense"), &failure));
  EXPECT_TRUE(failure);
}

}  // namespace

// A system error without a text of its own reaches the user as a localised text of what failed,
// never as its domain and number; the domain and code stay in the debug infos for the log.
TEST_F(LoggedTest, SystemErrorsWithoutTextShowALocalisedTextNotTheirCode) {
  // An SQLite extended code carries its primary code in the low byte: 517 = 2 * 256 + 5, so it
  // shares the busy text with 5.
  const struct {
    const char* domain;
    qint64 code;
    const char* key;
  } cases[] = {{"NSSQLiteErrorDomain", 5, "_ERROR_DATABASE_BUSY_DESC"},
               {"NSSQLiteErrorDomain", 6, "_ERROR_DATABASE_BUSY_DESC"},
               {"NSSQLiteErrorDomain", 517, "_ERROR_DATABASE_BUSY_DESC"},  // BUSY_SNAPSHOT
               {"NSSQLiteErrorDomain", 11, "_ERROR_DATABASE_ACCESS_DESC"},
               {"NSCocoaErrorDomain", 134030, "_ERROR_OPERATION_FAILED_DESC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.domain) + " " + std::to_string(c.code));
    // The message under this key does not count as a text of the error's own, so the localised
    // text is still chosen.
    const KvErrorPtr error = KvError::errorWithNSError(kvp::SystemError(
        c.domain, c.code, {{QStringLiteral("CryptStoreErrorMessage"), "database is locked"}}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error_description(), kvp::tr(c.key));
    EXPECT_NE(error->error_description(), QString::fromLatin1(c.key));  // found in the table
    EXPECT_FALSE(error->error_description().contains(QLatin1String(c.domain)));
    EXPECT_FALSE(error->error_description().contains(QString::number(c.code)));
    ASSERT_TRUE(error->debugInfos());
    EXPECT_EQ(error->debugInfos()->value("ErrorDomain").toString(), QLatin1String(c.domain));
    EXPECT_EQ(error->debugInfos()->value("ErrorCode").toLongLong(), c.code);
  }
  // A text of the error's own is kept.
  EXPECT_EQ(KvError::errorWithNSError(
                kvp::SystemError::withDescription("NSSQLiteErrorDomain", 5, "Own text"))
                ->error_description(),
            "Own text");
}
