#include "testsupport/Layering.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testsupport/TempDir.h"

namespace {
namespace PLEXAR_UNITY_ID {

using testsupport::checkLayers;
using testsupport::LayerRules;
using testsupport::projectLayers;

const std::set<std::string> kTestFolders = {"testsupport", "testdata"};

std::string describe(const std::vector<testsupport::LayerViolation>& found) {
  std::string text;
  for (const auto& v : found) text += v.text() + "\n";
  return text;
}

TEST(Layering, EveryIncludeOfTheTreePointsDownTheLibraryList) {
  const auto found = checkLayers(PLEXAR_SOURCE_DIR, projectLayers(), kTestFolders);
  EXPECT_TRUE(found.empty()) << describe(found);
}

TEST(Layering, APlantedUpwardIncludeIsNamedWithItsFileAndLine) {
  TempDir tree;
  const LayerRules rules = {{"low", {}}, {"mid", {"low"}}, {"high", {"mid"}}};
  auto write = [&](const std::string& relative, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(tree / relative).parent_path());
    std::ofstream(tree / relative) << content;
  };
  write("low/A.h", "#pragma once\n#include <vector>\n#include \"low/B.h\"\n");
  write("mid/C.cpp", "#include \"mid/C.h\"\n#include \"low/A.h\"\n");
  // high reaches low only through mid: allowed.
  write("high/D.cpp", "#include \"low/A.h\"\n");
  write("low/tests/ATest.cpp", "#include \"testsupport/TempDir.h\"\n");
  // The plants: low reaching up to mid, and mid's test reaching up to high.
  write("low/B.h", "#pragma once\n\n  #  include \"mid/C.h\"\n");
  write("mid/tests/CTest.cpp", "#include \"high/D.h\"\n");

  const auto found = checkLayers(tree.path(), rules, kTestFolders);
  ASSERT_EQ(found.size(), 2u) << describe(found);
  EXPECT_EQ(found[0].text(), "low/B.h:3: includes \"mid/C.h\"");
  EXPECT_EQ(found[1].text(), "mid/tests/CTest.cpp:1: includes \"high/D.h\"");
}

TEST(Layering, TestHelpersAreForTestsOnly) {
  TempDir tree;
  std::filesystem::create_directories(tree / "low");
  std::ofstream(tree / "low/A.cpp") << "#include \"testsupport/TempDir.h\"\n";
  const auto found = checkLayers(tree.path(), {{"low", {}}}, kTestFolders);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text(), "low/A.cpp:1: includes \"testsupport/TempDir.h\"");
}

TEST(Layering, TheMovieAndTheProgramIncludeNothingOfEachOther) {
  const auto found = testsupport::checkPart(PLEXAR_SOURCE_DIR, testsupport::moviePart(),
                                            projectLayers(), kTestFolders);
  EXPECT_TRUE(found.empty()) << describe(found);
}

// The movie's list names its files: each is there, and every Cli file of
// app/ is on it, so a new part of the movie is walled in with the rest.
TEST(Layering, TheMoviesListNamesEveryCliFileOfApp) {
  const testsupport::SeparatePart& movie = testsupport::moviePart();
  const std::filesystem::path folder = std::filesystem::path(PLEXAR_SOURCE_DIR) / movie.folder;
  const std::set<std::string> listed(movie.files.begin(), movie.files.end());
  std::set<std::string> present;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string stem = entry.path().stem().string();
    if (!entry.is_regular_file() || stem.rfind("Cli", 0) != 0) continue;
    present.insert(stem);
    EXPECT_TRUE(listed.count(stem)) << entry.path() << " is not on the movie's list";
  }
  for (const std::string& name : listed) EXPECT_TRUE(present.count(name)) << name << " is gone";
}

TEST(Layering, AnIncludeAcrossAPartsWallIsNamedEitherWay) {
  TempDir tree;
  const LayerRules rules = {{"low", {}}, {"engine", {"low"}}, {"app", {"engine", "low"}}};
  const testsupport::SeparatePart part = {
      "the part", "app", {"PartA", "PartB"}, {"low"}, {{"app/Main.cpp", "puts both together"}}};
  auto write = [&](const std::string& relative, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(tree / relative).parent_path());
    std::ofstream(tree / relative) << content;
  };
  // Allowed: the part's own files, the folders it uses, system headers; the
  // meeting and the tests see both.
  write("app/PartA.h", "#pragma once\n#include \"low/L.h\"\n#include \"gtest/gtest.h\"\n");
  write("app/PartB.cpp", "#include \"app/PartA.h\"\n#include <vector>\n");
  write("app/Main.cpp", "#include \"app/PartA.h\"\n#include \"app/Program.h\"\n");
  write("app/tests/PartTest.cpp", "#include \"app/PartA.h\"\n#include \"engine/E.h\"\n");
  // The plants: the part reaching the engine, a test folder and the rest
  // of its folder; the rest of the folder reaching the part.
  write("app/PartA.cpp",
        "#include \"app/PartA.h\"\n#include \"engine/E.h\"\n#include \"testsupport/T.h\"\n");
  write("app/PartB.h", "#pragma once\n  # include \"app/Program.h\"\n");
  write("app/Program.cpp", "#include \"app/Program.h\"\n#include \"app/PartB.h\"\n");

  const auto found = testsupport::checkPart(tree.path(), part, rules, kTestFolders);
  ASSERT_EQ(found.size(), 4u) << describe(found);
  EXPECT_EQ(found[0].text(), "app/PartA.cpp:2: includes \"engine/E.h\"");
  EXPECT_EQ(found[1].text(), "app/PartA.cpp:3: includes \"testsupport/T.h\"");
  EXPECT_EQ(found[2].text(), "app/PartB.h:2: includes \"app/Program.h\"");
  EXPECT_EQ(found[3].text(), "app/Program.cpp:2: includes \"app/PartB.h\"");
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
