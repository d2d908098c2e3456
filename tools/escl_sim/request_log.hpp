#pragma once
// Every request as one JSON line (time, method, target, headers, body), so
// tests can check what a client sent.
#include <cstdio>
#include <utility>
#include <vector>
#include <mutex>
#include <optional>
#include <string>

namespace escl_sim {

class RequestLog {
 public:
  explicit RequestLog(const std::optional<std::string>& path);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;
  bool ok() const { return file_ != nullptr || !wanted_; }
  void write(const std::string& method, const std::string& target,
             const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body);

 private:
  std::mutex lock_;
  std::FILE* file_ = nullptr;
  bool wanted_ = false;
};

}  // namespace escl_sim
