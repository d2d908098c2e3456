/*
 * Sends files to a printer by running lp once per file, and lists the print queues for the editor.
 * Arguments are built per file, the tool's output is captured, and a failure text passes through a
 * rewording step that recognises a refused document format. The listing folds queue instances into
 * their queue.
 */
#include "send/printer.hpp"

#include <algorithm>

#include "core/io_error.hpp"
#include "core/text.hpp"
#include "core/white_space.hpp"
#include "platform/spawn.hpp"

namespace vb {

// Example: the name "office" with 2 copies gives -d office -n 2 -- and the path.
std::vector<std::string> lp_arguments(const Printer& settings, const std::filesystem::path& file) {
  std::vector<std::string> arguments;
  // The name as configured: CUPS knows it under exactly that spelling.
  if (!settings.name.empty()) arguments.insert(arguments.end(), {"-d", settings.name});
  arguments.insert(arguments.end(), {"-n", std::to_string(settings.copies == 0 ? 1 : settings.copies), "--", file.native()});
  return arguments;
}

Result<std::string> run_print_tool(const std::string& program, const std::string& label,
                                   const std::vector<std::string>& arguments) {
  const auto output = run_program_captured(program, arguments);
  // A program that could not be started is reported apart from one that ran and failed, whose own
  // error output becomes the message.
  if (!output) return fail(process_start_error(label, output.error()));
  if (!output->ending.succeeded()) {
    return fail("err.dest_failed:" + label + ": " + std::string(trim_white_space(utf8_lossy(output->err))));
  }
  return std::string(trim_white_space(utf8_lossy(output->out)));
}

std::string refused_type_error(const std::string& error, const std::filesystem::path& file) {
  // Must match the text run_print_tool builds for the label "lp"; with another label or wording
  // the error would pass through unchanged.
  constexpr std::string_view prefix = "err.dest_failed:lp: ";
  if (!error.starts_with(prefix) || error.find("Unsupported document-format") == std::string::npos) return error;
  // lp names the type CUPS read from the content, which need not be the
  // file's own: an RTF file reads as "text/plain", a DOCX file as
  // "application/octet-stream".
  std::string type = file.extension().string();
  // Drops the dot. A file without an extension, or with a name ending in a dot, leaves nothing and
  // gets the general wording below.
  if (!type.empty()) type.erase(0, 1);
  for (char& c : type) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const std::string files_of = type.empty() ? "files of this type" : type + " files";
  return std::string(prefix) + "the printer does not take " + files_of + " (" + error.substr(prefix.size()) + ")";
}

Delivered deliver_to_printer(const Printer& settings, const std::vector<std::filesystem::path>& files,
                             const std::string& lp) {
  for (const std::filesystem::path& file : files) {
    // The label stays "lp" whatever program `lp` names, because refused_type_error looks for it.
    // Files before a failing one have already been handed over.
    const auto printed = run_print_tool(lp, "lp", lp_arguments(settings, file));
    if (!printed) return fail(refused_type_error(printed.error(), file));
  }
  return delivered_items(files, settings.name);
}

std::vector<PrinterInfo> printer_infos(const std::vector<PrintQueue>& queues) {
  std::vector<PrinterInfo> printers;
  for (const PrintQueue& queue : queues) {
    if (!queue.instance.empty()) continue;
    // A default instance (lpoptions "Default virt/draft") prints on its
    // queue: the queue is what the empty printer name reaches.
    const bool is_default = std::any_of(queues.begin(), queues.end(), [&queue](const PrintQueue& other) {
      // The search includes the queue itself, so its own flag counts too. With "virt" not default
      // and its instance "draft" default, the list shows "virt" once, as default. Names are
      // compared untrimmed; trimming applies only to the name handed out.
      return other.is_default && other.name == queue.name;
    });
    printers.push_back({std::string(trim_white_space(queue.name)), is_default});
  }
  return printers;
}

Result<std::vector<PrinterInfo>> list_printers() {
  auto queues = print_queues();
  if (!queues) return fail("err.dest_failed:cups: " + queues.error());
  return printer_infos(*queues);
}

nlohmann::ordered_json printer_info_json(const PrinterInfo& printer) {
  // ordered_json keeps insertion order; plain json would sort "default" before "name".
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["name"] = printer.name;
  json["default"] = printer.is_default;
  return json;
}

}  // namespace vb
