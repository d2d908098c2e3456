/*
 * Appends requests to a file as JSON, one object per line, if a path was given. Each line is built
 * without the lock, then written and flushed under it, so lines from parallel requests do not mix
 * and a reader sees them at once.
 */
#include "request_log.hpp"

#include <chrono>
#include <ctime>

#include "core/json.hpp"
#include "core/text.hpp"

namespace escl_sim {

// wanted_ lets ok() tell a log nobody asked for from one that failed to open.
RequestLog::RequestLog(const std::optional<std::string>& path) : wanted_(path.has_value()) {
  if (path) file_ = std::fopen(path->c_str(), "a");
}

RequestLog::~RequestLog() {
  if (file_) std::fclose(file_);
}

void RequestLog::write(const std::string& method, const std::string& target,
                       const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body) {
  if (!file_) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  nlohmann::ordered_json entry;
  entry["time"] = stamp;
  entry["method"] = method;
  // dump() throws on text that is not valid UTF-8, and clients may send any bytes.
  entry["target"] = vb::utf8_lossy(target);
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  // A repeated header keeps its last value here; tests look at single ones.
  for (const auto& [name, value] : headers) fields[vb::utf8_lossy(name)] = vb::utf8_lossy(value);
  entry["headers"] = fields;
  entry["body"] = vb::utf8_lossy(body);
  // Without an indent, dump() stays on one line and escapes line breaks in the body.
  const std::string line = entry.dump() + "\n";
  std::lock_guard guard(lock_);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

}  // namespace escl_sim
