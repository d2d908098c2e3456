#pragma once
// Where releases come from and the fixed values of the self-update.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vb {

struct UpdateConfig {
  std::string server_url;  // "https://host[:port][/base]" without a trailing "/"; empty: no release server
  std::string public_key;  // the Ed25519 key of the release signatures, 44 characters of Base64
  std::string ca_file;     // a CA bundle trusted instead of the system store; empty: the system store
  std::string own_version; // the running copy's version, "0.6.24"
  // A transfer that brings less than update_low_speed_bytes per second for this
  // long is ended. Tests shorten it; builds keep update_low_speed_window.
  std::chrono::seconds low_speed_window{60};
};

// The values this program was built with; the only source the commands use.
UpdateConfig built_in_update_config();

// The fixed values, in one place.
inline constexpr std::string_view latest_release_path = "/api/v1/repos/nordquillant/vellobar/releases/latest";
inline constexpr std::string_view checksum_list_name = "SHA256SUMS.txt";
inline constexpr std::string_view checksum_signature_name = "SHA256SUMS.txt.sig";
// Inside the local application-data folder (which already carries the bundle
// identifier).
inline constexpr std::string_view download_folder_name = "update";
inline constexpr std::chrono::seconds update_connect_timeout{10};
inline constexpr std::chrono::seconds release_record_timeout{20};
// The list, the signature and the release file have no overall time-out (a
// slow line may take long for a large file), so a stalled peer is ended by
// the rate instead: below one byte per second for a whole minute.
inline constexpr long update_low_speed_bytes = 1;
inline constexpr std::chrono::seconds update_low_speed_window{60};
// The release record, the checksum list and its signature are read whole and
// parsed before any signature is checked: each is a few kilobytes, and a
// hostile or broken server must not make this program (which asks 3 s after
// every start) hold more.
inline constexpr std::uint64_t update_text_max_bytes = 1ull << 20;
// Bounds the reading-back of the downloaded file for its digest.
inline constexpr std::size_t digest_chunk_bytes = 64 * 1024;
inline constexpr std::string_view installed_program = "/usr/bin/vellobar";
inline constexpr std::string_view pacman_program = "/usr/bin/pacman";
inline constexpr std::string_view flatpak_info_file = "/.flatpak-info";
inline constexpr std::string_view flatpak_user_marker = "/.local/share/flatpak/";
inline constexpr std::string_view flatpak_app_id = "de.nordquillant.vellobar";

}  // namespace vb
