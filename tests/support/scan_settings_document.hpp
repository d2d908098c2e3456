#pragma once
// The ScanSettings document of a grey duplex A5 feeder scan at 200 dpi,
// centred in a 2550-wide feeder: what a BlackAndWhite1 profile at 300 dpi
// asks of a scanner listing 200 and 400 dpi.
#include <string_view>

namespace vb::testing {

inline constexpr std::string_view a5_grey_duplex_settings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<scan:ScanSettings xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\" "
    "xmlns:pwg=\"http://www.pwg.org/schemas/2010/12/sm\">"
    "<pwg:Version>2.0</pwg:Version><scan:Intent>Document</scan:Intent>"
    "<pwg:ScanRegions><pwg:ScanRegion><pwg:ContentRegionUnits>escl:ThreeHundredthsOfInches"
    "</pwg:ContentRegionUnits><pwg:XOffset>401</pwg:XOffset><pwg:YOffset>0</pwg:YOffset>"
    "<pwg:Width>1748</pwg:Width><pwg:Height>2480</pwg:Height></pwg:ScanRegion></pwg:ScanRegions>"
    "<pwg:InputSource>Feeder</pwg:InputSource><scan:Duplex>true</scan:Duplex>"
    "<scan:ColorMode>Grayscale8</scan:ColorMode><scan:XResolution>200</scan:XResolution>"
    "<scan:YResolution>200</scan:YResolution><pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat>"
    "</scan:ScanSettings>";

}  // namespace vb::testing
