/*
 * Exercises the classes that hold the values of HBCI jobs: the codes and flags they report, their
 * place in the class tree, the parameter class the segment factory picks, and the checks behind
 * validValues. Most checks fill a job with accepted values, change one thing and compare the
 * titles of the sub-errors collected in the error slot, so wording and order both count. Two scope
 * guards change process-wide state, the DTAUS conversion and the default time zone, and undo it in
 * their destructors. A new job class needs its own catalogue row and a higher count of kinds at
 * the end of that test.
 */
#include "KvDTAUSConversion.h"
#include "KvHBCIError.h"
#include "KvHBCIJobGetBDPAnonymous.h"
#include "KvHBCIJobHKPAE_ChangePIN.h"
#include "KvHBCIJobHKPSP.h"
#include "KvHBCIJobStandardAccountSync.h"
#include "KvHBCIJobUpdateBpdUpd.h"
#include "KvHBCIParameterObjectHKCDB.h"
#include "KvHBCIParameterObjectHKCDE.h"
#include "KvHBCIParameterObjectHKCDL.h"
#include "KvHBCIParameterObjectHKCDN.h"
#include "KvHBCIParameterObjectHKCSA.h"
#include "KvHBCIParameterObjectHKCSB.h"
#include "KvHBCIParameterObjectHKCSE.h"
#include "KvHBCIParameterObjectHKCSL.h"
#include "KvHBCIParameterObjectHKCUM.h"
#include "KvHBCIParameterObjectHKDAB.h"
#include "KvHBCIParameterObjectHKDAE.h"
#include "KvHBCIParameterObjectHKDAN.h"
#include "KvHBCIParameterObjectHKKAZ.h"
#include "KvHBCIParameterObjectHKTUA.h"
#include "KvHBCIParameterObjectHKTUB.h"
#include "KvHBCIParameterObjectHKTUE.h"
#include "KvHBCIParameterObjectHKUEB.h"
#include "KvHBCIParameterObjectHKUMB.h"
#include "KvHBCISegmentFactory.h"
#include "KvHBCI_DKKKS_JobValues.h"
#include "KvHBCI_DKKKU_JobValues.h"
#include "KvHBCI_HKCCM_JobValues.h"
#include "KvHBCI_HKCCS_JobValues.h"
#include "KvHBCI_HKCDB_JobValues.h"
#include "KvHBCI_HKCDE_JobValues.h"
#include "KvHBCI_HKCDL_JobValues.h"
#include "KvHBCI_HKCDN_JobValues.h"
#include "KvHBCI_HKCSA_JobValues.h"
#include "KvHBCI_HKCSB_JobValues.h"
#include "KvHBCI_HKCSE_JobValues.h"
#include "KvHBCI_HKCSL_JobValues.h"
#include "KvHBCI_HKCUM_JobValues.h"
#include "KvHBCI_HKDAB_JobValues.h"
#include "KvHBCI_HKDAE_JobValues.h"
#include "KvHBCI_HKDAL_JobValues.h"
#include "KvHBCI_HKDAN_JobValues.h"
#include "KvHBCI_HKKAZ_JobValues.h"
#include "KvHBCI_HKKIF_JobValues.h"
#include "KvHBCI_HKSAL_JobValues.h"
#include "KvHBCI_HKSPA_JobValues.h"
#include "KvHBCI_HKTAB_JobValues.h"
#include "KvHBCI_HKTUA_JobValues.h"
#include "KvHBCI_HKTUB_JobValues.h"
#include "KvHBCI_HKTUE_JobValues.h"
#include "KvHBCI_HKTUL_JobValues.h"
#include "KvHBCI_HKUEB_JobValues.h"
#include "KvHBCI_HKUMB_JobValues.h"

#include "Calendar.h"
#include "QtPrinting.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <typeindex>
#include <type_traits>

// The superclasses of the catalogue; the scheduled transfer is no single transfer.
static_assert(std::is_base_of_v<KvHBCI_HKUEB_JobValues, KvHBCI_HKUMB_JobValues>);
// A derived job inherits the fields and checks of its base unless it overrides them, so moving a
// class in this tree changes which rules apply to it.
static_assert(std::is_base_of_v<KvHBCI_HKUEB_JobValues, KvHBCI_HKDAE_JobValues>);
static_assert(std::is_base_of_v<KvHBCI_HKDAE_JobValues, KvHBCI_HKDAN_JobValues>);
static_assert(std::is_base_of_v<KvHBCI_HKDAE_JobValues, KvHBCI_HKDAL_JobValues>);
static_assert(!std::is_base_of_v<KvHBCI_HKUEB_JobValues, KvHBCI_HKTUE_JobValues>);
static_assert(std::is_base_of_v<KvHBCI_HKTUE_JobValues, KvHBCI_HKTUA_JobValues>);
static_assert(std::is_base_of_v<KvHBCI_HKTUE_JobValues, KvHBCI_HKTUL_JobValues>);
static_assert(std::is_base_of_v<KvHBCI_HKCCS_JobValues, KvHBCI_HKCUM_JobValues>);
static_assert(std::is_base_of_v<KvHBCI_HKCCS_JobValues, KvHBCI_HKCSE_JobValues>);
static_assert(std::is_base_of_v<KvHBCI_HKCSE_JobValues, KvHBCI_HKCSA_JobValues>);
static_assert(std::is_base_of_v<KvHBCI_HKCCS_JobValues, KvHBCI_HKCDE_JobValues>);
static_assert(std::is_base_of_v<KvHBCI_HKCDE_JobValues, KvHBCI_HKCDN_JobValues>);
// These three count as SEPA jobs in the catalogue, yet must not convert to HKCCS. isSepaJob
// therefore cannot be replaced by a test for that base class.
static_assert(!std::is_base_of_v<KvHBCI_HKCCS_JobValues, KvHBCI_HKCSL_JobValues>);
static_assert(!std::is_base_of_v<KvHBCI_HKCCS_JobValues, KvHBCI_HKCDL_JobValues>);
static_assert(!std::is_base_of_v<KvHBCI_HKCCS_JobValues, KvHBCI_HKCCM_JobValues>);

namespace {

// How validValues must answer for a new job that has no parameters yet. Parameters, Transfer and
// SepaTransfer expect the same error there; they are separate because a Parameters job passes once
// it has a parameter object, while a transfer goes on to examine its own fields.
enum class Check {
  Parameters,
  FixedMessage,
  None,
  Transfer,
  ScheduledTransfer,
  SepaTransfer,
  NewPIN
};

// Expected answers for one class. An empty resultCode means the job reports none, and an empty
// parameterClass means the factory must return null for the code.
struct CatalogueRow {
  std::function<std::shared_ptr<KvHBCIJobValues>()> make;
  KvHBCIJobKind kind;
  QString code;
  std::optional<QString> resultCode;
  bool getter;
  bool sepa;
  Check check;
  std::optional<std::type_index> parameterClass;
};

// Each call of the returned function makes a new job, so parameters set on one job do not reach
// another. The shared_ptr to T converts to the base pointer, which lets rows of different classes
// share one column type.
template <class T>
std::function<std::shared_ptr<KvHBCIJobValues>()> maker() {
  return [] { return std::make_shared<T>(); };
}

// What jobCode returns when a class sets no code. Two catalogue rows and the plain base class
// expect exactly this text, so it is compared like any other code.
const QString kPlaceholder =
    QStringLiteral("Internal error: Segment code not set in JobValue object.");

// HKSAL and HKCCS name the plain KvHBCIParameterObject, which is not the same as nullopt: for them
// the factory must return an object of exactly the base class, while for a row such as DKKKS it
// must return nothing.
std::vector<CatalogueRow> catalogue() {
  using K = KvHBCIJobKind;
  using P = std::type_index;
  // A row with a result code is a getter too, but not the other way round: the last three rows are
  // getters without one.
  return {
      {maker<KvHBCI_HKSAL_JobValues>(), K::HKSAL, "HKSAL", "HISAL", true, false, Check::Parameters,
       P(typeid(KvHBCIParameterObject))},
      {maker<KvHBCI_HKKAZ_JobValues>(), K::HKKAZ, "HKKAZ", "HIKAZ", true, false,
       Check::FixedMessage, P(typeid(KvHBCIParameterObjectHKKAZ))},
      {maker<KvHBCI_DKKKS_JobValues>(), K::DKKKS, "DKKKS", "DIKKKS", true, false, Check::Parameters,
       std::nullopt},
      {maker<KvHBCI_DKKKU_JobValues>(), K::DKKKU, "DKKKU", "DIKKKU", true, false, Check::Parameters,
       std::nullopt},
      {maker<KvHBCI_HKSPA_JobValues>(), K::HKSPA, "HKSPA", "HISPA", true, false, Check::Parameters,
       std::nullopt},
      {maker<KvHBCI_HKTAB_JobValues>(), K::HKTAB, "HKTAB", "HITAB", true, false, Check::None,
       std::nullopt},
      {maker<KvHBCI_HKKIF_JobValues>(), K::HKKIF, "HKKIF", "HIKIF", true, false, Check::Parameters,
       std::nullopt},
      {maker<KvHBCI_HKDAB_JobValues>(), K::HKDAB, "HKDAB", "HIDAB", true, false,
       Check::FixedMessage, P(typeid(KvHBCIParameterObjectHKDAB))},
      {maker<KvHBCI_HKTUB_JobValues>(), K::HKTUB, "HKTUB", "HITUB", true, false,
       Check::FixedMessage, P(typeid(KvHBCIParameterObjectHKTUB))},
      {maker<KvHBCI_HKCSB_JobValues>(), K::HKCSB, "HKCSB", "HICSB", true, true, Check::FixedMessage,
       P(typeid(KvHBCIParameterObjectHKCSB))},
      {maker<KvHBCI_HKCDB_JobValues>(), K::HKCDB, "HKCDB", "HICDB", true, true, Check::None,
       P(typeid(KvHBCIParameterObjectHKCDB))},
      {maker<KvHBCI_HKUEB_JobValues>(), K::HKUEB, "HKUEB", std::nullopt, false, false,
       Check::Transfer, P(typeid(KvHBCIParameterObjectHKUEB))},
      {maker<KvHBCI_HKUMB_JobValues>(), K::HKUMB, "HKUMB", std::nullopt, false, false,
       Check::Transfer, P(typeid(KvHBCIParameterObjectHKUMB))},
      {maker<KvHBCI_HKDAE_JobValues>(), K::HKDAE, "HKDAE", std::nullopt, false, false,
       Check::Transfer, P(typeid(KvHBCIParameterObjectHKDAE))},
      {maker<KvHBCI_HKDAN_JobValues>(), K::HKDAN, "HKDAN", std::nullopt, false, false, Check::None,
       P(typeid(KvHBCIParameterObjectHKDAN))},
      {maker<KvHBCI_HKDAL_JobValues>(), K::HKDAL, "HKDAL", std::nullopt, false, false, Check::None,
       std::nullopt},
      {maker<KvHBCI_HKTUE_JobValues>(), K::HKTUE, "HKTUE", std::nullopt, false, false,
       Check::ScheduledTransfer, P(typeid(KvHBCIParameterObjectHKTUE))},
      {maker<KvHBCI_HKTUA_JobValues>(), K::HKTUA, "HKTUA", std::nullopt, false, false,
       Check::ScheduledTransfer, P(typeid(KvHBCIParameterObjectHKTUA))},
      {maker<KvHBCI_HKTUL_JobValues>(), K::HKTUL, "HKTUL", std::nullopt, false, false, Check::None,
       std::nullopt},
      {maker<KvHBCI_HKCCS_JobValues>(), K::HKCCS, "HKCCS", std::nullopt, false, true,
       Check::SepaTransfer, P(typeid(KvHBCIParameterObject))},
      {maker<KvHBCI_HKCUM_JobValues>(), K::HKCUM, "HKCUM", std::nullopt, false, true,
       Check::SepaTransfer, P(typeid(KvHBCIParameterObjectHKCUM))},
      {maker<KvHBCI_HKCSE_JobValues>(), K::HKCSE, "HKCSE", std::nullopt, false, true,
       Check::SepaTransfer, P(typeid(KvHBCIParameterObjectHKCSE))},
      {maker<KvHBCI_HKCSA_JobValues>(), K::HKCSA, "HKCSA", std::nullopt, false, true, Check::None,
       P(typeid(KvHBCIParameterObjectHKCSA))},
      {maker<KvHBCI_HKCSL_JobValues>(), K::HKCSL, "HKCSL", std::nullopt, false, true, Check::None,
       P(typeid(KvHBCIParameterObjectHKCSL))},
      {maker<KvHBCI_HKCDE_JobValues>(), K::HKCDE, "HKCDE", std::nullopt, false, true,
       Check::SepaTransfer, P(typeid(KvHBCIParameterObjectHKCDE))},
      {maker<KvHBCI_HKCDN_JobValues>(), K::HKCDN, "HKCDN", std::nullopt, false, true, Check::None,
       P(typeid(KvHBCIParameterObjectHKCDN))},
      {maker<KvHBCI_HKCDL_JobValues>(), K::HKCDL, "HKCDL", std::nullopt, false, true, Check::None,
       P(typeid(KvHBCIParameterObjectHKCDL))},
      {maker<KvHBCI_HKCCM_JobValues>(), K::HKCCM, "HKCCM", std::nullopt, false, true,
       Check::Parameters, std::nullopt},
      {maker<KvHBCIJobHKPAE_ChangePIN>(), K::ChangePIN, "HKPAE", std::nullopt, false, false,
       Check::NewPIN, std::nullopt},
      {maker<KvHBCIJobHKPSP>(), K::HKPSP, "HKPSP", std::nullopt, false, false, Check::None,
       std::nullopt},
      {maker<KvHBCIJobStandardAccountSync>(), K::StandardAccountSync, "HKSAL/HKKAZ", std::nullopt,
       true, false, Check::None, std::nullopt},
      {maker<KvHBCIJobUpdateBpdUpd>(), K::UpdateBpdUpd, kPlaceholder, std::nullopt, true, false,
       Check::None, std::nullopt},
      {maker<KvHBCIJobGetBDPAnonymous>(), K::GetBDPAnonymous, kPlaceholder, std::nullopt, true,
       false, Check::None, std::nullopt},
  };
}

// A null error gives an empty list, so passing and failing checks can be compared in the same way.
// The titles come from the direct children in their stored order; the title of the error itself is
// left out.
QStringList subErrorTitles(const KvHBCIErrorPtr& error) {
  QStringList titles;
  if (error)
    for (const KvHBCIErrorPtr& sub : error->hbciSubErrors()) titles << sub->title();
  return titles;
}

// Rejects "@" and "~" like a DTAUS table without them.
class StrictConversion : public KvDTAUSConversion {
 public:
  // The answer depends on two characters alone, which lets a test choose accepted and refused text
  // without relying on a real conversion table.
  bool isValid(const QString& text) const override {
    return !text.contains(QLatin1Char('@')) && !text.contains(QLatin1Char('~'));
  }
};

// Scope guard, so the conversion is also removed when a failed ASSERT leaves the test early. The
// destructor installs null and not the previous conversion: after a nested guard ends, the outer
// scope would have none.
class InstalledConversion {
 public:
  InstalledConversion() { KvDTAUSConversion::install(std::make_shared<StrictConversion>()); }
  ~InstalledConversion() { KvDTAUSConversion::install(nullptr); }
};

}  // namespace

// Takes each row through the fixed answers, the factory lookup, and validation before and after a
// parameter object is set. A failed ASSERT ends the whole test, so later rows and the final count
// are then not reached.
TEST(KvHBCIJobValues, CatalogueOfEveryClass) {
  QSet<int> kinds;
  for (const CatalogueRow& row : catalogue()) {
    const std::shared_ptr<KvHBCIJobValues> job = row.make();
    SCOPED_TRACE(row.code.toStdString());
    EXPECT_EQ(job->kind(), row.kind);
    kinds.insert(int(job->kind()));
    EXPECT_EQ(job->jobCode(), row.code);
    EXPECT_EQ(job->jobResultCode(), row.resultCode);
    EXPECT_EQ(job->isGetterJob(), row.getter);
    EXPECT_EQ(job->isSepaJob(), row.sepa);

    // The dictionary is empty, so the class has to follow from the code and version alone. The 3
    // passed here must come back from segmentVersion.
    const std::shared_ptr<KvHBCIParameterObject> parameters =
        KvHBCISegmentFactory::parameterForJobParameterDictVersion(row.code, QVariantMap(), 3);
    // This has to be an ASSERT: parameterClass is dereferenced below, which is undefined for an
    // empty optional.
    ASSERT_EQ(parameters != nullptr, row.parameterClass.has_value());
    if (parameters) {
      // typeid yields the dynamic type only for an expression of polymorphic class type, hence the
      // reference and not the pointer. Binding it first also keeps the smart pointer's operator
      // call out of the typeid operand, which some compilers warn about.
      const KvHBCIParameterObject& parameterObject = *parameters;
      EXPECT_EQ(std::type_index(typeid(parameterObject)), *row.parameterClass);
      EXPECT_EQ(parameters->segmentVersion(), 3u);
    }

    // Without the bank's parameters: the check of the row decides.
    KvHBCIErrorPtr slot;
    // The return value and the slot are checked as a pair: a passing job must leave the slot null,
    // a failing one must fill it.
    const bool valid = job->validValues(&slot);
    switch (row.check) {
      case Check::None:
        EXPECT_TRUE(valid);
        EXPECT_FALSE(slot);
        break;
      case Check::Parameters:
      case Check::Transfer:
      case Check::SepaTransfer:
        EXPECT_FALSE(valid);
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->title(), QStringLiteral("Missing job parameters"));
        // The sentence ends with the job's own code, so HKDAE, though derived from HKUEB, must
        // name HKDAE and not its base.
        EXPECT_EQ(slot->error_description(),
                  QStringLiteral("The bank has sent no parameters for the job ") + row.code);
        break;
      case Check::ScheduledTransfer:
        EXPECT_FALSE(valid);
        ASSERT_TRUE(slot);
        // HKTUA belongs to this group as well and still expects HKTUE in the text, so the code
        // here is fixed and does not follow the row.
        EXPECT_EQ(slot->error_description(),
                  QStringLiteral("The bank has sent no parameters for the job HKTUE!"));
        break;
      case Check::FixedMessage:
        EXPECT_FALSE(valid);
        ASSERT_TRUE(slot);
        // This title differs from the one above only in its capital letters. The comparison is
        // exact, so the two texts are not interchangeable.
        EXPECT_EQ(slot->title(), QStringLiteral("Missing Job Parameters"));
        EXPECT_EQ(slot->error_description(),
                  QStringLiteral("No job parameters for %1 set!").arg(row.code));
        break;
      case Check::NewPIN:
        EXPECT_FALSE(valid);
        // A new job holds no PIN, which counts as a wrong length and gives a single sub-error.
        EXPECT_EQ(subErrorTitles(slot), QStringList{QStringLiteral("PIN has an invalid length.")});
        break;
    }
    // With a parameter object the base-only checks pass.
    job->jobParameters = std::make_shared<KvHBCIParameterObject>(QVariantMap(), 1);
    // The transfer groups are left out because their checks continue with the payee, amount and
    // similar fields, which are still unset on this job.
    if (row.check == Check::Parameters || row.check == Check::FixedMessage) {
      EXPECT_TRUE(job->validValues(nullptr));
    }
  }
  // The set keeps one entry per kind, so 33 kinds from 33 rows mean that no two rows share a kind.
  // Adding a row means raising this number.
  EXPECT_EQ(kinds.size(), 33);
}

// Covers three separate contracts: the name lookup, the merging of errors into a slot that is
// already filled, and the fixed order of the sub-jobs in the account sync.
TEST(KvHBCIJobValues, BaseJobNameSlotsAndCompoundJob) {
  KvHBCIJobValues base;
  EXPECT_EQ(base.jobCode(), kPlaceholder);
  // Asked twice, because a lookup that found no name must give the same answer when repeated.
  EXPECT_FALSE(base.jobName());
  EXPECT_FALSE(base.jobName());
  KvHBCI_HKSAL_JobValues balance;
  ASSERT_TRUE(balance.jobName());
  EXPECT_FALSE(balance.jobName()->isEmpty());
  EXPECT_EQ(balance.jobName(), balance.jobName());

  // A filled slot gets the new error as a sub-error and stays the same object.
  KvHBCIErrorPtr slot =
      KvHBCIError::errorWithTitleDescription(QStringLiteral("earlier"), QString());
  // Kept only to compare identity. The slot owns the object, and the pointer is not dereferenced,
  // so it does no harm if the slot were to let go of it.
  const KvHBCIError* earlier = slot.get();
  EXPECT_FALSE(balance.validValues(&slot));
  EXPECT_EQ(slot.get(), earlier);
  EXPECT_EQ(subErrorTitles(slot), QStringList{QStringLiteral("Missing job parameters")});

  KvHBCIJobStandardAccountSync sync;
  EXPECT_EQ(sync.jobName(), QStringLiteral("Sync Account"));
  // The size is asserted first because the indexing below needs both entries.
  ASSERT_EQ(sync.subJobs.size(), 2);
  EXPECT_TRUE(sync.isMultiMessageJob());
  EXPECT_EQ(sync.subJobs[0]->kind(), KvHBCIJobKind::HKSAL);
  EXPECT_EQ(sync.subJobs[1]->kind(), KvHBCIJobKind::HKKAZ);
  const auto statements = std::make_shared<KvHBCI_HKKAZ_JobValues>();
  sync.setHkkazJobValues(statements);
  // The setter has to replace the HKKAZ entry. Appending would give three sub-jobs, and a changed
  // order would move HKSAL from the first place.
  ASSERT_EQ(sync.subJobs.size(), 2);
  EXPECT_EQ(sync.subJobs[0]->kind(), KvHBCIJobKind::HKSAL);
  EXPECT_EQ(sync.hkkazJobValues(), statements);
  EXPECT_FALSE(KvHBCI_HKSAL_JobValues().isMultiMessageJob());
}

// Checks the field helpers directly. They return a verdict and also add an error to the collector,
// so both effects are compared.
TEST(KvHBCIJobValues, FieldChecks) {
  struct Case {
    const char* name;
    std::optional<QString> value;
    bool nullOrEmpty;
    bool numeric;
  };
  // An absent or empty value counts as numeric, so a missing field is reported once, for its
  // length, and not a second time for its characters. Blanks around the digits are ignored but not
  // those between them: "  0123\n" passes, "12 34" does not. The last case shows that being a
  // Unicode digit is not enough.
  const Case cases[] = {
      {"absent", std::nullopt, true, true},
      {"empty", QString(), true, true},
      {"one blank", QStringLiteral(" "), false, true},
      {"digits in blanks", QStringLiteral("  0123\n"), false, true},
      {"blank between digits", QStringLiteral("12 34"), false, false},
      {"letter", QStringLiteral("12a4"), false, false},
      {"Arabic-Indic digit", QStringLiteral("12\u0663"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new collector for each case, otherwise the titles of earlier cases would pile up in the
    // comparison.
    KvHBCIError collector(32);
    EXPECT_EQ(KvHBCIJobValues::isNullOrEmpty(c.value, QStringLiteral("F"), collector),
              c.nullOrEmpty);
    EXPECT_EQ(KvHBCIJobValues::isNumeric(c.value, QStringLiteral("F"), collector), c.numeric);
    // The length message comes first because isNullOrEmpty is called first. Note the opposite
    // senses: isNullOrEmpty reports when it returns true, isNumeric when it returns false.
    QStringList expected;
    if (c.nullOrEmpty) expected << QStringLiteral("F has an invalid length.");
    if (!c.numeric) expected << QStringLiteral("F contains invalid characters.");
    QStringList titles;
    for (const auto& sub : collector.hbciSubErrors()) titles << sub->title();
    EXPECT_EQ(titles, expected);
  }
  InstalledConversion strict;
  KvHBCIError collector(32);
  EXPECT_TRUE(
      KvHBCIJobValues::isDTAUSString(QStringLiteral("MUELLER"), QStringLiteral("F"), collector));
  EXPECT_FALSE(
      KvHBCIJobValues::isDTAUSString(QStringLiteral("a@b"), QStringLiteral("F"), collector));
  // Unlike isNumeric, this helper refuses an absent value. That is why an absent payee name later
  // yields two errors, one for the length and one for the characters.
  EXPECT_FALSE(KvHBCIJobValues::isDTAUSString(std::nullopt, QStringLiteral("F"), collector));
  // "a@b" and the absent value add one error each; "MUELLER" adds none.
  EXPECT_EQ(collector.hbciSubErrors().size(), 2);
}

namespace {

// The expected titles are joined from a field name and one of these endings, for example "Payee"
// and " has an invalid length.", so the leading blank in each ending matters.
const QString kName = QStringLiteral("Payee");
const QString kLength = QStringLiteral(" has an invalid length.");
const QString kChars = QStringLiteral(" contains invalid characters.");
const QString kValue = QStringLiteral(" has an invalid value.");

// Baseline that passes against transferParameters(2): one purpose line is within the limit of 2,
// and text key 51 is in the allowed list. It takes the common base class, so immediate and
// scheduled transfers can share it. The cases rely on it being valid, since each expects only the
// errors of its own change.
void fillTransfer(KvHBCIDomesticTransferValues& v) {
  v.empfaengerName1 = QStringLiteral("MUELLER");
  v.empfaengerKontonummer = QStringLiteral("1234567");
  v.empfaengerBLZ = QStringLiteral("12345678");
  v.betrag = QStringLiteral("1,00");
  v.waehrung = QStringLiteral("EUR");
  v.empfaengerLandeskennung = 280;
  v.verwendungszweckArray = QStringList{QStringLiteral("RECHNUNG 1")};
  v.textschluessel = QStringLiteral("51");
}

// Without a value for lines the key is left out of the dictionary altogether, which is how a bank
// that states no limit is imitated.
std::shared_ptr<KvHBCIParameterObject> transferParameters(std::optional<qint64> lines) {
  QVariantMap dict{
      {QStringLiteral("HIUEBS_ZulaessigeTextschluesselArray"), QStringList{"51", "53"}}};
  if (lines) dict.insert(QStringLiteral("HIUEBS_Verwendungszweckzeilen"), *lines);
  return std::make_shared<KvHBCIParameterObjectHKUEB>(dict, 5);
}

}  // namespace

// Runs one-change variations of a valid transfer, then the special limits on purpose lines: none
// stated, more than the group can hold, and those of the own-account variant.
TEST(KvHBCIJobValues, DomesticTransferCheck) {
  // Must live as long as the test, because the name and purpose checks ask the installed
  // conversion. The cases with "@" and "~" depend on it.
  InstalledConversion strict;
  struct Case {
    const char* name;
    std::function<void(KvHBCI_HKUEB_JobValues&)> change;
    QStringList titles;
  };
  // Titles are listed in the order in which the checks report them. Absent and empty differ by
  // field: an absent name or text key gives two errors, an empty bank code one, and an empty
  // second name line none. Several bad purpose lines still give a single error, as the case with
  // "A@" and "B~" shows.
  const Case cases[] = {
      {"valid", [](auto&) {}, {}},
      {"bank code of 7 digits",
       [](auto& v) { v.empfaengerBLZ = QStringLiteral("1234567"); },
       {QStringLiteral("Bank code") + kLength}},
      {"bank code with a letter",
       [](auto& v) { v.empfaengerBLZ = QStringLiteral("1234567X"); },
       {QStringLiteral("Bank code") + kChars}},
      {"empty bank code",
       [](auto& v) { v.empfaengerBLZ = QString(); },
       {QStringLiteral("Bank code") + kLength}},
      {"absent name",
       [](auto& v) { v.empfaengerName1.reset(); },
       {kName + kLength, kName + kChars}},
      {"bad second name line",
       [](auto& v) { v.empfaengerName2 = QStringLiteral("A@"); },
       {kName + kChars}},
      {"empty second name line", [](auto& v) { v.empfaengerName2 = QString(); }, {}},
      {"account with letters",
       [](auto& v) { v.empfaengerKontonummer = QStringLiteral("12X"); },
       {QStringLiteral("Account of payee") + kChars}},
      {"no amount, no currency",
       [](auto& v) {
         v.betrag.reset();
         v.waehrung = QString();
       },
       {QStringLiteral("Amount") + kLength, QStringLiteral("Currency") + kLength}},
      {"no country code",
       [](auto& v) { v.empfaengerLandeskennung.reset(); },
       {QStringLiteral("Invalid value")}},
      {"three purpose lines, limit 2",
       [](auto& v) {
         // Three lines against the limit of 2 set by transferParameters(2) in the loop below.
         v.verwendungszweckArray = QStringList{"A", "B", "C"};
       },
       {QStringLiteral("Purpose") + kLength}},
      {"two bad purpose lines",
       [](auto& v) {
         v.verwendungszweckArray = QStringList{"A@", "B~"};
       },
       {QStringLiteral("Purpose") + kChars}},
      {"no purpose list", [](auto& v) { v.verwendungszweckArray.reset(); }, {}},
      {"text key not allowed",
       [](auto& v) { v.textschluessel = QStringLiteral("04"); },
       {QStringLiteral("Text key") + kValue}},
      {"absent text key",
       [](auto& v) { v.textschluessel.reset(); },
       {QStringLiteral("Text key") + kLength, QStringLiteral("Text key") + kValue}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Job, baseline and change are renewed for each case and applied in this order; filling after
    // the change would overwrite it.
    KvHBCI_HKUEB_JobValues job(transferParameters(2));
    fillTransfer(job);
    c.change(job);
    KvHBCIErrorPtr slot;
    // A case without titles must pass and one with titles must fail, so the table needs no
    // separate flag for the verdict.
    EXPECT_EQ(job.validValues(&slot), c.titles.isEmpty());
    EXPECT_EQ(subErrorTitles(slot), c.titles);
    if (slot) {
      EXPECT_EQ(slot->title(), QStringLiteral("Some values are invalid"));
    }
  }
  // The country-code text is a format taking the length message.
  KvHBCI_HKUEB_JobValues job(transferParameters(2));
  // The table above compares titles only, and here the title is the general "Invalid value". The
  // description is what tells the user which field is meant.
  fillTransfer(job);
  job.empfaengerLandeskennung.reset();
  KvHBCIErrorPtr slot;
  job.validValues(&slot);
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->hbciSubErrors().at(0)->error_description(),
            QStringLiteral("The country code has an invalid length."));
  // An empty limit counts as 0 lines.
  KvHBCI_HKUEB_JobValues unlimited(transferParameters(std::nullopt));
  // The baseline has one purpose line, and 1 is more than 0, so even this otherwise valid transfer
  // is refused.
  fillTransfer(unlimited);
  slot.reset();
  EXPECT_FALSE(unlimited.validValues(&slot));
  EXPECT_EQ(subErrorTitles(slot), QStringList{QStringLiteral("Purpose") + kLength});
  // A bank allowing more lines than the purpose group holds: the fourteen it holds pass, one more
  // is refused rather than written short.
  KvHBCI_HKUEB_JobValues wide(transferParameters(20));
  fillTransfer(wide);
  QStringList lines;
  for (int i = 1; i <= 14; ++i) lines << QStringLiteral("LINE %1").arg(i);
  wide.verwendungszweckArray = lines;
  slot.reset();
  EXPECT_TRUE(wide.validValues(&slot)) << subErrorTitles(slot).join(u',').toStdString();
  // The bank's 20 would still allow 15 lines, so the refusal can only come from the fixed capacity
  // of 14. The smaller of the two limits decides.
  wide.verwendungszweckArray->append(QStringLiteral("LINE 15"));
  slot.reset();
  EXPECT_FALSE(wide.validValues(&slot));
  EXPECT_EQ(subErrorTitles(slot), QStringList{QStringLiteral("Purpose") + kLength});
  // The change of own accounts reads its own limits.
  KvHBCI_HKUMB_JobValues own(std::make_shared<KvHBCIParameterObjectHKUMB>(
      QVariantMap{{"HIUEBS_Verwendungszweckzeilen", 9},
                  {"HIUMBS_Verwendungszweckzeilen", 1},
                  {"HIUMBS_ZulaessigeTextschluesselArray", QStringList{"51"}}},
      1));
  fillTransfer(own);
  // The dictionary holds two limits, 9 for HIUEBS and 1 for HIUMBS. One line passes; the two lines
  // set next would fit the 9 but exceed the 1, so their refusal shows that this class does not use
  // the limit of the class it derives from.
  EXPECT_TRUE(own.validValues(nullptr));
  own.verwendungszweckArray = QStringList{"A", "B"};
  EXPECT_FALSE(own.validValues(nullptr));
  // A change of a standing order with no values at all passes.
  EXPECT_TRUE(KvHBCI_HKDAN_JobValues().validValues(nullptr));
}

namespace {

// Sets the application's time zone for one test.
class TimeZone {
 public:
  // The old zone is saved in the initialiser list, which runs before the body sets the new one.
  explicit TimeZone(const char* zone) : saved_(kvp::Calendar::defaultTimeZoneId()) {
    kvp::Calendar::setDefaultTimeZoneId(QString::fromLatin1(zone));
  }
  ~TimeZone() { kvp::Calendar::setDefaultTimeZoneId(saved_); }

 private:
  QString saved_;
};

}  // namespace

// Checks that the permitted execution dates are counted in whole calendar days of the
// application's time zone, whatever the time of day. With a lead time of 1 to 90 days, 10 June
// 2026 allows 11 June up to and including 8 September.
TEST(KvHBCIJobValues, ScheduledTransferLeadTimeWindow) {
  // The validation reads the day from the default zone, so it is fixed here; otherwise the result
  // would depend on the machine that runs the test.
  TimeZone berlin("Europe/Berlin");
  const auto parameters = std::make_shared<KvHBCIParameterObjectHKTUE>(
      QVariantMap{{"HITUES_Verwendungszweckzeilen", 2},
                  {"HITUES_MinimaleVorlaufzeit", 1},
                  {"HITUES_MaximaleVorlaufzeit", 90},
                  {"HITUES_ZulaessigeTextschluesselArray", QStringList{"51"}}},
      2);
  // Late evenings before both clock changes, a minute past midnight and a minute before it.
  const QTimeZone zone("Europe/Berlin");
  // 28 March at 23:30 shows why days and not blocks of 24 hours must be counted: the following day
  // has 23 hours, so adding 24 hours lands at 00:30 on 30 March and skips the 29th. The UTC entry
  // is 00:30 on 11 June in Berlin, so its first permitted date is 12 June.
  const QDateTime moments[] = {
      QDateTime(QDate(2026, 6, 10), QTime(0, 1), zone),
      QDateTime(QDate(2026, 6, 10), QTime(23, 59), zone),
      QDateTime(QDate(2026, 3, 28), QTime(23, 30), zone),
      QDateTime(QDate(2026, 10, 24), QTime(23, 59), zone),
      QDateTime(QDate(2026, 3, 29), QTime(0, 1), zone),
      QDateTime(QDate(2026, 12, 31), QTime(23, 59), zone),
      // Given in UTC: the day is Berlin's.
      QDateTime(QDate(2026, 6, 10), QTime(22, 30), QTimeZone::utc()),
  };
  for (const QDateTime& now : moments) {
    SCOPED_TRACE(now.toString(Qt::ISODate).toStdString());
    const QDate today = now.toTimeZone(zone).date();
    struct Day {
      int offset;
      bool valid;
    };
    // Both edges are tested from either side: 0 and 91 fail, 1 and 90 pass, so the window includes
    // its end points.
    for (const Day day : {Day{-1, false}, Day{0, false}, Day{1, true}, Day{45, true}, Day{90, true},
                          Day{91, false}}) {
      KvHBCI_HKTUA_JobValues job(parameters);
      fillTransfer(job);
      // Replaces the real time, which makes the window repeatable. The lambda keeps its own copy
      // of the moment.
      job.clock = [now] { return now; };
      job.ausfuehrungsdatum = today.addDays(day.offset).toString(QStringLiteral("yyyyMMdd"));
      KvHBCIErrorPtr slot;
      EXPECT_EQ(job.validValues(&slot), day.valid) << day.offset;
      if (!day.valid) {
        // The ASSERT also protects the at(0) below, which needs at least one sub-error.
        ASSERT_EQ(subErrorTitles(slot), QStringList{QStringLiteral("Execution date") + kValue});
        EXPECT_EQ(slot->hbciSubErrors().at(0)->error_description(),
                  QStringLiteral("The execution date must lie between %1 and %2.")
                      .arg(today.addDays(1).toString(QStringLiteral("dd.MM.yyyy")),
                           today.addDays(90).toString(QStringLiteral("dd.MM.yyyy"))));
      }
    }
  }
  KvHBCI_HKTUE_JobValues job(parameters);
  fillTransfer(job);
  job.clock = [] { return QDateTime(QDate(2026, 6, 10), QTime(12, 0)); };
  // Each string breaks the yyyyMMdd form or names no real day, as 30 February does. "2026-06-20"
  // would lie inside the window if its separators were accepted, so it fails for its form alone.
  for (const char* unreadable : {"2026061", "20260230", "2026-06-20", "2026061X", ""}) {
    job.ausfuehrungsdatum = QString::fromLatin1(unreadable);
    EXPECT_FALSE(job.validValues(nullptr)) << unreadable;
  }
}

// Runs one-change variations of a valid SEPA transfer on the single transfer and on the standing
// order derived from it, which must both report the same titles.
TEST(KvHBCIJobValues, SepaTransferCheck) {
  struct Case {
    const char* name;
    std::function<void(KvHBCI_HKCCS_JobValues&)> change;
    QStringList titles;
  };
  const QString purpose = QStringLiteral("Purpose");
  // The smallest amount that passes is 0.01; 0.009 is refused and not rounded up. The purpose may
  // have 140 characters, and 141 is too long. Absent and empty differ again: an absent purpose is
  // reported for its characters, an empty one passes, and an absent name gives two errors.
  const Case cases[] = {
      {"valid", [](auto&) {}, {}},
      {"amount 0.01", [](auto& v) { v.amount = QStringLiteral("0.01"); }, {}},
      {"amount 0.00",
       [](auto& v) { v.amount = QStringLiteral("0.00"); },
       {QStringLiteral("Amount") + kValue}},
      {"amount 0.009",
       [](auto& v) { v.amount = QStringLiteral("0.009"); },
       {QStringLiteral("Amount") + kValue}},
      {"empty amount", [](auto& v) { v.amount = QString(); }, {QStringLiteral("Amount") + kLength}},
      {"unreadable amount", [](auto& v) { v.amount = QStringLiteral("abc"); }, {}},
      {"140 characters",
       [](auto& v) { v.remittanceInformation = QString(140, QLatin1Char('a')); },
       {}},
      {"141 characters",
       [](auto& v) { v.remittanceInformation = QString(141, QLatin1Char('a')); },
       {purpose + kLength}},
      {"name outside the set",
       [](auto& v) { v.creditorName = QStringLiteral("A&B"); },
       {kName + kChars}},
      {"umlauts pass", [](auto& v) { v.creditorName = QStringLiteral("M\u00fcller \u00df"); }, {}},
      {"absent name", [](auto& v) { v.creditorName.reset(); }, {kName + kLength, kName + kChars}},
      {"absent purpose", [](auto& v) { v.remittanceInformation.reset(); }, {purpose + kChars}},
      {"empty purpose", [](auto& v) { v.remittanceInformation = QString(); }, {}},
      {"wrong IBAN check digits pass",
       [](auto& v) { v.creditorAccIBAN = QStringLiteral("DE00123456781234567890"); },
       {}},
      {"no IBAN, BIC, currency",
       [](auto& v) {
         v.creditorAccIBAN.reset();
         v.creditorAgentBIC = QString();
         v.currency.reset();
       },
       {QStringLiteral("IBAN") + kLength, QStringLiteral("BIC") + kLength,
        QStringLiteral("Currency") + kLength}},
  };
  for (const Case& c : cases) {
    // Both kinds are held through a pointer to the base class, so one table of changes serves both
    // and the call reaches the check of the actual class.
    for (const bool standing : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (standing ? " standing" : ""));
      std::shared_ptr<KvHBCI_HKCCS_JobValues> job =
          standing ? std::make_shared<KvHBCI_HKCDE_JobValues>(
                         std::make_shared<KvHBCIParameterObject>(QVariantMap(), 1))
                   : std::make_shared<KvHBCI_HKCCS_JobValues>(
                         std::make_shared<KvHBCIParameterObject>(QVariantMap(), 1));
      // A valid starting point, restored for each case. The parameter object must be there as
      // well, because without it validation ends with the missing-parameters error and does not
      // report on the fields.
      job->creditorName = QStringLiteral("Max Mustermann");
      job->creditorAccIBAN = QStringLiteral("DE02120300000000202051");
      job->creditorAgentBIC = QStringLiteral("BYLADEM1001");
      job->amount = QStringLiteral("12.50");
      job->currency = QStringLiteral("EUR");
      job->remittanceInformation = QStringLiteral("Rechnung 4711 (Juni)");
      c.change(*job);
      KvHBCIErrorPtr slot;
      EXPECT_EQ(job->validValues(&slot), c.titles.isEmpty());
      EXPECT_EQ(subErrorTitles(slot), c.titles);
    }
  }
}

// An empty PIN must be refused and a filled one accepted, and the text of an error must not
// contain the PIN.
TEST(KvHBCIJobValues, NewPinStaysOutOfErrors) {
  KvHBCIJobHKPAE_ChangePIN change;
  // An empty buffer is set explicitly here; the catalogue covers the job on which no PIN was ever
  // set.
  change.setNewPIN(kvp::SecureBuffer());
  KvHBCIErrorPtr slot;
  EXPECT_FALSE(change.validValues(&slot));
  change.setNewPIN(kvp::SecureBuffer(u"s3cr3t"));
  EXPECT_TRUE(change.validValues(nullptr));
  ASSERT_TRUE(change.getNewPIN());
  // Compared inside the buffer, so the test does not need to turn the PIN into an ordinary string.
  EXPECT_TRUE(change.getNewPIN()->equals(u"s3cr3t"));
  ASSERT_TRUE(slot);
  EXPECT_FALSE(slot->description().contains(QStringLiteral("s3cr3t")));
}
