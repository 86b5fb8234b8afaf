#pragma once

#include "ImportTestSupport.h"

#include "../database/DatabaseTestSupport.h"

#include "KvCImportMT940GuiCtrlProtocol.h"
#include "KvCImportMT940Manager.h"
#include "KvCMT940DataObject.h"
#include "KvCMT940FileReader.h"
#include "KvHBCIFormats.h"

#include <set>

namespace mt940test {

// The MT940 import window as a script: it keeps the key list as the window does (union of the
// lines' keys, sorted, former codes kept, new keys at their default code), records what it is sent
// and answers with the options and codes the test set.
class ScriptedMT940Window : public KvCImportMT940GuiCtrlProtocol {
 public:
  KvCImportMT940Manager* manager = nullptr;
  QVariantMap options;
  QStringList keys;
  QVariantList codes;
  bool acceptOnShow = false;
  QStringList calls;
  QList<QVariantMap> progress;
  QList<QVariantMap> settingsSeen;

  void showMT940ImportGuiSettings() override {
    calls << "show";
    if (acceptOnShow)
      QTimer::singleShot(0, [this] {
        if (manager) manager->acceptImportSettings();
      });
  }
  void dismissMT940ImportGuiSettings() override { calls << "dismiss"; }
  void updateGUIWithSettings(const QVariantMap& settings) override {
    settingsSeen << settings;
    // As the window: in split mode a stored mapping replaces the table's keys and codes.
    const QStringList newKeys = settings.value("mappingKeys").toStringList();
    const QVariantList newCodes = settings.value("mappingNumbers").toList();
    if (manager && !manager->read86FieldAsOneField() && !newKeys.isEmpty() &&
        newKeys.size() == newCodes.size()) {
      keys = newKeys;
      codes = newCodes;
    }
  }
  void showImportProgress() override { calls << "progress"; }
  void dismissImportProgress() override { calls << "done"; }
  void updateProgressWithInfo(const QVariantMap& info) override { progress << info; }
  QVariantMap importSettings() override { return options; }
  void dataObjectsChanged() override {
    calls << "records";
    if (!manager) return;
    std::set<QString> all;
    for (const auto& record : manager->dataObjects())
      if (record->strings_dict())
        for (auto it = record->strings_dict()->cbegin(); it != record->strings_dict()->cend(); ++it)
          all.insert(it.key());
    QStringList newKeys(all.begin(), all.end());
    QVariantList newCodes;
    for (const QString& key : newKeys) {
      const qsizetype old = keys.indexOf(key);
      newCodes << (old >= 0 ? codes[old]
                            : QVariant(KvCImportMT940Manager::defaultMappingTagForKey(key)));
    }
    keys = newKeys;
    codes = newCodes;
  }
  void split86FieldModusChanged() override { calls << "mode"; }
  std::optional<QStringList> mappingKeys() override { return keys; }
  std::optional<QVariantList> mappingNumbers() override { return codes; }
  void setCode(const QString& key, quint64 code) {
    const qsizetype i = keys.indexOf(key);
    if (i >= 0) codes[i] = code;
  }
};

// The import fixture with the banking formats' MT940 reader installed, MT940 importers made by
// the factory and a recording database window.
class MT940Fixture : public importtest::ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    KvHBCIFormats::install();
    window = std::make_shared<dbtest::RecordingWindow>();
    db->setOpenDatabaseGuiCtrl(window);
    factory->importerMaker = nullptr;
  }
  void TearDown() override {
    mt940Managers.clear();
    ImportFixture::TearDown();
  }

  ScriptedMT940Window& newMT940Window() { return mt940Windows.emplace_back(); }
  KvCImportMT940Manager* newMT940Manager(const QUrl& file, ScriptedMT940Window* gui,
                                         KvCDAccount* target = nullptr) {
    auto manager =
        std::make_unique<KvCImportMT940Manager>(file, target ? target : account, db.get());
    manager->setGuiCtrlProvider([gui](KvCImportMT940Manager* m) {
      gui->manager = m;
      return gui;
    });
    mt940Managers.push_back(std::move(manager));
    return mt940Managers.back().get();
  }
  // Reads, accepts with `options` (and the codes set by `map` once the keys are known) and
  // waits for the end; false when it did not end.
  bool importMT940(const QUrl& file, const QVariantMap& options, bool oneField = true,
                   const std::function<void(ScriptedMT940Window&)>& map = {},
                   KvCDAccount* target = nullptr) {
    ScriptedMT940Window& gui = newMT940Window();
    gui.options = options;
    KvCImportMT940Manager* manager = newMT940Manager(file, &gui, target);
    if (!manager->importMT940File()) return false;
    manager->setRead86FieldAsOneField(oneField);
    if (map) map(gui);
    manager->acceptImportSettings();
    return waitFor([&] { return gui.calls.contains("done"); });
  }
  static QVariantMap mt940Options(bool filter = true, bool autoCategories = false,
                                  bool capitalize = false, bool mark = false) {
    return {{"auto_categories_mt940_import", autoCategories},
            {"capitalize_strings_mt940_import", capitalize},
            {"filter_double_entries_mt940_import", filter},
            {"mark_entries_mt940_import", mark}};
  }
  // One statement of the given :61: and :86: field pairs.
  static QByteArray statement(const QList<QPair<QByteArray, QByteArray>>& lines) {
    QByteArray data = ":20:STARTUMS\r\n:25:10020030/1234567\r\n:28C:1/1\r\n:60F:C150101EUR0,\r\n";
    for (const auto& [line61, line86] : lines) {
      data += ":61:" + line61 + "\r\n";
      if (!line86.isEmpty()) data += ":86:" + line86 + "\r\n";
    }
    return data + ":62F:C150131EUR0,\r\n-\r\n";
  }

  std::shared_ptr<dbtest::RecordingWindow> window;
  std::deque<ScriptedMT940Window> mt940Windows;
  std::vector<std::unique_ptr<KvCImportMT940Manager>> mt940Managers;
};

}  // namespace mt940test
