#pragma once

// The little file and text helpers the end-to-end tests share: what a
// file holds, its mode, a sample extension's file, and what a program's
// output says.

#include <cstddef>
#include <string>

namespace testsupport {

// Whether part occurs in text.
bool contains(const std::string& text, const std::string& part);
// How often part occurs in text, occurrences overlapping counted each.
size_t count(const std::string& text, const std::string& part);

// The bytes of a file; "" when it can't be read.
std::string readFile(const std::string& path);
// Writes bytes as the whole file, making its folders first.
void writeFile(const std::string& path, const std::string& bytes);
// A file's permission bits (07777); 0 when there is no such file.
unsigned modeOf(const std::string& path);

// The bytes of a file of the sample extension (testdata/sample/extension).
std::string sample(const std::string& relative);

}  // namespace testsupport
