/*
 * Maps each change-set and change element name to its C++ type, a factory that creates it, and a
 * table of rows, one per attribute spelling. Reading and writing both go through the same rows, so
 * any accepted spelling is written back under its one written name. Lookups go by element name
 * (FindSetKind, FindChangeKind) when reading, and by exact dynamic type (SetKindOf, ChangeKindOf)
 * when writing. ReadAttribute stores one attribute through a row's field accessor, WriteAttributes
 * emits the fields in table order through a caller-supplied append, and KindOfFailure maps an
 * error code back to its kind and attribute. All tables are constant; no state is shared.
 */
#include "config/ConfigChangeKinds.h"

#include <iterator>
#include <string>

#include "config/CZorbDataSourceChanges.h"
#include "config/CZorbDocumentTypeChangeInsert.h"
#include "config/CZorbDocumentTypeChangeRemove.h"
#include "config/CZorbDocumentTypeConfigChanges.h"
#include "config/CZorbExtensionsChangeInsert.h"
#include "config/CZorbExtensionsChangeRemove.h"
#include "config/CZorbExtensionsChanges.h"
#include "config/CZorbFTPExtensionMapChangeInsert.h"
#include "config/CZorbFTPExtensionMapChangeRemove.h"
#include "config/CZorbFTPExtensionMapChanges.h"
#include "config/CZorbHelpBookChangeInsert.h"
#include "config/CZorbHelpBookChangeRemove.h"
#include "config/CZorbHelpBookChanges.h"
#include "config/CZorbHelpChange.h"
#include "config/CZorbInsertbarChangeInsert.h"
#include "config/CZorbInsertbarChangeRemove.h"
#include "config/CZorbInsertbarConfigChanges.h"
#include "config/CZorbInsertbarItemChangeInsert.h"
#include "config/CZorbInsertbarItemChangeRemove.h"
#include "config/CZorbMasterConfigChanges.h"
#include "config/CZorbMenuChangeInsert.h"
#include "config/CZorbMenuChangeRemove.h"
#include "config/CZorbServerBehaviorChanges.h"
#include "config/CZorbServerConfigChanges.h"
#include "config/CZorbServerFormatChanges.h"
#include "config/CZorbServerFormatDefinitionChanges.h"
#include "config/CZorbShortcutChangeInsert.h"
#include "config/CZorbShortcutChangeRemove.h"
#include "config/CZorbSourceFormatChangeAttributeInsert.h"
#include "config/CZorbSourceFormatChangeAttributeRemove.h"
#include "config/CZorbSourceFormatChangeElementInsert.h"
#include "config/CZorbSourceFormatChangeElementRemove.h"
#include "config/CZorbSourceFormatChanges.h"
#include "config/CZorbStandardHelpChanges.h"
#include "config/CZorbTagLibraryChangeInsert.h"
#include "config/CZorbTagLibraryChangeRemove.h"
#include "config/CZorbTagLibraryConfigChanges.h"
#include "config/CZorbToolbarChangeInsert.h"
#include "config/CZorbToolbarChangeRemove.h"
#include "config/CZorbToolbarConfigChanges.h"
#include "config/CZorbToolbarItemChangeInsert.h"
#include "config/CZorbToolbarItemChangeRemove.h"
#include "config/CZorbToolpanelConfigChanges.h"
#include "config/ConfigXml.h"
#include "foundation/CZorbXmlObject.h"
#include "platform/widechar/WideChar.h"

namespace cfgkind {

namespace {

// Gives a row access to a CString member. The dynamic_cast returns null when the node is not an
// Owner, so a row applied to a node of another type reads and writes nothing. Because dynamic_cast
// also accepts derived types, rows written for a base class serve its subclasses.
template <class Owner, auto Member>
CString* Text(CZorbXmlObject& node) {
  auto* owner = dynamic_cast<Owner*>(&node);
  return owner ? &(owner->*Member) : nullptr;
}

// Same as Text, for an int32_t member; null when the node is not an Owner.
template <class Owner, auto Member>
int32_t* Number(CZorbXmlObject& node) {
  auto* owner = dynamic_cast<Owner*>(&node);
  return owner ? &(owner->*Member) : nullptr;
}

// Same as Text, for a bool member; null when the node is not an Owner.
template <class Owner, auto Member>
bool* Flag(CZorbXmlObject& node) {
  auto* owner = dynamic_cast<Owner*>(&node);
  return owner ? &(owner->*Member) : nullptr;
}

// The xml:lang of a configuration or help change.
CString* Locale(CZorbXmlObject& node) {
  // Configuration changes are tried before help changes. Any other node gives null, so the locale
  // row is then neither read nor written.
  if (auto* change = dynamic_cast<CZorbConfigChange*>(&node)) return &change->m_locale;
  if (auto* change = dynamic_cast<CZorbHelpChange*>(&node)) return &change->m_locale;
  return nullptr;
}

// Uses kText form, so xml:lang is written only when the locale is non-empty.
constexpr Row LocaleRow() {
  return Row{u"xml:lang", Form::kText, true, 0, &Locale, nullptr, nullptr};
}

// A row with written false is an alias: it is read into the same member but skipped by WriteRows,
// so only the first spelling goes out.
template <class Owner, auto Member>
constexpr Row TextRow(const char16_t* name, Form form = Form::kText, bool written = true) {
  return Row{name, form, written, 0, &Text<Owner, Member>, nullptr, nullptr};
}

// Reading stores the attribute value in the Reference text and this row's fixed position in the
// Position number. Writing emits this row only when the stored number equals its position. For
// example, insertAfter="m1" sets m_targetId to "m1" and m_position to 2; on writing, insertBefore
// (1) is skipped and insertAfter (2) writes insertAfter="m1".
template <class Owner, auto Position, auto Reference>
constexpr Row PositionRow(const char16_t* name, int32_t position, bool written) {
  return Row{name,     Form::kPosition,         written,
             position, &Text<Owner, Reference>, &Number<Owner, Position>,
             nullptr};
}

// Form chooses between tri-state, plain decimal and transfer-type conversion in ReadRow and
// WriteRows.
template <class Owner, auto Member>
constexpr Row NumberRow(const char16_t* name, Form form) {
  return Row{name, form, true, 0, nullptr, &Number<Owner, Member>, nullptr};
}

// A flag is written only when it is true, as "true"; false leaves the attribute out.
template <class Owner, auto Member>
constexpr Row FlagRow(const char16_t* name) {
  return Row{name, Form::kFlag, true, 0, nullptr, nullptr, &Flag<Owner, Member>};
}

// --- change sets ----------------------------------------------------------

using Server = CZorbServerConfigChanges;

// The file name is written only when it is non-empty and differs, ignoring case, from
// CZorbToolbarConfigChanges::kDefaultFileName, so a default name is dropped on the round trip.
constexpr Row kToolbarSetRows[] = {
    TextRow<CZorbToolbarConfigChanges, &CZorbToolbarConfigChanges::m_fileName>(u"file",
                                                                               Form::kFileName),
};

// All four spellings set the model folder through SetServerModelFolder (kServerFolder in ReadRow
// ignores the text accessor). Only "servermodelfolder" is written, and only when it is non-empty.
constexpr Row kServerSetRows[] = {
    TextRow<Server, &Server::m_serverModelFolder>(u"servermodelfolder", Form::kServerFolder),
    TextRow<Server, &Server::m_serverModelFolder>(u"server", Form::kServerFolder, false),
    TextRow<Server, &Server::m_serverModelFolder>(u"servermodel", Form::kServerFolder, false),
    TextRow<Server, &Server::m_serverModelFolder>(u"folder", Form::kServerFolder, false),
};

// Returns a fresh heap object; the caller owns it.
template <class Set>
CZorbXmlObject* Create() {
  return new Set();
}

// Others::kNotRead with no rows makes ReadAttribute return at once, so no attribute of such a set
// is read or reported.
template <class Set>
constexpr SetKind PlainSet(const char16_t* element, bool help = false) {
  return SetKind{element, typeid(Set), &Create<Set>, help, Others::kNotRead, nullptr, 0};
}

// Others::kWarned makes any attribute other than the four folder spellings go to
// Reports::UnknownAttribute.
template <class Set>
constexpr SetKind ServerSet(const char16_t* element) {
  return SetKind{element,
                 typeid(Set),
                 &Create<Set>,
                 false,
                 Others::kWarned,
                 kServerSetRows,
                 std::size(kServerSetRows)};
}

// FindSetKind returns the first entry whose name matches. SetKindOf matches exact dynamic types,
// so each type must appear here once. Toolbar sets use kIgnored, so their unknown attributes are
// dropped without a report.
const SetKind kSetKinds[] = {
    PlainSet<CZorbMasterConfigChanges>(u"configuration-changes"),
    PlainSet<CZorbStandardHelpChanges>(u"help-changes", true),
    SetKind{u"toolbar-changes", typeid(CZorbToolbarConfigChanges),
            &Create<CZorbToolbarConfigChanges>, false, Others::kIgnored, kToolbarSetRows,
            std::size(kToolbarSetRows)},
    PlainSet<CZorbToolpanelConfigChanges>(u"toolpanel-changes"),
    PlainSet<CZorbInsertbarConfigChanges>(u"insertbar-changes"),
    ServerSet<CZorbServerBehaviorChanges>(u"server-behavior-changes"),
    ServerSet<CZorbServerFormatChanges>(u"server-format-changes"),
    ServerSet<CZorbServerFormatDefinitionChanges>(u"server-format-definition-changes"),
    ServerSet<CZorbDataSourceChanges>(u"data-source-changes"),
    PlainSet<CZorbDocumentTypeConfigChanges>(u"documenttype-changes"),
    PlainSet<CZorbTagLibraryConfigChanges>(u"taglibrary-changes"),
    PlainSet<CZorbHelpBookChanges>(u"helpbook-changes", true),
    PlainSet<CZorbSourceFormatChanges>(u"source-format-changes"),
    PlainSet<CZorbFTPExtensionMapChanges>(u"FTP-extension-map-changes"),
    PlainSet<CZorbExtensionsChanges>(u"extensions-changes"),
};

// --- changes --------------------------------------------------------------

using MenuInsert = CZorbMenuChangeInsert;

// Four families of spellings, one per place; the first of each is written.
constexpr Row kMenuInsertRows[] = {
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"insertBefore", 1,
                                                                              true),
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"insertBeforeId", 1,
                                                                              false),
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"insertBeforeMenu",
                                                                              1, false),
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"insertBeforeMenuId",
                                                                              1, false),
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"insertAfter", 2,
                                                                              true),
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"insertAfterId", 2,
                                                                              false),
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"insertAfterMenu", 2,
                                                                              false),
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"insertAfterMenuId",
                                                                              2, false),
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"prependTo", 3,
                                                                              true),
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"prependToId", 3,
                                                                              false),
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"prependToMenu", 3,
                                                                              false),
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"prependToMenuId", 3,
                                                                              false),
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"appendTo", 4, true),
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"appendToId", 4,
                                                                              false),
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"appendToMenu", 4,
                                                                              false),
    PositionRow<MenuInsert, &MenuInsert::m_position, &MenuInsert::m_targetId>(u"appendToMenuId", 4,
                                                                              false),
    FlagRow<MenuInsert, &MenuInsert::m_skipSeparator>(u"skipSeparator"),
    LocaleRow(),
};

// kTextAlways writes id even when it is empty, as id="". "menuid" is read into the same member but
// never written.
constexpr Row kMenuRemoveRows[] = {
    TextRow<CZorbMenuChangeRemove, &CZorbMenuChangeRemove::m_id>(u"id", Form::kTextAlways),
    TextRow<CZorbMenuChangeRemove, &CZorbMenuChangeRemove::m_id>(u"menuid", Form::kTextAlways,
                                                                 false),
    LocaleRow(),
};

// listId is always written, even when empty.
constexpr Row kShortcutInsertRows[] = {
    TextRow<CZorbShortcutChangeInsert, &CZorbShortcutChangeInsert::m_listId>(u"listId",
                                                                             Form::kTextAlways),
    LocaleRow(),
};

// A remove that names its target by id.
template <class Remove>
constexpr Row kIdRows[] = {
    TextRow<Remove, &Remove::m_id>(u"id", Form::kTextAlways),
    LocaleRow(),
};

using ElementInsert = CZorbSourceFormatChangeElementInsert;
// indent and noformat are tri-state (1 is "true", 2 is "false", anything else is left out on
// writing). indentGroup is always written as a decimal number, so 0 gives indentGroup="0".
constexpr Row kElementInsertRows[] = {
    TextRow<ElementInsert, &ElementInsert::m_name>(u"name", Form::kTextAlways),
    TextRow<ElementInsert, &ElementInsert::m_break>(u"break"),
    NumberRow<ElementInsert, &ElementInsert::m_indent>(u"indent", Form::kTriState),
    NumberRow<ElementInsert, &ElementInsert::m_indentGroup>(u"indentGroup", Form::kNumber),
    TextRow<ElementInsert, &ElementInsert::m_namecase>(u"namecase"),
    NumberRow<ElementInsert, &ElementInsert::m_noformat>(u"noformat", Form::kTriState),
    LocaleRow(),
};

using AttributeInsert = CZorbSourceFormatChangeAttributeInsert;
// samecase follows the same tri-state rule as indent: only 1 or 2 is written.
constexpr Row kAttributeInsertRows[] = {
    TextRow<AttributeInsert, &AttributeInsert::m_name>(u"name", Form::kTextAlways),
    TextRow<AttributeInsert, &AttributeInsert::m_namecase>(u"namecase"),
    NumberRow<AttributeInsert, &AttributeInsert::m_samecase>(u"samecase", Form::kTriState),
    LocaleRow(),
};

// element-remove and attribute-remove.
template <class Remove>
constexpr Row kNameRows[] = {
    TextRow<Remove, &Remove::m_name>(u"name", Form::kTextAlways),
    LocaleRow(),
};

using FtpInsert = CZorbFTPExtensionMapChangeInsert;
// The locale is kept too, so a change for one language stays one.
constexpr Row kFtpInsertRows[] = {
    TextRow<FtpInsert, &FtpInsert::m_extension>(u"extension", Form::kTextAlways),
    TextRow<FtpInsert, &FtpInsert::m_macCreator>(u"mac-creator", Form::kTextAlways),
    TextRow<FtpInsert, &FtpInsert::m_macFileType>(u"mac-file-type", Form::kTextAlways),
    NumberRow<FtpInsert, &FtpInsert::m_ascii>(u"type", Form::kTransfer),
    LocaleRow(),
};

using FtpRemove = CZorbFTPExtensionMapChangeRemove;
// Only the extension names the entry to remove; no Mac type or creator is read.
constexpr Row kFtpRemoveRows[] = {
    TextRow<FtpRemove, &FtpRemove::m_extension>(u"extension", Form::kTextAlways),
    LocaleRow(),
};

// extension-insert, and extension-remove, which derives from it.
using ExtensionsInsert = CZorbExtensionsChangeInsert;
// The Text accessors cast to the insert class, which the remove class also passes, so one table
// serves both kinds.
constexpr Row kExtensionsRows[] = {
    TextRow<ExtensionsInsert, &ExtensionsInsert::m_extension>(u"extension", Form::kTextAlways),
    TextRow<ExtensionsInsert, &ExtensionsInsert::m_description>(u"description", Form::kTextAlways),
    LocaleRow(),
};

// For kinds that carry no attribute but the locale; these are all kIgnored, so other attributes
// are dropped silently.
constexpr Row kLocaleRows[] = {LocaleRow()};

using InsertbarInsert = CZorbInsertbarChangeInsert;
// The insertbar insert knows only two places, positions 1 and 2, both stored in m_id.
constexpr Row kInsertbarInsertRows[] = {
    PositionRow<InsertbarInsert, &InsertbarInsert::m_position, &InsertbarInsert::m_id>(
        u"insertBefore", 1, true),
    PositionRow<InsertbarInsert, &InsertbarInsert::m_position, &InsertbarInsert::m_id>(
        u"insertAfter", 2, true),
    LocaleRow(),
};

// toolbar-item-insert and insertbar-item-insert: the place, then the
// toolbar or category that takes items whose place is missing.
template <class Insert>
constexpr Row PlaceRow(const char16_t* name, int32_t position) {
  // Every place spelling here is written, since each names a different position.
  return PositionRow<Insert, &Insert::m_position, &Insert::m_id>(name, position, true);
}

using ToolbarItemInsert = CZorbToolbarItemChangeInsert;
// The toolbar id follows the place rows and is written only when non-empty.
constexpr Row kToolbarItemInsertRows[] = {
    PlaceRow<ToolbarItemInsert>(u"insertBefore", 1),
    PlaceRow<ToolbarItemInsert>(u"insertAfter", 2),
    PlaceRow<ToolbarItemInsert>(u"prependTo", 3),
    PlaceRow<ToolbarItemInsert>(u"appendTo", 4),
    TextRow<ToolbarItemInsert, &ToolbarItemInsert::m_toolbarId>(u"toolbar"),
    LocaleRow(),
};

using InsertbarItemInsert = CZorbInsertbarItemChangeInsert;
// As the toolbar rows, with the category id written only when non-empty.
constexpr Row kInsertbarItemInsertRows[] = {
    PlaceRow<InsertbarItemInsert>(u"insertBefore", 1),
    PlaceRow<InsertbarItemInsert>(u"insertAfter", 2),
    PlaceRow<InsertbarItemInsert>(u"prependTo", 3),
    PlaceRow<InsertbarItemInsert>(u"appendTo", 4),
    TextRow<InsertbarItemInsert, &InsertbarItemInsert::m_categoryId>(u"category"),
    LocaleRow(),
};

// A kind with no failure table gets null and 0, so KindOfFailure's inner loop never runs for it.
template <class Change, size_t N>
constexpr ChangeKind Kind(const char16_t* element, bool inSet, bool opens, Others others,
                          const Row (&rows)[N]) {
  return ChangeKind{
      element, typeid(Change), &Create<Change>, inSet, opens, others, rows, N, nullptr, 0};
}

// N and M come from the array sizes, so row and failure counts cannot drift from their tables.
template <class Change, size_t N, size_t M>
constexpr ChangeKind Kind(const char16_t* element, bool inSet, bool opens, Others others,
                          const Row (&rows)[N], const Failure (&failures)[M]) {
  return ChangeKind{
      element, typeid(Change), &Create<Change>, inSet, opens, others, rows, N, failures, M};
}

// The failures whose message names the change and its attribute.
using Code = CZorbConfigChange::ErrorCode;
// Each entry pairs an error code with the attribute named in its message; KindOfFailure searches
// these.
constexpr Failure kElementInsertFailures[] = {{Code::kSourceFormatElementInsertFailed, u"name"}};
constexpr Failure kElementRemoveFailures[] = {{Code::kSourceFormatElementRemoveFailed, u"name"}};
constexpr Failure kAttributeInsertFailures[] = {
    {Code::kSourceFormatAttributeInsertFailed, u"name"}};
constexpr Failure kAttributeRemoveFailures[] = {
    {Code::kSourceFormatAttributeRemoveFailed, u"name"}};
constexpr Failure kFtpInsertFailures[] = {{Code::kFTPExtensionMapInsertFailed, u"extension"}};
constexpr Failure kFtpRemoveFailures[] = {{Code::kFTPExtensionMapRemoveFailed, u"extension"}};
// Two codes on one kind, told apart by the attribute each names.
constexpr Failure kExtensionInsertFailures[] = {
    {Code::kExtensionsInsertNoExtension, u"extension"},
    {Code::kExtensionsInsertNoDescription, u"description"},
};
constexpr Failure kExtensionRemoveFailures[] = {{Code::kExtensionsRemoveNoExtension, u"extension"}};

// Named values for the third and fourth arguments of Kind, so each entry reads as words; kAnyNode
// and kAlone are false.
constexpr bool kInSet = true;
constexpr bool kAnyNode = false;
constexpr bool kOpens = true;
constexpr bool kAlone = false;

// All 26 entries have distinct types, which ChangeKindOf needs. Its typeid test is exact, so an
// extension-remove, although derived from extension-insert, finds its own entry. FindChangeKind
// returns the first name match.
const ChangeKind kChangeKinds[] = {
    Kind<CZorbMenuChangeRemove>(u"menu-remove", kInSet, kAlone, Others::kWarned, kMenuRemoveRows),
    Kind<MenuInsert>(u"menu-insert", kInSet, kOpens, Others::kWarned, kMenuInsertRows),
    Kind<CZorbShortcutChangeRemove>(u"shortcut-remove", kInSet, kAlone, Others::kWarned,
                                    kIdRows<CZorbShortcutChangeRemove>),
    Kind<CZorbShortcutChangeInsert>(u"shortcut-insert", kInSet, kOpens, Others::kWarned,
                                    kShortcutInsertRows),
    Kind<ElementInsert>(u"element-insert", kInSet, kAlone, Others::kWarned, kElementInsertRows,
                        kElementInsertFailures),
    Kind<CZorbSourceFormatChangeElementRemove>(u"element-remove", kInSet, kAlone, Others::kIgnored,
                                               kNameRows<CZorbSourceFormatChangeElementRemove>,
                                               kElementRemoveFailures),
    Kind<AttributeInsert>(u"attribute-insert", kInSet, kAlone, Others::kWarned,
                          kAttributeInsertRows, kAttributeInsertFailures),
    Kind<CZorbSourceFormatChangeAttributeRemove>(
        u"attribute-remove", kInSet, kAlone, Others::kIgnored,
        kNameRows<CZorbSourceFormatChangeAttributeRemove>, kAttributeRemoveFailures),
    Kind<FtpInsert>(u"FTP-extension-insert", kInSet, kAlone, Others::kWarned, kFtpInsertRows,
                    kFtpInsertFailures),
    Kind<FtpRemove>(u"FTP-extension-remove", kInSet, kAlone, Others::kWarned, kFtpRemoveRows,
                    kFtpRemoveFailures),
    Kind<CZorbExtensionsChangeInsert>(u"extension-insert", kInSet, kAlone, Others::kWarned,
                                      kExtensionsRows, kExtensionInsertFailures),
    Kind<CZorbExtensionsChangeRemove>(u"extension-remove", kInSet, kAlone, Others::kWarned,
                                      kExtensionsRows, kExtensionRemoveFailures),
    Kind<CZorbDocumentTypeChangeRemove>(u"documenttype-remove", kInSet, kAlone, Others::kWarned,
                                        kIdRows<CZorbDocumentTypeChangeRemove>),
    Kind<CZorbDocumentTypeChangeInsert>(u"documenttype-insert", kInSet, kOpens, Others::kIgnored,
                                        kLocaleRows),
    Kind<CZorbTagLibraryChangeRemove>(u"taglibrary-remove", kInSet, kAlone, Others::kWarned,
                                      kIdRows<CZorbTagLibraryChangeRemove>),
    Kind<CZorbTagLibraryChangeInsert>(u"taglibrary-insert", kInSet, kOpens, Others::kIgnored,
                                      kLocaleRows),
    Kind<CZorbHelpBookChangeRemove>(u"helpbook-remove", kAnyNode, kAlone, Others::kWarned,
                                    kIdRows<CZorbHelpBookChangeRemove>),
    Kind<CZorbHelpBookChangeInsert>(u"helpbook-insert", kAnyNode, kOpens, Others::kIgnored,
                                    kLocaleRows),
    Kind<CZorbToolbarChangeInsert>(u"toolbar-insert", kAnyNode, kOpens, Others::kIgnored,
                                   kLocaleRows),
    Kind<InsertbarInsert>(u"insertbar-insert", kAnyNode, kOpens, Others::kIgnored,
                          kInsertbarInsertRows),
    Kind<ToolbarItemInsert>(u"toolbar-item-insert", kAnyNode, kOpens, Others::kIgnored,
                            kToolbarItemInsertRows),
    Kind<InsertbarItemInsert>(u"insertbar-item-insert", kAnyNode, kOpens, Others::kIgnored,
                              kInsertbarItemInsertRows),
    Kind<CZorbToolbarChangeRemove>(u"toolbar-remove", kAnyNode, kOpens, Others::kIgnored,
                                   kIdRows<CZorbToolbarChangeRemove>),
    Kind<CZorbToolbarItemChangeRemove>(u"toolbar-item-remove", kAnyNode, kOpens, Others::kIgnored,
                                       kIdRows<CZorbToolbarItemChangeRemove>),
    Kind<CZorbInsertbarChangeRemove>(u"insertbar-remove", kAnyNode, kOpens, Others::kIgnored,
                                     kIdRows<CZorbInsertbarChangeRemove>),
    Kind<CZorbInsertbarItemChangeRemove>(u"insertbar-item-remove", kAnyNode, kOpens,
                                         Others::kIgnored, kIdRows<CZorbInsertbarItemChangeRemove>),
};

// A null name never matches; the comparison itself is left to cfgxml::NameIs.
bool Is(const char16_t* name, const char16_t* expected) {
  return name && cfgxml::NameIs(name, expected);
}

// False first, true for "true", false for "false"; another value is
// reported and gives false.
bool ReadBoolean(const char16_t* attribute, const char16_t* element, const CString& value,
                 const Reports* reports) {
  // Case-insensitive, so "TRUE" is true. Any value other than true or false, such as "yes", is
  // reported when reports is non-null and read as false.
  if (value.CompareNoCase(u"true") == 0) return true;
  if (value.CompareNoCase(u"false") != 0 && reports)
    reports->InvalidBoolean(attribute, element, value);
  return false;
}

void ReadRow(const Row& row, CZorbXmlObject& node, const char16_t* element, const CString& value,
             const Reports* reports) {
  // Stores one attribute value into the node through the row's accessor. A null accessor result
  // (the node is not the row's owner type) skips the store.
  switch (row.form) {
    case Form::kText:
    case Form::kTextAlways:
    case Form::kFileName:
      // The three text forms read alike; they differ only in when WriteRows emits them.
      if (CString* text = row.text(node)) *text = value;
      break;
    case Form::kPosition:
      // Both the reference text and the row's fixed position are set, so a later place spelling
      // overrides an earlier one.
      if (CString* text = row.text(node)) *text = value;
      if (int32_t* number = row.number(node)) *number = row.position;
      break;
    case Form::kFlag:
      if (bool* flag = row.flag(node)) *flag = ReadBoolean(row.name, element, value, reports);
      break;
    case Form::kTriState:
      // Anything not read as true becomes 2, including an invalid value, so a read tri-state is
      // always written back, as "false" in that case.
      if (int32_t* number = row.number(node))
        *number = ReadBoolean(row.name, element, value, reports) ? 1 : 2;
      break;
    case Form::kNumber:
      // A null value is passed as an empty string.
      if (int32_t* number = row.number(node))
        *number = platform::wtoi(value.Get() ? value.Get() : u"");
      break;
    case Form::kTransfer:
      // Case-insensitive: "ascii" gives 1 and "binary" gives 0. Any other value leaves the number
      // as it was, with no report.
      if (int32_t* number = row.number(node)) {
        if (value.CompareNoCase(u"ascii") == 0) *number = 1;
        if (value.CompareNoCase(u"binary") == 0) *number = 0;
      }
      break;
    case Form::kServerFolder:
      // Goes through SetServerModelFolder rather than the row's text accessor. A node that is not
      // a server set is left alone.
      if (auto* server = dynamic_cast<CZorbServerConfigChanges*>(&node))
        server->SetServerModelFolder(value.Get() ? value.Get() : u"");
      break;
  }
}

void ReadAttribute(const Row* rows, size_t count, Others others, CZorbXmlObject& node,
                   const char16_t* element, const char16_t* name, const CString& value,
                   const Reports* reports) {
  // A kNotRead kind drops every attribute, and a null name is ignored.
  if (others == Others::kNotRead || !name) return;
  // The first row whose name matches takes the value. The loop returns after that row, so an
  // attribute is stored at most once.
  for (size_t i = 0; i < count; ++i) {
    if (!Is(name, rows[i].name)) continue;
    ReadRow(rows[i], node, element, value, reports);
    return;
  }
  // An unmatched name is reported only for kWarned kinds; kIgnored drops it silently.
  if (others == Others::kWarned && reports) reports->UnknownAttribute(name);
}

void WriteRows(const Row* rows, size_t count, const CZorbXmlObject& node, AppendAttribute append,
               CString& out) {
  // The accessors take a non-const node; here they are only read through.
  auto& field = const_cast<CZorbXmlObject&>(node);
  for (size_t i = 0; i < count; ++i) {
    const Row& row = rows[i];
    // Alias rows are skipped, so each member goes out under one name only.
    if (!row.written) continue;
    switch (row.form) {
      case Form::kText:
      case Form::kServerFolder:
        // Skipped when the accessor gives null or the text is empty.
        if (const CString* text = row.text(field); text && text->GetLength() > 0)
          append(out, row.name, *text);
        break;
      case Form::kTextAlways:
        // Written even when empty, giving name="".
        if (const CString* text = row.text(field)) append(out, row.name, *text);
        break;
      case Form::kFileName:
        if (const CString* text = row.text(field);
            text && text->GetLength() > 0 &&
            text->CompareNoCase(CZorbToolbarConfigChanges::kDefaultFileName) != 0)
          append(out, row.name, *text);
        break;
      case Form::kPosition:
        // Only the row whose position equals the stored number is emitted. A stored position that
        // matches no row (such as 0) writes no place at all.
        if (const int32_t* number = row.number(field); number && *number == row.position) {
          const CString* text = row.text(field);
          // A null reference text is written as an empty value.
          append(out, row.name, text ? *text : CString());
        }
        break;
      case Form::kFlag:
        if (const bool* flag = row.flag(field); flag && *flag)
          append(out, row.name, CString(u"true"));
        break;
      case Form::kTriState:
        if (const int32_t* number = row.number(field); number && (*number == 1 || *number == 2))
          append(out, row.name, CString(*number == 1 ? u"true" : u"false"));
        break;
      case Form::kNumber:
        if (const int32_t* number = row.number(field)) {
          // to_string yields only ASCII digits and "-", so widening each char to char16_t is
          // exact; -3 gives "-3".
          const std::string digits = std::to_string(*number);
          append(out, row.name, CString(std::u16string(digits.begin(), digits.end()).c_str()));
        }
        break;
      case Form::kTransfer:
        if (const int32_t* number = row.number(field))
          append(out, row.name, CString(*number ? u"ASCII" : u"BINARY"));
        break;
    }
  }
}

}  // namespace

// The span views a static table and stays valid for the whole program.
std::span<const SetKind> SetKinds() {
  return kSetKinds;
}

std::span<const ChangeKind> ChangeKinds() {
  return kChangeKinds;
}

// Linear search, first match wins; gives null for an unknown or null element name.
const SetKind* FindSetKind(const char16_t* element) {
  for (const SetKind& kind : kSetKinds)
    if (Is(element, kind.element)) return &kind;
  return nullptr;
}

const ChangeKind* FindChangeKind(const char16_t* element) {
  for (const ChangeKind& kind : kChangeKinds)
    if (Is(element, kind.element)) return &kind;
  return nullptr;
}

// Compares exact dynamic types, so a subclass of a listed set type finds no entry.
const SetKind* SetKindOf(const CZorbXmlObject& node) {
  for (const SetKind& kind : kSetKinds)
    if (typeid(node) == kind.type) return &kind;
  return nullptr;
}

const ChangeKind* ChangeKindOf(const CZorbXmlObject& node) {
  for (const ChangeKind& kind : kChangeKinds)
    if (typeid(node) == kind.type) return &kind;
  return nullptr;
}

// Unknown attributes of a kNotRead set are neither stored nor reported.
void ReadAttribute(const SetKind& kind, CZorbXmlObject& set, const char16_t* element,
                   const char16_t* name, const CString& value, const Reports* reports) {
  ReadAttribute(kind.rows, kind.count, kind.others, set, element, name, value, reports);
}

void ReadAttribute(const ChangeKind& kind, CZorbXmlObject& change, const char16_t* element,
                   const char16_t* name, const CString& value, const Reports* reports) {
  ReadAttribute(kind.rows, kind.count, kind.others, change, element, name, value, reports);
}

// Rows decide which attributes appear and in what order (table order). The append callback decides
// how each name and value go into out.
void WriteAttributes(const SetKind& kind, const CZorbXmlObject& set, AppendAttribute append,
                     CString& out) {
  WriteRows(kind.rows, kind.count, set, append, out);
}

void WriteAttributes(const ChangeKind& kind, const CZorbXmlObject& change, AppendAttribute append,
                     CString& out) {
  WriteRows(kind.rows, kind.count, change, append, out);
}

// Returns the first kind, in table order, whose failures hold the code, and stores that failure's
// attribute when the attribute pointer is non-null. For example, kExtensionsInsertNoDescription
// gives the extension-insert kind and "description". With no match it returns null and leaves
// *attribute untouched.
const ChangeKind* KindOfFailure(int32_t code, const char16_t** attribute) {
  for (const ChangeKind& kind : kChangeKinds)
    for (size_t i = 0; i < kind.failureCount; ++i)
      if (kind.failures[i].code == code) {
        if (attribute) *attribute = kind.failures[i].attribute;
        return &kind;
      }
  return nullptr;
}

}  // namespace cfgkind
