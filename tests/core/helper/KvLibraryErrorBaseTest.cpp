// The error logic the banking libraries share, through a library error of the test's own whose
// texts differ from both libraries', so that each text is seen to come from the derived class.
#include "KvLibraryErrorBase.h"
#include "Localization.h"
#include "PropertyListDescription.h"
#include "SystemError.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Declared ahead so that the pointer alias exists before the class body, which uses it.
class SampleError;
using SampleErrorPtr = std::shared_ptr<SampleError>;

// The base takes the derived class as its template argument, so its factories can return
// SampleError pointers and it can take constants and logMoment from here without virtual calls.
class SampleError : public KvLibraryErrorBase<SampleError> {
 public:
  explicit SampleError(qint32 type) : KvLibraryErrorBase(type) {}

  const QList<SampleErrorPtr>& sampleSubErrors() const { return librarySubErrors(); }
  using KvLibraryErrorBase::typeWord;

 private:
  // The members below are private, and the base can read them only through this friendship.
  friend class KvLibraryErrorBase<SampleError>;
  static constexpr QLatin1StringView kStringTable{"KvHBCI"};
  // Becomes the domain of the system error when the error itself has a null or empty one.
  static constexpr QLatin1StringView kDefaultDomain{"SampleDomain"};
  static constexpr QLatin1StringView kSubErrorLead{" | "};
  // Ignores the date and returns a fixed text, so that the whole log text can be compared exactly.
  static QString logMoment(const QDateTime&) { return QStringLiteral("<moment>"); }
};

// Reads the localized title from the table named in kStringTable, so the expectations hold in
// whatever language the texts are loaded.
QString errorText() {
  return kvp::Localization::localizedStringOrEmpty(QStringLiteral("_ERROR"),
                                                   QStringLiteral("KvHBCI"));
}

TEST(KvLibraryErrorBase, FactoriesSetTypeTitleAndDescription) {
  // Were this text empty, the untitled error cases below would expect an empty title and could no
  // longer show that the fallback is used.
  ASSERT_FALSE(errorText().isEmpty());
  using Factory = std::function<SampleErrorPtr(const QString&, const QString&)>;
  const Factory information = &SampleError::informationWithTitleDescription;
  const Factory warning = &SampleError::warningWithTitleDescription;
  const Factory error = &SampleError::errorWithTitleDescription;
  struct Case {
    const char* name;
    Factory factory;
    QString title;
    qint32 type;
    QString expectedTitle;
  };
  // Only the error factory replaces a missing title, and it treats null and empty alike.
  // Information and warning leave the title empty; comparing with QString() does not tell null
  // from empty, as Qt holds the two equal.
  const Case cases[] = {
      {"information", information, QStringLiteral("I"), 8, QStringLiteral("I")},
      {"information untitled", information, QString(), 8, QString()},
      {"warning", warning, QStringLiteral("W"), 16, QStringLiteral("W")},
      {"warning untitled", warning, QString(), 16, QString()},
      {"error", error, QStringLiteral("E"), 32, QStringLiteral("E")},
      {"error untitled", error, QString(), 32, errorText()},
      {"error empty title", error, QLatin1String(""), 32, errorText()},
  };
  // Taken before any error is made, so a creation date set by the factory cannot be earlier.
  const QDateTime before = QDateTime::currentDateTime();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SampleErrorPtr made = c.factory(c.title, QStringLiteral("why"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->type(), c.type);
    EXPECT_EQ(made->title(), c.expectedTitle);
    EXPECT_EQ(made->error_description(), QStringLiteral("why"));
    EXPECT_TRUE(made->solution().isNull());
    EXPECT_TRUE(made->domain().isNull());
    EXPECT_FALSE(made->debugInfos().has_value());
    EXPECT_TRUE(made->subErrors().isEmpty());
    EXPECT_GE(made->date(), before);
  }
}

TEST(KvLibraryErrorBase, FromSystemError) {
  // A default-constructed system error counts as no error, and the conversion gives a null pointer
  // rather than an error without texts.
  EXPECT_EQ(SampleError::errorWithNSError(kvp::SystemError()), nullptr);

  // The failure reason becomes the title and the localized description becomes the description.
  // The whole map is handed on as debug infos, which the extra entry shows.
  const QVariantMap full{
      {kvp::SystemError::LocalizedDescriptionKey, QStringLiteral("desc")},
      {kvp::SystemError::LocalizedFailureReasonErrorKey, QStringLiteral("why")},
      {kvp::SystemError::LocalizedRecoverySuggestionErrorKey, QStringLiteral("retry")},
      {QStringLiteral("extra"), 7}};
  const SampleErrorPtr converted =
      SampleError::errorWithNSError(kvp::SystemError(QStringLiteral("Net"), 5, full));
  ASSERT_TRUE(converted);
  // The type is that of an error; the system code 5 does not become the type.
  EXPECT_EQ(converted->type(), 32);
  EXPECT_EQ(converted->title(), QStringLiteral("why"));
  EXPECT_EQ(converted->error_description(), QStringLiteral("desc"));
  EXPECT_EQ(converted->solution(), QStringLiteral("retry"));
  EXPECT_EQ(converted->domain(), QStringLiteral("Net"));
  ASSERT_TRUE(converted->debugInfos().has_value());
  EXPECT_EQ(converted->debugInfos()->value(QStringLiteral("extra")).toInt(), 7);

  // Without a failure reason the title is the "_ERROR" text; without a suggestion no solution.
  const SampleErrorPtr bare = SampleError::errorWithNSError(kvp::SystemError(
      QStringLiteral("Net"), 6,
      {{kvp::SystemError::LocalizedDescriptionKey, QStringLiteral("only description")}}));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->title(), errorText());
  EXPECT_EQ(bare->error_description(), QStringLiteral("only description"));
  EXPECT_TRUE(bare->solution().isNull());
}

TEST(KvLibraryErrorBase, SubErrorsKeepTheirOrderAndSlotsChain) {
  const SampleErrorPtr root = SampleError::errorWithTitleDescription(QStringLiteral("R"), {});
  const SampleErrorPtr first = SampleError::warningWithTitleDescription(QStringLiteral("1"), {});
  const SampleErrorPtr second =
      SampleError::informationWithTitleDescription(QStringLiteral("2"), {});
  root->addSubError(first);
  root->addSubError(root);     // never itself
  root->addSubError(nullptr);  // never none
  root->addSubError(second);
  root->addSubError(first);  // the same error twice is kept twice
  // Five calls leave three entries: the error itself and the null pointer are dropped, the
  // repeated one is kept.
  ASSERT_EQ(root->sampleSubErrors(), (QList<SampleErrorPtr>{first, second, first}));
  const QList<KvLibraryErrorItem> items = root->subErrors();
  ASSERT_EQ(items.size(), 3);
  const SampleErrorPtr expected[] = {first, second, first};
  for (int i = 0; i < 3; ++i) {
    // An item is a variant, and get_if returns null when it holds another alternative, so the
    // pointer is checked before use. Comparing addresses shows that the list shares the errors
    // instead of copying them.
    const auto* item = std::get_if<std::shared_ptr<const KvLibraryError>>(&items[i]);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->get(), expected[i].get()) << i;
  }

  // A slot keeps the first error reported. Reporting null leaves it empty, first then fills it,
  // and second is appended to first as a sub-error while the slot stays as it was.
  SampleErrorPtr slot;
  SampleError::report(&slot, nullptr);
  EXPECT_EQ(slot, nullptr);
  SampleError::report(&slot, first);
  EXPECT_EQ(slot, first);
  SampleError::report(&slot, second);
  EXPECT_EQ(slot, first);
  EXPECT_EQ(first->sampleSubErrors(), QList<SampleErrorPtr>{second});
  // Without a slot the report has no effect; first still has its single sub-error from the call
  // before.
  SampleError::report(nullptr, second);
  EXPECT_EQ(first->sampleSubErrors(), QList<SampleErrorPtr>{second});
}

TEST(KvLibraryErrorBase, Texts) {
  struct Case {
    qint32 type;
    const char* word;
  };
  // The type is matched as a whole value and not bit by bit: 33 contains the bit of 32 and is
  // still UNKNOWN.
  const Case words[] = {{8, "INFORMATION"}, {16, "WARNING"}, {32, "ERROR"},
                        {64, "QUESTION"},   {0, "UNKNOWN"},  {33, "UNKNOWN"}};
  for (const Case& c : words) EXPECT_EQ(SampleError::typeWord(c.type), QLatin1String(c.word));

  const SampleErrorPtr root =
      SampleError::errorWithTitleDescription(QStringLiteral("T"), QStringLiteral("D"));
  EXPECT_EQ(root->description(), QStringLiteral("KvError(ERROR): T: D"));
  const SampleErrorPtr child = SampleError::warningWithTitleDescription(QStringLiteral("C"), {});
  child->setSolution(QStringLiteral("S"));
  const QVariantMap infos{{QStringLiteral("key"), QStringLiteral("value")}};
  child->setDebugInfos(infos);
  // A third level with an unknown type and no texts, to show that the log text descends through
  // sub-errors and keeps the Title and Description lines even when they are empty.
  child->addSubError(std::make_shared<SampleError>(99));
  root->addSubError(child);
  // Sub-errors are numbered afresh under each parent: in the log text the type 99 error is number
  // 0 below the warning, and this one is number 1 below the root. Solution and DebugInfos appear
  // only for the warning, the one error that has them.
  root->addSubError(SampleError::informationWithTitleDescription({}, QStringLiteral("d2")));
  // The short text counts direct sub-errors only: the warning and the information make 2, the
  // error nested in the warning is left out.
  EXPECT_EQ(root->description(), QStringLiteral("KvError(ERROR): T: D SubErrors: 2"));
  // Missing texts leave their places empty, but the separators stay.
  EXPECT_EQ(std::make_shared<SampleError>(64)->description(),
            QStringLiteral("KvError(QUESTION): : "));

  // The moment and the lead before each sub-error come from the derived class.
  EXPECT_EQ(root->logDescription(),
            QStringLiteral("---- ERROR <moment> ----\n   Title: T\n   Description: D"
                           " | 0 SubError: ---- WARNING <moment> ----\n   Title: C\n"
                           "   Description: \n   Solution: S\n   DebugInfos: ") +
                kvp::PropertyListDescription::describe(infos) +
                QStringLiteral(" | 0 SubError: ---- UNKNOWN <moment> ----\n   Title: \n"
                               "   Description: "
                               " | 1 SubError: ---- INFORMATION <moment> ----\n   Title: \n"
                               "   Description: d2"));
}

TEST(KvLibraryErrorBase, AsSystemError) {
  const SampleErrorPtr error =
      SampleError::errorWithTitleDescription(QStringLiteral("T"), QStringLiteral("D"));
  // On this way out the title becomes the localized description and the description the failure
  // reason, the reverse of errorWithNSError, so a system error converted there and back has the
  // two texts exchanged.
  const kvp::SystemError plain = error->asNSError();
  EXPECT_EQ(plain.domain(), QStringLiteral("SampleDomain"));
  EXPECT_EQ(plain.code(), 1);
  EXPECT_EQ(plain.localizedDescription(), QStringLiteral("T"));
  EXPECT_EQ(plain.localizedFailureReason(), QStringLiteral("D"));
  // A null solution adds no entry at all, so a reader can tell it from an empty one.
  EXPECT_FALSE(plain.userInfo().contains(kvp::SystemError::LocalizedRecoverySuggestionErrorKey));
  // An empty solution is still a solution; an empty domain is none.
  error->setSolution(QLatin1String(""));
  error->setDomain(QLatin1String(""));
  const kvp::SystemError empty = error->asNSError();
  EXPECT_EQ(empty.domain(), QStringLiteral("SampleDomain"));
  EXPECT_TRUE(empty.userInfo().contains(kvp::SystemError::LocalizedRecoverySuggestionErrorKey));
  // A domain with text takes precedence over the default one.
  error->setDomain(QStringLiteral("Own"));
  EXPECT_EQ(error->asNSError().domain(), QStringLiteral("Own"));
}

}  // namespace
