// Key-word assignment of 10,000 entries against 300 categories of 5 key words each, beside a bare
// loop that makes the same case-insensitive word comparisons over texts split beforehand.

#include "BenchRatioReporter.h"
#include "KvCAutoCategoryManager.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

#include <random>

namespace {

// Measures how long the manager takes to choose a category for each entry, against a plain count
// of equal words. Both benchmarks take their input from data(), which builds it once from a fixed
// seed and keeps it in two forms, joined for the manager and split for the bare loop. Each fetches
// it before its timed loop, so generating the texts is not measured.
constexpr int kEntries = 10000;
constexpr int kCategories = 300;
constexpr int kKeys = 5;

struct Data {
  QList<KvCAutoCategoryManager::Keys> keys;
  QList<KvCAutoCategoryManager::Texts> texts;
  QList<QStringList> splitKeys;
  QList<std::array<QStringList, 4>> splitTexts;
};

// Joins two to four syllables into 4 to 8 lower-case letters without a space, so splitting a
// joined text at its spaces gives back exactly these words.
QString word(std::mt19937& rng) {
  static const char* const syllables[] = {"ka", "re", "wi", "mo", "su", "la",
                                          "te", "no", "bi", "ra", "ge", "lu"};
  QString w;
  const int n = 2 + int(rng() % 3);
  for (int i = 0; i < n; ++i) w += QString::fromLatin1(syllables[rng() % 12]);
  return w;
}

const Data& data() {
  static const Data d = [] {
    Data result;
    std::mt19937 rng(7);
    for (int c = 0; c < kCategories; ++c) {
      QStringList words;
      for (int k = 0; k < kKeys; ++k) words << word(rng);
      result.keys << KvCAutoCategoryManager::keysFromKeyWords(words.join(u' '));
      result.splitKeys << words;
    }
    auto sentence = [&](int n) {
      QStringList words;
      // About one word in four is upper case, so a case-sensitive comparison would miss matches.
      for (int i = 0; i < n; ++i) words << (rng() % 4 == 0 ? word(rng).toUpper() : word(rng));
      return words.join(u' ');
    };
    for (int e = 0; e < kEntries; ++e) {
      // Braces evaluate the four calls from left to right, which keeps the random draws in one
      // order; an entry gets 4 + 3 + 1 + 2 = 10 words.
      KvCAutoCategoryManager::Texts t{sentence(4), sentence(3), sentence(1), sentence(2)};
      result.texts << t;
      result.splitTexts.push_back(
          {t.title.split(u' '), t.comment.split(u' '), t.tags.split(u' '), t.payee.split(u' ')});
    }
    return result;
  }();
  return d;
}

void BM_Categorise10000Against300(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    qsizetype found = 0;
    for (const KvCAutoCategoryManager::Texts& texts : d.texts)
      found += KvCAutoCategoryManager::bestCategoryIndex(d.keys, texts) >= 0;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_Categorise10000Against300)
    ->Name("Categorise10000Against300/Ours")
    ->Unit(benchmark::kMillisecond);

// Goes on after a hit and picks no category, so each pass makes all 10,000 * 300 * 5 * 10 = 150
// million comparisons.
void BM_BareComparisons(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    qsizetype hits = 0;
    for (const auto& texts : d.splitTexts)
      for (const QStringList& keys : d.splitKeys)
        for (const QString& key : keys)
          for (const QStringList& pieces : texts)
            for (const QString& piece : pieces)
              hits += piece.compare(key, Qt::CaseInsensitive) == 0;
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_BareComparisons)
    ->Name("Categorise10000Against300/BareLoop")
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return kvbench::runWithRatios(argc, argv, "BareLoop");
}
