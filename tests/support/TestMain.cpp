/*
 * Sets up a temporary home before Qt starts, then runs the tests.
 */
#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  kvtest::setUpTemporaryHome();
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
