#pragma once

#include <string>
#include <vector>

#include "app/CBrioCommand.h"
#include "platform/tamb/MovieCalls.h"
#include "platform/tamb/MovieWire.h"

class CZorbPlexar;

// "externalFindInstalled": the installed extensions in the stores of the
// products the program lists, those a name means when one is given, and
// the extension a package brings when one is installed there; the program
// says which extension a name means, so that the movie acts on the one the
// program will find.
class FindInstalledCommand : public CBrioCommand {
 public:
  const char* getCommandName() const override { return tamb::call::kFindInstalled; }
  const char* getCommandCBName() const override { return tamb::call::kBrioCallBack; }
  bool parseArguments() override;
  void execute() override;

  static tamb::wire::FindInstalledReply BuildReply(const CZorbPlexar& engine,
                                                   const tamb::wire::FindInstalledCall& call);
  // The same from the products the program lists and the rows of the
  // engine's load.
  static tamb::wire::FindInstalledReply Find(
      const tamb::wire::ProductsReply& products,
      const std::vector<tamb::wire::LoadReply::Extension>& loaded,
      const tamb::wire::FindInstalledCall& call);
  // The extensions whose descriptions lie in the store folder (POSIX), in
  // description file order.
  static std::vector<tamb::wire::InstalledExtension> ReadStore(const std::string& product,
                                                               const std::string& store);
  // The name, version and id of a description file as the program reads
  // them (its encodings, marks, escapes and size limit), so that they match
  // what its questions say; false when it is none or can't be read.
  static bool ReadDescription(const std::string& path, tamb::wire::InstalledExtension& out);
  // The description a package holds (or the description given itself), as
  // an install finds and reads it; false when it can't be read. The path
  // is as a call carries it, its markup characters escaped.
  static bool ReadPackageDescription(const std::string& package,
                                     tamb::wire::InstalledExtension& out);

 private:
  tamb::wire::FindInstalledCall m_call;
};
