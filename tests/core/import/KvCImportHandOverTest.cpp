#include "KvCImportHandOver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

// Batches handed over from a worker run on the receiver's thread in order, at most `depth`
// outstanding, and each reports its tag once when done; a batch whose receiver is deleted before
// it ran releases the worker instead of leaving it waiting.
TEST(KvCImportHandOver, RunsInOrderOnTheReceiverAndSurvivesADeletedReceiver) {
  auto receiver = std::make_unique<QObject>();
  QList<int> ran;
  std::atomic<int> outstandingMax{0};
  std::atomic<int> outstanding{0};
  std::atomic<bool> finished{false};
  QList<qint64> tags;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    KvCImportHandOver handOver(3);
    for (int i = 0; i < 20; ++i) {
      for (const qint64 tag : handOver.finished()) tags.append(tag);
      handOver.handOver(
          receiver.get(),
          [&ran, &outstanding, i] {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            ran.append(i);
            --outstanding;
          },
          i);
      outstandingMax = std::max(outstandingMax.load(), ++outstanding);
    }
    for (const qint64 tag : handOver.wait()) tags.append(tag);
    finished = true;
  }));
  worker->start();
  while (!finished) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  worker->wait();
  QList<int> expected;
  for (int i = 0; i < 20; ++i) expected.append(i);
  EXPECT_EQ(ran, expected);
  EXPECT_EQ(tags, QList<qint64>(expected.begin(), expected.end()));
  EXPECT_LE(outstandingMax.load(), 3);

  std::atomic<bool> handed{false};
  bool deletedRan = false;
  std::unique_ptr<QThread> orphan(QThread::create([&] {
    KvCImportHandOver handOver;
    handOver.handOver(receiver.get(), [&deletedRan] { deletedRan = true; });
    handed = true;
    handOver.wait();  // returns once the receiver's queued call is dropped
  }));
  orphan->start();
  while (!handed) QThread::msleep(1);
  receiver.reset();
  EXPECT_TRUE(orphan->wait(10000));
  QCoreApplication::processEvents();
  EXPECT_FALSE(deletedRan);
}
