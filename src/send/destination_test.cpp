/*
 * Checks whether a destination can be reached and logged in to, as far as its kind allows, by
 * visiting the variant with a Probe. A success carries a text to show, which is empty unless
 * Paperless supplies a usable version header; a failure carries an error string. The HTTP kinds
 * build their request with the secrets, send one small query, and map transport failures and bad
 * statuses separately.
 */
#include "send/destination_test.hpp"

#include <filesystem>
#include <variant>

#include "core/io_error.hpp"
#include "core/white_space.hpp"
#include "send/http_errors.hpp"
#include "send/paperless_request.hpp"
#include "send/sftp_session.hpp"
#include "send/smtp_delivery.hpp"
#include "send/webdav_delivery.hpp"

namespace vb {
namespace {

struct Probe {
  const SecretPlaces& secrets_dir;

  Result<std::string> operator()(const Folder& folder) const {
    if (trim_white_space(folder.path).empty()) return fail("err.dest_config:path");
    std::error_code failed;
    // The test really creates the folder and leaves it there; a folder that already exists is no
    // error.
    std::filesystem::create_directories(folder.path, failed);
    if (failed) return fail("err.dest_file:" + io_error_text(failed));
    return std::string();
  }

  Result<std::string> operator()(const Paperless& paperless) const {
    const PaperlessRequest request = VB_TRY(paperless_auth(paperless, secrets_dir));
    // One entry per page keeps the reply small; the status and the version header are all that is
    // used.
    const auto reply = paperless_get(request, "/api/documents/?page_size=1");
    if (!reply) return fail(transport_error(reply.error()));
    if (!status_2xx(reply->status)) return fail(http_status_error(*reply));
    return shown_version(reply->header("x-version"));
  }

  Result<std::string> operator()(const WebDav& webdav) const {
    const WebDavRequest request = VB_TRY(webdav_client(webdav, secrets_dir));
    http::Request propfind;
    propfind.method = "PROPFIND";
    propfind.url = request.folder.text();
    // Depth 0 asks about the folder itself, not its contents.
    propfind.headers.push_back({"Depth", "0"});
    // A folder that is not there yet passes: the delivery makes it.
    propfind.accepted = [](long status) { return status_2xx(status) || status == 404; };
    const auto reply = webdav_send(request, std::move(propfind));
    if (!reply) return fail(transport_error(reply.error()));
    // Same rule as the accepted callback above, so change both together: 207 and 404 pass, 500
    // becomes an err.dest_http text.
    if (!propfind_passed(reply->status)) return fail(http_status_error(*reply));
    return std::string();
  }

  Result<std::string> operator()(const Sftp& sftp) const { return sftp_test_thread(sftp, secrets_dir); }
  Result<std::string> operator()(const Smtp& smtp) const { return smtp_test(smtp, secrets_dir); }

  // Nothing is contacted for these three kinds, so their test succeeds at once.
  Result<std::string> operator()(const Printer&) const { return std::string(); }
  Result<std::string> operator()(const Program&) const { return std::string(); }
  Result<std::string> operator()(const Mail&) const { return std::string(); }

  static bool propfind_passed(long status) { return status_2xx(status) || status == 404; }
};

}  // namespace

std::string shown_version(const std::string* header) {
  if (header == nullptr) return {};
  // One unprintable byte discards the whole value, not just that byte: "2.7.2" is shown, a text
  // containing 0xC3 gives the empty string.
  for (const char c : *header) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 32 || byte > 126)) return {};
  }
  return *header;
}

Result<std::string> test_destination(const Destination& destination, const SecretPlaces& secrets_dir) {
  return std::visit(Probe{secrets_dir}, destination);
}

}  // namespace vb
