// kairon report [--days N] [--csv] CONFIG: the ledger for the sysop, per caller and day.
#pragma once

#include <string>
#include <vector>

#include "game/ledger.h"

namespace kairon {

// The report's text: a table with a totals line, or CSV with a header and a totals line.
std::string report_text(const std::vector<ReportRow>& rows, bool csv);
// The subcommand. Exit code 0, 1 (the ledger can't be read) or 2 (usage).
struct CommandLine;
int report_command(const CommandLine& line);

}  // namespace kairon
