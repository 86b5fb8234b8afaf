// Hostile QIF files through reading and all three phases: seeded mutations of a valid file
// (byte flips, truncation, lines without letters, huge lines, "^" storms, deep category paths,
// bracketed names, NUL, broken encodings) must end normally, leave the ledger sound and give
// no sanitizer report. KV_QIF_HOSTILE_CASES sets the number of cases (16 by default).
#include "QIFImportTestSupport.h"

#include "ImportOracle.h"

#include <random>

using namespace qiftest;

namespace {

const QByteArray kValid =
    "!Type:Cat\nNFood:Groceries\nDx\n^\n!Account\nNChecking\nTBank\n^\n!Type:Bank\n"
    "D1/5/2014\nT-50.00\nPShop\nMGroceries\nLFood:Groceries\nAaddr\nC*\n^\n"
    "D1/6/2014\nT-100.00\nL[Savings]\nMmove\n^\n"
    "D1/7/2014\nT-100.00\nSFood\n$-60.00\nS[Savings]\n$-40.00\n^\n"
    "!Account\nNSavings\nTCash\n^\n!Type:Cash\nD1/1/2014\nT500.00\nL[Savings]\n^\n"
    "D1/6/2014\nT100.00\nL[Checking]\nMmove\n^\n";

QByteArray mutateQifFile(std::mt19937& random, QByteArray bytes) {
  auto uniform = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const int kind = uniform(0, 9);
  switch (kind) {
    case 0:
      for (int i = 0; i < 8 && !bytes.isEmpty(); ++i)
        bytes[uniform(0, int(bytes.size()) - 1)] = char(uniform(0, 255));
      break;
    case 1:
      bytes.truncate(uniform(0, int(bytes.size())));
      break;
    case 2:
      bytes.insert(uniform(0, int(bytes.size())), "\n12345\n\n  \n-\n");
      break;
    case 3:
      bytes += "!Type:Bank\nD1/2/2014\nT1\nP" + QByteArray(200000, 'x') + "\n^\n";
      break;
    case 4:
      bytes += QByteArray(20000, '^').replace("^", "^\n");
      break;
    case 5: {
      QByteArray path = "a";
      for (int i = 0; i < 3000; ++i) path += ":l" + QByteArray::number(i % 7);
      bytes += "!Type:Cat\nN" + path + "\n^\n!Type:Bank\nD1/2/2014\nT1\nL" + path + "\n^\n";
      break;
    }
    case 6:
      bytes += "!Type:Bank\nD1/2/2014\nT1\nL[]\n^\nD1/2/2014\nT2\nL[[Checking]]\nS[\n$x\n^\n";
      break;
    case 7:
      bytes.insert(uniform(0, int(bytes.size())), QByteArray("\0\0D\0", 4));
      break;
    case 8:
      bytes.insert(uniform(0, int(bytes.size())), "\xc3\x28\xff\xfe\xed\xa0\x80");
      break;
    default:
      bytes +=
          "!Type:Bank\nD99/99/99\nT1e400\n^\nD1/2'\nT--1\n^\nD\nT\n^\nD1/2/"
          "2014\nT99999999999999999999999999999999999999999\n^\n"
          "D1/2/2014\nT1\nN\nP\nM\nA\nA\nL\nS\nE\n$\n^\n";
      break;
  }
  return bytes;
}

class QIFImportHostile : public QIFFixture {};

TEST_F(QIFImportHostile, MutatedFilesEndNormally) {
  const int cases = qEnvironmentVariableIsSet("KV_QIF_HOSTILE_CASES")
                        ? qEnvironmentVariableIntValue("KV_QIF_HOSTILE_CASES")
                        : 16;
  const int seed = oracleSeed();
  std::mt19937 random{quint32(seed)};
  for (int c = 0; c < cases; ++c) {
    QByteArray bytes = mutateQifFile(random, kValid);
    if (c % 3 == 0) bytes = mutateQifFile(random, bytes);
    SCOPED_TRACE("seed " + std::to_string(seed) + " case " + std::to_string(c));
    QIFWindow& window = newQIFWindow();
    KvCImportQIFManager* manager =
        newQIFManager(writeFile(QStringLiteral("h%1.qif").arg(c), bytes), &window);
    manager->importQIFFile();
    ASSERT_EQ(window.calls, QStringList{"show"});
    // Every format once, as a window would offer them.
    manager->updateImportSettingsFromGUI({{"DateFormat", c % 11}, {"NumberFormat", c % 5}});
    window.choices = standardChoices();
    window.choices.insert("AutoAssingCategory", c % 2 == 0);
    manager->acceptImportSettings();
    ASSERT_TRUE(
        waitFor([&] { return window.calls.contains("done") && !manager->isImportRunning(); }));
    ASSERT_EQ(allLedgerFaults(), QString());
    // Each case on its own: the accepted formats would otherwise carry over.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCImportQIFManager::kLastSettingsKey);
  }
}

}  // namespace
