/*
 * Small helpers for end-to-end tests that search strings, read and write whole files in binary
 * mode, read permission bits through stat, and load sample extension files.
 */
#include "testsupport/FilesAndTexts.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

size_t count(const std::string& text, const std::string& part) {
  size_t found = 0;
  // The search resumes one byte past each match rather than past its end, so overlapping matches
  // count: count("aaaa", "aa") finds offsets 0, 1 and 2 and returns 3.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

unsigned modeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0u;
}

std::string sample(const std::string& relative) {
  // PLEXAR_TESTDATA_DIR must be defined as a string when this file is compiled; a missing sample
  // comes back empty, as readFile gives for any unreadable path.
  return readFile(std::string(PLEXAR_TESTDATA_DIR) + "/sample/extension/" + relative);
}

}  // namespace testsupport
