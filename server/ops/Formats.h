#pragma once

#include <string>

#include "platform/ProcessUsage.h"
#include "server/ops/Snapshot.h"

namespace ops {

// The snapshot in the Prometheus text exposition format (version 0.0.4),
// with the process's own usage beside it. The store's lines are there only
// when the snapshot has a store's counts.
std::string FormatMetrics(const Snapshot& snapshot, const platform::ProcessUsage& usage);

// The snapshot as JSON for the status page. Names are bytes of code page
// 932, converted to Unicode; every character that is not printable ASCII,
// and every character that means something in HTML, is written as a \u
// escape, so the text is plain ASCII and valid JSON whatever a name holds,
// and never reads as markup.
std::string FormatStateJson(const Snapshot& snapshot, bool accepting);

// Appends UTF-8 text as a JSON string, quotes included, escaped as above.
void AppendJsonString(std::string& out, const std::string& text);
// The same for text in code page 932.
void AppendJsonName(std::string& out, const std::string& cp932);

}  // namespace ops
