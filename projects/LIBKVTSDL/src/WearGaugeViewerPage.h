// The SSD wear gauge viewer page (page/OrvexWearGaugeReport.htm), compiled in at build time and
// written into the SSD wear report's archive as OrvexWearGaugeReport.htm, byte for byte. The page
// loads OrvexWearGaugeReport.js beside it and draws everything from that script's data.
#pragma once

#include <string_view>

namespace KVTSDL_PRIVATE {

std::string_view WearGaugeViewerPage();

}  // namespace KVTSDL_PRIVATE
