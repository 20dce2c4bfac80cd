/*
 * Tests the UCF facade (UCFPackageFactory, UCFPackage and its entry, file, directory and stream
 * wrappers) against the package it wraps. One test checks the static path helpers, and checks that
 * default-constructed wrappers refuse use with kPkgErrIllegalState. The other builds a package
 * through the facade, then compares the facade's view with the same archive opened directly
 * through the fixture's factory, including matching error codes. listed walks the entries with
 * UCFPkgEntryIterator to give the same name-to-data map that contentsOf returns.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pkg/PackageException.h"
#include "pkg/UCFPackageFactory.h"
#include "pkg/UCFPkgFileSystem.h"
#include "pkg/tests/PackageTestSupport.h"

namespace {
namespace PLEXAR_UNITY_ID {

using namespace pkgtest;
using pkg::UCFPackage;
using pkg::UCFPackageFactory;

class UCFFacade : public PackageTest {};

// Directories map to "/". A file maps to its data, read with '\0' as the delimiter, so the text
// stops at the first NUL or at the end.
std::map<std::string, std::string> listed(const UCFPackage& package) {
  std::map<std::string, std::string> entries;
  for (pkg::UCFPkgEntryIterator it(package); it.isValid(); ++it) {
    pkg::UCFPkgEntry entry = *it;
    if (entry.getEntryType() != pkg::kEntryFile) {
      entries[entry.getName()] = "/";
      continue;
    }
    pkg::UCFPkgStream stream = entry.toFile().open(kIn);
    std::string data;
    std::getline(stream.stream(), data, '\0');
    // The stream reports the file it was opened from under the entry's name.
    EXPECT_EQ(stream.getFile().getName(), entry.getName());
    stream.close();
    entries[entry.getName()] = data;
  }
  return entries;
}

TEST_F(UCFFacade, NamesAndPathRules) {
  EXPECT_STREQ(pkg::UCFVersion::GetUCFVersion(), "UCF_PACKAGE_VERSION=1.1.102.1");
  // Empty segments and "." are dropped and ".." removes "c". canonicalizeEntry gives the same
  // result without the leading slash.
  EXPECT_EQ(UCFPackageFactory::canonicalizePath("/a//b/./c/../d"), "/a/b/d");
  EXPECT_EQ(UCFPackageFactory::canonicalizeEntry("/a//b/./c/../d"), "a/b/d");
  EXPECT_EQ(UCFPackageFactory::getPathSeparator(), "/");
  EXPECT_EQ(UCFPackageFactory::getPathDot(), ".");
  EXPECT_EQ(UCFPackageFactory::getSchemaSeparator(), ":");
  EXPECT_EQ(UCFPackageFactory::getPathAnchor(), "#");
  EXPECT_EQ(codeOf([] { UCFPackage().getMIMEType(); }), pkg::kPkgErrIllegalState);
  EXPECT_EQ(codeOf([] { pkg::UCFPkgFile().getSize(); }), pkg::kPkgErrIllegalState);
}

TEST_F(UCFFacade, BehavesAsThePackageItStandsFor) {
  const std::string file = path("f.ucf");
  {
    // The new package is left in an update, which the endUpdate below finishes.
    UCFPackage package = UCFPackageFactory::createConformingPackage(file, "application/x-f", true);
    pkg::UCFPkgStream stream = package.getFile("doc/a.txt").open(kOut);
    stream.stream() << "facade text";
    stream.close();
    package.getDirectory("doc/empty").create();
    package.endUpdate();
    package.close();
  }
  EXPECT_TRUE(unzipAccepts(file));
  EXPECT_TRUE(UCFPackageFactory::acceptPackage(file));

  pkg::UCFPkgFileSystem fileSystem;
  // The facade opens the archive through the file-system name that UCFPkgFileSystem gives it.
  UCFPackage facade = UCFPackageFactory::openPackage(fileSystem.getFSFileName(file), kIn);
  auto direct = factory().openPackage(file, kIn);
  EXPECT_EQ(listed(facade), contentsOf(direct));
  EXPECT_EQ(facade.getMIMEType(), "application/x-f");
  EXPECT_EQ(facade.getName(), file);
  // 11 is the length of "facade text", found relative to the doc directory.
  EXPECT_EQ(facade.getFile("a.txt", facade.getDirectory("doc")).getSize(), 11);
  EXPECT_EQ(facade.entryExists("empty", facade.getDirectory("doc")), pkg::kEntryDirectory);
  // Directory names carry a trailing slash.
  EXPECT_EQ(facade.getFile("doc/a.txt").getParent().getName(), "doc/");
  EXPECT_EQ(facade.getRootDirectory().getName(), "/");
  // The same failures with the same codes.
  for (const char* missing : {"nothing.txt", "doc/nothing.txt"}) {
    // For each missing name, the facade and the direct package fail with the same code.
    EXPECT_EQ(codeOf([&] { facade.getFile(missing, true); }),
              codeOf([&] { direct->getFile(missing, true); }));
  }
  EXPECT_EQ(codeOf([&] { facade.getFile("doc/a.txt").toDirectory(); }),
            pkg::kPkgErrUnsupportedOperation);
  // endUpdate without an update is refused.
  EXPECT_EQ(codeOf([&] { facade.endUpdate(); }), pkg::kPkgErrUpdateNotInProgress);
  facade.close();
  direct->close();
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
