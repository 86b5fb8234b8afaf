// Creating IBANs for 1,000,000 (bank code, account number) pairs over a fixture directory, half
// at standard-rule banks (one per check-digit method) and half at banks with bank rules, beside the
// bare check-digit method of the same numbers. The counter "per_item" is the time of one item.
#include "KvIBANAccountNumberChecker.h"
#include "KvIBANBankDirectory.h"
#include "KvIBANCreationManager.h"

#include <benchmark/benchmark.h>

#include <QtCore/QHash>
#include <QtCore/QString>

#include <random>
#include <vector>

namespace {

// Two benchmarks walk the same list of bank code and account number pairs, one creating a whole
// IBAN and the other running just the check-digit method, so their difference shows what the
// creation adds. The first call of items() builds the list and also installs the fixture directory
// that the IBAN creation is to look banks up in. Both benchmarks therefore call items() before
// their timed loop, and a new benchmark that creates IBANs has to do the same.
constexpr int kItems = 1000000;

struct Entry {
  int rule;
  int method;
};

// Answers lookups from a hash keyed by bank code and ignores the country. An unknown code gives
// nullopt, which is different from a known bank whose rule or method is 0. A known bank gets a
// default-made MainBank.
class FixtureDirectory final : public KvIBANBankDirectory {
 public:
  QHash<QString, Entry> banks;
  std::optional<int> ibanRuleForBankIDCountry(const QString& id, int) const override {
    const auto it = banks.constFind(id);
    return it == banks.cend() ? std::nullopt : std::optional<int>(it->rule);
  }
  std::optional<int> pruefzifferMethodeForBankIDCountry(const QString& id, int) const override {
    const auto it = banks.constFind(id);
    return it == banks.cend() ? std::nullopt : std::optional<int>(it->method);
  }
  bool isBankMarkedForDeletionForBankIDCountry(const QString&, int) const override { return false; }
  std::optional<MainBank> mainBankForBankIDCountry(const QString& id, int) const override {
    return banks.contains(id) ? std::optional<MainBank>(MainBank{}) : std::nullopt;
  }
};

struct Item {
  QString blz;
  QString kto;
  // Copied from the directory, so the bare check needs no bank lookup inside its timed loop.
  int method;
};

const std::vector<Item>& items() {
  static const std::vector<Item> list = [] {
    auto directory = std::make_shared<FixtureDirectory>();
    std::vector<QString> codes;
    // The standard banks get made-up consecutive codes, 20000000 to 20000018, one for each of the
    // 19 methods. They must not coincide with a code in ruleBanks, as a second insert would
    // replace the first entry.
    int next = 20000000;
    for (const char* code : {"00", "01", "02", "03", "06", "09", "10", "13", "17", "24", "28", "32",
                             "63", "76", "88", "A2", "B8", "C7", "D9"}) {
      const QString blz = QString::number(next++);
      directory->banks.insert(
          blz, {0, KvIBANAccountNumberChecker::methodNumberForCode(QString::fromLatin1(code))});
      codes.push_back(blz);
    }
    // Has to be taken before the rule banks are appended: indexes below it are standard banks,
    // those from it on are banks with rules.
    const std::size_t standardBanks = codes.size();
    // Bank-rule banks with real-looking codes where a rule looks at the code.
    const std::pair<const char*, int> ruleBanks[] = {
        {"10040000", 503},  {"37050198", 700},  {"50070010", 2000}, {"10020890", 3101},
        {"21060237", 5401}, {"55050000", 5300}, {"13091054", 3000}, {"10010111", 5600},
        {"30060010", 4900}, {"68351976", 900}};
    for (const auto& [blz, rule] : ruleBanks) {
      // These banks carry method number 0, and BM_MethodCheckOnly uses that number for their half
      // of the items.
      directory->banks.insert(QString::fromLatin1(blz), {rule, 0});
      codes.push_back(QString::fromLatin1(blz));
    }
    // This bank is in the directory but not in codes, so no item is drawn for it; a lookup by its
    // code still finds it.
    directory->banks.insert(QStringLiteral("60050101"), {2500, 0});
    KvIBANBankDirectory::install(directory);

    std::mt19937 rng(4116);
    std::vector<Item> v;
    v.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
      const bool standard = i % 2 == 0;
      // Even items draw from indexes 0 to 18, odd ones from 19 to 28. Both branches are elements
      // of codes, so the reference copies nothing and stays valid, as codes no longer grows here.
      const QString& blz = standard ? codes[rng() % standardBanks]
                                    : codes[standardBanks + rng() % (codes.size() - standardBanks)];
      const int length = 1 + int(rng() % 10);
      QString kto(length, QLatin1Char('0'));
      for (int k = 0; k < length; ++k) kto[k] = QLatin1Char(char('0' + rng() % 10));
      v.push_back({blz, kto, directory->banks.value(blz).method});
    }
    return v;
  }();
  return list;
}

void BM_CreateIBAN(benchmark::State& state) {
  const auto& list = items();
  for (auto _ : state) {
    int made = 0;
    for (const Item& item : list)
      made += !KvIBANCreationManager::createIBANForBLZAndKTOAndCountryWithError(item.blz, item.kto,
                                                                                280, nullptr)
                   .isNull();
    benchmark::DoNotOptimize(made);
  }
  // This flag multiplies by the number of iterations itself, so the value is the items of a single
  // pass. Five iterations in 10 s give 5,000,000 / 10 = 500,000 per second, inverted 2 µs per
  // item.
  state.counters["per_item"] = benchmark::Counter(
      double(kItems), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MethodCheckOnly(benchmark::State& state) {
  const auto& list = items();
  for (auto _ : state) {
    int valid = 0;
    for (const Item& item : list) {
      int returnValue = 0;
      valid +=
          !KvIBANAccountNumberChecker::isCorrectAccountNumberForCheckValueCalculationReturnValue(
               item.kto, item.method, &returnValue)
               .isNull();
    }
    benchmark::DoNotOptimize(valid);
  }
  state.counters["per_item"] = benchmark::Counter(
      double(kItems), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CreateIBAN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodCheckOnly)->Unit(benchmark::kMillisecond);

}  // namespace
