/*
 * Holds the description format's shared pieces: mapping an extension type text to its code,
 * collecting the warnings and errors a read produces, reading boolean attributes, and a fast scan
 * for a malformed empty-tag end. ReadBoolean reports through Messages::InvalidBoolean, which
 * passes the allowed values to InvalidValue. InvalidValue formats the text and hands it to Error.
 * UnknownAttribute goes to the warnings list instead. Each Messages method checks its own list
 * pointer, so a reader may supply either list, both or neither.
 */
#include "extension/KxiFormat.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "extension/ExtensionXml.h"
#include "foundation/MessageIds.h"
#include "platform/widechar/WideChar.h"

namespace kxi {

// Several spellings share one code, with and without blanks. TypeCode ignores case, so entries
// that differ only in case, such as the two blanked spellings of code 9, match the same texts.
// Blanks must match exactly, so "property  inspector" with two blanks finds nothing.
const TypeSpelling kTypeTable[] = {
    {1, u"command"},
    {2, u"object"},
    {3, u"action"},
    {3, u"behavior"},
    {4, u"browser profile"},
    {4, u"browserprofile"},
    {5, u"translator"},
    {6, u"dictionary"},
    {7, u"encoding"},
    {8, u"floater"},
    {9, u"inspector"},
    {9, u"property Inspector"},
    {9, u"propertyInspector"},
    {10, u"js extension"},
    {10, u"javascript extension"},
    {10, u"jsextension"},
    {11, u"query"},
    {12, u"template"},
    {13, u"thirdpartytags"},
    {13, u"third party tags"},
    {13, u"thirdparty tags"},
    {13, u"third partytags"},
    {13, u"thirdpartytag"},
    {13, u"third party tag"},
    {13, u"thirdparty tag"},
    {13, u"third partytag"},
    {13, u"3rdpartytags"},
    {13, u"3rd party tags"},
    {13, u"3rdparty tags"},
    {13, u"3rd partytags"},
    {13, u"3rdpartytag"},
    {13, u"3rd party tag"},
    {13, u"3rdparty tag"},
    {13, u"3rd partytag"},
    {14, u"plugin"},
    {15, u"serverbehavior"},
    {15, u"server behavior"},
    {16, u"serverformat"},
    {16, u"server format"},
    {17, u"datasource"},
    {17, u"data source"},
    {18, u"servermodel"},
    {18, u"server model"},
    {19, u"suite"},
    {20, u"report"},
    {21, u"lumenbuttontemplate"},
    {21, u"lumen button template"},
    {21, u"lumenbutton template"},
    {21, u"lumen buttontemplate"},
    {21, u"lumenbuttonstyle"},
    {21, u"lumen button style"},
    {21, u"lumenbutton style"},
    {21, u"lumen buttonstyle"},
    {22, u"quickmold"},
    {23, u"orvian"},
    {24, u"lesson"},
    {25, u"sample"},
    {26, u"utility"},
    {27, u"library"},
    {28, u"style"},
    {29, u"texture"},
    {30, u"nubbin"},
    {31, u"pattern"},
    {32, u"keyboard shortcut"},
    {32, u"keyboard shortcuts"},
    {32, u"keyboardshortcut"},
    {32, u"keyboardshortcuts"},
    {33, u"forgeline"},
    {33, u"forgeline object"},
    {33, u"forgelineobject"},
    {34, u"publish"},
    {34, u"publish template"},
    {34, u"publishtemplate"},
    {35, u"lumen component"},
    {35, u"lumencomponent"},
    {36, u"lumen custom action"},
    {36, u"lumen customaction"},
    {36, u"lumencustom action"},
    {36, u"lumencustomaction"},
    {36, u"lumen custom orvian"},
    {36, u"lumen customorvian"},
    {36, u"lumencustom orvian"},
    {36, u"lumencustomorvian"},
    {37, u"lumen panel"},
    {37, u"lumenpanel"},
    {37, u"lumen qmv panel"},
    {37, u"lumen qmvpanel"},
    {37, u"lumenqmv panel"},
    {37, u"lumenqmvpanel"},
    {37, u"lumen dynamic panel"},
    {37, u"lumen dynamicpanel"},
    {37, u"lumendynamic panel"},
    {37, u"lumendynamicpanel"},
    {38, u"lumen importer"},
    {38, u"lumenimporter"},
    {39, u"lumen template"},
    {39, u"lumentemplate"},
    {40, u"tag library"},
    {40, u"taglibrary"},
    {41, u"tag importer"},
    {41, u"tagimporter"},
    {42, u"coloring scheme"},
    {42, u"coloringscheme"},
    {43, u"document type"},
    {43, u"documenttype"},
    {44, u"code hint"},
    {44, u"codehint"},
    {45, u"code snippet"},
    {45, u"codesnippet"},
    {46, u"site"},
    {47, u"toolbar"},
    {48, u"help book"},
    {48, u"helpbook"},
    {49, u"connection"},
    {50, u"content"},
    {50, u"sample content"},
    {50, u"samplecontent"},
    {51, u"lumen element"},
    {51, u"lumenelement"},
    {51, u"lumenlet"},
    {52, u"auto shape"},
    {52, u"autoshape"},
    {53, u"command panel"},
    {53, u"commandpanel"},
    {54, u"reference book"},
    {54, u"referencebook"},
    {55, u"Lumen Help Panel"},
    {55, u"Lumen HelpPanel"},
    {55, u"LumenHelp Panel"},
    {55, u"LumenHelpPanel"},
    {55, u"Help Panel"},
    {55, u"HelpPanel"},
    {55, u"Help QMV Panel"},
    {55, u"Help QMVPanel"},
    {55, u"HelpQMV Panel"},
    {55, u"HelpQMVPanel"},
    {56, u"Lumen Include OV"},
    {56, u"Lumen IncludeOV"},
    {56, u"LumenInclude OV"},
    {56, u"LumenIncludeOV"},
    {56, u"Include OV"},
    {56, u"IncludeOV"},
    {56, u"Lumen Include Orvian"},
    {56, u"Lumen IncludeOrvian"},
    {56, u"LumenInclude Orvian"},
    {56, u"LumenIncludeOrvian"},
    {57, u"Lumen Behavior"},
    {57, u"LumenBehavior"},
    {58, u"Lumen Command"},
    {58, u"LumenCommand"},
    {59, u"Lumen Component QMC"},
    {59, u"Lumen ComponentQMC"},
    {59, u"LumenComponent QMC"},
    {59, u"LumenComponentQMC"},
    {60, u"Lumen Data Element"},
    {60, u"Lumen DataElement"},
    {60, u"LumenData Element"},
    {60, u"LumenDataElement"},
    {61, u"Lumen Effect"},
    {61, u"LumenEffect"},
    {62, u"Lumen Screen Type"},
    {62, u"Lumen ScreenType"},
    {62, u"LumenScreen Type"},
    {62, u"LumenScreenType"},
    {63, u"Lumen Tool"},
    {63, u"LumenTool"},
    {64, u"Lumen Help Book"},
    {64, u"Lumen HelpBook"},
    {64, u"LumenHelp Book"},
    {64, u"LumenHelpBook"},
};
// The count is computed here, where the array's bound is known. Users of the header see only an
// array of unknown bound and need this count to walk it.
const size_t kTypeTableSize = std::size(kTypeTable);

int32_t TypeCode(const CString& text) {
  // Empty text returns 0 without scanning. Otherwise the table is searched in order and the first
  // matching spelling gives its code; for example, "Server Behavior" gives 15. Anything unmatched
  // also gives 0, so 0 never stands for a known type.
  if (text.GetLength() == 0) return 0;
  for (const TypeSpelling& spelling : kTypeTable)
    if (text.CompareNoCase(spelling.text) == 0) return spelling.code;
  return 0;
}

// Only the warnings list is used, and with no list the message is dropped. A null name still
// produces a message, with nothing between the colon and the period.
void Messages::UnknownAttribute(const char16_t* name) const {
  if (!warnings) return;
  CZorbString text(u"Unknown attribute: ");
  text += name ? name : u"";
  text += u'.';
  warnings->push_back(text);
}

// The message goes to the errors list through Error, not to the warnings. Each part is turned into
// a CString for extxml::FormatMessage.
void Messages::InvalidValue(const char16_t* attribute, const char16_t* element,
                            const CString& value, const char16_t* allowed) const {
  Error(extxml::FormatMessage(msg::kInvalidValue, CString(attribute), CString(element), value,
                              CString(allowed)));
}

void Messages::InvalidBoolean(const char16_t* attribute, const char16_t* element,
                              const CString& value) const {
  InvalidValue(attribute, element, value, u"true,false");
}

// This is the one place an error is stored; without an errors list it is silently dropped.
void Messages::Error(const CString& text) const {
  if (errors) errors->push_back(CZorbString(text));
}

bool ReadBoolean(const char16_t* attribute, const char16_t* element, const CString& value,
                 const Messages& messages) {
  // Case is ignored, so "TRUE" gives true. A value such as "yes" is reported as invalid and read
  // as false. The caller therefore always gets a usable value and learns of the fault only through
  // the messages.
  if (value.CompareNoCase(u"true") == 0) return true;
  if (value.CompareNoCase(u"false") != 0) messages.InvalidBoolean(attribute, element, value);
  return false;
}

bool HasBrokenEmptyTagEnd(const char16_t* text, int32_t length) {
  // Fewer than three units cannot hold the three-unit pattern, and a null text is treated as
  // holding none.
  if (!text || length < 3) return false;
  // i is the position of the ">", and the lambda looks back two units, so it must only be called
  // with i >= 2.
  const auto endsBroken = [text](int32_t i) {
    return text[i] == u'>' && text[i - 1] == u' ' && text[i - 2] == u'/';
  };
  // Every line of a description is asked: the ">" is looked for alone, four
  // units at a time. A unit equal to ">" leaves a lane of zero in x, which
  // the borrow of the subtraction marks in its top bit.
  constexpr uint64_t kOnes = 0x0001000100010001;
  constexpr uint64_t kTops = 0x8000800080008000;
  constexpr uint64_t kCloses = kOnes * u'>';
  // Starting at 2 keeps both look-backs inside the text; a ">" at 0 or 1 could never end the
  // pattern anyway.
  int32_t i = 2;
  // Each block copies four char16_t units (eight bytes) through memcpy, so the read has no
  // alignment demand, and i + 4 <= length keeps it inside the text. Each 16-bit lane compares a
  // whole unit, so the test holds whatever the byte order.
  for (; i + 4 <= length; i += 4) {
    uint64_t units = 0;
    std::memcpy(&units, text + i, sizeof units);
    const uint64_t x = units ^ kCloses;
    // A nonzero result means at least one unit of the block is ">". The block is then checked unit
    // by unit, which also finds where the pattern lies.
    if (((x - kOnes) & ~x & kTops) == 0) continue;
    for (int32_t k = i; k < i + 4; ++k)
      if (endsBroken(k)) return true;
  }
  // The up to three units left after the last whole block are checked directly. Example: for "<a /
  // >" (length 6), units 2 to 5 form one block, the ">" is found at 5, and units 4 and 3 are a
  // blank and "/", so the result is true.
  for (; i < length; ++i)
    if (endsBroken(i)) return true;
  return false;
}

}  // namespace kxi
