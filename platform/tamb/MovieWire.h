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
  unsigned type = 0;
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
