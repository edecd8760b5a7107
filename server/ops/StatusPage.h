#pragma once

namespace ops {

// The status page: one HTML document with its style and script inside,
// built into the program from StatusPage.html.
const char* StatusPageHtml();

}  // namespace ops
