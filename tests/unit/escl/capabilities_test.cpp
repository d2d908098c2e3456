/*
 * Checks how a scanner's XML capabilities document becomes a Capabilities record. Two helpers
 * carry most tests: one wraps a fragment in a root element with its namespaces, the other parses
 * it and hands back the record, whose fields are then compared. The cases fix which element counts
 * when several match, how text and numbers are cleaned, and what is left when something is absent.
 * Whole documents are passed to the parser directly where a refusal or the empty record is
 * expected.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "escl/capabilities.hpp"

namespace {

// Both prefixes are declared on the root, so the fragments can use scan: and pwg: without
// declaring them again.
std::string doc(const std::string& inner) {
  return "<?xml version=\"1.0\"?><scan:ScannerCapabilities xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\" "
         "xmlns:pwg=\"http://www.pwg.org/schemas/2010/12/sm\">" +
         inner + "</scan:ScannerCapabilities>";
}

vb::Capabilities parse(const std::string& inner) {
  auto parsed = vb::parse_capabilities(doc(inner));
  // EXPECT only marks the test as failed and goes on, which is why the next line falls back to an
  // empty record instead of reading a value that is not there.
  EXPECT_TRUE(parsed) << parsed.error();
  return parsed.value_or(vb::Capabilities{});
}

TEST(ParseCapabilities, SourcesInDocumentOrderEachOnce) {
  // Adf is listed under the name Feeder, and the second Platen adds nothing.
  EXPECT_EQ(parse("<scan:Platen/><scan:Adf/><scan:Platen/>").sources, (std::vector<std::string>{"Platen", "Feeder"}));
  EXPECT_EQ(parse("<scan:Adf/>").sources, std::vector<std::string>{"Feeder"});
  // Elements are matched by their local name: no prefix, or a prefix bound to another namespace,
  // counts just as well.
  EXPECT_EQ(parse("<Adf/><x:Platen xmlns:x=\"u\"/>").sources, (std::vector<std::string>{"Feeder", "Platen"}));
}

TEST(ParseCapabilities, ResolutionsOnlyUnderDiscreteResolutionSortedUnique) {
  // The two spellings of 300 merge once blanks are trimmed, and +150 is read as 150. The negative
  // number, the empty text and 4294967296, one above the largest 32-bit value, are dropped. 1200
  // does not count because it stands outside a DiscreteResolution.
  const auto c = parse(
      "<scan:DiscreteResolutions>"
      "<scan:DiscreteResolution><scan:XResolution>600</scan:XResolution></scan:DiscreteResolution>"
      "<scan:DiscreteResolution><scan:XResolution>300</scan:XResolution></scan:DiscreteResolution>"
      "<scan:DiscreteResolution><scan:XResolution> 300 </scan:XResolution></scan:DiscreteResolution>"
      "<scan:DiscreteResolution><scan:XResolution>+150</scan:XResolution></scan:DiscreteResolution>"
      "<scan:DiscreteResolution><scan:XResolution>-75</scan:XResolution></scan:DiscreteResolution>"
      "<scan:DiscreteResolution><scan:XResolution>4294967296</scan:XResolution></scan:DiscreteResolution>"
      "<scan:DiscreteResolution><scan:XResolution></scan:XResolution></scan:DiscreteResolution>"
      "</scan:DiscreteResolutions><scan:XResolution>1200</scan:XResolution>");
  EXPECT_EQ(c.resolutions, (std::vector<std::uint32_t>{150, 300, 600}));
}

TEST(ParseCapabilities, TextsFlagsAndLists) {
  const auto c = parse(
      "<pwg:MakeAndModel>First</pwg:MakeAndModel><pwg:MakeAndModel>  HP ScanJet Pro 3000 s4 </pwg:MakeAndModel>"
      "<scan:ColorModes><scan:ColorMode>RGB24</scan:ColorMode><scan:ColorMode></scan:ColorMode>"
      "<scan:ColorMode>Grayscale8</scan:ColorMode><scan:ColorMode>RGB24</scan:ColorMode></scan:ColorModes>"
      "<pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat><scan:DocumentFormatExt>application/pdf</scan:DocumentFormatExt>"
      "<pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat>"
      "<scan:AdfOptions><scan:AdfOption>DetectPaperLoaded</scan:AdfOption></scan:AdfOptions>");
  // The later of two model elements counts, with the blanks at its ends trimmed.
  EXPECT_EQ(c.model, "HP ScanJet Pro 3000 s4");
  // The empty entry is left out and the repeated RGB24 keeps its first place.
  EXPECT_EQ(c.color_modes, (std::vector<std::string>{"RGB24", "Grayscale8"}));
  // Both format elements feed this one list; only the Ext form also sets format_ext.
  EXPECT_EQ(c.formats, (std::vector<std::string>{"image/jpeg", "application/pdf"}));
  EXPECT_TRUE(c.format_ext);
  // An AdfOption alone does not mean duplex: its text has to be Duplex, or the scanner has to list
  // AdfDuplexInputCaps.
  EXPECT_FALSE(c.duplex);
  EXPECT_TRUE(vb::supports_grayscale(c));
  EXPECT_TRUE(parse("<scan:AdfOption>Duplex</scan:AdfOption>").duplex);
  EXPECT_TRUE(parse("<scan:AdfDuplexInputCaps/>").duplex);
  // The colour mode is compared with its letter case, so grayscale8 is not Grayscale8.
  EXPECT_FALSE(vb::supports_grayscale(parse("<scan:ColorMode>grayscale8</scan:ColorMode>")));
}

TEST(ParseCapabilities, TextIsTheFirstChildWhenItIsText) {
  // A comment or element first means no text; CDATA and text pieces join.
  EXPECT_EQ(parse("<pwg:MakeAndModel><!--c-->Hidden</pwg:MakeAndModel>").model, "");
  EXPECT_EQ(parse("<pwg:MakeAndModel><b>X</b>Hidden</pwg:MakeAndModel>").model, "");
  // The pieces are joined before the ends are trimmed: " Scan", " & Co" and " " give "Scan & Co",
  // with the inner blank kept.
  EXPECT_EQ(parse("<pwg:MakeAndModel> Scan<![CDATA[ & Co]]> </pwg:MakeAndModel>").model, "Scan & Co");
  EXPECT_EQ(parse("<pwg:MakeAndModel>A &amp; B</pwg:MakeAndModel>").model, "A & B");
}

TEST(ParseCapabilities, AreasPerSource) {
  const auto c = parse(
      "<scan:Platen><scan:PlatenInputCaps><scan:MaxWidth>2550</scan:MaxWidth><scan:MaxHeight>3508</scan:MaxHeight>"
      "<scan:MinHeight>x</scan:MinHeight></scan:PlatenInputCaps></scan:Platen>"
      "<scan:Adf><scan:AdfSimplexInputCaps><scan:MinWidth>100</scan:MinWidth><scan:MaxWidth>1</scan:MaxWidth>"
      "<scan:MinHeight>150</scan:MinHeight><scan:MaxHeight>1</scan:MaxHeight></scan:AdfSimplexInputCaps>"
      "<scan:AdfSimplexInputCaps><a><scan:MaxWidth>2550</scan:MaxWidth></a><scan:MaxWidth>9</scan:MaxWidth>"
      "<scan:MaxHeight>4200</scan:MaxHeight></scan:AdfSimplexInputCaps></scan:Adf>");
  EXPECT_EQ(c.max.at("Platen"), (std::array<std::uint32_t, 2>{2550, 3508}));
  // MinWidth is absent and the text of MinHeight is no number; both read as 0.
  EXPECT_EQ(c.min.at("Platen"), (std::array<std::uint32_t, 2>{0, 0}));
  // A later element replaces an earlier one; the first match in document order counts.
  EXPECT_EQ(c.max.at("Feeder"), (std::array<std::uint32_t, 2>{2550, 4200}));
  // The second AdfSimplexInputCaps replaces the first as a whole, so the minima 100 and 150 of the
  // first are gone. In the maximum above, 2550 is found inside the nested element before the
  // direct 9.
  EXPECT_EQ(c.min.at("Feeder"), (std::array<std::uint32_t, 2>{0, 0}));
}

TEST(ParseCapabilities, NestedInputCapsTheLaterOneCounts) {
  struct Case {
    std::string inner;
    // Width, then height. What the winning element lacks is 0 and is not kept from an earlier one:
    // in the second case the outer height 7 is lost and {3, 0} remains.
    std::array<std::uint32_t, 2> max;
  } cases[] = {
      // The inner element comes later in document order: its numbers win,
      // and they are searched inside it alone.
      {"<scan:PlatenInputCaps><scan:PlatenInputCaps><scan:MaxWidth>2</scan:MaxWidth></scan:PlatenInputCaps>"
       "<scan:MaxHeight>5</scan:MaxHeight></scan:PlatenInputCaps>",
       {2, 0}},
      {"<scan:PlatenInputCaps><scan:MaxWidth>1</scan:MaxWidth><scan:MaxHeight>7</scan:MaxHeight>"
       "<scan:PlatenInputCaps><scan:MaxWidth>3</scan:MaxWidth></scan:PlatenInputCaps></scan:PlatenInputCaps>",
       {3, 0}},
      {"<scan:PlatenInputCaps><scan:MaxWidth>4</scan:MaxWidth></scan:PlatenInputCaps><scan:PlatenInputCaps/>", {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.inner).max.at("Platen"), c.max) << c.inner;
}

TEST(ParseCapabilities, FeederLayoutFlags) {
  // The model text sets the defaults and is compared with its letter case, as the first two cases
  // show. An XImagePosition overrides the model: Left clears center for a model that has it by
  // default. Of two positions the later counts, so Center followed by Right is not centred.
  struct Case {
    std::string inner;
    bool rotated, center;
  } cases[] = {
      {"<pwg:MakeAndModel>Canon iR-ADV C3530</pwg:MakeAndModel>", true, false},
      {"<pwg:MakeAndModel>canon iR-ADV C3530</pwg:MakeAndModel>", false, false},
      {"<pwg:MakeAndModel>HP ScanJet Pro 3000 s4</pwg:MakeAndModel>", false, true},
      {"<pwg:MakeAndModel>HP ScanJet Pro 3000 s4</pwg:MakeAndModel><scan:XImagePosition>Left</scan:XImagePosition>", false, false},
      {"<pwg:MakeAndModel>Brother</pwg:MakeAndModel><scan:XImagePosition> Center </scan:XImagePosition>", false, true},
      {"<scan:XImagePosition>Center</scan:XImagePosition><scan:XImagePosition>Right</scan:XImagePosition>", false, false},
  };
  for (const Case& c : cases) {
    const auto parsed = parse(c.inner);
    EXPECT_EQ(parsed.adf_rotated, c.rotated) << c.inner;
    EXPECT_EQ(parsed.adf_center, c.center) << c.inner;
  }
}

TEST(ParseCapabilities, RefusedDocuments) {
  // A document type declaration is refused even when it declares no entity and the rest is well
  // formed, as in the last entry.
  for (const char* bad : {"", "<a>", "<a></b>", "not xml", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
                          "<!DOCTYPE a><a/>"}) {
    EXPECT_FALSE(vb::parse_capabilities(bad)) << bad;
  }
  // A readable document without any known element is the empty record.
  const auto empty = vb::parse_capabilities("<root><other>1</other></root>");
  ASSERT_TRUE(empty);
  // Comparing the dumped text fixes the order of the keys besides their values.
  EXPECT_EQ(vb::capabilities_json(*empty).dump(),
            R"({"model":"","sources":[],"duplex":false,"color_modes":[],"resolutions":[],"formats":[],)"
            R"("format_ext":false,"max":{},"min":{},"adf_rotated":false,"adf_center":false})");
}

TEST(PushUnique, SkipsEmptyAndRepeated) {
  std::vector<std::string> list;
  // "A" stays beside "a" because texts are compared with their letter case; the order of first
  // appearance is kept.
  for (const char* text : {"a", "", "b", "a", "A"}) vb::push_unique(list, text);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "A"}));
}

}  // namespace
