#pragma once

#include <gtest/gtest.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtTest/QTest>

#include <memory>

#include "BRAds.h"
#include "KvAppPreferences.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCheckbox.h"
#include "KvColor.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace kvpreftest {

inline kvp::UserDefaults& defaults() { return kvp::UserDefaults::standardUserDefaults(); }

// Every notification posted while it lives, as (name, "ChangedKey"), leaving out the user
// defaults' own change notices.
class RecordingObserver {
 public:
  RecordingObserver() {
    kvp::NotificationCenter::defaultCenter().addObserver(
        QString(), nullptr,
        [this](const kvp::Notification& note) {
          if (note.name == kvp::UserDefaults::didChangeNotification()) return;
          posts.append({note.name, note.userInfo.value(QStringLiteral("ChangedKey")).toString()});
          senders.append(note.sender);
        },
        &context_);
  }
  QList<QPair<QString, QString>> posts;
  QList<const void*> senders;

 private:
  QObject context_;
};

// A fresh preferences domain for each test: every key of the table and the additions removed.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override { clearAll(); }
  void TearDown() override { clearAll(); }
  static void clearAll() {
    for (const KvAppPreferences::Entry& entry : KvAppPreferences::table())
      defaults().removeObjectForKey(entry.key);
    defaults().removeObjectForKey(KvCDatabaseManagerInterface::cloudFolderPathKey());
    defaults().removeObjectForKey(BRAds::makerMessagesAllowedKey());
    KvColor::reloadKavaroColors();
  }
};

// Picks the item of `tag` as the user would in the open menu.
inline void choose(KvPopUpButton* popUp, qint64 tag) {
  ASSERT_NE(popUp, nullptr);
  KvMenuItem* item = popUp->menu()->itemWithTag(tag);
  ASSERT_NE(item, nullptr) << "no item with tag " << tag;
  item->trigger();
}

inline void click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

inline qint64 selectedTag(const KvPopUpButton* popUp) {
  return popUp->selectedItem() ? popUp->selectedItem()->tag() : -1000;
}

}  // namespace kvpreftest
