#include "Bundle.h"
#include "Localization.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class LocalizationTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath("localization/en");
    QFile file(dir.filePath("localization/en/Table.strings"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "// comment\n"
        "\"_PLAIN\" = \"Plain text\";\n"
        "  \"_ESCAPED\"=\"Line\\none \\\"quoted\\\" \\\\ end\";\n"
        "\"_UMLAUT\" = \"Gr\xc3\xbc\xc3\x9f"
        "e\";\n"
        "\"_BROKEN\" = \"no end\n");
    file.close();
    kvp::Bundle::setResourcesFolderForTesting(dir.path());
    kvp::Localization::reset();
  }
  void TearDown() override {
    kvp::Bundle::setResourcesFolderForTesting(QString());
    kvp::Localization::reset();
  }
  QTemporaryDir dir;
};

TEST_F(LocalizationTest, ReadsEntriesWithEscapesAndUtf8) {
  EXPECT_EQ(kvp::Localization::localizedString("_PLAIN", "Table"), "Plain text");
  EXPECT_EQ(kvp::Localization::localizedString("_ESCAPED", "Table"), "Line\none \"quoted\" \\ end");
  EXPECT_EQ(kvp::Localization::localizedString("_UMLAUT", "Table"),
            QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                              "e"));
}

TEST_F(LocalizationTest, MissingKeysAnswerKeyDefaultOrEmpty) {
  EXPECT_EQ(kvp::Localization::localizedString("_BROKEN", "Table"), "_BROKEN");
  EXPECT_EQ(kvp::Localization::localizedString("_NONE", "NoSuchTable"), "_NONE");
  EXPECT_EQ(kvp::Localization::localizedString("_NONE", "Table", "fallback"), "fallback");
  EXPECT_EQ(kvp::Localization::localizedStringOrEmpty("_NONE", "Table"), "");
}

TEST_F(LocalizationTest, ResourcePathsStayInsideTheFolder) {
  EXPECT_FALSE(kvp::Bundle::pathForResource("Table", "strings", "localization/en").isEmpty());
  EXPECT_TRUE(kvp::Bundle::pathForResource("../Table", "strings", "localization/en").isEmpty());
  EXPECT_TRUE(kvp::Bundle::pathForResource("Table", "strings", "../en").isEmpty());
  EXPECT_TRUE(kvp::Bundle::pathForResource("Missing", "strings", "localization/en").isEmpty());
}

}  // namespace
