#pragma once

#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace kvtest {

// A popover is as high as its content needs; on a screen too low for that (a large scale on the
// small test screen) the bubble takes the screen's height and the content gets less.
inline ::testing::AssertionResult popoverContentHeightFits(const QWidget& content, double shown,
                                                           double needed) {
  if (shown == needed) return ::testing::AssertionSuccess();
  const QWidget* bubble = content.window();
  const int room = bubble->screen() ? bubble->screen()->availableGeometry().height() : 0;
  if (shown < needed && bubble->height() >= room) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "content " << shown << " of " << needed << " needed, bubble " << bubble->height()
         << " on a screen of " << room;
}

}  // namespace kvtest
