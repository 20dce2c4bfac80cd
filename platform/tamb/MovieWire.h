#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/tamb/MovieCalls.h"

// The fields of the calls and replies between the program and its movie,
// one type each, written by one side and read by the other through the same
// code. A question's fields start with its code (tamb::question) and follow
// the running command's id in "brioCallBack"; a reply's fields start with
// its status. Readers take what is missing as empty and ignore what they
// don't know, so either side may add fields at the end.
namespace tamb::wire {

// Field i of fields, "" past the last.
const std::string& field(const std::vector<std::string>& fields, size_t i);

// kMessage: a message box. messageId names the message of the strings file
// that the text shows (0 for a text made of no single message) and values
// the texts that fill its places: a movie decides what was asked by these,
// never by the words of the text.
struct MessageQuestion {
  unsigned type = 0;  // tamb::box
  std::string text;
  unsigned messageId = 0;
  std::vector<std::string> values;

  std::vector<std::string> fields() const;
  static MessageQuestion read(const std::vector<std::string>& fields);
};

// kFolder: choose a folder. The title shows the message messageId, filled
// with the token whose folder is asked for.
struct FolderQuestion {
  std::string title;
  std::string defaultFolder;
  unsigned messageId = 0;
  std::string token;

  std::vector<std::string> fields() const;
  static FolderQuestion read(const std::vector<std::string>& fields);
};

// kSupports: does the product take a requirement of the description?
struct SupportsQuestion {
  std::string product;
  std::string name;
  std::string version;
  std::string maxVersion;
  bool minOpen = false;
  bool maxOpen = false;
  int bit = 0;  // 0 any, 1 for 32, 2 for 64

  std::vector<std::string> fields() const;
  static SupportsQuestion read(const std::vector<std::string>& fields);
};

// kLocale: choose a language of the extension.
struct LocaleQuestion {
  std::string product;
  std::string extension;
  std::vector<std::string> locales;

  std::vector<std::string> fields() const;
  static LocaleQuestion read(const std::vector<std::string>& fields);
};

// kStandaloneDescription: write the description of a stand-alone bundle.
struct StandaloneQuestion {
  std::string manifest;
  std::string description;
  std::string package;

  std::vector<std::string> fields() const;
  static StandaloneQuestion read(const std::vector<std::string>& fields);
};

// kOtherProduct, kRequiredProducts, kLicence, kSignatureWarning: texts only.
struct TextsQuestion {
  const char* code = "";
  std::vector<std::string> texts;

  std::vector<std::string> fields() const;
  static TextsQuestion read(const std::vector<std::string>& fields);
};

// kRequiredProducts: the products an extension needs. Each requirement the
// description names goes with its bounds, platform and bits; the product the
// program was told to use, when it is not one of them, goes with its bounds
// alone (named). Texts of no known form are kept as they came.
struct RequiredProductsQuestion {
  struct Product {
    std::string name;
    std::string version;
    std::string maxVersion;
    bool minOpen = false;
    bool maxOpen = false;
    int platform = 0;  // 0 any, 1 Mac, 2 Windows
    int bit = 0;       // 0 any, 1 for 32, 2 for 64
    // The product the program was told to use: only its name and bounds.
    bool named = false;
  };
  std::vector<Product> products;
  std::vector<std::string> unread;

  std::vector<std::string> fields() const;
  static RequiredProductsQuestion read(const std::vector<std::string>& fields);
};

// kProgress, not answered. primaryProducts is -1 when not told.
struct ProgressQuestion {
  int percent = 0;
  int primaryProducts = -1;

  std::vector<std::string> fields() const;
  static ProgressQuestion read(const std::vector<std::string>& fields);
};

// The reply to kInstallExtension: the product that took the extension, the
// extension's description file, and each requirement tried that no product
// met.
struct InstallReply {
  struct Refusal {
    std::string product;
    std::string version;
    std::string maxVersion;
    std::string platform;
    std::string bit;
  };
  std::string status = reply::kDone;
  // Read: whether the reply was done and named the product and extension.
  bool complete = false;
  std::string product;
  std::string extension;
  std::vector<Refusal> refusals;

  std::vector<std::string> fields() const;
  static InstallReply read(const std::vector<std::string>& fields);
};

// The reply to kGetSupportedProducts: each host product the program can
// use, and for each host it can't, why.
struct ProductsReply {
  struct Entry {
    // A host that can't be used: only the reason is told.
    bool refused = false;
    std::string reason;
    std::string name;
    std::string family;
    std::string version;
    std::string installFolder;  // POSIX
    std::string productsTitle;
    std::string icon;
    std::string moreProducts;
    std::string group;
    std::string store;  // POSIX, empty when the product has none
    bool showInstalledFiles = false;
    bool lockableExtensions = false;
    std::string bundleHost;
    std::string pluginConfigFile;
    std::string globalName;
    int bit = 0;  // 0 any, 1 for 32, 2 for 64
  };
  std::string status = reply::kDone;
  std::vector<Entry> entries;

  std::vector<std::string> fields() const;
  // An entry cut short ends the list.
  static ProductsReply read(const std::vector<std::string>& fields);
};

// The reply of a call that tells its status alone: kImportProduct,
// kMigratePreferredExtension, kPackageExtension.
struct StatusReply {
  std::string status = reply::kDone;

  bool done() const { return status == reply::kDone; }
  std::vector<std::string> fields() const;
  static StatusReply read(const std::vector<std::string>& fields);
};

// The reply to kLoadExtension: each installed extension as the engine's
// load found it.
struct LoadReply {
  struct Extension {
    std::string product;
    std::string descriptionFile;  // "name.kxi"
    bool enabled = false;
    std::string type;  // the label of its type
  };
  std::string status = reply::kDone;
  std::vector<Extension> extensions;

  std::vector<std::string> fields() const;
  // An entry cut short ends the list.
  static LoadReply read(const std::vector<std::string>& fields);
};

// The reply to kRemoveExtension, kEnableExtension and kDisableExtension:
// done, kNothing when the product or extension was not found, kFailed.
// unchanged: done with nothing to change (enabled or disabled already).
struct ActReply {
  std::string status = reply::kDone;
  bool unchanged = false;

  bool done() const { return status == reply::kDone; }
  std::vector<std::string> fields() const;
  static ActReply read(const std::vector<std::string>& fields);
};

// The reply to kConvertKxiFileToKxiBrioFile: done, or not with why when
// the copy could not be written (empty when nothing was read or the folder
// was wrong).
struct ConvertReply {
  std::string status = reply::kDone;
  std::string refusal;

  bool done() const { return status == reply::kDone; }
  std::vector<std::string> fields() const;
  static ConvertReply read(const std::vector<std::string>& fields);
};

// The reply to kGetPlexoConfigPath. Without an engine the program knows no
// folder and replies its status alone (known false).
struct ConfigPathReply {
  std::string status = reply::kDone;
  bool known = true;
  std::string configFolder;  // POSIX
  std::string version;
  std::string lastConfigFolder;  // POSIX, of the previous edition
  std::string resources;         // a file URL
  std::string lastResources;     // a file URL, of the previous edition
  std::string applications;      // POSIX

  std::vector<std::string> fields() const;
  static ConfigPathReply read(const std::vector<std::string>& fields);
};

// The movie's calls to the program. Their fields follow the call's id; the
// program answers with "brioCallBack", the id, then the reply's fields.
// Read: wellFormed says whether the fields were all there, as the program
// needs them; a call that is not gets a MalformedReply.

// Seconds a running host is given to quit before an operation goes on
// without it, when a call names no time-out of its own.
inline constexpr int kHostQuitSeconds = 30;

// kInstallExtension: the product proposed ("" for any), the package's POSIX
// path, and the seconds a running host is given to quit.
struct InstallCall {
  std::string product;
  std::string package;
  std::string timeout;
  bool wellFormed = true;

  std::vector<std::string> fields() const;
  static InstallCall read(const std::vector<std::string>& fields);
};

// kRemoveExtension, kEnableExtension, kDisableExtension: the extension by
// its product, description file and version.
struct ActCall {
  std::string product;
  std::string unused;  // kept for older peers: always empty
  std::string descriptionFile;
  std::string version;
  std::string timeout;
  bool wellFormed = true;

  std::vector<std::string> fields() const;
  static ActCall read(const std::vector<std::string>& fields);
};

// kPackageExtension: the description and the package to make (POSIX), and
// its kind ("kxp" or "yxp").
struct PackageCall {
  std::string description;
  std::string package;
  std::string type;
  bool wellFormed = true;

  std::vector<std::string> fields() const;
  static PackageCall read(const std::vector<std::string>& fields);
};

// kConvertKxiFileToKxiBrioFile: the description and the folder to write
// its copy into (POSIX).
struct ConvertCall {
  std::string description;
  std::string folder;
  bool wellFormed = true;

  std::vector<std::string> fields() const;
  static ConvertCall read(const std::vector<std::string>& fields);
};

// kImportProduct: a host installation's folder (POSIX).
struct ImportCall {
  std::string folder;
  bool wellFormed = true;

  std::vector<std::string> fields() const;
  static ImportCall read(const std::vector<std::string>& fields);
};

// kFindInstalled: the installed extensions the program knows, on one
// product ("" for all); with a name, only those it means (by extension
// name or description file, with or without ".kxi", ignoring case) and with
// a version only that one. With a package's POSIX path the reply also
// holds the extension it brings, when any extension was found.
struct FindInstalledCall {
  std::string product;
  std::string name;
  std::string version;
  std::string package;
  bool wellFormed = true;

  std::vector<std::string> fields() const;
  static FindInstalledCall read(const std::vector<std::string>& fields);
};

// An installed extension as its description in a product's store says it
// (or the extension a package brings, without a product).
struct InstalledExtension {
  std::string product;
  std::string name;
  std::string version;
  std::string descriptionFile;  // "name.kxi"
  std::string id;
};

// The reply to kFindInstalled, in product then description file order.
struct FindInstalledReply {
  struct Extension {
    std::string product;  // empty for the package's
    std::string name;
    std::string version;
    std::string descriptionFile;  // "name.kxi"
    std::string id;
    // Whether the engine's load holds it, and then its state and type.
    bool known = false;
    bool enabled = false;
    std::string type;
  };
  std::string status = reply::kDone;
  bool hasIncoming = false;
  Extension incoming;
  std::vector<Extension> extensions;
  // Read: whether the reply is done and every entry whole, its flags "0"
  // or "1" (a state also ""); the movie acts on nothing less.
  bool complete = true;

  std::vector<std::string> fields() const;
  static FindInstalledReply read(const std::vector<std::string>& fields);
};

// kBeginLine: a command line starts; the program clears its cancel, takes
// its answering mode, and for a handed-over line keeps its own status aside.
struct BeginLineCall {
  bool suppress = true;
  bool handedOver = false;
  bool wellFormed = true;

  std::vector<std::string> fields() const;
  static BeginLineCall read(const std::vector<std::string>& fields);
};

// kEndLine: the line that began has ended with status; cancelled: a cancel
// stopped it.
struct EndLineCall {
  int status = 0;
  bool cancelled = false;
  bool wellFormed = true;

  std::vector<std::string> fields() const;
  static EndLineCall read(const std::vector<std::string>& fields);
};

// kAppExit: the status the movie asks the run to end with; none told when
// hasStatus is false.
struct AppExitCall {
  bool hasStatus = true;
  int status = 0;

  std::vector<std::string> fields() const;
  static AppExitCall read(const std::vector<std::string>& fields);
};

// kUpdateBrioErrorMessageToCLI: a text for the command line's error stream.
struct ErrorTextCall {
  std::string text;
  bool wellFormed = true;

  std::vector<std::string> fields() const;
  static ErrorTextCall read(const std::vector<std::string>& fields);
};

// kSendAKMessage: a message to a host.
struct HostMessageCall {
  std::string type;
  std::string product;
  std::string exitCode;
  std::string errorText;
  std::string message;
  bool wellFormed = true;

  std::vector<std::string> fields() const;
  static HostMessageCall read(const std::vector<std::string>& fields);
};

// kSetWindowPreferences: the window's place and size, and whether it is
// zoomed.
struct WindowPreferencesCall {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool zoomed = false;
  bool wellFormed = true;

  std::vector<std::string> fields() const;
  static WindowPreferencesCall read(const std::vector<std::string>& fields);
};

// The reply to kGetWindowPreferences: done with the window's place and
// size, kNothing without a window.
struct WindowPreferencesReply {
  std::string status = reply::kDone;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  std::vector<std::string> fields() const;
  static WindowPreferencesReply read(const std::vector<std::string>& fields);
};

// kSendDraggableArea: the title bar's height and the areas of it that do
// not move the window. wellFormed: at least the height and one area; an
// area cut short is left out (complete false).
struct DraggableAreaCall {
  struct Area {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
  };
  int titleBarHeight = 0;
  std::vector<Area> areas;
  bool wellFormed = true;
  bool complete = true;

  std::vector<std::string> fields() const;
  static DraggableAreaCall read(const std::vector<std::string>& fields);
};

// kAppWindowOperate: "0" collapse, "1" zoom out, "2" zoom in.
struct WindowOperateCall {
  std::string operation;
  bool wellFormed = true;

  std::vector<std::string> fields() const;
  static WindowOperateCall read(const std::vector<std::string>& fields);
};

// The reply to a call whose fields don't read: kFailed, then
// reply::kMalformed and the call's name.
struct MalformedReply {
  std::string call;

  std::vector<std::string> fields() const;
  // Whether a reply says its call was malformed.
  static bool is(const std::vector<std::string>& fields);
  static MalformedReply read(const std::vector<std::string>& fields);
};

// The movie's answers to the program's questions ("externalCallBack", the
// question's id, then these fields). complete: the answer had its fields.

// kMessage and kOtherProduct: the button chosen (tamb::choice).
struct ChoiceAnswer {
  int choice = 0;
  bool complete = true;

  std::vector<std::string> fields() const;
  static ChoiceAnswer read(const std::vector<std::string>& fields);
};

// kLicence, kSupports, kStandaloneDescription, kSignatureWarning,
// kRequiredProducts: yes ("0") or no ("1").
struct YesNoAnswer {
  bool yes = false;
  bool complete = true;

  std::vector<std::string> fields() const;
  static YesNoAnswer read(const std::vector<std::string>& fields);
};

// kFolder and kLocale: chosen ("0") with the folder or locale, or not.
struct ChosenAnswer {
  bool chosen = false;
  std::string value;
  bool complete = true;

  std::vector<std::string> fields() const;
  static ChosenAnswer read(const std::vector<std::string>& fields);
};

// The program's calls to the movie. Their fields follow the call's id; the
// movie answers with "externalCallBack", the id, then the reply's fields.

// kBrioParseSuppress, kBrioParseLocale, kBrioHandleCommandLine: a command
// line for the movie to read. startup: the line the program started with;
// fromArguments: its words came as arguments, one a line; handOverId: the
// connection of the program that handed the line over, 0 for none.
struct CommandLineCall {
  std::string line;
  bool startup = false;
  bool fromArguments = false;
  uint64_t handOverId = 0;
  // Read: false when a hand-over id is there but is no connection's number;
  // such a line is nobody's and is not run.
  bool wellFormed = true;

  std::vector<std::string> fields() const;
  static CommandLineCall read(const std::vector<std::string>& fields);
};

// The reply to kBrioParseSuppress: done when the line asks that no person
// be asked anything, kNothing otherwise.
struct SuppressReply {
  std::string status = reply::kNothing;

  bool suppress() const { return status == reply::kDone; }
  std::vector<std::string> fields() const;
  static SuppressReply read(const std::vector<std::string>& fields);
};

// The reply to kBrioParseLocale: done with the locale the line asks for,
// kNothing when it asks for none.
struct LocaleReply {
  std::string status = reply::kNothing;
  // Read: whether the reply was done and named the locale alone; a reply
  // of another shape names none that can be trusted.
  bool complete = false;
  std::string locale;

  std::vector<std::string> fields() const;
  static LocaleReply read(const std::vector<std::string>& fields);
};

// The reply to kBrioGetLocaleList: the person's locales, in the order
// preferred. A reply of another shape, or one that says the movie has none
// (kNothing), leaves the program's list as it is.
struct LocaleListReply {
  std::string status = reply::kDone;
  bool complete = false;  // read: two fields, and not kNothing
  std::string locales;

  std::vector<std::string> fields() const;
  static LocaleListReply read(const std::vector<std::string>& fields);
};

// kBrioParseXML: the key/value pairs of the elements under keyPrefix in
// the XML text.
struct XmlCall {
  std::string text;
  std::string keyPrefix;

  std::vector<std::string> fields() const;
  static XmlCall read(const std::vector<std::string>& fields);
};

// The reply to kBrioParseXML: done with the pairs found (maybe none),
// kNothing when there is no element at the prefix, kFailed when the text
// can't be read or is no XML. A lone last key is dropped.
struct XmlReply {
  std::string status = reply::kDone;
  std::vector<std::pair<std::string, std::string>> pairs;

  std::vector<std::string> fields() const;
  static XmlReply read(const std::vector<std::string>& fields);
};

}  // namespace tamb::wire
