#pragma once

#include <string>
#include <vector>

#include "platform/tamb/MovieWire.h"

// What the command-line movie knows of the hosts and their extensions, as
// the program's replies say it: the movie reads no store or description.
class CliStore {
 public:
  // One host product as the program lists it.
  struct Product {
    std::string name;
    std::string family;
    std::string version;
    std::string installFolder;  // POSIX
    std::string group;
    std::string store;  // POSIX, empty when the product has none
    int bit = 0;        // 0 any, 1 for 32, 2 for 64
  };
  // One installed extension found in a product's store (or the one a
  // package holds, without a product).
  using Installed = tamb::wire::InstalledExtension;
  // An installed extension as the program found it: whether the engine's
  // load holds it, and then its state and type.
  struct Found {
    Installed extension;
    bool known = false;
    bool enabled = false;
    std::string type;
  };
  struct FoundReply {
    bool complete = false;
    std::vector<Found> extensions;
    bool hasIncoming = false;
    Installed incoming;
  };

  // Whether the product supports a product element of a description: its
  // name or family equals the element's name ignoring case, its version
  // lies within the bounds (an open bound excludes its own value, an empty
  // one admits all) and the bits agree (0 admits any).
  static bool supports(const Product& product, const std::string& kxiName,
                       const std::string& minVersion, const std::string& maxVersion, bool minOpen,
                       bool maxOpen, int bit);
  // Whether path lies in folder or is it (lexically, POSIX).
  static bool isInside(const std::string& path, const std::string& folder);
  // The product entries of a reply to "externalGetSupportedProducts" (its
  // fields after the request's id); the texts of error entries go to
  // errors.
  static std::vector<Product> readProducts(const std::vector<std::string>& reply,
                                           std::vector<std::string>* errors = nullptr);
  // A reply to "externalFindInstalled" (its fields after the request's
  // id): the extensions found, and the package's when it holds one;
  // complete is false when the reply does not read.
  static FoundReply readFound(const std::vector<std::string>& reply);
};
