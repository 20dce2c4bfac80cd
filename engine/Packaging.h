#pragma once

// One packaging: the description and the files it lists become a KXP or
// YXP package, in phases over one PackageRun, which CZorbPlexar::CreatePackage
// runs in their order inside its journal's scope. A phase that fails has
// told why and set the run's result; the description comes back whatever
// happened.

#include <memory>
#include <string>
#include <vector>

#include "engine/OperationRequests.h"
#include "extension/CZorbExtension.h"
#include "foundation/CString.h"
#include "foundation/CZorbPackageNameSet.h"
#include "package/CZorbPackage.h"
#include "platform/os/HeldTree.h"

class CZorbPlexar;

// The working record of one packaging.
struct PackageRun : PackageRequest {
  explicit PackageRun(const PackageRequest& request) : PackageRequest(request) {}
  PackageRun(const PackageRun&) = delete;
  PackageRun& operator=(const PackageRun&) = delete;

  // 0, or what stopped the packing: the phase that failed has told why.
  int result = 0;
  // Ends every failure's message.
  CString notPackaged;
  // The description's saved copy (empty when there is none), and whether
  // the description has its bytes back from it.
  CString backup;
  bool restored = false;
  // The description was saved in place or given the package's type: it
  // needs its bytes and Finder info back.
  bool touched = false;
  // The description as loaded and saved in place for packing.
  CZorbExtension extension;
  int formatVersion = 0;
  // The package being written, beside the temporary folder; it goes
  // whatever happens, once the packer was asked to make it.
  std::unique_ptr<CZorbPackage> packager;
  CString temporary;
  bool temporaryMade = false;
  bool progressShown = false;
  int elements = 0;
  // The description's folder: every source lies below it.
  CString sourceRoot;
  // The sources are read through their folders held open, never by a path
  // that may have changed since it was checked, and copied into a private
  // folder (a colon path ending in ":"), from which they are packed.
  platform::HeldTree sources;
  std::string sourcePosix;
  CString staged;
  std::string stagedPosix;
  uint64_t stagedBytes = 0;
  // The names packed (relative colon names), and whether each is a folder,
  // as an install lays them out.
  CZorbPackageNameSet names;
  std::vector<std::pair<CString, bool>> packedNames;
};

class Packaging {
 public:
  // The engine lends its UI (which must be set) and its path rules.
  Packaging(CZorbPlexar& engine, PackageRun& run) : m_engine(engine), m_run(run) {}
  Packaging(const Packaging&) = delete;
  Packaging& operator=(const Packaging&) = delete;

  // The phases, in their order.
  bool Entry();
  bool DescriptionPresent();
  bool BackUp();
  bool Load();
  bool Checks();
  bool Sources();
  bool Open();
  bool Description();
  bool Files();
  void Complete();
  void DiscardTemporary();
  void RestoreDescription();
  void TellOutcome();

 private:
  // The package must not take the place of what it is made from: the
  // description, a file it lists or a folder it packs, under any name.
  bool OutputApart();
  // Holds the description's folder for the reads that follow.
  bool HoldSources();
  // Tells the person text (a notice) and sets the run's result.
  void Failed(const CString& text, int result = -1);
  // Copies the source at path (below the description's folder) into the
  // private folder: staged gets the copy's path, isFolder whether a folder
  // stands there. missing is the message for a source that is not there.
  bool Stage(const CString& path, CString& staged, bool& isFolder, unsigned int missing);
  // Every item below the folder at relative (POSIX, below the description's
  // folder) is a file or a folder with a name a package can hold.
  bool Sweep(const std::string& relative);
  // What stopped reading a source, told; false.
  bool RefuseSource(int err, const platform::HeldTree::Stop& stop, unsigned int missing);
  // The source as a person is shown it: the description's folder and the
  // relative POSIX name.
  CString ShownSource(const std::string& relative) const;
  // Adds a packed name; false, told, when it lands on one packed before
  // in an install.
  bool NoteName(const CString& name, bool isFolder);

  CZorbPlexar& m_engine;
  PackageRun& m_run;
};
