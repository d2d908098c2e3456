/*
 * Hands the files to the sending function of the destination's kind, then supplies the shared
 * shapes that senders and reports use. send_to_destination visits the variant with a short-lived
 * Dispatch, and the chosen sender's result, items or error, goes back unchanged. The path helpers
 * differ on purpose: file_path_texts makes text for display and JSON, program_argument_paths keeps
 * the raw bytes another program needs.
 */
#include "send/delivery.hpp"

#include <type_traits>
#include <variant>

#include "platform/known_folders.hpp"
#include "send/folder_delivery.hpp"
#include "send/mail_handoff.hpp"
#include "send/paperless_delivery.hpp"
#include "send/printer.hpp"
#include "send/program_delivery.hpp"
#include "send/sftp_upload.hpp"
#include "send/smtp_delivery.hpp"
#include "send/webdav_delivery.hpp"

namespace vb {
namespace {

// One line per kind: the dispatch of send_to_destination.
struct Dispatch {
  // References, not copies: the visitor lives only for the std::visit call, during which the
  // caller's list and context stay alive.
  const std::vector<std::filesystem::path>& files;
  const DeliveryContext& context;

  Delivered operator()(const Folder& folder) const { return deliver_to_folder(folder, files); }
  Delivered operator()(const Printer& printer) const { return deliver_to_printer(printer, files); }
  Delivered operator()(const Program& program) const { return deliver_to_program(program, files); }
  Delivered operator()(const Mail&) const { return hand_off_to_mail_client(files); }
  Delivered operator()(const Paperless& paperless) const { return deliver_to_paperless(paperless, files, context); }
  Delivered operator()(const WebDav& webdav) const { return deliver_to_webdav(webdav, files, context.secrets_dir); }
  Delivered operator()(const Sftp& sftp) const { return sftp_upload_thread(sftp, files, context.secrets_dir); }
  Delivered operator()(const Smtp& smtp) const { return deliver_to_smtp(smtp, files, context); }
};

}  // namespace

Delivered send_to_destination(const Destination& destination, const std::vector<std::filesystem::path>& files,
                              const DeliveryContext& context) {
  if (files.empty()) return std::vector<DeliveredItem>{};
  // A kind added to Destination needs its own overload in Dispatch, or this call does not compile.
  return std::visit(Dispatch{files, context}, destination);
}

std::vector<std::string> file_path_texts(const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> texts;
  texts.reserve(files.size());
  for (const std::filesystem::path& file : files) texts.push_back(path_text(file));
  return texts;
}

std::vector<std::string> program_argument_paths(const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const std::filesystem::path& file : files) {
    // With an error_code, absolute() reports a failure here instead of throwing; the path then
    // goes out as given.
    std::error_code unknown_folder;
    const std::filesystem::path full = std::filesystem::absolute(file, unknown_folder);
    paths.push_back(unknown_folder ? file.native() : full.native());
  }
  return paths;
}

std::vector<DeliveredItem> delivered_items(const std::vector<std::filesystem::path>& files, const std::string& target) {
  std::vector<DeliveredItem> items;
  items.reserve(files.size());
  // The loop keeps the temporary list alive, so its texts can be moved out; target is copied
  // because the items share it.
  for (std::string& file : file_path_texts(files)) items.push_back({std::move(file), target, std::nullopt});
  return items;
}

nlohmann::ordered_json delivered_item_json(const DeliveredItem& item) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["file"] = item.file;
  json["target"] = item.target;
  // Both branches are wrapped to give the conditional one type; without an id the key is still
  // written, as null.
  json["document_id"] = item.document_id ? nlohmann::ordered_json(*item.document_id) : nlohmann::ordered_json(nullptr);
  return json;
}

}  // namespace vb
