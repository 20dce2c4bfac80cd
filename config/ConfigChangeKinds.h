#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <typeinfo>

#include "config/CZorbConfigChange.h"
#include "foundation/CString.h"

class CZorbXmlObject;

// The kinds of change sets and changes an extension's description holds,
// one row each: the element that makes it, its class, where it may stand,
// the attributes it reads and writes, and the message of its failures.
// The description reader and writer, the messages of failed changes and
// the tests all read this table, so a new kind is a row here (and its
// class).
namespace cfgkind {

// How an attribute is read and written.
enum class Form : uint8_t {
  kText,          // written when not empty
  kTextAlways,    // written also when empty
  kFileName,      // a toolbar file name: written unless it is the default one
  kPosition,      // an insert's place: the row's position, and the reference id as text
  kFlag,          // boolean; written "true" when set
  kTriState,      // boolean kept as 1 (true) or 2 (false); 0 is not written
  kNumber,        // decimal, always written
  kTransfer,      // "ascii" 1 or "binary" 0 (another value leaves it); written in capitals
  kServerFolder,  // the server-model folder, set through SetServerModelFolder
};

// What happens to an attribute a kind does not know.
enum class Others : uint8_t {
  kNotRead,  // the kind reads no attribute at all
  kIgnored,  // skipped silently
  kWarned,   // skipped with a warning
};

struct Row {
  const char16_t* name;
  Form form;
  // The spelling the writer uses; synonyms are read only.
  bool written;
  int32_t position;
  CString* (*text)(CZorbXmlObject& node);
  int32_t* (*number)(CZorbXmlObject& node);
  bool* (*flag)(CZorbXmlObject& node);
};

// A failure of a change whose message names the change's element and the
// attribute that failed.
struct Failure {
  CZorbConfigChange::ErrorCode code;
  const char16_t* attribute;
};

struct SetKind {
  const char16_t* element;
  const std::type_info& type;
  CZorbXmlObject* (*create)();
  // The set goes to the help sets (CZorbHelpChanges), else to the
  // configuration sets (CZorbConfigChanges).
  bool help;
  Others others;
  const Row* rows;
  size_t count;
};

struct ChangeKind {
  const char16_t* element;
  const std::type_info& type;
  CZorbXmlObject* (*create)();
  // It belongs to a change set on top of the reader's stack; otherwise to
  // any open node.
  bool inSet;
  // The elements inside it become its children.
  bool opens;
  Others others;
  const Row* rows;
  size_t count;
  const Failure* failures;
  size_t failureCount;
};

// What reading a kind's attributes reports.
class Reports {
 public:
  virtual ~Reports() = default;
  // An attribute the kind does not know, where it warns of one.
  virtual void UnknownAttribute(const char16_t* name) const = 0;
  // A boolean that is neither "true" nor "false" (read as false).
  virtual void InvalidBoolean(const char16_t* attribute, const char16_t* element,
                              const CString& value) const = 0;
};

// Every kind, in the table's order.
std::span<const SetKind> SetKinds();
std::span<const ChangeKind> ChangeKinds();

// The kind of an element (names compare ignoring case); null for any other
// name.
const SetKind* FindSetKind(const char16_t* element);
const ChangeKind* FindChangeKind(const char16_t* element);
// The kind of an object made from the table; null for any other object.
const SetKind* SetKindOf(const CZorbXmlObject& node);
const ChangeKind* ChangeKindOf(const CZorbXmlObject& node);

// Reads one attribute of an element of the kind; one the kind does not
// know is skipped, reported where the kind warns of it. reports may be
// null.
void ReadAttribute(const SetKind& kind, CZorbXmlObject& set, const char16_t* element,
                   const char16_t* name, const CString& value, const Reports* reports);
void ReadAttribute(const ChangeKind& kind, CZorbXmlObject& change, const char16_t* element,
                   const char16_t* name, const CString& value, const Reports* reports);

// Hands each attribute the kind writes, in the table's order and form, to
// append.
using AppendAttribute = void (*)(CString& out, const char16_t* name, const CString& value);
void WriteAttributes(const SetKind& kind, const CZorbXmlObject& set, AppendAttribute append,
                     CString& out);
void WriteAttributes(const ChangeKind& kind, const CZorbXmlObject& change, AppendAttribute append,
                     CString& out);

// The change kind and attribute a failure code names; null for a code no
// kind's failure has.
const ChangeKind* KindOfFailure(int32_t code, const char16_t** attribute);

}  // namespace cfgkind
