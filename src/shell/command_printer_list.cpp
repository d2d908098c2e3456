// The printer list for the destination editor: asks the CUPS server, which
// may take a moment, so it runs as a job.
#include "send/printer.hpp"
#include "shell/commands.hpp"

namespace vb {

Result<SlowJob> printer_list_command(CommandCall&) {
  return SlowJob{[]() -> Answer {
    const std::vector<PrinterInfo> printers = VB_TRY(list_printers());
    AnswerJson list = AnswerJson::array();
    for (const PrinterInfo& printer : printers) list.push_back(printer_info_json(printer));
    return list;
  }};
}

}  // namespace vb
