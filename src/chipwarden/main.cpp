// The chip-card service: serves the application over the socket it inherited as "--ipc-fd N".
#include "ServiceController.h"

#include <QtCore/QCoreApplication>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

int ipcDescriptor(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--ipc-fd") != 0) continue;
    char* end = nullptr;
    const long fd = std::strtol(argv[i + 1], &end, 10);
    struct stat info {};
    if (end == argv[i + 1] || *end != '\0' || fd < 3 || fd > 65535 ||
        ::fstat(int(fd), &info) != 0 || !S_ISSOCK(info.st_mode))
      return -1;
    return int(fd);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int fd = ipcDescriptor(argc, argv);
  if (fd < 0) {
    std::fprintf(stderr, "usage: chipwarden --ipc-fd N (a connected socket)\n");
    return 2;
  }
  // Programs the service might start must not inherit the link.
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  QCoreApplication app(argc, argv);
  ServiceController controller(fd, ServiceController::Options());
  return controller.run();
}
