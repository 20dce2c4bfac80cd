// The engine object's members are spread over many sources; the comment at
// the top of its header is the map a reader starts from, so every source
// that defines a member of it is named there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {
namespace PLEXAR_UNITY_ID {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The header's text up to the class itself: the includes, the forward
// declarations and the map.
std::string MapOfHeader() {
  const std::string header = ReadAll(fs::path(PLEXAR_SOURCE_DIR) / "engine" / "CZorbPlexar.h");
  return header.substr(0, header.find("\nclass CZorbPlexar "));
}

TEST(CZorbPlexarSourceMap, EverySourceDefiningAMemberIsNamedAtTheTopOfTheHeader) {
  const std::string map = MapOfHeader();
  ASSERT_FALSE(map.empty());
  // A definition starts a line: a return type, then the class's name.
  const std::regex definition(R"((^|\n)[A-Za-z][^\n;]*\bCZorbPlexar::~?[A-Za-z_]+\()");
  std::vector<std::string> sources;
  for (const auto& item : fs::directory_iterator(fs::path(PLEXAR_SOURCE_DIR) / "engine")) {
    if (item.path().extension() != ".cpp") continue;
    if (std::regex_search(ReadAll(item.path()), definition))
      sources.push_back(item.path().filename().string());
  }
  EXPECT_GT(sources.size(), 10u);
  for (const std::string& source : sources)
    EXPECT_NE(map.find(source), std::string::npos)
        << source << " defines members of CZorbPlexar but the map in engine/CZorbPlexar.h "
        << "does not name it";
}

}  // namespace PLEXAR_UNITY_ID
}  // namespace
