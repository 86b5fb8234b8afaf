#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <map>
#include <optional>

// Sets the proxy variables of the environment for one test (every other one unset) and puts back
// what stood before.
class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const std::map<const char*, QString>& values) {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                             "NO_PROXY", "http_proxy", "HTTP_PROXY"}) {
      m_before[name] =
          qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
      qunsetenv(name);
    }
    for (const auto& [name, value] : values) qputenv(name, value.toLocal8Bit());
  }
  ~ProxyEnvironment() {
    for (const auto& [name, value] : m_before) {
      if (value) {
        qputenv(name, *value);
      } else {
        qunsetenv(name);
      }
    }
  }
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

 private:
  std::map<const char*, std::optional<QByteArray>> m_before;
};
