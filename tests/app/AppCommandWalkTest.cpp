// The application delegate is the last stop of the command walk while it lives.
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "CommandChain.h"
#include "KvOsxAppDelegate.h"

namespace {

TEST(AppCommandWalk, DelegateAnswersItsCommandsFromAnyWindowAndLeavesWithItsLife) {
  QWidget window;  // a window whose widgets answer nothing
  auto delegate = std::make_unique<KvOsxAppDelegate>();
  EXPECT_EQ(kvp::CommandChain::applicationDelegate(), delegate.get());
  EXPECT_EQ(kvp::CommandChain::targetForCommand(QStringLiteral("showAbout:"), &window),
            delegate.get());
  EXPECT_EQ(kvp::CommandChain::targetForCommand(QStringLiteral("terminate:"), &window),
            delegate.get());
  EXPECT_EQ(kvp::CommandChain::targetForCommand(QStringLiteral("find:"), &window), nullptr);
  delegate.reset();
  EXPECT_EQ(kvp::CommandChain::applicationDelegate(), nullptr);
  EXPECT_EQ(kvp::CommandChain::targetForCommand(QStringLiteral("showAbout:"), &window), nullptr);
}

}  // namespace
