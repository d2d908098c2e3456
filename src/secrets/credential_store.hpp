#pragma once
// The system's credential store, as the secret store sees it. Every failure of
// the store is an answer here, never an error: reads then fall back to the
// file, writes go to the file, deletes are ignored.
#include <optional>
#include <string>
#include <string_view>

namespace vb {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The value stored under the secret name, or nothing (no entry, a value that
  // is not UTF-8 text, or any failure of the store).
  virtual std::optional<std::string> read(std::string_view name) = 0;
  // False when the store refused the value or failed.
  virtual bool write(std::string_view name, std::string_view value) = 0;
  virtual void erase(std::string_view name) = 0;
};

// The Secret Service on the session bus. The connection is made at the first
// call and kept for the whole process; when it cannot be made the answer is
// null for the rest of the run, and every secret lives in the fallback file.
CredentialStore* session_credential_store();

}  // namespace vb
