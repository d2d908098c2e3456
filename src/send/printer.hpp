#pragma once
// Printing through CUPS's lp, and the printer list for the destination editor.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/print_queues.hpp"
#include "send/delivery.hpp"

namespace vb {

struct PrinterInfo {
  std::string name;
  bool is_default = false;

  bool operator==(const PrinterInfo&) const = default;
};

// lp's arguments for one file: "-d NAME" unless the name is empty (the
// default printer), the copies (0 counts as 1), then the file after "--", so
// no file name is read as an option.
std::vector<std::string> lp_arguments(const Printer& settings, const std::filesystem::path& file);

// lp's refusal of a document format it cannot print, as the user reads it:
// "err.dest_failed:lp: the printer does not take DOCX files (lp: Unsupported
// document-format …)"; any other error as it is.
std::string refused_type_error(const std::string& error, const std::filesystem::path& file);

// One lp run per file, in order; the first failing run ends the delivery.
// The items name the printer as configured, empty for the default printer.
Delivered deliver_to_printer(const Printer& settings, const std::vector<std::filesystem::path>& files,
                             const std::string& lp = "lp");

// Runs `program` to its end: its standard output, trimmed, when it exits with
// 0, else "err.dest_failed:<label>: " and its error output, trimmed.
Result<std::string> run_print_tool(const std::string& program, const std::string& label,
                                   const std::vector<std::string>& arguments);

// The queues as the editor offers them: instances (lpoptions' NAME/INSTANCE)
// left out, names trimmed, in the server's order; a queue is the default when
// it or one of its instances is.
std::vector<PrinterInfo> printer_infos(const std::vector<PrintQueue>& queues);

// The body of `printer_list`: "err.dest_failed:cups: <libcups text>" when the
// server cannot be reached.
Result<std::vector<PrinterInfo>> list_printers();

// {"name": ..., "default": ...}, in that order.
nlohmann::ordered_json printer_info_json(const PrinterInfo& printer);

}  // namespace vb
