// Bank code, BIC, OFX bank and separator completion over a generated bank directory, and the
// "contains, ignoring case and diacritics" matcher against python's unicodedata.
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QTextStream>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <memory>

#include "EditorsTestSupport.h"
#include "KvAutocompletionView.h"
#include "KvAutocompletionViewTableCell.h"
#include "KvBankInfoBank.h"
#include "KvBankleitzahlAutocompletionCtrl.h"
#include "KvBicAutoCompletionCtrl.h"
#include "KvCOnlineManagerInterface.h"
#include "KvImportSeparatorCharAutoCompletionCtrl.h"
#include "KvLabel.h"
#include "KvOFXBankInfoBank.h"
#include "KvOFXBankNameAutoCompletionCtrl.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvView.h"
#include "StringMatching.h"

namespace {

using BankPtr = std::shared_ptr<KvBankInfoBank>;
using OFXBankPtr = std::shared_ptr<KvOFXBankInfoBank>;
constexpr int kFolded = 3;  // case and diacritics ignored

// KV_TEST_DATA_DIR has to be a plain string literal: QStringLiteral joins it to "/fixtures/" at
// compile time. The name is read as Latin-1.
QString fixture(const char* name) {
  return QStringLiteral(KV_TEST_DATA_DIR "/fixtures/") + QString::fromLatin1(name);
}

// The bank directories as the online manager searches them.
class Directory : public KvCOnlineManagerInterface {
 public:
  // Public, so a test can replace the loaded banks or fill in OFX banks of its own before it
  // searches.
  QList<BankPtr> banks;
  QList<OFXBankPtr> ofxBanks;
  // One entry for each name search, in call order. An empty list therefore shows that no name
  // search took place.
  QStringList countries;

  // The country is recorded but filters nothing. Name and city are tested in one condition, so a
  // bank that matches by both is still found once per search.
  QList<BankPtr> findBanksWithNameCountry(const QString& text, int country) override {
    countries << QString::number(country);
    QList<BankPtr> found;
    for (const BankPtr& b : banks) {
      if (kvp::StringMatching::search(b->name(), text, kFolded,
                                      kvp::StringMatching::SearchMode::Contains) ||
          kvp::StringMatching::search(b->city(), text, kFolded,
                                      kvp::StringMatching::SearchMode::Contains)) {
        found << b;
      }
    }
    return found;
  }
  // Every string starts with the empty string, so without the isEmpty() test an empty text would
  // find all banks. Case is ignored: "mark" finds a BIC that begins with MARK. The country plays
  // no part.
  QList<BankPtr> findBanksWithPrefixBICCountry(const QString& text, int) override {
    QList<BankPtr> found;
    for (const BankPtr& b : banks) {
      if (!text.isEmpty() && b->bic().startsWith(text, Qt::CaseInsensitive)) found << b;
    }
    return found;
  }
  // Unlike the BIC search there is no test for an empty text, so an empty text returns every bank,
  // in directory order.
  QList<BankPtr> findBanksWithPrefixBankIDCountry(const QString& text, int) override {
    QList<BankPtr> found;
    for (const BankPtr& b : banks) {
      if (b->bank_id().startsWith(text)) found << b;
    }
    return found;
  }
  // The name and the FID and ORG of each online service are gathered into one flag, and the bank
  // is added after the inner loop. A bank with several matching services is thus found once.
  // Results keep the order of ofxBanks, so any sorting seen in a list was done by the controller.
  QList<OFXBankPtr> findOFXBanksWithString(const QString& text) override {
    QList<OFXBankPtr> found;
    for (const OFXBankPtr& b : ofxBanks) {
      bool match = kvp::StringMatching::search(b->name(), text, kFolded,
                                               kvp::StringMatching::SearchMode::Contains);
      for (const auto& s : b->onlineServices()) {
        match = match ||
                kvp::StringMatching::search(s.fid, text, kFolded,
                                            kvp::StringMatching::SearchMode::Contains) ||
                kvp::StringMatching::search(s.org, text, kFolded,
                                            kvp::StringMatching::SearchMode::Contains);
      }
      if (match) found << b;
    }
    return found;
  }
};

// Reads semicolon-separated lines of exactly five fields: bank code, BIC, name, city and a flag
// that is true for "1" alone. Lines with another number of fields are skipped without a message,
// and a file that can't be opened gives an empty list; the count of 50 in SetUp() catches both.
QList<BankPtr> loadDirectory() {
  QList<BankPtr> banks;
  QFile file(fixture("bank_directory.csv"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return banks;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split(';');
    if (f.size() == 5)
      banks << std::make_shared<KvBankInfoBank>(f[0], f[1], f[2], f[3], f[4] == "1");
  }
  return banks;
}

// Keeps order and duplicates, which the tests compare. Each entry must hold a BankPtr: for another
// type value() returns a null pointer, which is dereferenced here.
QStringList codes(const QVariantList& entries) {
  QStringList out;
  for (const QVariant& v : entries) out << v.value<BankPtr>()->bank_id();
  return out;
}

// googletest builds a new fixture for each test, so a test may change the directory or the field
// without affecting the next one. Controllers are locals of the test bodies and are destroyed
// before the members they point to.
class BankLists : public testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can use the field and the
  // directory without checking them again.
  void SetUp() override {
    directory.banks = loadDirectory();
    ASSERT_EQ(directory.banks.size(), 50);
    window = std::make_unique<KvView>(QRectF(0, 0, 400, 300));
    field = new KvTextField(QRectF(20, 20, 200, 22));
    window->addSubview(field);
    window->show();
  }
  // Writes the text and asks for completions at once, as Ctrl+Space does.
  void search(KvBasicAutocompletionCtrl& ctrl, const QString& text) {
    // The request below passes only the field, so the text must already be in it.
    field->setText(text);
    ctrl.autocompletionShouldShowForTextField(*field);
  }

  Directory directory;
  std::unique_ptr<KvView> window;
  KvTextField* field = nullptr;
  QObject owner;
  QVariantList chosen;
};

TEST_F(BankLists, DigitsListBankCodesByPrefixLowestFirstAndTheEighthDigitCloses) {
  KvBankleitzahlAutocompletionCtrl ctrl(
      field, nullptr, &directory, [&](const QVariant& v) { chosen << v; }, &owner);
  EXPECT_EQ(ctrl.neededTimeToOpen(), 0.4);
  search(ctrl, "3");
  ASSERT_NE(ctrl.autocompletionView(), nullptr);
  const QStringList listed = codes(ctrl.autocompletionView()->completionObjects());
  ASSERT_FALSE(listed.isEmpty());
  for (const QString& code : listed) EXPECT_TRUE(code.startsWith('3')) << code.toStdString();
  // The comparison is numeric and strict, so two equal codes side by side would fail as well.
  for (int i = 1; i < listed.size(); ++i)
    EXPECT_LT(listed[i - 1].toLongLong(), listed[i].toLongLong());
  EXPECT_EQ(ctrl.autocompletionView()->windowFrame().width(), 260);  // the minimum width
  EXPECT_EQ(directory.countries.size(), 0);                          // digits search no names

  // Seven digits are still a prefix of at least the first listed code, so the list stays. The
  // eighth digit closes it although that bank still matches.
  search(ctrl, listed.first().left(7));
  ASSERT_NE(ctrl.autocompletionView(), nullptr);
  search(ctrl, listed.first());  // eight digits: a whole bank code
  EXPECT_EQ(ctrl.autocompletionView(), nullptr);
  // Opens the list again; otherwise the check after clearing would pass on a list that was already
  // closed.
  search(ctrl, "3");
  search(ctrl, "");  // clearing closes
  EXPECT_EQ(ctrl.autocompletionView(), nullptr);
}

TEST_F(BankLists, LettersFindNameCityAndBicAndABankFoundTwiceIsListedTwiceSideBySide) {
  KvBankleitzahlAutocompletionCtrl ctrl(
      field, nullptr, &directory, [&](const QVariant& v) { chosen << v; }, &owner);
  search(ctrl, "mark");  // "Markbank …" by name and MARKDEF1… by BIC
  ASSERT_NE(ctrl.autocompletionView(), nullptr);
  const QStringList listed = codes(ctrl.autocompletionView()->completionObjects());
  EXPECT_EQ(directory.countries, QStringList({"280"}));
  // Each Markbank is expected twice, once from the name search and once from the BIC search.
  // Sorting puts the copies side by side: codes A < B give A, A, B, B. The comparison also fails
  // if some other bank is listed.
  QStringList markbanks;
  for (const BankPtr& b : directory.banks) {
    if (b->name().startsWith("Markbank")) markbanks << b->bank_id() << b->bank_id();
  }
  std::sort(markbanks.begin(), markbanks.end(),
            [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
  EXPECT_EQ(listed, markbanks);
  // "köln" and "KOLN" find the same banks by city.
  search(ctrl, "köln");
  const QStringList withAccent = codes(ctrl.autocompletionView()->completionObjects());
  search(ctrl, "KOLN");
  EXPECT_EQ(codes(ctrl.autocompletionView()->completionObjects()), withAccent);
  // Two empty lists would be equal too, so the comparison above needs at least one bank to mean
  // anything.
  EXPECT_FALSE(withAccent.isEmpty());

  // The rows: the code above "name (city)"; the choice writes the code.
  KvOsxTableView* table = ctrl.autocompletionView()->tableView()->osxTableView();
  auto* cell = dynamic_cast<KvAutocompletionViewTableCell*>(table->viewAtRow(0));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->objectName(), "BankInfoAutocompletionView");
  // Holds its own shared pointer, so the bank can be compared after the choice has closed the
  // list.
  const BankPtr first = ctrl.autocompletionView()->completionObjects().first().value<BankPtr>();
  EXPECT_EQ(cell->textLabel()->text(), first->bank_id());
  EXPECT_EQ(cell->detailTextLabel()->text(), first->name() + " (" + first->city() + ")");
  ctrl.userDidSelectAutocompletionObject(ctrl.autocompletionView()->completionObjects().first());
  EXPECT_EQ(field->text(), first->bank_id());
  ASSERT_EQ(chosen.size(), 1);
  // Compares pointers: the handler must receive the very bank that was listed, not an equal copy.
  EXPECT_EQ(chosen.first().value<BankPtr>(), first);
  EXPECT_EQ(ctrl.autocompletionView(), nullptr);
}

// The codes fall from 19999999 in steps of 1999 to 10006998, so all 5000 have eight digits and
// start with 1. The directory returns the highest first: cutting to 1000 before sorting would keep
// the wrong end. The right result runs from 10006998 up to 12003999, the codes for i = 4999 down
// to 4000.
TEST_F(BankLists, TheCapKeepsTheLowest1000Codes) {
  QList<BankPtr> many;
  for (int i = 0; i < 5000; ++i) {
    many << std::make_shared<KvBankInfoBank>(QString::number(19999999 - i * 1999),
                                             "BIC" + QString::number(i),
                                             "Bank " + QString::number(i), "Stadt");
  }
  directory.banks = many;
  KvBankleitzahlAutocompletionCtrl ctrl(field, nullptr, &directory, nullptr, nullptr);
  const QStringList listed = codes(ctrl.entriesForText("1"));
  ASSERT_EQ(listed.size(), 1000);
  QStringList all;
  for (const BankPtr& b : many) {
    if (b->bank_id().startsWith('1')) all << b->bank_id();
  }
  std::sort(all.begin(), all.end(),
            [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
  EXPECT_EQ(listed, all.mid(0, 1000));
  KvBicAutoCompletionCtrl bic(field, nullptr, &directory, nullptr, nullptr);
  // No BIC here starts with "bank", but all 5000 names contain it. The BICs all differ, so merging
  // equal ones removes nothing and the cap alone brings the result down to 1000.
  EXPECT_EQ(bic.entriesForText("bank").size(), 1000);
}

TEST_F(BankLists, BicListsEachBicOncePrefixMatchesFirstMarkedLast) {
  KvBicAutoCompletionCtrl ctrl(
      field, nullptr, &directory, [&](const QVariant& v) { chosen << v; }, &owner);
  const QString text = "de";  // DEUTDEFF… by BIC; Landesbank and Deutsche Bank branches by name
  const QVariantList entries = ctrl.entriesForText(text);
  ASSERT_FALSE(entries.isEmpty());
  QSet<QString> bics;
  // True until the first BIC without the prefix. From then on, a BIC with the prefix is out of
  // place.
  bool prefixGroup = true;
  for (int i = 0; i < entries.size(); ++i) {
    const BankPtr b = entries[i].value<BankPtr>();
    EXPECT_FALSE(bics.contains(b->bic())) << b->bic().toStdString();
    bics.insert(b->bic());
    const bool prefix = b->bic().startsWith("DE");
    if (!prefix) prefixGroup = false;
    EXPECT_TRUE(prefix || !prefixGroup || i == 0);
    EXPECT_FALSE(prefix && !prefixGroup)
        << "a prefix match after the others: " << b->bic().toStdString();
    // Neighbours are compared only within the same group, since a marked prefix match may rightly
    // stand before an unmarked bank of the second group. Inside a group unmarked (0) comes before
    // marked (1), then BICs rise strictly, as none occurs twice.
    if (i > 0) {
      const BankPtr a = entries[i - 1].value<BankPtr>();
      if (a->bic().startsWith("DE") == prefix) {
        EXPECT_LE(int(a->marked_to_delete()), int(b->marked_to_delete()));
        if (a->marked_to_delete() == b->marked_to_delete()) {
          EXPECT_LT(a->bic(), b->bic());
        }
      }
    }
  }
  // Every BIC the directory has for these searches is listed.
  QSet<QString> expected;
  // Runs the same two searches directly. The set merges branches that share a BIC, so it can be
  // compared with the list, which holds each BIC once.
  for (const BankPtr& b : directory.findBanksWithPrefixBICCountry(text, 280) +
                              directory.findBanksWithNameCountry(text, 280)) {
    expected.insert(b->bic());
  }
  EXPECT_EQ(bics, expected);
  // With no marked bank among the entries, the check that marked ones come last would hold without
  // testing anything.
  bool anyMarked = false;
  for (const QVariant& v : entries) anyMarked = anyMarked || v.value<BankPtr>()->marked_to_delete();
  EXPECT_TRUE(anyMarked);  // the fixture's marks take part

  search(ctrl, text);
  ASSERT_NE(ctrl.autocompletionView(), nullptr);
  ctrl.userDidSelectAutocompletionObject(entries.first());
  EXPECT_EQ(field->text(), entries.first().value<BankPtr>()->bic());
  search(ctrl, "nothing like it");
  EXPECT_EQ(ctrl.autocompletionView(), nullptr);
}

TEST_F(BankLists, OfxBanksByNameFidOrOrgSortedByName) {
  // Zürcher stands before Atlantic here, so the expected order can't come from the directory.
  // Midland matches "zur" in none of its texts and must be missing.
  directory.ofxBanks = {
      std::make_shared<KvOFXBankInfoBank>("Zürcher Credit",
                                          QList<KvOFXBankInfoBank::OnlineService>{{"9001", "ZCU"}}),
      std::make_shared<KvOFXBankInfoBank>(
          "Atlantic Trust", QList<KvOFXBankInfoBank::OnlineService>{{"1234", "ZURI"}}),
      std::make_shared<KvOFXBankInfoBank>("Midland Savings",
                                          QList<KvOFXBankInfoBank::OnlineService>{{"5555", "MID"}}),
  };
  KvOFXBankNameAutoCompletionCtrl ctrl(
      field, nullptr, &directory, [&](const QVariant& v) { chosen << v; }, &owner);
  search(ctrl, "zur");  // "Zürcher" by name, "ZURI" by ORG
  ASSERT_NE(ctrl.autocompletionView(), nullptr);
  const QVariantList entries = ctrl.autocompletionView()->completionObjects();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].value<OFXBankPtr>()->name(), "Atlantic Trust");
  EXPECT_EQ(entries[1].value<OFXBankPtr>()->name(), "Zürcher Credit");
  auto* cell = dynamic_cast<KvAutocompletionViewTableCell*>(
      ctrl.autocompletionView()->tableView()->osxTableView()->viewAtRow(0));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->detailTextLabel()->text(), "1234 ZURI");
  EXPECT_FALSE(cell->isLastRow());
  EXPECT_TRUE(dynamic_cast<KvAutocompletionViewTableCell*>(
                  ctrl.autocompletionView()->tableView()->osxTableView()->viewAtRow(1))
                  ->isLastRow());
  ctrl.userDidSelectAutocompletionObject(entries[1]);
  EXPECT_EQ(field->text(), "Zürcher Credit");
  // Without an online manager nothing is searched or shown.
  ctrl.setOnlineManager(nullptr);
  // The same text found two banks above, so the missing manager is what keeps the list closed.
  search(ctrl, "zur");
  EXPECT_EQ(ctrl.autocompletionView(), nullptr);
}

TEST_F(BankLists, SeparatorEntriesInTableOrderWithTheTextAsAnArgument) {
  KvImportSeparatorCharAutoCompletionCtrl ctrl(
      field, nullptr, [&](const QVariant& v) { chosen << v; }, &owner);
  // The optional is dereferenced unchecked, so pass only entries from the controller's own table;
  // an invalid variant has no text, as checked below.
  const auto represented = [](const QVariantList& entries) {
    QStringList out;
    for (const QVariant& e : entries)
      out << *KvImportSeparatorCharAutoCompletionCtrl::representedTextForObject(e);
    return out;
  };
  struct Case {
    QString text;
    QStringList found;
  };
  // The text may match anywhere in a name, so "CO" finds Semicolon, and it may also be the
  // separator itself, as with ";" or a real tab. Placeholders, quotes and OR count as ordinary
  // characters and find nothing.
  const Case cases[] = {
      {"o", {";", ",", ":"}},  // Semicolon, Comma, Colon
      {"CO", {";", ",", ":"}}, {"tab", {"TAB"}}, {"\t", {"TAB"}},  {";", {";"}}, {"%@", {}},
      {"\" OR \"", {}},        {"x' OR 'a", {}}, {"ÇÓMMA", {","}},  // case and accents ignored
  };
  for (const Case& c : cases)
    EXPECT_EQ(represented(ctrl.entriesForText(c.text)), c.found) << c.text.toStdString();

  // The tab is the second table entry, yet it is absent from the results for "o": a search leaves
  // entries out but keeps the table's order.
  EXPECT_EQ(KvImportSeparatorCharAutoCompletionCtrl::charForObject(ctrl.autoCompletionArray()[1]),
            u'\t');
  EXPECT_EQ(KvImportSeparatorCharAutoCompletionCtrl::charForObject(QVariant("text")), 0);
  EXPECT_FALSE(
      KvImportSeparatorCharAutoCompletionCtrl::representedTextForObject(QVariant()).has_value());

  ctrl.doAutocompletionWithoutString();
  ASSERT_NE(ctrl.autocompletionView(), nullptr);
  EXPECT_EQ(ctrl.autocompletionView()->completionObjects().size(), 4);
  EXPECT_EQ(ctrl.autocompletionView()->windowFrame().width(), 210);  // the field's 200 + margins
  search(ctrl, "co");
  EXPECT_EQ(ctrl.autocompletionView()->completionObjects().size(), 3);
  search(ctrl, "");  // clearing keeps the list as it is
  ASSERT_NE(ctrl.autocompletionView(), nullptr);
  // Still three, not four: clearing neither closes the list, as it does for bank codes, nor brings
  // back the whole table.
  EXPECT_EQ(ctrl.autocompletionView()->completionObjects().size(), 3);
  search(ctrl, "zz");  // nothing: the list closes
  EXPECT_EQ(ctrl.autocompletionView(), nullptr);
}

TEST(FoldMatching, AgreesWithUnicodedataOrListsTheReason) {
  QFile file(fixture("fold_table.tsv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  in.setEncoding(QStringConverter::Utf8);
  // Where the object graph's folding knowingly differs from python's: it folds one character to
  // one (simple case folding, the same in memory and in the store's SQL functions), so "ß" does
  // not become "ss" and the "ﬁ" ligature (a compatibility character, not decomposed by NFD) stays
  // one character. python's casefold() maps both to two characters.
  const QSet<QString> known = {"straße|strasse", "straße|SS", "STRASSE|straß", "ﬁnance|fin"};
  // Counts the rows really compared, because an empty or cut-off table would otherwise pass with
  // no disagreements.
  int rows = 0;
  QStringList disagreements;
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.startsWith('#') || line.isEmpty()) continue;
    const QStringList f = line.split('\t');
    // Stops at a malformed row before f[1] and f[2] are read, which could be out of range.
    ASSERT_EQ(f.size(), 3) << line.toStdString();
    ++rows;
    const bool expected = f[2] == "1";
    const bool actual =
        kvp::StringMatching::search(f[0], f[1], kFolded, kvp::StringMatching::SearchMode::Contains);
    // Disagreements are collected rather than failed one by one, so a single run reports them all.
    // A known pair is skipped whichever way it turns out. The key is text, "|", search text, in
    // the table's column order.
    if (actual != expected && !known.contains(f[0] + "|" + f[1])) {
      disagreements << f[0] + " / " + f[1] + (expected ? " should match" : " should not match");
    }
  }
  EXPECT_GT(rows, 400);
  EXPECT_TRUE(disagreements.isEmpty()) << disagreements.join("\n").toStdString();
}

}  // namespace
